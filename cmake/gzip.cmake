# multab_gzip(INPUT OUTPUT): OUTPUT, INPUT compressed as Debian installs
# manual pages and changelogs: gzip -9, without the name and time stamp, so
# that the same input always gives the same bytes. Made at configure time,
# and again whenever INPUT changes.
find_program(MULTAB_GZIP gzip REQUIRED)
function(multab_gzip input output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  execute_process(COMMAND ${MULTAB_GZIP} -9 -n -c ${input} OUTPUT_FILE ${output}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${input}: ${status}")
  endif()
endfunction()
