// Cartridge loading: the input as a file whose name chooses the loader
// (FUZZ_CART_NAME: a raw image, a ZIP archive or an ELF executable), then
// the header check and insertion into the machine, which resets it.
#include <cstddef>
#include <cstdint>

#include "core/machine/machine.h"
#include "core/machine/rom_image.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input(FUZZ_CART_NAME);
    StartFuzzMachine();
    RomImage rom;
    if (rom.Load(input.Write(data, size)) == 0) {
        rom.HeaderOk();
        InsertRom(&rom);
    }
    return 0;
}
