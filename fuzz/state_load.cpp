// Savestate loading into a reset machine with a blank cartridge (no backup
// memory, so nothing is ever saved); a state that loads runs one frame.
//
// An input that starts with the magic "MRLS" is a state file as it is, for
// the header, the lengths and the packing. Any other input is a list of
// patches to a good state image, which is loaded as a plain state file, so
// that mutations reach the blocks' contents instead of breaking the packing:
// each patch is a block selector, a 16-bit offset, a length and that many
// bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/rom_image.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_machine.h"

namespace {

struct Block {
    u32 offset, size;
};
// The small blocks each have a selector, the I/O registers too; the rest of
// the memory block is reached in steps of 8 bytes.
constexpr Block kBlocks[] = {
    {kCpuBlockOffset, kCpuStateSize + kPowerStateSize},  // the CPU's registers and power state
    {kLcdBlockOffset, kLcdStateSize},
    {kTimerBlockOffset, kTimerStateSize},
    {kSchedulerBlockOffset, kSchedulerStateSize + kIrqStateSize},  // the scheduler's and the interrupt unit's
    {kDmaBlockOffset, kDmaStateSize},
    {kSoundBlockOffset, kSoundStateSize},
    {kMemoryBlockOffset + kEwramSize + kIwramSize, 0x400},
};

std::vector<u8> PatchedStateFile(const std::vector<u8>& base, const uint8_t* data, size_t size) {
    std::vector<u8> file(kStateHeaderSize + kStateImageSize);
    std::memcpy(file.data(), "MRLS", 4);
    file[5] = kStateFormatVersion;
    StoreLe32(file.data() + 7, kStateImageSize);
    u8* image = file.data() + kStateHeaderSize;
    std::memcpy(image, base.data(), kStateImageSize);
    size_t at = 0;
    while (size - at >= 4) {
        const u8 selector = data[at];
        const u32 offset = data[at + 1] | (data[at + 2] << 8);
        size_t length = data[at + 3];
        at += 4;
        length = std::min(length, size - at);
        Block block{kMemoryBlockOffset, kMemoryStateSize};
        u32 start = offset * 8;
        if (selector % 8 < std::size(kBlocks)) {
            block = kBlocks[selector % 8];
            start = offset;
        }
        start %= block.size;
        const size_t n = std::min<size_t>(length, block.size - start);
        std::memcpy(image + block.offset + start, data + at, n);
        at += length;
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input("input.sta");
    StartFuzzMachine();
    RomImage rom;
    if (!rom.AllocateData(0x8000)) return 0;
    InsertRom(&rom);
    static const std::vector<u8> base = [] {
        std::vector<u8> image(kStateImageSize);
        RunModeFrame();
        BuildStateImage(image.data());
        return image;
    }();
    GbaReset();

    const std::string* path;
    if (size >= 4 && std::memcmp(data, "MRLS", 4) == 0) {
        path = &input.Write(data, size);
    } else {
        const std::vector<u8> file = PatchedStateFile(base, data, size);
        path = &input.Write(file.data(), file.size());
    }
    if (LoadState(path->c_str()) == kStateLoaded) RunModeFrame();
    return 0;
}
