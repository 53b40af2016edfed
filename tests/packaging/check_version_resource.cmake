# Reads the version resource back from a built DLL (windres decompiles it)
# and checks it against the project's version and names.
#
#   cmake -DWINDRES=<windres> -DLIBRARY=<slotlog.dll> -DVERSION=<x.y.z>
#         -DNAME=<product name> -DDESCRIPTION=<text> -P check_version_resource.cmake

cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)
package_require(WINDRES LIBRARY VERSION NAME DESCRIPTION)

package_run("windres" resources COMMAND ${WINDRES} --input ${LIBRARY} --output-format rc)
if(NOT resources MATCHES "\n([0-9]+) VERSIONINFO\n(.*)")
  message(FATAL_ERROR "${LIBRARY} has no version resource:\n${resources}")
endif()
set(version_info "\n${CMAKE_MATCH_2}")
if(NOT CMAKE_MATCH_1 EQUAL 1)
  package_fail("the version resource is number ${CMAKE_MATCH_1}, not 1")
endif()

string(REPLACE "." ", " version_numbers "${VERSION}")
get_filename_component(file_name ${LIBRARY} NAME)
set(expected_lines
  "FILEVERSION ${version_numbers}, 0"
  "PRODUCTVERSION ${version_numbers}, 0"
  "FILETYPE 0x2"                             # VFT_DLL
  "VALUE \"FileDescription\", \"${DESCRIPTION}\""
  "VALUE \"FileVersion\", \"${VERSION}\""
  "VALUE \"InternalName\", \"${NAME}\""
  "VALUE \"OriginalFilename\", \"${file_name}\""
  "VALUE \"ProductName\", \"${NAME}\""
  "VALUE \"ProductVersion\", \"${VERSION}\""
  "VALUE \"Translation\", 0x409, 1200")
foreach(line IN LISTS expected_lines)
  string(REGEX REPLACE "([][.+*?()^$|\\\\])" "\\\\\\1" pattern "${line}")
  if(NOT version_info MATCHES "\n *${pattern}\n")
    package_fail("no line '${line}' in\n${version_info}")
  endif()
endforeach()

package_report()
