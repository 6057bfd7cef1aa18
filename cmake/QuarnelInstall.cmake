# Installing Quarnel as a desktop program: the two programs, the desktop
# entry, the icon (SVG and PNGs rendered from it), the AppStream metainfo,
# the manual pages (help2man over the programs' own --help and --version)
# and the Debian copyright and changelog. Included from the top level after
# the programs' targets exist.
include(GNUInstallDirs)

set(QUARNEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(QUARNEL_DATA_DIR ${PROJECT_BINARY_DIR}/data)
set(QUARNEL_APPSTREAM_ID "example.quarnel.quarnel"
    CACHE STRING "Reverse-DNS id of the AppStream component")
# The project's home is not published yet: the id and the address below are
# placeholders under the reserved .example domain. The screenshot to publish
# there is packaging/screenshots/quarnel-bpf.png (the window of the example
# in the README, taken under Xvfb).
set(QUARNEL_SCREENSHOT_URL "https://quarnel.example/screenshots/quarnel-bpf.png"
    CACHE STRING "Web address of the screenshot named in the AppStream metainfo")

# The release date is the one of the newest entry of the changelog, whose
# version must be the project's.
function(quarnel_read_changelog out_date)
  file(STRINGS ${QUARNEL_PACKAGING_DIR}/changelog lines)
  list(GET lines 0 head)
  if(NOT head MATCHES "^quarnel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the newest entry is not version "
                        "${PROJECT_VERSION}: ${head}")
  endif()
  foreach(line IN LISTS lines)
    if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
      list(FIND months ${CMAKE_MATCH_2} month)
      math(EXPR month "${month} + 1")
      string(LENGTH "${CMAKE_MATCH_1}" day_digits)
      set(day ${CMAKE_MATCH_1})
      if(day_digits EQUAL 1)
        set(day 0${day})
      endif()
      if(month LESS 10)
        set(month 0${month})
      endif()
      set(${out_date} "${CMAKE_MATCH_3}-${month}-${day}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "packaging/changelog: no trailer line with a date")
endfunction()
quarnel_read_changelog(QUARNEL_RELEASE_DATE)
# Generated files carry the release date, not the date of the build.
execute_process(COMMAND date -u -d "${QUARNEL_RELEASE_DATE}" +%s
                OUTPUT_VARIABLE QUARNEL_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

find_program(QUARNEL_RSVG_CONVERT rsvg-convert)
find_program(QUARNEL_HELP2MAN help2man)
# gzip compresses the changelog whatever else is there.
find_program(QUARNEL_GZIP gzip REQUIRED)
set(quarnel_data_outputs)

# Desktop entry, metainfo and icon: the window's only.
if(QUARNEL_BUILD_GUI)
  configure_file(${QUARNEL_PACKAGING_DIR}/quarnel.metainfo.xml.in
                 ${QUARNEL_DATA_DIR}/${QUARNEL_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${QUARNEL_PACKAGING_DIR}/quarnel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${QUARNEL_DATA_DIR}/${QUARNEL_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${QUARNEL_PACKAGING_DIR}/quarnel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  if(QUARNEL_RSVG_CONVERT)
    foreach(size 16 22 24 32 48 64 128 256)
      set(png ${QUARNEL_DATA_DIR}/icons/${size}x${size}/quarnel.png)
      add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARNEL_DATA_DIR}/icons/${size}x${size}
        COMMAND ${QUARNEL_RSVG_CONVERT} --width=${size} --height=${size} --format=png
                --output=${png} ${QUARNEL_PACKAGING_DIR}/quarnel.svg
        DEPENDS ${QUARNEL_PACKAGING_DIR}/quarnel.svg
        COMMENT "Rendering the ${size} px icon"
        VERBATIM)
      list(APPEND quarnel_data_outputs ${png})
      install(FILES ${png}
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: only the SVG icon is installed")
  endif()
endif()

# A manual page for each program, from its --help and --version and the
# include file packaging/<program>.h2m, compressed as Debian wants it.
function(quarnel_manual_page target section)
  set(page ${QUARNEL_DATA_DIR}/man/${target}.${section})
  set(include_file ${QUARNEL_PACKAGING_DIR}/${target}.h2m)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARNEL_DATA_DIR}/man
    # No display is needed: both programs answer --help and --version
    # without one.
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            SOURCE_DATE_EPOCH=${QUARNEL_RELEASE_EPOCH}
            ${QUARNEL_HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8 --section=${section}
            --include=${include_file} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${QUARNEL_GZIP} -9nf ${page}
    DEPENDS ${target} ${include_file}
    COMMENT "Writing the manual page ${target}(${section})"
    VERBATIM)
  set(quarnel_data_outputs ${quarnel_data_outputs} ${page}.gz PARENT_SCOPE)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

if(QUARNEL_HELP2MAN)
  quarnel_manual_page(quarnel-calc 1)
  if(QUARNEL_BUILD_GUI)
    quarnel_manual_page(quarnel 1)
  endif()
else()
  message(WARNING "help2man not found: the manual pages are not built")
endif()

# Debian wants the copyright file as it is and the changelog compressed.
set(quarnel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quarnel)
add_custom_command(
  OUTPUT ${QUARNEL_DATA_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARNEL_DATA_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${QUARNEL_PACKAGING_DIR}/changelog ${QUARNEL_DATA_DIR}/changelog
  COMMAND ${QUARNEL_GZIP} -9nf ${QUARNEL_DATA_DIR}/changelog
  DEPENDS ${QUARNEL_PACKAGING_DIR}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
list(APPEND quarnel_data_outputs ${QUARNEL_DATA_DIR}/changelog.gz)
install(FILES ${QUARNEL_PACKAGING_DIR}/copyright ${QUARNEL_DATA_DIR}/changelog.gz
        DESTINATION ${quarnel_doc_dir})

add_custom_target(quarnel-data ALL DEPENDS ${quarnel_data_outputs})

install(TARGETS quarnel-calc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(QUARNEL_BUILD_GUI)
  install(TARGETS quarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
