// The register documentation's parser on any text: every record it keeps
// stays within the documented limits, and the same text with CR LF line
// ends reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/debugger/io_reg_doc.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckLimits(const std::vector<IoRegDesc>& regs) {
    Check(regs.size() <= kIoRegMaxRecords);
    for (const IoRegDesc& reg : regs) {
        Check(!reg.RegName.empty() && reg.RegName.size() <= kIoRegNameMax);
        Check(reg.AddrText.size() <= kIoRegAddrTextMax);
        Check(reg.Mode.size() <= kIoRegModeMax);
        Check(reg.LongName.size() <= kIoRegTextMax);
        for (const std::string& bit : reg.BitText) Check(bit.size() <= kIoRegTextMax);
        // A halfword of the I/O area.
        Check(reg.Address < 0x400 && (reg.Address & 1) == 0);
        Check(IoRegListText(reg).size() == reg.RegName.size() + reg.AddrText.size() + 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<IoRegDesc> regs = ParseIoRegText(text);
    CheckLimits(regs);

    if (text.find('\r') == std::string_view::npos) {
        std::string crlf;
        crlf.reserve(size + size / 8);
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        Check(ParseIoRegText(crlf) == regs);
    }
    return 0;
}
