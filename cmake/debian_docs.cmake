# The documentation a Debian package carries in /usr/share/doc/PACKAGE and
# /usr/share/man: the copyright file in Debian's machine-readable format, the
# changelog and the programs' manual pages, the last two gzipped as Debian
# wants them (-9n: best compression, no name or time stamp, so that a
# rebuild gives the same bytes). Included from the top-level CMakeLists.txt
# once CPACK_PACKAGE_NAME and CPACK_PACKAGE_CONTACT are set.

set(korvane_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(korvane_doc_build_dir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${korvane_doc_build_dir})

# The copyright file, made from LICENSE so that the licence's text is kept in
# one place: the holders come from LICENSE's copyright line, and the licence
# text after that line goes in as the body of the License field, each line
# indented by one space and each empty line written as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE korvane_license)
string(REPLACE "\r" "" korvane_license "${korvane_license}")
if(NOT korvane_license MATCHES "(^|\n)Copyright \\([cC]\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDERS\" followed by the licence text")
endif()
string(STRIP "${CMAKE_MATCH_2}" korvane_copyright_holders)
string(STRIP "${CMAKE_MATCH_3}" korvane_license_text)
string(REGEX REPLACE "[ \t]+\n" "\n" korvane_license_text "${korvane_license_text}")
string(REPLACE "\n" "\n " korvane_license_text " ${korvane_license_text}")
# Replaced until none is left: the matches of one pass do not overlap, so a
# run of empty lines takes more than one.
while(korvane_license_text MATCHES "\n \n")
  string(REPLACE "\n \n" "\n .\n" korvane_license_text "${korvane_license_text}")
endwhile()
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${korvane_doc_build_dir}/copyright @ONLY)

# The changelog's newest entry names the version being packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog korvane_changelog_top LIMIT_COUNT 1)
set(korvane_changelog_head "${CPACK_PACKAGE_NAME} (${PROJECT_VERSION}) ")
string(FIND "${korvane_changelog_top}" "${korvane_changelog_head}" korvane_changelog_at)
if(NOT korvane_changelog_at EQUAL 0)
  message(FATAL_ERROR "packaging/changelog starts with \"${korvane_changelog_top}\", "
                      "not with an entry for ${korvane_changelog_head}")
endif()

find_program(KORVANE_GZIP gzip REQUIRED)
set(korvane_manual_pages korvane_lan_gui.1 korvane_ctl.1 korvane_controller_sim.1)
list(TRANSFORM korvane_manual_pages PREPEND ${PROJECT_SOURCE_DIR}/packaging/man/)
set(korvane_gzipped)
foreach(korvane_doc_source ${PROJECT_SOURCE_DIR}/packaging/changelog ${korvane_manual_pages})
  cmake_path(GET korvane_doc_source FILENAME korvane_doc)
  set(korvane_doc_gz ${korvane_doc_build_dir}/${korvane_doc}.gz)
  add_custom_command(OUTPUT ${korvane_doc_gz}
    COMMAND ${KORVANE_GZIP} -9n --stdout ${korvane_doc_source} > ${korvane_doc_gz}
    DEPENDS ${korvane_doc_source}
    COMMENT "Compressing ${korvane_doc}"
    VERBATIM)
  list(APPEND korvane_gzipped ${korvane_doc_gz})
endforeach()
add_custom_target(korvane_package_docs ALL DEPENDS ${korvane_gzipped})

install(FILES ${korvane_doc_build_dir}/copyright ${korvane_doc_build_dir}/changelog.gz
  DESTINATION ${korvane_doc_dir})
list(FILTER korvane_gzipped INCLUDE REGEX "\\.1\\.gz$")
install(FILES ${korvane_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
