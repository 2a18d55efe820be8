/*
 * Fills the 16 KB BIOS area and answers which BIOS calls it can serve. The shared BiosImage is
 * filled with zeros, the built-in image or a BIOS file, and each successful fill replaces the
 * whole area, the guard tail and IsBuiltin together. IsSwiSupported depends on that flag, so the
 * flag must match the bytes in place. CallBiosSwi uses the catalogue only to name the call in the
 * log.
 */
#include "core/machine/bios.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/file_read.h"
#include "core/machine/log.h"

BiosImageArea BiosImage;

// Indexed directly by call number, so unused numbers need their placeholder rows: without the one
// at 0x0D, BgAffineSet would answer to 0x0D instead of 0x0E.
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
    // BuiltinBiosSize must not exceed kBiosSize, as nothing here checks it. The zero fill above
    // covers what a shorter image leaves.
    std::memcpy(Image, BuiltinBiosImage, BuiltinBiosSize);
    FillGuard(Image + kBiosSize);
    IsBuiltin = 1;
}

namespace {

// Reads a whole BIOS file: a regular file of 1 to kBiosSize bytes. False
// with *error saying why otherwise.
bool ReadBiosFile(const char* path, std::vector<u8>* out, std::string* error) {
    // Doubles as the result: empty means success, so every failing path has to leave a text in it.
    std::string why;
    int fd = -1;
    u64 size = 0;
    if (!path || !*path) {
        why = "no file name given";
    } else if (OpenRegularFile(path, &fd, &size, &why)) {
        // The size is checked before the buffer is allocated: 16384 bytes pass, 16385 do not.
        if (size == 0) {
            why = "the file is empty";
        } else if (size > kBiosSize) {
            why = "the file is larger than 16384 bytes (" + std::to_string(size) + " bytes)";
        } else {
            std::vector<u8> bytes(static_cast<size_t>(size));
            if (ReadAll(fd, bytes.data(), bytes.size())) {
                // Handed over only after a complete read, so a failed one leaves *out as it was.
                if (out) *out = std::move(bytes);
            } else {
                why = "the file could not be read to its end";
            }
        }
        ::close(fd);
    }
    // Success stores an empty string, which clears an older message.
    if (error) *error = why;
    return why.empty();
}

}  // namespace

int BiosImageArea::LoadBiosFile(const char* path, std::string* error) {
    std::vector<u8> bytes;
    // Returning before the first memset is what keeps the previous image on failure.
    if (!ReadBiosFile(path, &bytes, error)) return -1;
    std::memset(Image, 0, kBiosSize);
    std::memcpy(Image, bytes.data(), bytes.size());
    FillGuard(Image + kBiosSize);
    IsBuiltin = 0;
    return 0;
}

int BiosImageArea::CheckBiosFile(const char* path, std::string* error) {
    // Without an output buffer the file is still read to its end, so read errors show up here too.
    return ReadBiosFile(path, nullptr, error) ? 0 : -1;
}

const char* BiosImageArea::SwiName(u32 number) {
    return number < kSwiCount ? SwiCatalogue[number].Name : "unknown";
}

bool BiosImageArea::IsSwiSupported(u32 number) const {
    if (number >= kSwiCount) return false;
    // With a BIOS file even the unnamed 0x0D counts as supported; with the built-in image 0x19
    // does not.
    return !IsBuiltin || SwiCatalogue[number].Builtin != 0;
}

void CallBiosSwi(u32 number) {
    // EnterSwi is not given the number, which serves only the log line.
    EnterSwi();
    CoreLog(LogSwi, "SWI 0x%X (%s)", number, BiosImageArea::SwiName(number));
}
