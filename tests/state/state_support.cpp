/*
 * Captures the global machine state as values that can be compared and finds the first place where
 * two captures disagree. RunFrames advances the machine and calls TakeSnapshot after each frame,
 * so two runs from the same starting state yield vectors that Difference can compare index by
 * index. DrawnWhole reads the line counter inside earlier snapshots to tell whether a frame's
 * pixels may be compared. MakeStateFile and ReadStateImage write and parse the file layout by
 * themselves, sharing only the packer and the little-endian helpers with the core.
 */
#include "tests/state/state_support.h"

#include <cstdio>
#include <cstring>

#include "core/cpu/cpu_state.h"
#include "core/machine/lzpack.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "tests/support/files.h"
#include "tests/support/frame_output.h"

namespace state_support {

Snapshot TakeSnapshot() {
    Snapshot s;
    s.image.resize(kStateImageSize);
    BuildStateImage(s.image.data());
    // The pixels are copied, so a snapshot keeps its picture while later frames overwrite
    // FrameBuffer.
    s.frame.assign(&FrameBuffer[0][0], &FrameBuffer[0][0] + kScreenWidth * kScreenHeight);
    s.palette.assign(PaletteCopy, PaletteCopy + 512);
    // The held instruction's host memory + its size, or the next one's where
    // the held one has none; r15 without the low bits a fetch ignores.
    const u32 size = InThumbState() ? 2 : 4;
    // In ARM state with r15 = 0x08000108, held is 0x08000100 and p + size is the host memory of
    // 0x08000104; a FetchPtr there gives 0.
    const u32 held = (CurBank[15] & ~(size - 1)) - 2 * size;
    if (const u8* p = HostPtr(held))
        s.nextFetch = static_cast<long>(FetchPtr - (p + size));
    else if (const u8* q = HostPtr(held + size))
        s.nextFetch = static_cast<long>(FetchPtr - q);
    else
        s.nextFetch = kNoHostMemory;
    s.lcdEvent = Lcd.EventFn;
    s.timerTick = Timers.TickFn;
    return s;
}

std::string ImageDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return "image sizes differ";
    struct Block {
        const char* name;
        u32 offset;
    };
    // Keep the rows in ascending offset: the search below takes the last row that starts at or
    // before the differing byte. Byte kMemoryBlockOffset + 0x48006 passes ewram and iwram and is
    // reported as io + 0x6.
    const Block blocks[] = {{"cpu", kCpuBlockOffset},     {"ewram", kMemoryBlockOffset},
                            {"iwram", kMemoryBlockOffset + 0x40000},
                            {"io", kMemoryBlockOffset + 0x48000},
                            {"palette", kMemoryBlockOffset + 0x48400},
                            {"vram", kMemoryBlockOffset + 0x48800},
                            {"oam", kMemoryBlockOffset + 0x68800},
                            {"print buffer", kMemoryBlockOffset + 0x68C00},
                            {"lcd", kLcdBlockOffset},     {"timers", kTimerBlockOffset},
                            {"scheduler", kSchedulerBlockOffset}, {"dma", kDmaBlockOffset},
                            {"sound", kSoundBlockOffset}};
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const Block* in = &blocks[0];
        for (const Block& blk : blocks)
            if (blk.offset <= i) in = &blk;
        char text[160];
        std::snprintf(text, sizeof text, "image byte %zu (%s + 0x%zX): %02X vs %02X", i, in->name, i - in->offset, a[i],
                      b[i]);
        return text;
    }
    return "";
}

std::string Difference(const Snapshot& a, const Snapshot& b, bool withFrame) {
    std::string d = ImageDifference(a.image, b.image);
    if (!d.empty()) return d;
    // Bit 15 is masked off, so pixels differing only there count as equal.
    for (size_t i = 0; withFrame && i < a.frame.size(); ++i)
        if ((a.frame[i] & 0x7FFF) != (b.frame[i] & 0x7FFF))
            return "frame buffer pixel " + std::to_string(i % kScreenWidth) + "," + std::to_string(i / kScreenWidth) +
                   "\n" + testing_support::SaveFrameForInspection(a.frame.data(), "first") + "\n" +
                   testing_support::SaveFrameForInspection(b.frame.data(), "second");
    if (a.palette != b.palette) return "palette copy";
    if (a.nextFetch != b.nextFetch) return "next fetch position";
    if (a.lcdEvent != b.lcdEvent) return "next LCD event handler";
    if (a.timerTick != b.timerTick) return "timer tick routine";
    return "";
}

bool DrawnWhole(const std::vector<Snapshot>& run, size_t i) {
    constexpr u32 kVCountInImage = kMemoryBlockOffset + kEwramSize + kIwramSize + 6;
    for (size_t j = 0; j < i; ++j)
        if (LoadLe16(&run[j].image[kVCountInImage]) == 0) return true;
    return false;
}

std::vector<Snapshot> RunFrames(u32 frames) {
    std::vector<Snapshot> out;
    for (u32 i = 0; i < frames; ++i) {
        Scheduler.RunFrameFn();
        out.push_back(TakeSnapshot());
    }
    return out;
}

Bytes MakeStateFile(const Bytes& image, bool packed) {
    Bytes payload;
    if (packed) {
        payload.resize(LzPackBound(static_cast<u32>(image.size())));
        // LzPack fills the buffer sized for the worst case, then its returned length trims the
        // payload.
        payload.resize(LzPack(image.data(), payload.data(), static_cast<u32>(image.size()), nullptr));
    } else {
        payload = image;
    }
    Bytes file(11 + payload.size());
    std::memcpy(file.data(), "MRLS", 4);
    file[4] = 0;
    file[5] = 2;
    file[6] = packed ? 1 : 0;
    // The header holds the stored payload's length, which for a packed image is the packed size.
    StoreLe32(&file[7], static_cast<u32>(payload.size()));
    if (!payload.empty()) std::memcpy(&file[11], payload.data(), payload.size());
    return file;
}

Bytes ReadStateImage(const std::string& path) {
    const Bytes file = testing_support::ReadBytes(path);
    if (file.size() < 11 || std::memcmp(file.data(), "MRLS", 4) != 0 || file[4] != 0 || file[5] != 2) return {};
    const u32 length = LoadLe32(&file[7]);
    // The cast widens the sum where size_t is 64 bits: in 32 bits, a length of 0xFFFFFFFF plus 11
    // would wrap to 10. Trailing bytes are rejected too.
    if (file.size() != 11 + static_cast<size_t>(length)) return {};
    Bytes image(kStateImageSize);
    if (file[6] == 0) return Bytes(file.begin() + 11, file.end());
    if (LzUnpack(&file[11], length, image.data(), kStateImageSize) != kStateImageSize) return {};
    return image;
}

}  // namespace state_support
