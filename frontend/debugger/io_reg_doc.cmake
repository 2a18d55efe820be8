# The I/O register documentation, built into the program from its text.
# Included by this folder and by the fuzz configuration.
set(io_text_cpp ${CMAKE_CURRENT_BINARY_DIR}/io_registers_text.cpp)
add_custom_command(OUTPUT ${io_text_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_LIST_DIR}/io_registers.txt -DOUTPUT=${io_text_cpp}
          -DHEADER=frontend/debugger/io_reg_doc.h -DFUNCTION=IoRegText
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/io_registers.txt ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake
  COMMENT "I/O register documentation" VERBATIM)

add_library(mirelo_ioregdoc STATIC ${CMAKE_CURRENT_LIST_DIR}/io_reg_doc.cpp ${io_text_cpp})
target_include_directories(mirelo_ioregdoc PUBLIC ${CMAKE_SOURCE_DIR})
