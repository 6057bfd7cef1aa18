# The window program (included with the GUI only).
add_executable(quarnel main.cpp)
quarnel_target_defaults(quarnel)
target_link_libraries(quarnel PRIVATE quarnel_main_ui quarnel_message_box quarnel_font_faces
  quarnel_qt_support Qt6::Widgets)
