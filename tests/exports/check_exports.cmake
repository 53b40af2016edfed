# Checks a built slotlog library against resources/slotlog.def, the one list
# of the library's exports and their ordinals.
#
#   cmake -DCHECK=<check> -DLIBRARY=<file> -DTOOL=<nm or objdump>
#         -DDEF=<slotlog.def> [-DHEADER=<slotlog.h>] -P check_exports.cmake
#
# CHECK is one of
#   elf-exports  the shared object's dynamic symbol table defines exactly the
#                names of the .def, nothing else (TOOL: nm)
#   pe-exports   the DLL exports exactly the names of the .def, undecorated,
#                each at its ordinal (TOOL: objdump)
#   pe-imports   the DLL imports from Windows system DLLs only, so that it
#                deploys as one file, and not from USER32.dll, whose start-up
#                every process that loads the DLL would pay (TOOL: objdump)
# With HEADER, the functions the public header declares must be the .def's
# names too: the header never promises what the library does not export.

cmake_minimum_required(VERSION 3.16)

foreach(variable CHECK LIBRARY TOOL DEF)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_exports.cmake needs -D${variable}=...")
  endif()
endforeach()

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

# Reads the EXPORTS section of the .def into def_names and def_ordinal_<name>.
function(read_def_file path)
  file(STRINGS ${path} lines)
  set(names "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ";.*" "" line "${line}")  # comments
    if(line MATCHES "^[A-Za-z]")                   # a section keyword
      string(REGEX MATCH "^[A-Za-z]+" keyword "${line}")
      string(TOUPPER "${keyword}" keyword)
      set(in_exports FALSE)
      if(keyword STREQUAL "EXPORTS")
        set(in_exports TRUE)
      endif()
      continue()
    endif()
    if(NOT in_exports OR line MATCHES "^[ \t]*$")
      continue()
    endif()
    if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@[ \t]*([0-9]+)")
      list(APPEND names ${CMAKE_MATCH_1})
      set(def_ordinal_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
    else()
      message(FATAL_ERROR "${path}: export without a fixed ordinal: '${line}'")
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${path}: no exports found")
  endif()
  set(def_names ${names} PARENT_SCOPE)
endfunction()

# Appends to `failures` what one sorted list has that the other lacks.
function(compare_names what expected actual)
  foreach(name IN LISTS expected)
    if(NOT name IN_LIST actual)
      string(APPEND failures "  ${what}: ${name} is missing\n")
    endif()
  endforeach()
  foreach(name IN LISTS actual)
    if(NOT name IN_LIST expected)
      string(APPEND failures "  ${what}: ${name} is not in the .def\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

function(run_tool output)
  execute_process(COMMAND ${TOOL} ${ARGN} ${LIBRARY}
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} ${LIBRARY} failed (${result}):\n${errors}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

read_def_file(${DEF})
list(SORT def_names)

if(DEFINED HEADER)
  file(READ ${HEADER} header)
  string(REGEX MATCHALL "SLOTLOG_CALL[ \t\r\n]+fnLOG[A-Za-z0-9_]*" declared "${header}")
  list(TRANSFORM declared REPLACE "^SLOTLOG_CALL[ \t\r\n]+" "")
  list(SORT declared)
  compare_names("declared in ${HEADER}" "${def_names}" "${declared}")
endif()

if(CHECK STREQUAL "elf-exports")
  run_tool(text -D --defined-only)
  string(REPLACE "\n" ";" lines "${text}")
  set(defined "")
  foreach(line IN LISTS lines)
    # "<value> <type> <name>[@<version>]"
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)")
      list(APPEND defined ${CMAKE_MATCH_2})
      if(NOT CMAKE_MATCH_1 STREQUAL "T")
        fail("${CMAKE_MATCH_2} has symbol type ${CMAKE_MATCH_1}, not a function in .text")
      endif()
    endif()
  endforeach()
  list(SORT defined)
  compare_names("dynamic symbol table" "${def_names}" "${defined}")

elseif(CHECK STREQUAL "pe-exports")
  run_tool(text -p)
  string(REPLACE "\n" ";" lines "${text}")
  set(base "")
  set(section "")
  set(exported "")
  foreach(line IN LISTS lines)
    if(base STREQUAL "" AND line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
      set(base ${CMAKE_MATCH_1})
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(section names)
    elseif(section STREQUAL "names" AND line MATCHES "^[ \t]*$")
      break()  # objdump prints the table twice; the first is enough
    elseif(section STREQUAL "names" AND
           line MATCHES "^[ \t]+\\[ *([0-9]+)\\]( \\+base\\[ *([0-9]+)\\])? (.+)$")
      # Without "+base[n]" the number is the index into the address table.
      string(STRIP "${CMAKE_MATCH_4}" name)
      if(CMAKE_MATCH_3)
        set(ordinal ${CMAKE_MATCH_3})
      else()
        math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
      endif()
      list(APPEND exported "${name}")
      set(pe_ordinal_${name} ${ordinal})
    endif()
  endforeach()
  if(base STREQUAL "")
    fail("no export table found")
  endif()
  list(SORT exported)
  compare_names("export table" "${def_names}" "${exported}")
  foreach(name IN LISTS def_names)
    if(DEFINED pe_ordinal_${name} AND NOT pe_ordinal_${name} EQUAL def_ordinal_${name})
      fail("${name} is at ordinal ${pe_ordinal_${name}}, the .def says ${def_ordinal_${name}}")
    endif()
  endforeach()

elseif(CHECK STREQUAL "pe-imports")
  run_tool(text -p)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${text}")
  list(TRANSFORM imports REPLACE "^DLL Name: " "")
  # What every Windows installation has; in particular not the compiler's
  # runtime (libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll).
  set(system_dlls kernel32.dll advapi32.dll msvcrt.dll ntdll.dll ucrtbase.dll
    shell32.dll shlwapi.dll ole32.dll oleaut32.dll ws2_32.dll bcrypt.dll version.dll)
  foreach(dll IN LISTS imports)
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(lower STREQUAL "user32.dll")
      # Loading it costs a process tens of milliseconds at start (under Wine
      # about as much as the rest of the start): the message table is read
      # through kernel32 instead.
      fail("imports ${dll}, which every process loading the DLL would pay for at start")
    elseif(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
      fail("imports ${dll}, which is not a Windows system DLL")
    endif()
  endforeach()
  if(NOT imports)
    fail("no import table found")
  endif()
  set(checked ${imports})

else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()

if(failures)
  message(FATAL_ERROR "${LIBRARY}:\n${failures}")
endif()
if(NOT DEFINED checked)
  set(checked ${def_names})
endif()
string(REPLACE ";" " " checked "${checked}")
message(STATUS "${CHECK} of ${LIBRARY}: ok (${checked})")
