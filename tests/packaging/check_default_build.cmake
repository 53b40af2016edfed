# Configures the sources as the build commands of docs/developing.md do, with no build
# type, and checks that the library would be compiled with optimisation:
# the tree is a Release tree, and the compile flags of the library's objects
# carry -O2 or more.
#
#   cmake -DSOURCE_DIR=<sources> -DWORK_DIR=<empty folder> -DGENERATOR=<generator>
#         [-DTOOLCHAIN=<toolchain file>] -P check_default_build.cmake

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)
package_require(SOURCE_DIR WORK_DIR GENERATOR)

file(REMOVE_RECURSE ${WORK_DIR})
set(tree ${WORK_DIR}/tree)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${tree} -G ${GENERATOR})
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
package_run("configuring without a build type" output COMMAND ${configure})

file(STRINGS ${tree}/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
if(NOT build_type MATCHES "=Release$")
  package_fail("the tree's build type is '${build_type}', not Release")
endif()

# Where the generator keeps the flags of the library's objects.
set(flag_lines "")
foreach(target slotlog_objects slotlog)
  set(flags_file ${tree}/src/CMakeFiles/${target}.dir/flags.make)
  if(EXISTS ${flags_file})
    file(STRINGS ${flags_file} lines REGEX "^CXX_FLAGS = ")
    list(APPEND flag_lines ${lines})
  endif()
endforeach()
if(NOT flag_lines AND EXISTS ${tree}/build.ninja)
  file(STRINGS ${tree}/build.ninja lines REGEX "^  FLAGS = ")
  list(APPEND flag_lines ${lines})
endif()
if(NOT flag_lines)
  package_fail("found no compile flags of the library in ${tree}")
endif()
foreach(line IN LISTS flag_lines)
  if(NOT line MATCHES "(^| )(-O[23s]|/O2)( |$)" OR line MATCHES "(^| )-O0( |$)")
    package_fail("the library is compiled without optimisation: ${line}")
  endif()
endforeach()
package_report()
list(LENGTH flag_lines count)
message(STATUS "default build: Release, ${count} compile lines of the library optimised")
