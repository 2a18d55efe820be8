// The 16 KB BIOS area, the catalogue of BIOS calls and the hand-over of an
// SWI to the BIOS code. BIOS calls always run BIOS code on the emulated CPU:
// a BIOS file's, or the built-in replacement image (core/machine/bios/).
#pragma once

#include <string>

#include "core/machine/memory.h"
#include "core/types.h"

constexpr u32 kBiosSize = 0x4000;
constexpr u32 kSwiCount = 42;  // the published BIOS calls 0x00-0x29

struct SwiCatalogueEntry {
    char Name[30];  // NUL-padded; empty for the three unused numbers
    u8 Builtin;     // 1 when the built-in image implements the call
};
extern const SwiCatalogueEntry SwiCatalogue[kSwiCount];

// The built-in replacement BIOS, generated at build time from its sources.
extern const u8 BuiltinBiosImage[];
extern const u32 BuiltinBiosSize;

class BiosImageArea {
public:
    u8 IsBuiltin = 0;
    // The area region 0 reads; execution that runs off its end meets the
    // guard tail.
    u8 Image[kBiosSize + kGuardBytes];

    void Clear();  // zero image, not built-in
    void InstallBuiltinBios();
    // 0 on success; -1 when the file is not a regular file of 1 to 16384
    // bytes that reads whole (the image is then unchanged, and *error, when
    // given, says why). A shorter file is padded with zeros.
    int LoadBiosFile(const char* path, std::string* error = nullptr);
    // 0 when LoadBiosFile would take the file, else -1 (and *error says
    // why); changes nothing.
    static int CheckBiosFile(const char* path, std::string* error = nullptr);
    // The catalogue name ("" for 0x0D, 0x26, 0x27), "unknown" from 42 on.
    static const char* SwiName(u32 number);
    // Every call below 42 with a BIOS file (or nothing) in place; with the
    // built-in image only the calls it implements.
    bool IsSwiSupported(u32 number) const;
};

extern BiosImageArea BiosImage;

// Enters the SWI exception so the BIOS code runs the call, and logs it.
void CallBiosSwi(u32 number);
