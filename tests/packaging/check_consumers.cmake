# Installs a build tree into a fresh prefix, moves the installed tree
# elsewhere and builds the consumer program of consumer/ against it twice:
# as a CMake project with find_package(slotlog) and by hand with the flags of
# `pkg-config --cflags --libs slotlog`. Each consumer then logs one comment,
# which must reach its log file.
#
#   cmake -DBUILD_DIR=<tree> -DSOURCE_DIR=<slotlog sources> -DWORK_DIR=<dir>
#         -DGENERATOR=<generator> -DC_COMPILER=<cc> -DTOOLCHAIN=<file or "">
#         -DPKG_CONFIG=<pkg-config> -DVERSION=<x.y.z> -DPOINTER_SIZE=<4|8>
#         -DLIBDIR=<lib> -DEXE_SUFFIX=<.exe or ""> -DEMULATOR=<a|b|...>
#         [-DCANNOT_RUN=ON] -P check_consumers.cmake
#
# EMULATOR runs a Windows program ("|" between its words; empty for native
# programs). With CANNOT_RUN the consumers are built but not run.

cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)
package_require(BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR C_COMPILER TOOLCHAIN PKG_CONFIG
  VERSION POINTER_SIZE LIBDIR EXE_SUFFIX EMULATOR)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config was not found when the tests were configured")
endif()
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" major_minor "${VERSION}")
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})

file(REMOVE_RECURSE ${WORK_DIR})
set(staged ${WORK_DIR}/staged)
set(prefix ${WORK_DIR}/installed)
package_run("cmake --install" output COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staged})
# Nothing installed may point back at the prefix it was installed to, nor at
# the source or build tree: the tree must work wherever it is moved.
file(RENAME ${staged} ${prefix})
file(GLOB_RECURSE package_files
  ${prefix}/${LIBDIR}/cmake/*.cmake ${prefix}/${LIBDIR}/pkgconfig/*.pc)
if(NOT package_files)
  package_fail("no CMake package or pkg-config file installed")
endif()
foreach(file IN LISTS package_files)
  file(READ ${file} content)
  foreach(path ${staged} ${SOURCE_DIR} ${BUILD_DIR})
    string(FIND "${content}" "${path}" at)
    if(at GREATER -1)
      package_fail("${file} names ${path}")
    endif()
  endforeach()
endforeach()

# The version file: the same major version, no newer than installed, and
# the same pointer size.
function(check_version_request wanted pointer_size expected)
  # What find_package(slotlog <wanted>) hands the version file.
  set(PACKAGE_FIND_NAME slotlog)
  set(PACKAGE_FIND_VERSION ${wanted})
  string(REPLACE "." ";" parts "${wanted}")
  list(LENGTH parts PACKAGE_FIND_VERSION_COUNT)
  list(APPEND parts 0 0 0)
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
  list(GET parts 3 PACKAGE_FIND_VERSION_TWEAK)
  set(CMAKE_SIZEOF_VOID_P ${pointer_size})
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
  set(PACKAGE_VERSION_UNSUITABLE FALSE)
  include(${prefix}/${LIBDIR}/cmake/slotlog/slotlogConfigVersion.cmake)
  if(PACKAGE_VERSION_COMPATIBLE AND NOT PACKAGE_VERSION_UNSUITABLE)
    set(accepted TRUE)
  else()
    set(accepted FALSE)
  endif()
  if(NOT accepted STREQUAL expected)
    package_fail("version ${wanted} (${pointer_size}-byte pointers): accepted is ${accepted}")
  endif()
endfunction()
math(EXPR next_minor "${minor} + 1")
math(EXPR next_major "${major} + 1")
math(EXPR other_pointer_size "12 - ${POINTER_SIZE}")  # 4 <-> 8
#                     wanted                 pointers              accepted
check_version_request(${VERSION}             ${POINTER_SIZE}       TRUE)
check_version_request(${major}               ${POINTER_SIZE}       TRUE)
check_version_request(${major}.${next_minor} ${POINTER_SIZE}       FALSE)
check_version_request(${next_major}.0        ${POINTER_SIZE}       FALSE)
check_version_request(${VERSION}             ${other_pointer_size} FALSE)
if(major GREATER 0)
  math(EXPR previous_major "${major} - 1")
  check_version_request(${previous_major}.0    ${POINTER_SIZE}       FALSE)
endif()

# The CMake consumer. A cross build looks for packages below its find root
# only, so it is given the package's folder itself.
set(cmake_build ${WORK_DIR}/find-package)
if(TOOLCHAIN)
  set(find_arguments -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dslotlog_DIR=${prefix}/${LIBDIR}/cmake/slotlog)
else()
  set(find_arguments -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
endif()
package_run("configuring the find_package consumer" output
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/packaging/consumer -B ${cmake_build}
    -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DSLOTLOG_WANTED_VERSION=${major_minor}
    ${find_arguments})
package_run("building the find_package consumer" output
  COMMAND ${CMAKE_COMMAND} --build ${cmake_build})

# The consumer built by hand with pkg-config's flags.
set(pkgconfig_build ${WORK_DIR}/pkg-config)
file(MAKE_DIRECTORY ${pkgconfig_build})
if(TOOLCHAIN)
  # Only the installed tree's .pc files, never the build machine's.
  set(pkgconfig_search PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig)
else()
  set(pkgconfig_search PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
endif()
package_run("pkg-config" flags
  COMMAND ${CMAKE_COMMAND} -E env ${pkgconfig_search} ${PKG_CONFIG} --cflags --libs slotlog)
separate_arguments(flags UNIX_COMMAND "${flags}")
package_run("building the pkg-config consumer" output
  COMMAND ${C_COMPILER} ${SOURCE_DIR}/tests/packaging/consumer/consumer.c ${flags}
    -o ${pkgconfig_build}/consumer${EXE_SUFFIX})
# pkg-config's flags carry no run-time search path: the consumer finds the
# library where the system's loader looks.
if(NOT EXE_SUFFIX)
  if(flags MATCHES "rpath")
    package_fail("pkg-config gives a run-time search path: ${flags}")
  endif()
  package_run("objdump -p" dynamic COMMAND objdump -p ${pkgconfig_build}/consumer)
  if(dynamic MATCHES "(RPATH|RUNPATH) +([^\n]+)")
    package_fail("the pkg-config consumer has ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  endif()
endif()

# Each consumer finds consumer.INI beside itself; the log file goes beside it.
if(EXE_SUFFIX)
  set(log_setting ".\\consumer.log")
  # Windows finds the DLL beside the program.
  file(COPY ${prefix}/bin/slotlog.dll DESTINATION ${cmake_build})
  file(COPY ${prefix}/bin/slotlog.dll DESTINATION ${pkgconfig_build})
else()
  set(log_setting "./consumer.log")
endif()

# run_consumer(<way> <folder> [<environment>...])
function(run_consumer way folder)
  if(NOT EXISTS ${folder}/consumer${EXE_SUFFIX})
    package_fail("${way}: no ${folder}/consumer${EXE_SUFFIX}")
    return()
  endif()
  if(CANNOT_RUN)
    message(STATUS "${way}: consumer built; nothing here can run it")
    return()
  endif()
  file(WRITE ${folder}/consumer.INI
    "[LOGInitSettings]\nEnable=yes\nFile=${log_setting}\nUseOutputDebug=no\n")
  set(comment "logged by the ${way} consumer")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${EMULATOR} ${folder}/consumer${EXE_SUFFIX} ${comment}
    WORKING_DIRECTORY ${folder}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    package_fail("${way}: the consumer failed (${status}): ${output}")
    return()
  endif()
  set(lines "")
  if(EXISTS ${folder}/consumer.log)
    file(STRINGS ${folder}/consumer.log lines REGEX "${comment}")
  endif()
  if(lines)
    message(STATUS "${way}: ${lines}")
  else()
    package_fail("${way}: no line \"${comment}\" in ${folder}/consumer.log")
  endif()
endfunction()

run_consumer(find_package ${cmake_build})
if(EXE_SUFFIX)
  run_consumer(pkg-config ${pkgconfig_build})
else()
  # Built by hand, it finds the library through the loader's search path.
  run_consumer(pkg-config ${pkgconfig_build} LD_LIBRARY_PATH=${prefix}/${LIBDIR})
endif()

package_report()
