# Assembles SOURCE and links it with the built-in BIOS's linker script.
# EXPECT=OK: the link must succeed; otherwise it must fail with a message
# that contains EXPECT.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${AS} -mcpu=arm7tdmi ${SOURCE} -o ${WORK}/case.o RESULT_VARIABLE as_result
                ERROR_VARIABLE as_error)
if(NOT as_result EQUAL 0)
  message(FATAL_ERROR "assembling ${SOURCE} failed: ${as_error}")
endif()
execute_process(COMMAND ${LD} -T ${SCRIPT} --orphan-handling=error -o ${WORK}/case.elf ${WORK}/case.o
                RESULT_VARIABLE ld_result OUTPUT_VARIABLE ld_output ERROR_VARIABLE ld_error)
if(EXPECT STREQUAL "OK")
  if(NOT ld_result EQUAL 0)
    message(FATAL_ERROR "the link failed: ${ld_error}")
  endif()
elseif(ld_result EQUAL 0)
  message(FATAL_ERROR "the link succeeded; expected a failure mentioning '${EXPECT}'")
elseif(NOT "${ld_output}${ld_error}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "the link failed without mentioning '${EXPECT}': ${ld_error}")
endif()
