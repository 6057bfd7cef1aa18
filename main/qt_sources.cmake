# The main window and the response window (included with the GUI only).
find_package(Qt6 REQUIRED COMPONENTS Charts Svg Concurrent)
add_library(quarnel_main_ui STATIC
  form_main.cpp
  form_main.h
  form_main.ui
  form_main_print.cpp
  form_main_graph.cpp
  response_window.cpp
  response_window.h
  response_window.ui
)
quarnel_target_defaults(quarnel_main_ui)
quarnel_qt_target(quarnel_main_ui)
target_link_libraries(quarnel_main_ui
  PUBLIC quarnel_main_core quarnel_message_box quarnel_font_faces Qt6::Widgets
         Qt6::PrintSupport Qt6::Charts
  PRIVATE Qt6::Svg Qt6::Concurrent quarnel_print_support quarnel_qt_support)

# The schematics and response sketches drawn by tools/draw_diagrams.
target_sources(quarnel_main_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources/diagrams.qrc)
