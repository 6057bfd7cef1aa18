# The circuit of a listed ladder and its AC analysis: no Qt.
add_library(quarnel_analysis STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ladder_circuit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ladder_analysis.cpp
)
target_include_directories(quarnel_analysis PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quarnel_analysis PUBLIC quarnel_filtertf quarnel_state)

# quarnel-calc (app/) offers the analysis; it is defined after this
# directory, so the link is made once the whole tree has been read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
  target_link_libraries quarnel-calc PRIVATE quarnel_analysis)
