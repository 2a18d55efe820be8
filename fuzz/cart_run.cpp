// Running cartridges: the input as a raw image, inserted and run for a few
// frames in the fast run loop, so that what a program makes the machine do
// (jumps anywhere, DMA, odd writes of r15, the BIOS's calls) is fuzzed too.
#include <cstddef>
#include <cstdint>

#include "core/machine/machine.h"
#include "core/machine/rom_image.h"
#include "core/machine/scheduler.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input("input.gba");
    StartFuzzMachine();
    RomImage rom;
    if (rom.Load(input.Write(data, size)) != 0) return 0;
    InsertRom(&rom);
    for (int frame = 0; frame < 4; ++frame) RunFrame();
    return 0;
}
