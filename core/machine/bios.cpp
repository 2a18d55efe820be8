#include "core/machine/bios.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/log.h"

BiosImageArea BiosImage;

const SwiCatalogueEntry SwiCatalogue[kSwiCount] = {
    {"SoftReset", 1},            // 0x00
    {"RegisterRAMReset", 1},     // 0x01
    {"Halt", 1},                 // 0x02
    {"Stop", 1},                 // 0x03
    {"IntrWait", 1},             // 0x04
    {"VBlankIntrWait", 1},       // 0x05
    {"Div", 1},                  // 0x06
    {"DivARM", 1},               // 0x07
    {"Sqrt", 1},                 // 0x08
    {"ArcTan", 1},               // 0x09
    {"ArcTan2", 1},              // 0x0A
    {"CPUSet", 1},               // 0x0B
    {"CPUFastSet", 1},           // 0x0C
    {"", 0},                     // 0x0D
    {"BgAffineSet", 1},          // 0x0E
    {"ObjAffineSet", 1},         // 0x0F
    {"BitUnPack", 1},            // 0x10
    {"LZ77UnCompWRAM", 1},       // 0x11
    {"LZ77UnCompVRAM", 1},       // 0x12
    {"HuffUnComp", 1},           // 0x13
    {"RLUnCompWRAM", 1},         // 0x14
    {"RLUnCompVRAM", 1},         // 0x15
    {"Diff8bitUnFilterWRAM", 1}, // 0x16
    {"Diff8bitUnFilterVRAM", 1}, // 0x17
    {"Diff16bitUnFilter", 1},    // 0x18
    {"SoundBiasChange", 0},      // 0x19
    {"SoundDriverInit", 0},      // 0x1A
    {"SoundDriverMode", 0},      // 0x1B
    {"SoundDriverMain", 0},      // 0x1C
    {"SoundDriverVSync", 0},     // 0x1D
    {"SoundChannelClear", 0},    // 0x1E
    {"MIDIKey2Freq", 0},         // 0x1F
    {"MusicPlayerOpen", 0},      // 0x20
    {"MusicPlayerStart", 0},     // 0x21
    {"MusicPlayerStop", 0},      // 0x22
    {"MusicPlayerContinue", 0},  // 0x23
    {"MusicPlayerFadeOut", 0},   // 0x24
    {"MultiBoot", 0},            // 0x25
    {"", 0},                     // 0x26
    {"", 0},                     // 0x27
    {"SoundDriverVSyncOff", 0},  // 0x28
    {"SoundDriverVSyncOn", 0},   // 0x29
};

void BiosImageArea::Clear() {
    std::memset(Image, 0, kBiosSize);
    FillGuard(Image + kBiosSize);
    IsBuiltin = 0;
}

void BiosImageArea::InstallBuiltinBios() {
    std::memset(Image, 0, kBiosSize);
    std::memcpy(Image, BuiltinBiosImage, BuiltinBiosSize);
    FillGuard(Image + kBiosSize);
    IsBuiltin = 1;
}

namespace {
// Reads a whole file of at most kBiosSize bytes; false when it does not open,
// cannot be read (a folder opens but does not read) or is larger.
bool ReadBiosFile(const char* path, std::vector<u8>* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<u8> bytes(kBiosSize + 1);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || n > kBiosSize) return false;
    bytes.resize(n);
    if (out) *out = std::move(bytes);
    return true;
}
}  // namespace

int BiosImageArea::LoadBiosFile(const char* path) {
    std::vector<u8> bytes;
    if (!ReadBiosFile(path, &bytes)) return -1;
    std::memset(Image, 0, kBiosSize);
    if (!bytes.empty()) std::memcpy(Image, bytes.data(), bytes.size());
    FillGuard(Image + kBiosSize);
    IsBuiltin = 0;
    return 0;
}

int BiosImageArea::CheckBiosFile(const char* path) { return ReadBiosFile(path, nullptr) ? 0 : -1; }

const char* BiosImageArea::SwiName(u32 number) {
    return number < kSwiCount ? SwiCatalogue[number].Name : "unknown";
}

bool BiosImageArea::IsSwiSupported(u32 number) const {
    if (number >= kSwiCount) return false;
    return !IsBuiltin || SwiCatalogue[number].Builtin != 0;
}

void CallBiosSwi(u32 number) {
    EnterSwi();
    CoreLog(LogSwi, "SWI 0x%X (%s)", number, BiosImageArea::SwiName(number));
}
