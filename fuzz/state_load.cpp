// Savestate loading: the input as a ".sta" file loaded into a reset machine
// with a blank cartridge (no backup memory, so nothing is ever saved); a
// state that loads runs one frame.
#include <cstddef>
#include <cstdint>

#include "core/machine/machine.h"
#include "core/machine/rom_image.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input("input.sta");
    StartFuzzMachine();
    RomImage rom;
    if (!rom.AllocateData(0x8000)) return 0;
    InsertRom(&rom);
    if (LoadState(input.Write(data, size).c_str()) == kStateLoaded) RunFrameFn();
    return 0;
}
