# The main window, the response window and the design window (included with
# the GUI only).
find_package(Qt6 REQUIRED COMPONENTS Svg Concurrent)
# The plot of the response window (libqcustomplot-dev, its Qt 6 build).
find_package(QCustomPlotQt6 REQUIRED)
add_library(quarnel_main_ui STATIC
  form_main.cpp
  form_main.h
  form_main.ui
  form_main_print.cpp
  form_main_graph.cpp
  form_main_design.cpp
  build_sheet.cpp
  build_sheet.h
  design_window.cpp
  design_window.h
  check_panel.cpp
  check_panel.h
  file_saving.cpp
  file_saving.h
  parts_table.cpp
  parts_table.h
  plot_controls.cpp
  plot_controls.h
  real_parts_panel.cpp
  real_parts_panel.h
  schematic_view.cpp
  schematic_view.h
  specification_panel.cpp
  specification_panel.h
  response_plot_view.cpp
  response_plot_view.h
  response_window.cpp
  response_window.h
  response_window.ui
)
quarnel_target_defaults(quarnel_main_ui)
quarnel_qt_target(quarnel_main_ui)
target_link_libraries(quarnel_main_ui
  PUBLIC quarnel_main_core quarnel_message_box quarnel_font_faces Qt6::Widgets
         Qt6::PrintSupport QCustomPlotQt6::QCustomPlotQt6
  PRIVATE Qt6::Svg Qt6::Concurrent quarnel_print_support quarnel_qt_support)

# The schematics and response sketches drawn by tools/draw_diagrams.
target_sources(quarnel_main_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources/diagrams.qrc)
