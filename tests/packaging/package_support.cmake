# Shared by the packaging checks (cmake -P scripts).

# package_require(<variable>...): the script's -D arguments.
macro(package_require)
  foreach(variable ${ARGN})
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "${CMAKE_SCRIPT_MODE_FILE} needs -D${variable}=...")
    endif()
  endforeach()
endmacro()

# Failures are collected and reported together by package_report().
function(package_fail text)
  set_property(GLOBAL APPEND_STRING PROPERTY package_failures "  ${text}\n")
endfunction()
function(package_report)
  get_property(failures GLOBAL PROPERTY package_failures)
  if(failures)
    message(FATAL_ERROR "\n${failures}")
  endif()
endfunction()

# package_run(<what> <output variable> [WORKING_DIRECTORY <dir>] COMMAND ...)
# Runs a command that must succeed (a failure ends the script with every
# failure so far); its output (both streams) goes to the variable.
function(package_run what output_variable)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "COMMAND" ${ARGN})
  set(where "")
  if(ARG_WORKING_DIRECTORY)
    set(where WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  endif()
  execute_process(COMMAND ${ARG_COMMAND} ${where}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARG_COMMAND}")
    package_fail("${what} failed (${status}):\n  ${command}\n${output}")
    package_report()
  endif()
  set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

# package_tree_files(<dir> <output variable>): the files and links below a
# folder, relative to it, sorted.
function(package_tree_files dir output_variable)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT files)
  set(${output_variable} ${files} PARENT_SCOPE)
endfunction()
