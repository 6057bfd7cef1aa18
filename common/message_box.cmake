# The centred message box (included with the GUI only).
add_library(quarnel_message_box STATIC message_box.cpp message_box.h)
target_include_directories(quarnel_message_box PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_message_box PUBLIC Qt6::Widgets)
