// BIOS files: the input checked and loaded as a BIOS image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/machine/bios.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input("input.bin");
    const std::string& path = input.Write(data, size);
    std::string checkWhy, loadWhy;
    const int checked = BiosImageArea::CheckBiosFile(path.c_str(), &checkWhy);
    const int loaded = BiosImage.LoadBiosFile(path.c_str(), &loadWhy);
    // The check says exactly what the load does.
    if (checked != loaded || checkWhy != loadWhy) __builtin_trap();
    return 0;
}
