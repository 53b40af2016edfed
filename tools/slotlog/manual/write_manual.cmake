# Runs the command to write its man page and completions into FOLDER, and
# the man page compressed as Debian installs it when GZIP is given.
#
#   cmake -DCOMMAND=<slotlog> -DFOLDER=<dir> [-DGZIP=<gzip>] -P write_manual.cmake
foreach(request_file
    "--generate-man;slotlog.1"
    "--generate-completion=bash;slotlog.bash"
    "--generate-completion=zsh;_slotlog")
  list(GET request_file 0 request)
  list(GET request_file 1 file)
  execute_process(COMMAND ${COMMAND} ${request} OUTPUT_FILE ${FOLDER}/${file}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${COMMAND} ${request} failed (${status})")
  endif()
endforeach()
if(GZIP)
  execute_process(COMMAND ${GZIP} -9 -n -c ${FOLDER}/slotlog.1 OUTPUT_FILE ${FOLDER}/slotlog.1.gz
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed (${status})")
  endif()
endif()
