# Which Wine loader runs the 32-bit test programs (included by
# SlotlogWine.cmake for a 32-bit cross build).
#
# Wine runs a 32-bit Windows program in one of two ways:
#   wine32  Debian's 32-bit loader (wine32 from the i386 architecture): a
#           32-bit Linux process, in a 32-bit prefix.
#   wow64   the 64-bit loader (wine64) in Wine's WoW64 mode: a 64-bit Linux
#           process that runs the program's 32-bit code itself, with Wine's
#           32-bit Windows DLLs (the i386-windows folder of Debian's
#           libwine:i386), in a 64-bit prefix. It needs no 32-bit Linux code,
#           so it runs where the kernel refuses 32-bit programs.
# SLOTLOG_WINE32_MODE picks one; "auto" takes wine32 where this machine runs
# it and wow64 otherwise. A WoW64 loader is taken only once a 32-bit probe
# program has run under it.
#
# Sets SLOTLOG_WINE, SLOTLOG_WINESERVER, wine_arch and wine_dll_path for
# SlotlogWine.cmake, or SLOTLOG_WINE_NOT_RUN with the reason.

set(SLOTLOG_WINE32_MODE auto CACHE STRING
  "How Wine runs the 32-bit test programs: auto, wine32 or wow64")
set_property(CACHE SLOTLOG_WINE32_MODE PROPERTY STRINGS auto wine32 wow64)
set(SLOTLOG_WINE32_DLLS /usr/lib/i386-linux-gnu/wine CACHE PATH
  "The folder with Wine's 32-bit Windows DLLs (its i386-windows), for WoW64 mode")
if(NOT SLOTLOG_WINE32_MODE MATCHES "^(auto|wine32|wow64)$")
  message(FATAL_ERROR "SLOTLOG_WINE32_MODE must be auto, wine32 or wow64")
endif()

set(not_run "")
if(NOT SLOTLOG_WINE32_MODE STREQUAL "wow64")
  find_program(SLOTLOG_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(SLOTLOG_WINESERVER32 NAMES wineserver32 wineserver64 wineserver
    PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(NOT SLOTLOG_WINE32 OR NOT SLOTLOG_WINESERVER32)
    set(not_run "no 32-bit Wine loader (Debian's wine32)")
  else()
    # The loader is a 32-bit Linux program: a kernel without 32-bit support
    # refuses it ("Exec format error").
    execute_process(COMMAND ${SLOTLOG_WINE32} --version
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
    if(status EQUAL 0)
      set(SLOTLOG_WINE ${SLOTLOG_WINE32})
      set(SLOTLOG_WINESERVER ${SLOTLOG_WINESERVER32})
      set(wine_arch win32)
      set(SLOTLOG_WINE_LOADER_KIND wine32 CACHE INTERNAL "")
      return()
    endif()
    set(not_run "the 32-bit Wine loader ${SLOTLOG_WINE32} does not run here (--version: ${status})")
  endif()
  if(SLOTLOG_WINE32_MODE STREQUAL "wine32")
    set(SLOTLOG_WINE_NOT_RUN "${not_run}" CACHE INTERNAL "")
    return()
  endif()
endif()

# WoW64: the 64-bit loader and the 32-bit DLLs.
find_program(SLOTLOG_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(SLOTLOG_WINESERVER64 NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(not_run)
  string(APPEND not_run ", and ")
endif()
if(NOT SLOTLOG_WINE64 OR NOT SLOTLOG_WINESERVER64)
  set(SLOTLOG_WINE_NOT_RUN "${not_run}no 64-bit Wine loader for WoW64 mode (Debian's wine64)"
    CACHE INTERNAL "")
  return()
endif()
if(NOT EXISTS ${SLOTLOG_WINE32_DLLS}/i386-windows/ntdll.dll)
  set(SLOTLOG_WINE_NOT_RUN
    "${not_run}no 32-bit Wine DLLs for WoW64 mode in ${SLOTLOG_WINE32_DLLS}/i386-windows"
    CACHE INTERNAL "")
  return()
endif()
# A DLL of Wine's with a Unix side (ws2_32, for one) finds it in the
# x86_64-unix folder beside the folder it was loaded from: the 32-bit DLLs
# go beside the 64-bit loader's Unix libraries, in a folder of links.
# (The toolchain's find root holds the target's files, not the build
# machine's.)
find_path(SLOTLOG_WINE64_UNIX ntdll.so
  PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-unix /usr/lib64/wine/x86_64-unix
        /usr/lib/wine/x86_64-unix /usr/local/lib/wine/x86_64-unix
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT SLOTLOG_WINE64_UNIX)
  set(SLOTLOG_WINE_NOT_RUN "${not_run}the 64-bit Wine loader's Unix libraries were not found"
    CACHE INTERNAL "")
  return()
endif()
set(wow64_dlls ${CMAKE_BINARY_DIR}/wine-wow64-dlls)
file(REMOVE_RECURSE ${wow64_dlls})
file(MAKE_DIRECTORY ${wow64_dlls})
file(CREATE_LINK ${SLOTLOG_WINE32_DLLS}/i386-windows ${wow64_dlls}/i386-windows SYMBOLIC)
file(CREATE_LINK ${SLOTLOG_WINE64_UNIX} ${wow64_dlls}/x86_64-unix SYMBOLIC)

# The probe: a 32-bit program that says its pointer size, run in a prefix of
# its own, which is removed afterwards.
set(probe_dir ${CMAKE_BINARY_DIR}/wine-wow64-probe)
file(REMOVE_RECURSE ${probe_dir})
try_compile(probe_built ${probe_dir}/build
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wine-probe.c
  COPY_FILE ${probe_dir}/wine-probe.exe
  OUTPUT_VARIABLE probe_output)
if(NOT probe_built)
  message(FATAL_ERROR "The 32-bit Wine probe does not compile:\n${probe_output}")
endif()
set(probe_env WINEPREFIX=${probe_dir}/prefix WINEARCH=win64 WINEDEBUG=-all
  WINEDLLPATH=${wow64_dlls} WINESERVER=${SLOTLOG_WINESERVER64}
  WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= WAYLAND_DISPLAY=)
# A first start makes the prefix: on a busy machine, some minutes.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${probe_env} ${SLOTLOG_WINE64} ${probe_dir}/wine-probe.exe
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_QUIET TIMEOUT 600)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${probe_env} ${SLOTLOG_WINESERVER64} -k
  OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${probe_env} ${SLOTLOG_WINESERVER64} -w
  OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
file(REMOVE_RECURSE ${probe_dir})
string(STRIP "${said}" said)
string(REGEX REPLACE "[\r\n]+" " " said "${said}")
if(NOT status EQUAL 0 OR NOT said STREQUAL "32-bit")
  set(SLOTLOG_WINE_NOT_RUN
    "${not_run}a 32-bit program does not run under Wine's WoW64 mode either (${status}: ${said})"
    CACHE INTERNAL "")
  return()
endif()
message(STATUS "32-bit test programs run under ${SLOTLOG_WINE64} in WoW64 mode")
set(SLOTLOG_WINE ${SLOTLOG_WINE64})
set(SLOTLOG_WINESERVER ${SLOTLOG_WINESERVER64})
set(wine_arch win64)
set(wine_dll_path --dll-path ${wow64_dlls})
set(SLOTLOG_WINE_LOADER_KIND wow64 CACHE INTERNAL "")
