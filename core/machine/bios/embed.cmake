# Writes the bytes of a binary file as a C++ source file that defines the
# built-in BIOS image.
#   cmake -DINPUT=file.bin -DOUTPUT=file.cpp -P embed.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "the built-in BIOS image ${INPUT} is empty")
endif()
if(size GREATER 16384)
  message(FATAL_ERROR "the built-in BIOS image is ${size} bytes, more than 16384")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from the built-in BIOS sources at build time; do not edit.
#include \"core/machine/bios.h\"

extern const u8 BuiltinBiosImage[] = {
    ${bytes}
};
extern const u32 BuiltinBiosSize = ${size};
static_assert(sizeof(BuiltinBiosImage) == ${size} && ${size} <= kBiosSize);
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
