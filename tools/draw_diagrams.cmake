# The pictures of the main window (main/resources/diagrams/*.png) come from
# the program draw_diagrams. They are committed; after a change to the
# program, redraw them with
#
#   cmake --build <builddir> --target regenerate-diagrams
#
# and commit the result. The test diagrams_up_to_date fails while the
# committed pictures differ from what the program draws.
#
# Run with "cmake -P" (by the test), this file instead draws into a scratch
# directory and compares: -DDRAW_DIAGRAMS=<program> -DSCRATCH_DIR=<dir>
# -DCOMMITTED_DIR=<dir>.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  file(REMOVE_RECURSE "${SCRATCH_DIR}")
  file(MAKE_DIRECTORY "${SCRATCH_DIR}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND "${DRAW_DIAGRAMS}" "${SCRATCH_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "draw_diagrams failed: ${status}")
  endif()
  file(GLOB drawn RELATIVE "${SCRATCH_DIR}" "${SCRATCH_DIR}/*.png")
  file(GLOB committed RELATIVE "${COMMITTED_DIR}" "${COMMITTED_DIR}/*.png")
  list(SORT drawn)
  list(SORT committed)
  set(stale "")
  foreach(name IN LISTS drawn)
    if(NOT EXISTS "${COMMITTED_DIR}/${name}")
      list(APPEND stale "${name} (missing)")
      continue()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SCRATCH_DIR}/${name}"
                            "${COMMITTED_DIR}/${name}" RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      list(APPEND stale "${name}")
    endif()
  endforeach()
  foreach(name IN LISTS committed)
    if(NOT name IN_LIST drawn)
      list(APPEND stale "${name} (not drawn any more)")
    endif()
  endforeach()
  list(LENGTH drawn count)
  if(stale)
    list(JOIN stale ", " stale_text)
    message(FATAL_ERROR "Pictures out of date: ${stale_text}. "
                        "Run: cmake --build <builddir> --target regenerate-diagrams")
  endif()
  message(STATUS "All ${count} pictures match ${COMMITTED_DIR}")
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Gui)

add_executable(draw_diagrams ${CMAKE_CURRENT_LIST_DIR}/draw_diagrams.cpp)
quarnel_target_defaults(draw_diagrams)
target_link_libraries(draw_diagrams PRIVATE quarnel_main_core Qt6::Gui)

set(QUARNEL_DIAGRAM_DIR ${PROJECT_SOURCE_DIR}/main/resources/diagrams)

add_custom_target(regenerate-diagrams
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:draw_diagrams> ${QUARNEL_DIAGRAM_DIR}
  DEPENDS draw_diagrams
  COMMENT "Drawing the window's pictures into ${QUARNEL_DIAGRAM_DIR}"
  VERBATIM)

if(QUARNEL_BUILD_TESTS)
  add_test(NAME diagrams_up_to_date
           COMMAND ${CMAKE_COMMAND} -DDRAW_DIAGRAMS=$<TARGET_FILE:draw_diagrams>
                   -DSCRATCH_DIR=${CMAKE_CURRENT_BINARY_DIR}/diagrams_check
                   -DCOMMITTED_DIR=${QUARNEL_DIAGRAM_DIR} -P ${CMAKE_CURRENT_LIST_FILE})
endif()
