#include "tools/builder/output_text.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that lead starts, 0 when lead cannot
// start one; lo and hi bound the byte after it (so that overlong forms,
// surrogates and code points above U+10FFFF are refused).
int SequenceLength(unsigned char lead, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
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

std::string OutputText::Feed(std::string_view chunk) {
    chunk = chunk.substr(0, chunk.find(kPressAnyKey));
    std::string data = std::move(pending_);
    pending_.clear();
    data.append(chunk);

    std::string out;
    out.reserve(data.size());
    size_t i = 0;
    while (i < data.size()) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\r') {
            if (i + 1 == data.size()) break;  // an LF may follow in the next chunk
            out.push_back('\n');
            i += data[i + 1] == '\n' ? 2 : 1;
        } else if (c < 0x80) {
            if (c == 0x08)
                out.push_back(' ');
            else if (c != 0)
                out.push_back(static_cast<char>(c));
            ++i;
        } else {
            unsigned char lo, hi;
            const int length = SequenceLength(c, lo, hi);
            // How many bytes after the lead belong to a valid sequence.
            int valid = 0;
            while (valid + 1 < length && i + 1 + valid < data.size()) {
                const unsigned char next = static_cast<unsigned char>(data[i + 1 + valid]);
                if (valid == 0 ? (next < lo || next > hi) : !IsContinuation(next)) break;
                ++valid;
            }
            if (length > 0 && valid + 1 == length) {
                out.append(data, i, static_cast<size_t>(length));
                i += static_cast<size_t>(length);
            } else if (length > 0 && i + 1 + valid == data.size()) {
                break;  // the rest of the character is still to come
            } else {
                out.append(kReplacement);
                i += 1 + static_cast<size_t>(valid);
            }
        }
    }
    pending_ = data.substr(i);
    return out;
}

std::string OutputText::Finish() {
    // A held-back CR is a line break; an incomplete character is not one.
    const std::string_view out = pending_.empty() ? "" : pending_ == "\r" ? "\n" : kReplacement;
    pending_.clear();
    return std::string(out);
}
