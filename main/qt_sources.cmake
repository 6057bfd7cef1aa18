# The main window (included with the GUI only).

# The caption's version comes from project(... VERSION ...).
configure_file(version.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/quarnel_version.h @ONLY)

add_library(quarnel_main_ui STATIC
  form_main.cpp
  form_main.h
  form_main.ui
  form_main_print.cpp
  version_text.cpp
  version_text.h
)
target_include_directories(quarnel_main_ui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(quarnel_main_ui
  PUBLIC quarnel_main_core quarnel_message_box quarnel_font_faces Qt6::Widgets
         Qt6::PrintSupport
  PRIVATE quarnel_print_support)

# The schematics and response sketches drawn by tools/draw_diagrams.
target_sources(quarnel_main_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources/diagrams.qrc)
