/*
 * Converts between file bytes and the editor's UTF-8 text, and detects line ends. One strict
 * sequence decoder serves both the validity check and the conversion back to Latin-1, so both
 * agree on what counts as valid. Decoding cannot fail: bytes that do not pass as UTF-8 are read as
 * Latin-1, where every byte value has a character.
 */
#include "frontend/debugger/source/src_text.h"

namespace {

// Length of the UTF-8 sequence at bytes[i], or 0 when it is not a valid one
// (overlong forms, surrogates and values above U+10FFFF are not).
size_t Utf8SequenceLength(std::string_view bytes, size_t i, char32_t* value) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        *value = lead;
        return 1;
    }
    size_t length;
    char32_t v;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, v = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, v = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, v = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Callers pass i below the size, so the subtraction cannot wrap; a sequence cut off by the end
    // of the text is invalid.
    if (bytes.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        v = (v << 6) | (byte(i + k) & 0x3F);
    }
    // Catches overlong forms by value: C0 80 decodes to 0, below the 0x80 that a two-byte sequence
    // must reach.
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *value = v;
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t v;
        const size_t n = Utf8SequenceLength(bytes, i, &v);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text.push_back(c);
        } else {
            // Values 0x80 to 0xFF always take two bytes: E9 becomes C3 A9.
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

std::optional<std::string> Utf8ToLatin1(std::string_view text, size_t* badOffset) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t v;
        const size_t n = Utf8SequenceLength(text, i, &v);
        // The length is tested first because v is unset when the sequence is invalid.
        if (n == 0 || v > 0xFF) {
            if (badOffset) *badOffset = i;
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(v));
        i += n;
    }
    return bytes;
}

SrcLineEnd DetectLineEnd(std::string_view bytes, SrcLineEnd fallback) {
    const size_t at = bytes.find_first_of("\r\n");
    if (at == std::string_view::npos) return fallback;
    if (bytes[at] == '\n') return SrcLineEnd::Lf;
    // A carriage return as the very last byte counts as Cr, and the size test keeps the look-ahead
    // inside the text.
    return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? SrcLineEnd::CrLf : SrcLineEnd::Cr;
}

SrcDecoded DecodeSourceBytes(std::string_view bytes) {
    // Empty and pure ASCII input passes this test and is reported as Utf8.
    if (IsValidUtf8(bytes)) return {std::string(bytes), SrcEncoding::Utf8};
    return {Latin1ToUtf8(bytes), SrcEncoding::Latin1};
}
