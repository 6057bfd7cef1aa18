# Printing helpers of the unit Common (included with the GUI only).

# Placement arithmetic of the print jobs: no Qt.
add_library(quarnel_print_layout STATIC print_layout.cpp)
set_target_properties(quarnel_print_layout PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_include_directories(quarnel_print_layout PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The Japanese face names and their substitutes.
add_library(quarnel_font_faces STATIC font_faces.cpp)
target_include_directories(quarnel_font_faces PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_font_faces PUBLIC Qt6::Gui)

# The text print job and the window hardcopy job.
add_library(quarnel_print_support STATIC print_support.cpp)
target_include_directories(quarnel_print_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_print_support
  PUBLIC Qt6::Gui Qt6::PrintSupport quarnel_print_layout quarnel_font_faces)
