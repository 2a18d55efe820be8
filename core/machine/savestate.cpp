#include "core/machine/savestate.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/machine/file_read.h"
#include "core/machine/log.h"
#include "core/machine/lzpack.h"
#include "core/machine/renderer.h"
#include "platform/files/file_replace.h"

namespace {

constexpr char kMagic[4] = {'M', 'R', 'L', 'S'};
constexpr u32 kPackedBound = LzPackBound(kStateImageSize);

bool LoadCpuBlock(const u8* block) { return LoadCpuState(block); }
template <void (*Load)(const u8*)>
bool LoadAlways(const u8* block) {
    Load(block);
    return true;
}

// Each unit's block, in image order: its writer, its check (of the block
// alone) and its reader.
struct StateBlock {
    u32 offset;
    u32 size;
    void (*save)(u8*);
    bool (*check)(const u8*);
    bool (*load)(const u8*);
};
constexpr StateBlock kBlocks[] = {
    {kCpuBlockOffset, kCpuStateSize, SaveCpuState, CheckCpuState, LoadCpuBlock},
    {kPowerBlockOffset, kPowerStateSize, SavePowerState, CheckPowerState, LoadAlways<LoadPowerState>},
    {kMemoryBlockOffset, kMemoryStateSize, SaveMemoryState, nullptr, LoadAlways<LoadMemoryState>},
    {kLcdBlockOffset, kLcdStateSize, SaveLcdState, nullptr, LoadAlways<LoadLcdState>},
    {kTimerBlockOffset, kTimerStateSize, TimerSaveState, TimerCheckState, LoadAlways<TimerLoadState>},
    {kSchedulerBlockOffset, kSchedulerStateSize, SaveSchedulerState, CheckSchedulerState,
     LoadAlways<LoadSchedulerState>},
    {kIrqBlockOffset, kIrqStateSize, SaveIrqState, nullptr, LoadAlways<LoadIrqState>},
    {kDmaBlockOffset, kDmaStateSize, SaveDmaState, CheckDmaState, LoadAlways<LoadDmaState>},
    {kSoundBlockOffset, kSoundStateSize, SaveSoundState, CheckSoundState, LoadAlways<LoadSoundState>},
};

constexpr bool BlocksFollowEachOther() {
    u32 offset = 0;
    for (const StateBlock& b : kBlocks) {
        if (b.offset != offset) return false;
        offset += b.size;
    }
    return offset == kStateImageSize;
}
static_assert(BlocksFollowEachOther(), "the blocks lie back to back and fill the image");

// Checks between blocks. The LCD's position is VCOUNT of the memory block's
// I/O registers. A CPU stalled for DMA must have a transfer to run, and a
// running transfer stalls the CPU; either alone would leave the run loop
// without work or skip a transfer.
bool BlocksAgree(const u8* image) {
    return CheckLcdState(image + kLcdBlockOffset, IoRegistersOfMemoryState(image + kMemoryBlockOffset)) &&
           PowerStateStallsForDma(image + kPowerBlockOffset) == DmaStateAnyActive(image + kDmaBlockOffset);
}

std::unique_ptr<u8[]> NewBuffer(u32 size) { return std::unique_ptr<u8[]>(new (std::nothrow) u8[size]); }

}  // namespace

void BuildStateImage(u8* image) {
    for (const StateBlock& b : kBlocks) b.save(image + b.offset);
}

bool CheckStateImage(const u8* image) {
    for (const StateBlock& b : kBlocks)
        if (b.check && !b.check(image + b.offset)) return false;
    return BlocksAgree(image);
}

void ApplyStateImage(const u8* image) {
    for (const StateBlock& b : kBlocks) b.load(image + b.offset);
    RebuildPaletteCopy();
}

int SaveState(const char* path, std::string* why) {
    u8 header[kStateHeaderSize];
    std::memcpy(header, kMagic, 4);
    header[4] = 0;
    header[5] = kStateFormatVersion;
    header[6] = 1;

    auto image = NewBuffer(kStateImageSize);
    auto packed = NewBuffer(kPackedBound);
    u32 length = 0;
    if (image && packed) {
        BuildStateImage(image.get());
        length = LzPack(image.get(), packed.get(), kStateImageSize, nullptr);
    }
    if (length == 0) {
        if (why) *why = "out of memory";
        return 0;
    }
    StoreLe32(header + 7, length);

    // A failed write never destroys an older state.
    const std::string failure = ReplaceFile(path, {{header, sizeof header}, {packed.get(), length}});
    if (!failure.empty()) {
        if (why) *why = failure;
        return 0;
    }
    CoreLog(LogInf, "savestate file saved : %s", path);
    return 1;
}

int LoadState(const char* path) {
    int fd = -1;
    u64 fileBytes = 0;
    std::string why;
    if (!path || !OpenRegularFile(path, &fd, &fileBytes, &why)) return kStateCannotOpen;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return kStateCannotOpen;
    }
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};

    u8 header[kStateHeaderSize];
    if (std::fread(header, 1, sizeof header, f) != sizeof header || std::memcmp(header, kMagic, 4) != 0)
        return kStateBadHeader;
    if (header[4] != 0 || header[5] != kStateFormatVersion) return kStateBadVersion;
    const u32 length = LoadLe32(header + 7);

    // The payload must fit in the file; checked before any buffer of that
    // size is taken.
    if (std::fseek(f, 0, SEEK_END) != 0) return kStateBadPayload;
    const long fileSize = std::ftell(f);
    if (fileSize < 0 || std::fseek(f, kStateHeaderSize, SEEK_SET) != 0) return kStateBadPayload;
    const u64 available = static_cast<u64>(fileSize) - kStateHeaderSize;

    auto image = NewBuffer(kStateImageSize);
    if (!image) return kStateBadPayload;
    if (header[6] == 0) {
        if (length != kStateImageSize || length > available ||
            std::fread(image.get(), 1, kStateImageSize, f) != kStateImageSize)
            return kStateBadPayload;
    } else {
        if (length == 0 || length > kPackedBound || length > available) return kStateBadPayload;
        auto packed = NewBuffer(length);
        if (!packed || std::fread(packed.get(), 1, length, f) != length) return kStateBadPayload;
        if (LzUnpack(packed.get(), length, image.get(), kStateImageSize) != kStateImageSize) return kStateBadPayload;
    }
    if (!CheckStateImage(image.get())) return kStateBadMachine;

    ApplyStateImage(image.get());
    CoreLog(LogInf, "savestate file loaded : %s", path);
    return kStateLoaded;
}
