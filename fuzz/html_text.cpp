// HTML to text: the input as a page, in whatever encoding it seems to be;
// the text written is UTF-8 throughout, holds no NUL byte and starts with
// no byte-order mark.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/html2txt/html2txt.h"
#include "platform/utf8/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile page("input.html");
    static FuzzInputFile text("output.txt");
    const std::string& source = page.Write(data, size);
    text.Write(nullptr, 0);
    if (Html2Txt(source.c_str(), text.Path().c_str()) != 0) return 0;
    const std::string written = text.Read();
    if (written.find('\0') != std::string::npos || !IsValidUtf8(written) || written.rfind("\xEF\xBB\xBF", 0) == 0)
        __builtin_trap();
    return 0;
}
