/*
 * Walks through bytes one character at a time and copies, checks or measures them. Next does the
 * decoding for the three public functions: it tells how far to advance, whether the bytes there
 * form a character, and which one. The functions therefore agree on where a bad part begins and
 * ends, and DisplayWidth gives such a part the one column that its U+FFFD takes after
 * AppendValidUtf8. Widths come from two sorted tables, searched by halving.
 */
#include "platform/utf8/utf8.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Bytes after the lead have the form 10xxxxxx; the mask looks at the top two bits only.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the sequence that lead starts, 0 when lead cannot start
// one; lo and hi bound the byte after it (so that overlong forms,
// surrogates and code points above U+10FFFF are refused).
int SequenceLength(unsigned char lead, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    // With 0xE0 a next byte below 0xA0 would encode something under U+0800, which fits in two
    // bytes. The other three special leads narrow the range in the same way.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// One step through bytes from i: a whole character, or the part that one
// U+FFFD stands for (incomplete when it is a character cut off by the end).
struct Step {
    size_t length = 0;
    bool valid = false;
    bool incomplete = false;
    char32_t codePoint = 0;
};

// Needs i < bytes.size(). The step is at least one byte long, so a loop that adds its length comes
// to an end.
Step Next(std::string_view bytes, size_t i) {
    unsigned char lo, hi;
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const int length = SequenceLength(lead, lo, hi);
    // How many bytes after the lead belong to a valid sequence.
    int valid = 0;
    while (valid + 1 < length && i + 1 + valid < bytes.size()) {
        const unsigned char next = static_cast<unsigned char>(bytes[i + 1 + valid]);
        // Only the first byte after the lead has the narrowed bounds; later ones may be any
        // continuation byte.
        if (valid == 0 ? (next < lo || next > hi) : !IsContinuation(next)) break;
        ++valid;
    }
    Step step;
    // A bad part ends before the byte that broke it, so that byte gets its own step: E2 82 41
    // gives one U+FFFD for two bytes, then the letter A.
    step.length = 1 + static_cast<size_t>(valid);
    if (length > 0 && valid + 1 == length) {
        step.valid = true;
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. For C3 A9 that is 3, then 3 << 6 | 0x29 = U+00E9.
        step.codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) step.codePoint = (step.codePoint << 6) | (bytes[i + k] & 0x3F);
    } else {
        // E2 82 at the very end is incomplete, as a third byte may still come. E2 followed by 41
        // is not, and neither is a byte that cannot be a lead.
        step.incomplete = length > 0 && i + step.length == bytes.size();
    }
    return step;
}

// Both ends belong to the range. InRanges needs its table in ascending order without overlaps.
struct Range {
    char32_t first, last;
};

// Combining marks, format characters and other characters a terminal
// draws over the one before or not at all.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0x1F3FB, 0x1F3FF}, {0xE0001, 0xE007F}, {0xE0100, 0xE01EF},
};

// East Asian Wide and Fullwidth characters.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x3029},   {0x302E, 0x303E},   {0x3041, 0x3098},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F3FA},
    {0x1F400, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F},
    {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool InRanges(const Range* first, const Range* last, char32_t c) {
    // Finds the first range that starts after c, so only the one before it can hold c. For U+0488
    // that is 0x0483 to 0x0489, a match; a c below the whole table leaves r at first.
    const Range* r = std::upper_bound(first, last, c, [](char32_t v, const Range& range) { return v < range.first; });
    return r != first && c <= r[-1].last;
}

size_t CharacterWidth(char32_t c) {
    if (InRanges(std::begin(kZeroWidth), std::end(kZeroWidth), c)) return 0;
    return InRanges(std::begin(kWide), std::end(kWide), c) ? 2 : 1;
}

}  // namespace

size_t AppendValidUtf8(std::string_view bytes, std::string& out, bool holdIncomplete) {
    size_t i = 0;
    while (i < bytes.size()) {
        const Step step = Next(bytes, i);
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else if (holdIncomplete && step.incomplete) {
            // An incomplete step reaches the end of bytes, so nothing after it is lost. The caller
            // has to put these one to three bytes in front of its next read.
            return bytes.size() - i;
        } else {
            out.append(kReplacement);
        }
        i += step.length;
    }
    return 0;
}

// Empty input is valid; a character cut off at the end is not.
bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const Step step = Next(bytes, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const Step step = Next(text, i);
        // Widths add up per code point: an e followed by U+0301 takes 1 + 0 columns.
        width += step.valid ? CharacterWidth(step.codePoint) : 1;
        i += step.length;
    }
    return width;
}
