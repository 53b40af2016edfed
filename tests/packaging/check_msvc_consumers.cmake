# Makes this Windows build tree's zip with cpack, unpacks it, and builds the
# MSVC-style consumers of msvc_consumer/ against it: clang-cl and lld-link
# for x86_64-pc-windows-msvc (a 64-bit tree) or i686-pc-windows-msvc (a
# 32-bit one), a C and a C++ program, through the zip's CMake package and so
# its slotlog.lib, with a kernel32.lib made here and no C runtime. Checks
# what each program imports: slotlog.dll's functions by the names the DLL
# exports (undecorated, also on x86) and kernel32's, nothing else. Then,
# unless nothing here runs Windows programs, runs each beside the zip's
# slotlog.dll (through debug_output_of, which shows the debugger output) and
# checks its log file and its one report of the module used before its
# start.
#
#   cmake -DBUILD_DIR=<tree> -DSOURCE_DIR=<slotlog sources> -DWORK_DIR=<dir>
#         -DVERSION=<x.y.z> -DSYSTEM_NAME=<win64|win32> -DPOINTER_SIZE=<4|8>
#         -DDLLTOOL=<llvm-dlltool> -DOBJDUMP=<objdump> -DGENERATOR=<generator>
#         -DDEBUG_OUTPUT_OF=<debug_output_of.exe> -DEMULATOR=<a|b|...>
#         [-DCANNOT_RUN=ON] -P check_msvc_consumers.cmake

cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)
package_require(BUILD_DIR SOURCE_DIR WORK_DIR VERSION SYSTEM_NAME POINTER_SIZE DLLTOOL OBJDUMP
  GENERATOR DEBUG_OUTPUT_OF EMULATOR)
if(NOT DLLTOOL)
  message(FATAL_ERROR "llvm-dlltool was not found when the tests were configured (Debian: llvm)")
endif()
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor "${VERSION}")
set(consumer_sources ${SOURCE_DIR}/tests/packaging/msvc_consumer)
if(POINTER_SIZE EQUAL 8)
  set(target x86_64-pc-windows-msvc)
  set(machine i386:x86-64)
  set(pe_format pei-x86-64)
else()
  set(target i686-pc-windows-msvc)
  set(machine i386)
  set(pe_format pei-i386)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/zip)
package_run("cpack" output
  COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${WORK_DIR}/zip --config ${BUILD_DIR}/CPackConfig.cmake)
set(zip ${WORK_DIR}/zip/slotlog-${VERSION}-${SYSTEM_NAME}.zip)
package_run("unpacking ${zip}" output
  COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK_DIR})
set(unpacked ${WORK_DIR}/slotlog-${VERSION}-${SYSTEM_NAME})
if(NOT EXISTS ${unpacked}/lib/slotlog.lib)
  package_fail("the zip holds no lib/slotlog.lib")
  package_report()
endif()

# kernel32.lib of the calls the consumers make: on x86 stdcall names, whose
# decoration the import names lose (-k); on x64 names without decoration.
file(READ ${consumer_sources}/kernel32.def kernel32_def)
set(kernel32_options -k)
if(POINTER_SIZE EQUAL 8)
  string(REGEX REPLACE "@[0-9]+" "" kernel32_def "${kernel32_def}")
  set(kernel32_options "")
endif()
file(WRITE ${WORK_DIR}/kernel32.def "${kernel32_def}")
package_run("llvm-dlltool (kernel32.lib)" output
  COMMAND ${DLLTOOL} -m ${machine} ${kernel32_options} -d ${WORK_DIR}/kernel32.def
    -l ${WORK_DIR}/kernel32.lib)

set(build ${WORK_DIR}/build)
package_run("configuring the MSVC-style consumers" output
  COMMAND ${CMAKE_COMMAND} -S ${consumer_sources} -B ${build} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${consumer_sources}/clang-cl.cmake -DSLOTLOG_MSVC_TARGET=${target}
    -DCMAKE_BUILD_TYPE=Release -DSLOTLOG_WANTED_VERSION=${major_minor}
    -Dslotlog_DIR=${unpacked}/lib/cmake/slotlog -DCONSUMER_KERNEL32=${WORK_DIR}/kernel32.lib)
package_run("building the MSVC-style consumers" output
  COMMAND ${CMAKE_COMMAND} --build ${build} --verbose)
if(NOT output MATCHES "slotlog\\.lib")
  package_fail("the consumers were not linked with slotlog.lib:\n${output}")
endif()

# What each program imports: exactly these, by name.
set(slotlog_calls fnLOGAdmitEntry fnLOGComment fnLOGEnabled fnLOGErr fnLOGFunction
  fnLOGFunctionParam fnLOGGetPath fnLOGInit fnLOGNumErr fnLOGVariable)
set(kernel32_calls ExitProcess GetModuleHandleA GetProcAddress GetStdHandle WriteFile lstrlenA)
foreach(language c cpp)
  set(program ${build}/msvc_consumer_${language}.exe)
  if(NOT EXISTS ${program})
    package_fail("no ${program}")
    continue()
  endif()
  package_run("objdump -p" dump COMMAND ${OBJDUMP} -p ${program})
  if(NOT dump MATCHES "file format ${pe_format}")
    package_fail("${program} is not ${pe_format}")
  endif()
  string(REPLACE "\n" ";" lines "${dump}")
  set(dll "")
  set(dlls "")
  set(imported_slotlog.dll "")
  set(imported_KERNEL32.dll "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" dll)
      list(APPEND dlls ${dll})
    elseif(dll AND line MATCHES "^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+([^ \t]+)[ \t]*$")
      list(APPEND imported_${dll} ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*$")
      set(dll "")
    endif()
  endforeach()
  list(SORT dlls)
  if(NOT dlls STREQUAL "KERNEL32.dll;slotlog.dll")
    package_fail("msvc_consumer_${language}.exe imports from ${dlls}, not KERNEL32.dll and slotlog.dll")
  endif()
  foreach(dll_calls slotlog.dll:slotlog_calls KERNEL32.dll:kernel32_calls)
    string(REPLACE ":" ";" dll_calls ${dll_calls})
    list(GET dll_calls 0 dll)
    list(GET dll_calls 1 calls)
    set(wanted ${${calls}})
    list(SORT wanted)
    list(SORT imported_${dll})
    if(NOT imported_${dll} STREQUAL "${wanted}")
      package_fail("msvc_consumer_${language}.exe imports ${imported_${dll}} from ${dll}, not ${wanted}")
    endif()
  endforeach()
  message(STATUS "msvc_consumer_${language}.exe (${pe_format}) imports from slotlog.dll: ${imported_slotlog.dll}")
endforeach()
package_report()

if(CANNOT_RUN)
  message(STATUS "the consumers are built and checked; nothing here can run them")
  return()
endif()

file(COPY ${unpacked}/bin/slotlog.dll DESTINATION ${build})
# The text column of every entry's first line after the settings report, as
# each entry operation lays it out; no "comment turned away", no "comment
# before the start".
set(expected
  "comment by macro" "count 42" "****ERROR   E42 error by macro"
  "****ERROR    -7 numbered error by macro" "EnteredFunction" "EnteredFunction argument=5"
  "comment by name" "comment by ordinal")
foreach(language c cpp)
  set(name msvc_consumer_${language})
  file(WRITE ${build}/${name}.INI "[LOGInitSettings]\r\nEnable=yes\r\nFile=.\\${name}.log\r\n"
    "UseOutputDebug=no\r\nFilterComments=*by *\r\n")
  file(REMOVE ${build}/${name}.log)
  execute_process(COMMAND ${EMULATOR} ${DEBUG_OUTPUT_OF} ${build}/${name}.exe
    WORKING_DIRECTORY ${build}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT output MATCHES "(^|\n)ok\n")
    package_fail("${name}.exe failed (${status}):\n${output}${errors}")
    continue()
  endif()
  # Three calls at one call site before the start: one report, as the site
  # remembers the answer. (The settings report's first lines are mirrored
  # too, before it reads UseOutputDebug=no.)
  string(REGEX MATCHALL "debugger output: [*][*][*][*]LOG ERROR[^\n]*" reports "${output}")
  set(expected_report "debugger output: ****LOG ERROR 00001 LOG was not initialized.\\n")
  if(NOT reports STREQUAL expected_report)
    package_fail("${name}.exe: the debugger output is\n  ${reports}\nnot\n  ${expected_report}")
  endif()
  file(STRINGS ${build}/${name}.log log_lines)
  set(texts "")
  foreach(line IN LISTS log_lines)
    string(LENGTH "${line}" length)
    if(length GREATER 84 AND line MATCHES "^[0-9][0-9]-")  # a first line of an entry
      string(SUBSTRING "${line}" 84 -1 text)
      string(STRIP "${text}" text)
      list(APPEND texts "${text}")
    endif()
  endforeach()
  list(REMOVE_AT texts 0)  # the session's separator
  if(NOT texts STREQUAL expected)
    package_fail("${name}.log holds the entries\n  ${texts}\nnot\n  ${expected}")
  else()
    message(STATUS "${name}.exe ran: ${texts}")
  endif()
endforeach()

package_report()
