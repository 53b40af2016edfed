# Makes this build tree's package with cpack and checks it from outside: its
# file name, its listing against what `cmake --install` installs, the files
# every package must hold and, for a .deb, the control fields.
#
#   cmake -DBUILD_DIR=<tree> -DWORK_DIR=<dir> -DKIND=deb|zip -DVERSION=<x.y.z>
#         -DLIBDIR=<lib>
#         -DSYSTEM_NAME=<win64|win32> (zip only) -P check_package.cmake

cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)
package_require(BUILD_DIR WORK_DIR KIND VERSION LIBDIR)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

file(REMOVE_RECURSE ${WORK_DIR})
if(KIND STREQUAL "deb")
  package_run("dpkg --print-architecture" architecture COMMAND dpkg --print-architecture)
  string(STRIP "${architecture}" architecture)
  set(generator DEB)
  set(package ${WORK_DIR}/slotlog_${VERSION}_${architecture}.deb)
  set(install_prefix /usr)
  set(top "")
  # Required whatever else the tools install.
  set(required
    usr/include/slotlog.h
    usr/${LIBDIR}/libslotlog.so.${VERSION}
    "usr/${LIBDIR}/libslotlog.so.${major} -> libslotlog.so.${VERSION}"
    "usr/${LIBDIR}/libslotlog.so -> libslotlog.so.${major}"
    usr/${LIBDIR}/cmake/slotlog/slotlogConfig.cmake
    usr/${LIBDIR}/cmake/slotlog/slotlogConfigVersion.cmake
    usr/${LIBDIR}/cmake/slotlog/slotlogTargets.cmake
    usr/${LIBDIR}/pkgconfig/slotlog.pc
    usr/bin/slotlog)
elseif(KIND STREQUAL "zip")
  package_require(SYSTEM_NAME)
  set(generator ZIP)
  set(top slotlog-${VERSION}-${SYSTEM_NAME}/)
  set(package ${WORK_DIR}/slotlog-${VERSION}-${SYSTEM_NAME}.zip)
  set(install_prefix /)
  set(required
    bin/slotlog.dll
    bin/slotlog.exe
    ${LIBDIR}/slotlog.dll.a
    ${LIBDIR}/slotlog.def
    include/slotlog.h
    ${LIBDIR}/cmake/slotlog/slotlogConfig.cmake
    ${LIBDIR}/cmake/slotlog/slotlogConfigVersion.cmake
    ${LIBDIR}/cmake/slotlog/slotlogTargets.cmake
    ${LIBDIR}/pkgconfig/slotlog.pc)
else()
  message(FATAL_ERROR "KIND must be deb or zip, not '${KIND}'")
endif()

package_run("cpack" output
  COMMAND ${CMAKE_CPACK_COMMAND} -G ${generator} -B ${WORK_DIR}
    --config ${BUILD_DIR}/CPackConfig.cmake)
if(NOT EXISTS ${package})
  file(GLOB made ${WORK_DIR}/*.*)
  message(FATAL_ERROR "no ${package}; cpack made: ${made}\n${output}")
endif()

# The package's files, as "path" or "path -> target" for a link.
set(listed "")
if(KIND STREQUAL "deb")
  package_run("dpkg-deb -c" listing COMMAND dpkg-deb -c ${package})
  string(REPLACE "\n" ";" listing "${listing}")
  foreach(line IN LISTS listing)
    # -rw-r--r-- root/root  10673 2026-12-22 19:31 ./usr/include/slotlog.h
    if(line MATCHES "^[^d][^ ]* +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\./(.*)$")
      list(APPEND listed "${CMAKE_MATCH_1}")
    endif()
  endforeach()
else()
  package_run("listing the zip" listing COMMAND ${CMAKE_COMMAND} -E tar tf ${package})
  string(REPLACE "\n" ";" listing "${listing}")
  foreach(line IN LISTS listing)
    if(line MATCHES "/$" OR line STREQUAL "")
      continue()
    endif()
    string(FIND "${line}" "${top}" at)
    if(NOT at EQUAL 0)
      package_fail("${line}: outside the folder ${top}")
      continue()
    endif()
    string(LENGTH "${top}" top_length)
    string(SUBSTRING "${line}" ${top_length} -1 line)
    list(APPEND listed "${line}")
  endforeach()
endif()

foreach(file IN LISTS required)
  if(NOT file IN_LIST listed)
    package_fail("missing: ${file}")
  endif()
endforeach()

# Everything `cmake --install` installs is in the package, and nothing else.
set(staged ${WORK_DIR}/staged)
package_run("cmake --install" output
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${staged}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${install_prefix})
package_tree_files(${staged} installed)
set(listed_paths "")
foreach(entry IN LISTS listed)
  string(REGEX REPLACE " -> .*" "" entry "${entry}")
  list(APPEND listed_paths "${entry}")
endforeach()
list(SORT listed_paths)
if(NOT listed_paths STREQUAL installed)
  string(REPLACE ";" "\n    " listed_text "${listed_paths}")
  string(REPLACE ";" "\n    " installed_text "${installed}")
  package_fail("the package holds\n    ${listed_text}\n  but the install gives\n    ${installed_text}")
endif()

if(KIND STREQUAL "deb")
  package_run("dpkg-deb -I" control COMMAND dpkg-deb -I ${package} control)
  # field          expected value (a regular expression)
  set(fields
    "Package"      "slotlog"
    "Version"      "${VERSION}"
    "Architecture" "${architecture}"
    "Section"      "libs"
    "Maintainer"   ".+ <.+@.+>"
    "Depends"      "(.*, )?libc6 \\(>= [0-9.]+\\)(, .*)?"
    "Description"  ".+")
  while(fields)
    list(POP_FRONT fields field expected)
    if(NOT control MATCHES "(^|\n)${field}: ([^\n]*)")
      package_fail("control: no ${field} field")
    elseif(NOT CMAKE_MATCH_2 MATCHES "^${expected}$")
      package_fail("control: ${field} is '${CMAKE_MATCH_2}', expected '${expected}'")
    endif()
  endwhile()
  # Depends names the package of every shared library that an installed
  # binary needs (as dpkg itself knows it), whichever those are.
  string(REGEX MATCH "(^|\n)Depends: ([^\n]*)" ignored "${control}")
  set(depends "${CMAKE_MATCH_2}")
  file(GLOB_RECURSE binaries LIST_DIRECTORIES false ${staged}/usr/bin/* ${staged}/usr/${LIBDIR}/*.so*)
  set(needed "")
  foreach(binary IN LISTS binaries)
    if(IS_SYMLINK ${binary})
      continue()
    endif()
    package_run("objdump -p" dynamic COMMAND objdump -p ${binary})
    string(REGEX MATCHALL "NEEDED +[^\n]+" entries "${dynamic}")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "NEEDED +" "" soname "${entry}")
      string(STRIP "${soname}" soname)
      if(NOT soname MATCHES "^libslotlog")
        list(APPEND needed ${soname})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES needed)
  foreach(soname IN LISTS needed)
    execute_process(COMMAND dpkg -S "*/${soname}" OUTPUT_VARIABLE owner ERROR_QUIET)
    if(owner MATCHES "^([^:, ]+)")
      set(owner ${CMAKE_MATCH_1})
      # The package names of Depends, without their version conditions.
      string(REGEX REPLACE " *\\([^)]*\\)" "" depends_names "${depends}")
      string(REPLACE ", " ";" depends_names "${depends_names}")
      if(NOT owner IN_LIST depends_names)
        package_fail("control: Depends '${depends}' does not name ${owner} (for ${soname})")
      endif()
    endif()
  endforeach()
  # Packages built against the library depend on this one through it.
  package_run("dpkg-deb -I shlibs" shlibs COMMAND dpkg-deb -I ${package} shlibs)
  string(STRIP "${shlibs}" shlibs)
  if(NOT shlibs STREQUAL "libslotlog ${major} slotlog (>= ${VERSION})")
    package_fail("shlibs is '${shlibs}'")
  endif()
endif()

package_report()
