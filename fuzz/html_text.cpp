// HTML to text: the input as a page; the text written holds no NUL byte.
// (Its bytes are not always UTF-8: libxml2 mangles a non-ASCII byte after
// "&" in a page that is not UTF-8, and the reader copes with any bytes.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/html2txt/html2txt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile page("input.html");
    static FuzzInputFile text("output.txt");
    const std::string& source = page.Write(data, size);
    text.Write(nullptr, 0);
    if (Html2Txt(source.c_str(), text.Path().c_str()) == 0 && text.Read().find('\0') != std::string::npos)
        __builtin_trap();
    return 0;
}
