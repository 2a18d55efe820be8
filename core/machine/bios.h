// The 16 KB BIOS area, the catalogue of BIOS calls and the hand-over of an
// SWI to the BIOS code.
#pragma once

#include "core/machine/memory.h"
#include "core/types.h"

constexpr u32 kBiosSize = 0x4000;

class BiosImageArea {
public:
    u8 IsBuiltin = 0;
    u8 Image[kBiosSize + kGuardBytes];

    void Clear();  // zero image, not built-in
    void InstallBuiltinBios();
    // 0 on success; -1 when the file does not open or is longer than 16 KB
    // (the image is then unchanged).
    int LoadBiosFile(const char* path);
    static int CheckBiosFile(const char* path);
    static const char* SwiName(u32 number);
    bool IsSwiSupported(u32 number) const;
};

extern BiosImageArea BiosImage;

void CallBiosSwi(u32 number);
