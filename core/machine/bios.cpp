#include "core/machine/bios.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/log.h"

BiosImageArea BiosImage;

void BiosImageArea::Clear() {
    std::memset(Image, 0, kBiosSize);
    FillGuard(Image + kBiosSize);
    IsBuiltin = 0;
}

// First version: the built-in image is empty; the BIOS unit fills it in.
void BiosImageArea::InstallBuiltinBios() {
    std::memset(Image, 0, kBiosSize);
    IsBuiltin = 1;
}

namespace {
// Reads a whole file of at most kBiosSize bytes; false when it does not open
// or is larger.
bool ReadBiosFile(const char* path, std::vector<u8>* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<u8> bytes(kBiosSize + 1);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (n > kBiosSize) return false;
    bytes.resize(n);
    if (out) *out = std::move(bytes);
    return true;
}
}  // namespace

int BiosImageArea::LoadBiosFile(const char* path) {
    std::vector<u8> bytes;
    if (!ReadBiosFile(path, &bytes)) return -1;
    std::memset(Image, 0, kBiosSize);
    std::memcpy(Image, bytes.data(), bytes.size());
    IsBuiltin = 0;
    return 0;
}

int BiosImageArea::CheckBiosFile(const char* path) { return ReadBiosFile(path, nullptr) ? 0 : -1; }

const char* BiosImageArea::SwiName(u32) { return ""; }

bool BiosImageArea::IsSwiSupported(u32 number) const { return number < 42; }

void CallBiosSwi(u32 number) {
    EnterSwi();
    CoreLog(LogSwi, "SWI 0x%X (%s)", number, BiosImageArea::SwiName(number));
}
