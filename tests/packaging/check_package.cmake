# Makes this build tree's packages with cpack and checks them from outside:
# their file names, their listings against what `cmake --install` installs
# (together exactly that, each file in the package it belongs to), the files
# every package must hold and, for the .deb files, their control fields, the
# pkg-config flags a consumer of the installed packages gets, and lintian.
#
#   cmake -DBUILD_DIR=<tree> -DWORK_DIR=<dir> -DKIND=deb|zip -DVERSION=<x.y.z>
#         -DLIBDIR=<lib> [-DLINTIAN=<lintian>] [-DPKG_CONFIG=<pkg-config>]
#         -DSYSTEM_NAME=<win64|win32> (zip only) -P check_package.cmake

cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)
package_require(BUILD_DIR WORK_DIR KIND VERSION LIBDIR)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

file(REMOVE_RECURSE ${WORK_DIR})
if(KIND STREQUAL "deb")
  package_require(LINTIAN PKG_CONFIG)
  if(NOT LINTIAN)
    message(FATAL_ERROR "lintian was not found when the tests were configured (Debian: lintian)")
  endif()
  package_run("dpkg --print-architecture" architecture COMMAND dpkg --print-architecture)
  string(STRIP "${architecture}" architecture)
  set(generator DEB)
  set(install_prefix /usr)
  set(runtime libslotlog${major})
  set(development libslotlog-dev)
  set(tools slotlog)
  set(packages ${runtime} ${development} ${tools})
  # The files each package must hold whatever else it holds; every file of
  # the install is in one of them.
  set(required_${runtime}
    usr/${LIBDIR}/libslotlog.so.${VERSION}
    "usr/${LIBDIR}/libslotlog.so.${major} -> libslotlog.so.${VERSION}"
    usr/share/doc/${runtime}/copyright
    usr/share/doc/${runtime}/changelog.gz)
  set(required_${development}
    usr/include/slotlog.h
    "usr/${LIBDIR}/libslotlog.so -> libslotlog.so.${major}"
    usr/${LIBDIR}/cmake/slotlog/slotlogConfig.cmake
    usr/${LIBDIR}/cmake/slotlog/slotlogConfigVersion.cmake
    usr/${LIBDIR}/cmake/slotlog/slotlogTargets.cmake
    usr/${LIBDIR}/pkgconfig/slotlog.pc
    usr/share/doc/${development}/copyright
    usr/share/doc/${development}/changelog.gz)
  set(required_${tools}
    usr/bin/slotlog
    usr/share/man/man1/slotlog.1.gz
    usr/share/bash-completion/completions/slotlog
    usr/share/zsh/vendor-completions/_slotlog
    usr/share/doc/${tools}/copyright
    usr/share/doc/${tools}/changelog.gz)
  # Where each package's files may lie (beyond its required ones).
  set(allowed_${runtime} "^usr/${LIBDIR}/libslotlog[.]so[.]|^usr/share/doc/${runtime}/")
  set(allowed_${development} "^usr/include/|^usr/${LIBDIR}/(libslotlog[.]so$|cmake/|pkgconfig/)|^usr/share/doc/${development}/")
  set(allowed_${tools} "^usr/bin/|^usr/share/(man|bash-completion|zsh)/|^usr/share/doc/${tools}/")
  foreach(name IN LISTS packages)
    set(file_${name} ${WORK_DIR}/${name}_${VERSION}_${architecture}.deb)
  endforeach()
elseif(KIND STREQUAL "zip")
  package_require(SYSTEM_NAME)
  set(generator ZIP)
  set(install_prefix /)
  # One archive of everything.
  set(packages slotlog)
  set(top slotlog-${VERSION}-${SYSTEM_NAME}/)
  set(file_slotlog ${WORK_DIR}/slotlog-${VERSION}-${SYSTEM_NAME}.zip)
  set(required_slotlog
    bin/slotlog.dll
    bin/slotlog.exe
    LICENSE
    ${LIBDIR}/slotlog.dll.a
    ${LIBDIR}/slotlog.lib
    ${LIBDIR}/slotlog.def
    include/slotlog.h
    ${LIBDIR}/cmake/slotlog/slotlogConfig.cmake
    ${LIBDIR}/cmake/slotlog/slotlogConfigVersion.cmake
    ${LIBDIR}/cmake/slotlog/slotlogTargets.cmake
    ${LIBDIR}/pkgconfig/slotlog.pc)
  set(allowed_slotlog ".")
else()
  message(FATAL_ERROR "KIND must be deb or zip, not '${KIND}'")
endif()

package_run("cpack" output
  COMMAND ${CMAKE_CPACK_COMMAND} -G ${generator} -B ${WORK_DIR}
    --config ${BUILD_DIR}/CPackConfig.cmake)
file(GLOB made ${WORK_DIR}/*.deb ${WORK_DIR}/*.zip)
set(expected_files "")
foreach(name IN LISTS packages)
  list(APPEND expected_files ${file_${name}})
  if(NOT EXISTS ${file_${name}})
    message(FATAL_ERROR "no ${file_${name}}; cpack made: ${made}\n${output}")
  endif()
endforeach()
list(SORT made)
list(SORT expected_files)
if(NOT made STREQUAL expected_files)
  package_fail("cpack made ${made}, not ${expected_files}")
endif()

# Each package's files, as "path" or "path -> target" for a link.
set(all_listed "")
foreach(name IN LISTS packages)
  set(listed "")
  if(KIND STREQUAL "deb")
    package_run("dpkg-deb -c" listing COMMAND dpkg-deb -c ${file_${name}})
    string(REPLACE "\n" ";" listing "${listing}")
    foreach(line IN LISTS listing)
      # -rw-r--r-- root/root  10673 2026-12-22 19:31 ./usr/include/slotlog.h
      if(line MATCHES "^[^d][^ ]* +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\./(.*)$")
        list(APPEND listed "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  else()
    package_run("listing the zip" listing COMMAND ${CMAKE_COMMAND} -E tar tf ${file_${name}})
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
  foreach(file IN LISTS required_${name})
    if(NOT file IN_LIST listed)
      package_fail("${name}: missing ${file}")
    endif()
  endforeach()
  # The licence: MIT, with its text, in each .deb's copyright file and in
  # the .zip's LICENSE.
  set(unpacked ${WORK_DIR}/unpacked-${name})
  file(MAKE_DIRECTORY ${unpacked})
  if(KIND STREQUAL "deb")
    package_run("dpkg-deb -x" ignored COMMAND dpkg-deb -x ${file_${name}} ${unpacked})
    set(licence_file ${unpacked}/usr/share/doc/${name}/copyright)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${file_${name}} WORKING_DIRECTORY ${unpacked})
    set(licence_file ${unpacked}/${top}LICENSE)
  endif()
  if(EXISTS ${licence_file})
    file(READ ${licence_file} licence)
    if(NOT licence MATCHES "MIT" OR NOT licence MATCHES "Permission is hereby granted, free of charge")
      package_fail("${name}: ${licence_file} does not hold the MIT licence")
    endif()
  endif()
  foreach(entry IN LISTS listed)
    string(REGEX REPLACE " -> .*" "" path "${entry}")
    if(NOT path MATCHES "${allowed_${name}}")
      package_fail("${name}: holds ${path}, which belongs to another package")
    endif()
    list(APPEND all_listed "${path}")
  endforeach()
endforeach()

# Everything `cmake --install` installs is in a package, and nothing else.
set(staged ${WORK_DIR}/staged)
package_run("cmake --install" output
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${staged}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${install_prefix})
package_tree_files(${staged} installed)
list(SORT all_listed)
if(NOT all_listed STREQUAL installed)
  string(REPLACE ";" "\n    " listed_text "${all_listed}")
  string(REPLACE ";" "\n    " installed_text "${installed}")
  package_fail("the packages hold\n    ${listed_text}\n  but the install gives\n    ${installed_text}")
endif()

if(KIND STREQUAL "deb")
  # field          expected value (a regular expression), per package
  set(fields_${runtime}
    "Section"      "libs"
    "Depends"      "(.*, )?libc6 \\(>= [0-9.]+\\)(, .*)?")
  set(fields_${development}
    "Section"      "libdevel"
    "Depends"      "(.*, )?${runtime} \\(= ${VERSION}\\)(, .*)?")
  set(fields_${tools}
    "Section"      "utils"
    "Depends"      "(.*, )?libc6 \\(>= [0-9.]+\\)(, .*)?")
  foreach(name IN LISTS packages)
    package_run("dpkg-deb -I" control COMMAND dpkg-deb -I ${file_${name}} control)
    set(fields ${fields_${name}}
      "Package"      "${name}"
      "Version"      "${VERSION}"
      "Architecture" "${architecture}"
      "Maintainer"   ".+ <.+@.+>"
      "Description"  ".+")
    while(fields)
      list(POP_FRONT fields field expected)
      if(NOT control MATCHES "(^|\n)${field}: ([^\n]*)")
        package_fail("${name}: control: no ${field} field")
      elseif(NOT CMAKE_MATCH_2 MATCHES "^${expected}$")
        package_fail("${name}: control: ${field} is '${CMAKE_MATCH_2}', expected '${expected}'")
      endif()
    endwhile()

    # Depends names the package of every shared library that a binary of
    # this package needs (as dpkg itself knows it), whichever those are.
    string(REGEX MATCH "(^|\n)Depends: ([^\n]*)" ignored "${control}")
    set(depends "${CMAKE_MATCH_2}")
    string(REGEX REPLACE " *\\([^)]*\\)" "" depends_names "${depends}")
    string(REPLACE ", " ";" depends_names "${depends_names}")
    set(unpacked ${WORK_DIR}/unpacked/${name})
    file(MAKE_DIRECTORY ${unpacked})
    package_run("dpkg-deb -x" ignored COMMAND dpkg-deb -x ${file_${name}} ${unpacked})
    file(GLOB_RECURSE binaries LIST_DIRECTORIES false
      ${unpacked}/usr/bin/* ${unpacked}/usr/${LIBDIR}/*.so*)
    set(needed "")
    foreach(binary IN LISTS binaries)
      if(IS_SYMLINK ${binary})
        continue()
      endif()
      package_run("objdump -p" dynamic COMMAND objdump -p ${binary})
      if(dynamic MATCHES "(RPATH|RUNPATH) +([^\n]+)")
        package_fail("${name}: ${binary} has ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
      endif()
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
      if(owner MATCHES "^([^:, ]+)" AND NOT CMAKE_MATCH_1 IN_LIST depends_names)
        package_fail("${name}: control: Depends '${depends}' does not name ${CMAKE_MATCH_1} (for ${soname})")
      endif()
    endforeach()
  endforeach()

  # Packages built against the library depend on its package through it.
  package_run("dpkg-deb -I shlibs" shlibs COMMAND dpkg-deb -I ${file_${runtime}} shlibs)
  string(STRIP "${shlibs}" shlibs)
  if(NOT shlibs STREQUAL "libslotlog ${major} ${runtime} (>= ${VERSION})")
    package_fail("${runtime}: shlibs is '${shlibs}'")
  endif()
  # dpkg's trigger renews the loader's cache when the library comes or goes.
  package_run("dpkg-deb -I triggers" triggers COMMAND dpkg-deb -I ${file_${runtime}} triggers)
  if(NOT triggers MATCHES "activate-noawait ldconfig")
    package_fail("${runtime}: triggers is '${triggers}'")
  endif()

  # Installed below /usr, the .pc file gives a consumer no folders of its
  # own: pkg-config leaves out the system folders, so no build system puts
  # one in a consumer's RUNPATH.
  set(pc_folder ${WORK_DIR}/unpacked/${development}/usr/${LIBDIR}/pkgconfig)
  package_run("pkg-config" flags
    COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_folder}
      ${PKG_CONFIG} --cflags --libs slotlog)
  string(STRIP "${flags}" flags)
  if(NOT flags STREQUAL "-lslotlog")
    package_fail("${development}: pkg-config --cflags --libs slotlog gives '${flags}', not '-lslotlog'")
  endif()

  # What Debian's own checker says of the packages: no errors.
  execute_process(COMMAND ${LINTIAN} --fail-on error --tag-display-limit 0 ${expected_files}
    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
  message(STATUS "lintian:\n${report}")
  if(NOT status EQUAL 0)
    package_fail("lintian finds errors (${status}):\n${report}")
  endif()
endif()

package_report()
