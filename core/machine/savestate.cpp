#include "core/machine/savestate.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/machine/file_read.h"
#include "platform/files/file_replace.h"
#include "core/machine/io.h"
#include "core/machine/log.h"
#include "core/machine/lzpack.h"
#include "core/machine/renderer.h"

namespace {

constexpr char kMagic[4] = {'M', 'R', 'L', 'S'};
constexpr u32 kPackedBound = LzPackBound(kStateImageSize);

// Offsets inside the DMA block and the memory block that the cross-block
// checks read.
constexpr u32 kDmaActiveOffset = 44;
constexpr u32 kIoInMemoryBlock = kEwramSize + kIwramSize;
constexpr u32 kCpuPowerStateOffset = 414;

// A CPU stalled for DMA must have a transfer to run, and a running transfer
// stalls the CPU; either alone would leave the run loop without work or
// skip a transfer.
bool PowerMatchesDma(const u8* image) {
    const bool dmaPower = LoadLe32(image + kCpuBlockOffset + kCpuPowerStateOffset) == PowerDma;
    bool anyActive = false;
    for (u32 ch = 0; ch < 4; ++ch)
        if (image[kDmaBlockOffset + kDmaActiveOffset + ch] != 0) anyActive = true;
    return dmaPower == anyActive;
}

std::unique_ptr<u8[]> NewBuffer(u32 size) { return std::unique_ptr<u8[]>(new (std::nothrow) u8[size]); }

}  // namespace

void BuildStateImage(u8* image) {
    SaveCpuState(image + kCpuBlockOffset);
    SaveMemoryState(image + kMemoryBlockOffset);
    SaveLcdState(image + kLcdBlockOffset);
    TimerSaveState(image + kTimerBlockOffset);
    SaveSchedulerState(image + kSchedulerBlockOffset);
    SaveDmaState(image + kDmaBlockOffset);
    SaveSoundState(image + kSoundBlockOffset);
}

bool CheckStateImage(const u8* image) {
    return CheckCpuState(image + kCpuBlockOffset) &&
           CheckLcdState(image + kLcdBlockOffset, image + kMemoryBlockOffset + kIoInMemoryBlock) &&
           TimerCheckState(image + kTimerBlockOffset) && CheckSchedulerState(image + kSchedulerBlockOffset) &&
           CheckDmaState(image + kDmaBlockOffset) && CheckSoundState(image + kSoundBlockOffset) &&
           PowerMatchesDma(image);
}

void ApplyStateImage(const u8* image) {
    // The memory block (with the I/O registers) comes before the LCD block,
    // whose reader picks the next LCD event from VCOUNT and DISPSTAT; the
    // scheduler block comes after the timer block, so the countdowns it
    // holds win over any event the timer reader requests.
    LoadCpuState(image + kCpuBlockOffset);
    LoadMemoryState(image + kMemoryBlockOffset);
    LoadLcdState(image + kLcdBlockOffset);
    TimerLoadState(image + kTimerBlockOffset);
    LoadSchedulerState(image + kSchedulerBlockOffset);
    LoadDmaState(image + kDmaBlockOffset);
    LoadSoundState(image + kSoundBlockOffset);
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
