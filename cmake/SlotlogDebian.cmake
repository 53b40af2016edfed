# The Debian packages of the installed tree, as Debian names and documents
# them: the shared library in libslotlog<major>, what builds against it in
# libslotlog-dev, the command with its man page and completions in slotlog.
# Each package's folder in /usr/share/doc holds its copyright file and
# changelog, which `cmake --install` installs too, so that the packages
# hold exactly what it installs.

set(SLOTLOG_DEB_RUNTIME libslotlog${PROJECT_VERSION_MAJOR})
set(SLOTLOG_DEB_DEVELOPMENT libslotlog-dev)
set(SLOTLOG_DEB_TOOLS slotlog)

# The changelog's date: SOURCE_DATE_EPOCH when the build sets it (a
# reproducible build), else the time of configuring.
string(TIMESTAMP SLOTLOG_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP SLOTLOG_COPYRIGHT_YEAR "%Y" UTC)
set(debian_docs ${PROJECT_BINARY_DIR}/debian)
# The licence's text follows the header, as Debian's copyright files hold
# it: indented by one blank, an empty line as " .".
file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in copyright_text)
string(CONFIGURE "${copyright_text}" copyright_text @ONLY)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND copyright_text " ${line}\n")
endforeach()
file(WRITE ${debian_docs}/copyright.new "${copyright_text}")
configure_file(${debian_docs}/copyright.new ${debian_docs}/copyright COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${debian_docs}/changelog @ONLY)
find_program(SLOTLOG_GZIP gzip)
if(NOT SLOTLOG_GZIP)
  message(FATAL_ERROR "gzip not found: Debian's changelogs are compressed")
endif()
execute_process(COMMAND ${SLOTLOG_GZIP} -9 -n -c ${debian_docs}/changelog
  OUTPUT_FILE ${debian_docs}/changelog.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${debian_docs}/changelog failed (${status})")
endif()

foreach(component_package
    "runtime;${SLOTLOG_DEB_RUNTIME}"
    "development;${SLOTLOG_DEB_DEVELOPMENT}"
    "tools;${SLOTLOG_DEB_TOOLS}")
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
