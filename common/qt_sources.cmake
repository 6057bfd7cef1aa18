# Printing helpers of the unit Common (included with the GUI only).

# The Japanese face names and their substitutes.
add_library(quarnel_font_faces STATIC font_faces.cpp)
quarnel_expose_folder(quarnel_font_faces common)
quarnel_target_defaults(quarnel_font_faces)
target_link_libraries(quarnel_font_faces PUBLIC Qt6::Gui)

# The text print job and the window hardcopy job.
add_library(quarnel_print_support STATIC print_support.cpp)
quarnel_expose_folder(quarnel_print_support common)
quarnel_target_defaults(quarnel_print_support)
quarnel_qt_target(quarnel_print_support)
target_link_libraries(quarnel_print_support
  PUBLIC Qt6::Gui Qt6::PrintSupport quarnel_print_layout quarnel_font_faces)

# Qt's own texts in Japanese, and the guard of every text widget against
# pasting from an empty clipboard.
add_library(quarnel_qt_support STATIC paste_guard.cpp qt_translations.cpp)
quarnel_expose_folder(quarnel_qt_support common)
quarnel_target_defaults(quarnel_qt_support)
target_link_libraries(quarnel_qt_support PUBLIC Qt6::Widgets)
