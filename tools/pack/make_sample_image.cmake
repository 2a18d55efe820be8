# Builds the sample cartridge image from the kit's sample folder with the
# kit's TavikPack; the listing goes to a log file beside the image.
#
#   cmake -DKIT=<kit folder> -DOUTPUT=<image> -P make_sample_image.cmake
execute_process(
  COMMAND ${KIT}/res/TavikPack ${KIT}/FileSystem ${OUTPUT}
  OUTPUT_FILE ${OUTPUT}.log
  ERROR_FILE ${OUTPUT}.log
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${OUTPUT})
  file(READ ${OUTPUT}.log listing)
  message(FATAL_ERROR "TavikPack could not build the sample image:\n${listing}")
endif()
