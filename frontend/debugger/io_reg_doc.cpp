#include "frontend/debugger/io_reg_doc.h"

namespace {

// At most max bytes of text; a UTF-8 character that the cut would split goes
// whole. Stray continuation bytes are plain bytes: they never take the
// characters before them along.
std::string Clip(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    std::size_t end = max;
    // The character that the cut splits begins at most three bytes before it.
    for (std::size_t i = end; i > 0 && end - i < 3;) {
        const auto c = static_cast<unsigned char>(text[--i]);
        if ((c & 0xC0) == 0x80) continue;
        if (c >= 0xC0) {
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (i + length > end) end = i;
        }
        break;
    }
    return std::string(text.substr(0, end));
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

u32 HexDigitValue(char c) {
    if (c <= '9') return static_cast<u32>(c - '0');
    return static_cast<u32>((c | 0x20) - 'a' + 10);
}

// The run of hexadecimal digits at the end of text, read into the I/O area.
u32 OffsetOf(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && IsHexDigit(text[start - 1])) --start;
    u32 value = 0;
    for (std::size_t i = start; i < text.size(); ++i) value = (value << 4) | HexDigitValue(text[i]);
    return value & 0x3FE;
}

// The bit number of a bit line ("7:Forced Blank"), or -1.
int BitNumberOf(std::string_view line, std::string_view* rest) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return -1;
    int bit = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') return -1;
        bit = bit * 10 + (c - '0');
        if (bit > 15) return -1;
    }
    *rest = line.substr(colon + 1);
    return bit;
}

}  // namespace

std::vector<IoRegDesc> ParseIoRegText(std::string_view text) {
    if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);

    std::vector<IoRegDesc> regs;
    regs.reserve(kIoRegMaxRecords);  // keeps reg valid while records are added
    // The record that keyed and bit lines go to; null before the first
    // "reg=" line and after the last record that fits.
    IoRegDesc* reg = nullptr;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = line.substr(0, kIoRegLineMax);

        if (line.starts_with("reg=")) {
            const std::string_view name = line.substr(4);
            if (name.empty()) break;
            if (regs.size() == kIoRegMaxRecords) {
                reg = nullptr;
                continue;
            }
            reg = &regs.emplace_back();
            reg->RegName = Clip(name, kIoRegNameMax);
        } else if (line.starts_with("addr=")) {
            if (!reg) continue;
            reg->AddrText = Clip(line.substr(5), kIoRegAddrTextMax);
            reg->Address = reg->AddrText.empty() ? 0 : OffsetOf(std::string_view(reg->AddrText).substr(1));
        } else if (line.starts_with("mode=")) {
            if (reg) reg->Mode = Clip(line.substr(5), kIoRegModeMax);
        } else if (line.starts_with("name=")) {
            if (reg) reg->LongName = Clip(line.substr(5), kIoRegTextMax);
        } else if (line.size() >= 3 && reg) {
            std::string_view bitText;
            const int bit = BitNumberOf(line, &bitText);
            if (bit >= 0) reg->BitText[static_cast<std::size_t>(bit)] = Clip(bitText, kIoRegTextMax);
        }
    }
    return regs;
}

std::string IoRegListText(const IoRegDesc& reg) { return reg.RegName + "(" + reg.AddrText + ")"; }
