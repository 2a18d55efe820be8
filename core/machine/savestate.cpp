/*
 * Moves the whole machine to and from a file by way of one flat image in memory. The kBlocks table
 * drives building, checking and applying that image, so the three walk the same blocks in the same
 * order. SaveState builds, packs and then replaces the file; LoadState works inward from the
 * header through the lengths and the payload to the machine values, and applies the image last.
 * ApplyStateImage does no checking itself, so an image must have passed CheckStateImage first.
 */
#include "core/machine/savestate.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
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
#include "core/machine/state_check.h"
#include "platform/files/file_replace.h"

namespace {

// Four characters without a terminating zero, so it is copied and compared by length, not as a
// string.
constexpr char kMagic[4] = {'M', 'R', 'L', 'S'};
// Sizes the output buffer when saving and caps the packed length accepted when loading, so a
// header cannot ask for a larger buffer.
constexpr u32 kPackedBound = LzPackBound(kStateImageSize);

// This and LoadAlways give the unit readers the one signature the table needs; LoadAlways reports
// success for readers that return nothing.
bool LoadCpuBlock(const u8* block) { return LoadCpuState(block); }
template <void (*Load)(const u8*)>
bool LoadAlways(const u8* block) {
    Load(block);
    return true;
}

// Each unit's block, in image order: its name in messages, its writer, its
// check (of the block alone) and its reader.
struct StateBlock {
    const char* name;
    u32 offset;
    u32 size;
    void (*save)(u8*);
    // Null when the block has no check of its own. The LCD block is such a case: its check needs
    // the memory block's registers too, so BlocksAgree makes it.
    bool (*check)(const u8*, std::string*);
    bool (*load)(const u8*);
};
// The rows must stay in image order, which is also the order in which ApplyStateImage loads them.
constexpr StateBlock kBlocks[] = {
    {"CPU", kCpuBlockOffset, kCpuStateSize, SaveCpuState, CheckCpuState, LoadCpuBlock},
    {"power", kPowerBlockOffset, kPowerStateSize, SavePowerState, CheckPowerState, LoadAlways<LoadPowerState>},
    {"memory", kMemoryBlockOffset, kMemoryStateSize, SaveMemoryState, nullptr, LoadAlways<LoadMemoryState>},
    {"LCD", kLcdBlockOffset, kLcdStateSize, SaveLcdState, nullptr, LoadAlways<LoadLcdState>},
    {"timer", kTimerBlockOffset, kTimerStateSize, TimerSaveState, TimerCheckState, LoadAlways<TimerLoadState>},
    {"scheduler", kSchedulerBlockOffset, kSchedulerStateSize, SaveSchedulerState, CheckSchedulerState,
     LoadAlways<LoadSchedulerState>},
    {"interrupt", kIrqBlockOffset, kIrqStateSize, SaveIrqState, nullptr, LoadAlways<LoadIrqState>},
    {"DMA", kDmaBlockOffset, kDmaStateSize, SaveDmaState, CheckDmaState, LoadAlways<LoadDmaState>},
    {"sound", kSoundBlockOffset, kSoundStateSize, SaveSoundState, CheckSoundState, LoadAlways<LoadSoundState>},
};

// Compares each offset with the sum of the sizes before it, so a gap, an overlap, a swapped row or
// a missing row stops the build. The LCD block starts at 430502 and has 2 bytes, so the timer
// block has to start at 430504.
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
bool BlocksAgree(const u8* image, std::string* why) {
    std::string field;
    if (!CheckLcdState(image + kLcdBlockOffset, IoRegistersOfMemoryState(image + kMemoryBlockOffset), &field))
        return RefuseState(why, "LCD block: %s", field.c_str());
    const bool stalled = PowerStateStallsForDma(image + kPowerBlockOffset);
    // Passes when both are true or both are false. On a mismatch, stalled tells which side is
    // alone and so picks the message.
    if (stalled != DmaStateAnyActive(image + kDmaBlockOffset))
        return RefuseState(why, stalled ? "power block: the CPU waits for DMA, but the DMA block has no transfer active"
                                        : "DMA block: a transfer is active, but the power block's CPU does not wait");
    return true;
}

// The bytes are not initialised, and a failed allocation gives a null pointer, which the caller
// has to test.
std::unique_ptr<u8[]> NewBuffer(u32 size) { return std::unique_ptr<u8[]>(new (std::nothrow) u8[size]); }

// A null why is allowed and drops the message. Text beyond 255 characters is cut off.
void SetWhy(std::string* why, const char* format, va_list args) {
    if (!why) return;
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    *why = text;
}

// Why a read that was meant to fit in the file came back short.
const char* ReadProblem() { return errno ? std::strerror(errno) : "the file ended early"; }

// Why a load failed: sets *why (when given) and returns the result.
[[gnu::format(printf, 3, 4)]] int Fail(std::string* why, int result, const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetWhy(why, format, args);
    va_end(args);
    return result;
}

}  // namespace

// The result is false in every case, so a check can give its reason and refuse in one return
// statement.
bool RefuseState(std::string* why, const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetWhy(why, format, args);
    va_end(args);
    return false;
}

// image must have room for kStateImageSize bytes. SaveState passes a buffer that is not cleared,
// so each writer has to fill its whole block.
void BuildStateImage(u8* image) {
    for (const StateBlock& b : kBlocks) b.save(image + b.offset);
}

// Stops at the first block refused. The comparison between blocks comes last, so it reads blocks
// that have already passed their own checks.
bool CheckStateImage(const u8* image, std::string* why) {
    std::string field;
    for (const StateBlock& b : kBlocks)
        if (b.check && !b.check(image + b.offset, &field)) return RefuseState(why, "%s block: %s", b.name, field.c_str());
    return BlocksAgree(image, why);
}

void ApplyStateImage(const u8* image) {
    for (const StateBlock& b : kBlocks) b.load(image + b.offset);
    // The renderer's palette copy is not a block of the image. It has to be rebuilt after the
    // memory block is loaded, or lines would be drawn in the previous machine's colours.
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
    // Stays 0 when either buffer is missing; a 0 from LzPack leaves by the same error return,
    // before the file is touched.
    u32 length = 0;
    if (image && packed) {
        BuildStateImage(image.get());
        length = LzPack(image.get(), packed.get(), kStateImageSize, nullptr);
    }
    if (length == 0) {
        if (why) *why = "out of memory";
        return 0;
    }
    // Fills header bytes 7 to 10, low byte first: a length of 70000 (0x11170) is stored as 70 11
    // 01 00 in hex.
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

int LoadState(const char* path, std::string* why) {
    int fd = -1;
    u64 fileBytes = 0;
    std::string problem;
    // The null test comes first, so a null path never reaches OpenRegularFile.
    if (!path || !OpenRegularFile(path, &fd, &fileBytes, &problem))
        return Fail(why, kStateCannotOpen, "%s", path ? problem.c_str() : "no file name");
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        // Saved before the close, which may change errno. After a failed fdopen the descriptor
        // still belongs to this function.
        const int error = errno;
        ::close(fd);
        return Fail(why, kStateCannotOpen, "%s", std::strerror(error));
    }
    // Closes the stream, and the descriptor under it, on every return from here on.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};

    u8 header[kStateHeaderSize];
    const size_t got = std::fread(header, 1, sizeof header, f);
    if (got != sizeof header)
        return Fail(why, kStateBadHeader, "the file holds %zu bytes, fewer than the %u of a header", got,
                    kStateHeaderSize);
    if (std::memcmp(header, kMagic, 4) != 0) return Fail(why, kStateBadHeader, "header: no \"MRLS\" at the start");
    if (header[4] != 0) return Fail(why, kStateBadVersion, "header: byte 4 is %u, not 0", header[4]);
    if (header[5] != kStateFormatVersion)
        return Fail(why, kStateBadVersion, "header: format version %u (this program reads %u)", header[5],
                    kStateFormatVersion);
    // Tested before the length, because the flag decides which lengths are valid.
    if (header[6] > 1) return Fail(why, kStateBadVersion, "header: packing flag %u (0 plain, 1 packed)", header[6]);
    const bool packed = header[6] == 1;
    const u32 length = LoadLe32(header + 7);

    // The payload must fit in the file; checked before any buffer of that
    // size is taken. Nothing may follow it.
    if (std::fseek(f, 0, SEEK_END) != 0) return Fail(why, kStateBadPayload, "%s", std::strerror(errno));
    const long fileSize = std::ftell(f);
    // Measuring the size moved the position to the end; this puts it back to byte 11, where the
    // payload reads start.
    if (fileSize < 0 || std::fseek(f, kStateHeaderSize, SEEK_SET) != 0)
        return Fail(why, kStateBadPayload, "%s", std::strerror(errno));
    // For a plain state the file has 430677 bytes, which leaves 430666 for the payload.
    const u64 available = static_cast<u64>(fileSize) - kStateHeaderSize;
    if (packed && (length == 0 || length > kPackedBound))
        return Fail(why, kStateBadPayload, "header: packed payload length %u (1 to %u)", length, kPackedBound);
    if (!packed && length != kStateImageSize)
        return Fail(why, kStateBadPayload, "header: plain payload length %u (the state image has %u bytes)", length,
                    kStateImageSize);
    // This test and the next accept only an exact fit. With 1000 bytes available, a length of 1004
    // is cut short, and a length of 990 leaves 10 bytes over.
    if (length > available)
        return Fail(why, kStateBadPayload, "the payload of %u bytes is cut short after %llu", length,
                    static_cast<unsigned long long>(available));
    if (length < available)
        return Fail(why, kStateBadPayload, "%llu bytes follow the payload",
                    static_cast<unsigned long long>(available - length));

    auto image = NewBuffer(kStateImageSize);
    if (!image) return Fail(why, kStateBadPayload, "out of memory");
    // fread can come back short at the end of the file without setting errno. Clearing it keeps
    // ReadProblem from reporting an older error instead of the early end.
    errno = 0;
    if (!packed) {
        if (std::fread(image.get(), 1, kStateImageSize, f) != kStateImageSize)
            return Fail(why, kStateBadPayload, "the payload cannot be read (%s)", ReadProblem());
    } else {
        auto stream = NewBuffer(length);
        if (!stream) return Fail(why, kStateBadPayload, "out of memory");
        if (std::fread(stream.get(), 1, length, f) != length)
            return Fail(why, kStateBadPayload, "the payload cannot be read (%s)", ReadProblem());
        u32 consumed = 0;
        const u32 unpacked = LzUnpack(stream.get(), length, image.get(), kStateImageSize, &consumed);
        if (unpacked == 0) return Fail(why, kStateBadPayload, "the packed payload is damaged");
        // A shorter result would leave the rest of image uninitialised, and the block checks would
        // then read those bytes.
        if (unpacked != kStateImageSize)
            return Fail(why, kStateBadPayload, "the packed payload unpacks to %u bytes, not the %u of a state image",
                        unpacked, kStateImageSize);
        // The stream may end before the payload does: with length 1000 and consumed 990, the 10
        // bytes left over are refused.
        if (consumed != length)
            return Fail(why, kStateBadPayload, "%u bytes follow the packed stream's end in the payload",
                        length - consumed);
    }
    std::string refusal;
    // The last step that can refuse the file; the machine has not been changed up to here.
    if (!CheckStateImage(image.get(), &refusal)) return Fail(why, kStateBadMachine, "%s", refusal.c_str());

    ApplyStateImage(image.get());
    // A state holds no picture: the screen shows what the loaded machine
    // draws, not what the machine before it drew last.
    RedrawFrame();
    CoreLog(LogInf, "savestate file loaded : %s", path);
    return kStateLoaded;
}
