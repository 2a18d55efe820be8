/*
 * Bad bytes are replaced before FromUTF8 runs, because it returns an empty string for invalid
 * input.
 */
#include "tools/builder/text.h"

#include "platform/utf8/utf8.h"

wxString FromBytes(const std::string& bytes) {
    std::string utf8;
    AppendValidUtf8(bytes, utf8, false);
    return wxString::FromUTF8(utf8.c_str(), utf8.size());
}

std::string ToBytes(const wxString& text) { return text.utf8_string(); }
