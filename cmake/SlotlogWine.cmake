# Running the Windows test programs of a cross build under Wine.
#
# Sets SLOTLOG_TEST_EMULATOR to what CTest puts in front of each test program
# (empty when nothing here can run them) and defines
# slotlog_require_test_session(<test>...) for the tests that need it.
#
# A cross build of the tests gets one Wine session per CTest run: a setup
# test makes a fresh prefix below the build tree and starts a persistent
# wineserver, a cleanup test stops it and removes the prefix. Test programs
# then never race a server that is starting up or shutting down, and every
# run begins from a clean prefix.
#
# A user who sets CMAKE_CROSSCOMPILING_EMULATOR gets exactly that instead.

set(SLOTLOG_TEST_EMULATOR "")
set(SLOTLOG_TEST_SESSION OFF)

function(slotlog_require_test_session)
  if(SLOTLOG_TEST_SESSION)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine_session)
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(SLOTLOG_TEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(wine_names wine64)
  set(wineserver_names wineserver64 wineserver)
  set(wine_arch win64)
else()
  # A 32-bit program needs the 32-bit loader (Debian's wine32); wine64 alone
  # cannot run it. Its prefix is a 32-bit one.
  set(wine_names wine)
  set(wineserver_names wineserver32 wineserver64 wineserver)
  set(wine_arch win32)
endif()
find_program(SLOTLOG_WINE NAMES ${wine_names} PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(SLOTLOG_WINESERVER NAMES ${wineserver_names} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT SLOTLOG_WINE OR NOT SLOTLOG_WINESERVER)
  message(STATUS "No Wine loader for this target: test programs are built, not run")
  return()
endif()

set(SLOTLOG_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_tools ${SLOTLOG_WINE} ${SLOTLOG_WINESERVER} ${SLOTLOG_WINE_PREFIX})
set(SLOTLOG_TEST_EMULATOR /bin/sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${wine_tools})
set(SLOTLOG_TEST_SESSION ON)

add_test(NAME wine_session_start
  COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/cmake/wine-session.sh start ${wine_tools} ${wine_arch})
add_test(NAME wine_session_stop
  COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/cmake/wine-session.sh stop ${wine_tools} ${wine_arch})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)
