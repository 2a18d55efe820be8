# Builds cartridge images from our own ARM/THUMB assembly and C with Debian's
# arm-none-eabi toolchain.
#
#   add_gba_cart(NAME SOURCES a.s b.c ... [LINKER_SCRIPT file] [NO_CRT0]
#                [C_FLAGS ...] [AS_FLAGS ...] [ELF_ONLY] [OUTPUT_DIR dir])
#
# Produces ${OUTPUT_DIR}/NAME.gba (raw image) and NAME.elf, and a target
# cart_NAME. Carts link with tests/carts/common/crt0.s and cart.ld unless told
# otherwise. ELF_ONLY skips the raw image (for layouts whose raw image would
# be huge or meaningless).

find_program(ARM_AS arm-none-eabi-as REQUIRED)
find_program(ARM_LD arm-none-eabi-ld REQUIRED)
find_program(ARM_GCC arm-none-eabi-gcc REQUIRED)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)

set(GBA_CART_COMMON ${CMAKE_SOURCE_DIR}/tests/carts/common)
set(GBA_CART_DIR ${CMAKE_BINARY_DIR}/carts)

function(add_gba_cart name)
  cmake_parse_arguments(CART "NO_CRT0;ELF_ONLY" "LINKER_SCRIPT;OUTPUT_DIR" "SOURCES;C_FLAGS;AS_FLAGS;DEPENDS" ${ARGN})
  if(NOT CART_LINKER_SCRIPT)
    set(CART_LINKER_SCRIPT ${GBA_CART_COMMON}/cart.ld)
  endif()
  if(NOT CART_OUTPUT_DIR)
    set(CART_OUTPUT_DIR ${GBA_CART_DIR})
  endif()
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/cart_${name})
  set(sources ${CART_SOURCES})
  if(NOT CART_NO_CRT0)
    list(PREPEND sources ${GBA_CART_COMMON}/crt0.s)
  endif()
  set(objects)
  foreach(src IN LISTS sources)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(base ${src} NAME)
    set(obj ${objdir}/${base}.o)
    get_filename_component(ext ${src} LAST_EXT)
    if(ext STREQUAL ".c")
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
        COMMAND ${ARM_GCC} -mcpu=arm7tdmi -O2 -g -ffreestanding -nostdlib
                -Wall -Wextra -Werror ${CART_C_FLAGS} -I${GBA_CART_COMMON} -c ${abs} -o ${obj}
        DEPENDS ${abs} ${CART_DEPENDS}
        COMMENT "cart ${name}: ${base}" VERBATIM)
    else()
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
        COMMAND ${ARM_AS} -mcpu=arm7tdmi -g ${CART_AS_FLAGS} -I${GBA_CART_COMMON} ${abs} -o ${obj}
        DEPENDS ${abs} ${GBA_CART_COMMON}/cart.inc ${CART_DEPENDS}
        COMMENT "cart ${name}: ${base}" VERBATIM)
    endif()
    list(APPEND objects ${obj})
  endforeach()
  set(elf ${CART_OUTPUT_DIR}/${name}.elf)
  set(gba ${CART_OUTPUT_DIR}/${name}.gba)
  execute_process(COMMAND ${ARM_GCC} -mcpu=arm7tdmi -print-libgcc-file-name
                  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(CART_ELF_ONLY)
    add_custom_command(OUTPUT ${elf}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CART_OUTPUT_DIR}
      COMMAND ${ARM_LD} -T ${CART_LINKER_SCRIPT} -o ${elf} ${objects} ${libgcc}
      DEPENDS ${objects} ${CART_LINKER_SCRIPT}
      COMMENT "cart ${name}.elf" VERBATIM)
    add_custom_target(cart_${name} ALL DEPENDS ${elf})
    return()
  endif()
  add_custom_command(OUTPUT ${elf} ${gba}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CART_OUTPUT_DIR}
    COMMAND ${ARM_LD} -T ${CART_LINKER_SCRIPT} -o ${elf} ${objects} ${libgcc}
    COMMAND ${ARM_OBJCOPY} -O binary ${elf} ${gba}
    DEPENDS ${objects} ${CART_LINKER_SCRIPT}
    COMMENT "cart ${name}.gba" VERBATIM)
  add_custom_target(cart_${name} ALL DEPENDS ${gba})
endfunction()
