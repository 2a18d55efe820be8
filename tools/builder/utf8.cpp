#include "tools/builder/utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the sequence that lead starts, 0 when lead cannot start
// one; lo and hi bound the byte after it (so that overlong forms,
// surrogates and code points above U+10FFFF are refused).
int SequenceLength(unsigned char lead, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

size_t AppendValidUtf8(std::string_view bytes, std::string& out, bool holdIncomplete) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lo, hi;
        const int length = SequenceLength(static_cast<unsigned char>(bytes[i]), lo, hi);
        // How many bytes after the lead belong to a valid sequence.
        int valid = 0;
        while (valid + 1 < length && i + 1 + valid < bytes.size()) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + 1 + valid]);
            if (valid == 0 ? (next < lo || next > hi) : !IsContinuation(next)) break;
            ++valid;
        }
        if (length > 0 && valid + 1 == length) {
            out.append(bytes.substr(i, static_cast<size_t>(length)));
            i += static_cast<size_t>(length);
        } else if (holdIncomplete && length > 0 && i + 1 + valid == bytes.size()) {
            return bytes.size() - i;
        } else {
            out.append(kReplacement);
            i += 1 + static_cast<size_t>(valid);
        }
    }
    return 0;
}
