# Writes a text file as a C++ source file that defines a function returning
# it, so the program carries the text without a file beside it.
#   cmake -DINPUT=file.txt -DOUTPUT=file.cpp -DHEADER=header.h -DFUNCTION=Name -P embed_text.cmake
file(READ ${INPUT} hex HEX)
get_filename_component(input_name ${INPUT} NAME)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${input_name} at build time; do not edit.
#include \"${HEADER}\"

namespace {
const unsigned char kText[] = {
    ${bytes}0x00
};
}  // namespace

std::string_view ${FUNCTION}() { return std::string_view(reinterpret_cast<const char*>(kText), ${size}); }
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
