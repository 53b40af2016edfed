# Running the Windows test programs of a cross build under Wine.
#
# Sets SLOTLOG_TEST_EMULATOR to what CTest puts in front of each test program
# (empty when nothing here can run them) and defines
# slotlog_require_test_session(<test>...) for the tests that run programs
# under it.
#
# A cross build of the tests gets SLOTLOG_WINE_SESSIONS Wine sessions per
# CTest run: a setup test makes a fresh prefix for each below the build tree
# and starts a persistent wineserver in it, a cleanup test stops them and
# removes the prefixes. Test programs then never race a server that is
# starting up or shutting down, and every run begins from clean prefixes.
#
# The debugger output (DBWIN) is one for a whole session, so a session runs
# one test program at a time; sessions are apart, so CTest runs as many test
# programs side by side as there are sessions. CTest hands each test a free
# session (resource "wine_session", see wine-sessions.json in the build
# tree), and wine-run.sh runs the program in it.
#
# A user who sets CMAKE_CROSSCOMPILING_EMULATOR gets exactly that instead,
# one test program at a time.

set(SLOTLOG_TEST_EMULATOR "")
set(SLOTLOG_TEST_SESSION OFF)

function(slotlog_require_test_session)
  if(SLOTLOG_TEST_SESSION)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine_session)
    set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_GROUPS wine_session:1)
  else()
    set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_LOCK debug_monitor)
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(SLOTLOG_TEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
  return()
endif()

# Why the Windows tests of this tree do not run under Wine ("" when they do),
# and which loader runs them: for the test command's summary.
set(SLOTLOG_WINE_NOT_RUN "" CACHE INTERNAL "")
set(SLOTLOG_WINE_LOADER_KIND "" CACHE INTERNAL "")
set(wine_dll_path "")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(SLOTLOG_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(SLOTLOG_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
  set(wine_arch win64)
  set(SLOTLOG_WINE_LOADER_KIND wine64 CACHE INTERNAL "")
  if(NOT SLOTLOG_WINE OR NOT SLOTLOG_WINESERVER)
    set(SLOTLOG_WINE_NOT_RUN "no 64-bit Wine loader (Debian's wine64)" CACHE INTERNAL "")
  endif()
else()
  include(${CMAKE_CURRENT_LIST_DIR}/SlotlogWine32.cmake)
endif()
if(SLOTLOG_WINE_NOT_RUN)
  message(STATUS "Windows test programs are built, not run: ${SLOTLOG_WINE_NOT_RUN}")
  return()
endif()

set(SLOTLOG_WINE_SESSIONS 2 CACHE STRING
  "Wine sessions in which the Windows tests run side by side")
if(NOT SLOTLOG_WINE_SESSIONS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "SLOTLOG_WINE_SESSIONS must be a number of sessions, 1 or more")
endif()

# One folder for the sessions: each has its prefix in a subfolder named
# after its number.
set(SLOTLOG_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_tools ${wine_dll_path} ${SLOTLOG_WINE} ${SLOTLOG_WINESERVER} ${SLOTLOG_WINE_PREFIX})
set(SLOTLOG_TEST_EMULATOR /bin/sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${wine_tools})
set(SLOTLOG_TEST_SESSION ON)

# The sessions as CTest resources, one slot each.
set(sessions "")
math(EXPR last "${SLOTLOG_WINE_SESSIONS} - 1")
foreach(id RANGE ${last})
  if(sessions)
    string(APPEND sessions ", ")
  endif()
  string(APPEND sessions "{\"id\": \"${id}\", \"slots\": 1}")
endforeach()
set(resources_file ${CMAKE_BINARY_DIR}/wine-sessions.json)
file(WRITE ${resources_file}.new
  "{\"version\": {\"major\": 1, \"minor\": 0},\n"
  " \"local\": [{\"wine_session\": [${sessions}]}]}\n")
configure_file(${resources_file}.new ${resources_file} COPYONLY)
set(CTEST_RESOURCE_SPEC_FILE ${resources_file})

add_test(NAME wine_session_start
  COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/cmake/wine-session.sh start ${wine_tools} ${wine_arch}
          ${SLOTLOG_WINE_SESSIONS})
add_test(NAME wine_session_stop
  COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/cmake/wine-session.sh stop ${wine_tools} ${wine_arch}
          ${SLOTLOG_WINE_SESSIONS})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)
