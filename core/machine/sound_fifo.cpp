/*
 * Moves signed 8-bit samples from two sound FIFOs to an interleaved unsigned stereo buffer. Each
 * word written to a FIFO register is queued as four bytes; each SoundTimerTick takes one byte per
 * channel from its FIFO, puts it in that channel's output ring and asks DMA for more when the FIFO
 * runs low. MixSamples later drains both output rings together, applying the routing that
 * WriteSoundCntH copied from the register. All stages share the global Sound and do nothing useful
 * while the master enable is off: writes are dropped and the mix is silence.
 */
#include "core/machine/sound_fifo.h"

#include <cstring>

#include "core/machine/callbacks.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/log.h"
#include "core/machine/state_check.h"

// ---- ByteFifo ---------------------------------------------------------------

ByteFifo::ByteFifo(u16 capacity) {
    if (capacity < kMinRingSize) capacity = kMinRingSize;
    Buffer = new u8[capacity];
    // Size must be set before Reset, which clears Size bytes. Capacity stays the allocated length,
    // the upper bound for every later Resize.
    Size = Capacity = capacity;
    Reset();
}

ByteFifo::~ByteFifo() { delete[] Buffer; }

void ByteFifo::Reset() {
    ReadPos = WritePos = 0;
    Count = 0;
    std::memset(Buffer, 0, Size);
}

bool ByteFifo::PushByte(u8 value) {
    // ReadPos equals WritePos both when the ring is empty and when it is full, so Count alone
    // tells the two apart.
    if (Count >= Size) {
        CoreLog(LogFifo, "Fifo full");
        return false;
    }
    Buffer[WritePos] = value;
    if (++WritePos == Size) WritePos = 0;
    ++Count;
    return true;
}

bool ByteFifo::PushWord(u32 value) {
    // The single store needs room for four bytes and no wrap inside the word. With Size 64 and
    // WritePos 62 the loop below runs instead and fills 62, 63, 0 and 1, low byte first.
    if (Count + 4u <= Size && WritePos + 4u <= Size) {
        StoreLe32(Buffer + WritePos, value);
        WritePos += 4;
        if (WritePos == Size) WritePos = 0;
        Count = static_cast<u16>(Count + 4);
        return true;
    }
    for (u32 i = 0; i < 4; ++i) {
        if (Count >= Size) {
            CoreLog(LogFifo, "Fifo full");
            // Bytes of this word already queued stay in the ring; only the rest is lost.
            return false;
        }
        Buffer[WritePos] = static_cast<u8>(value >> (8 * i));
        if (++WritePos == Size) WritePos = 0;
        ++Count;
    }
    return true;
}

int ByteFifo::Pop() {
    if (Count == 0) {
        CoreLog(LogFifo, "Fifo empty");
        // An empty ring yields 0, the midpoint of a signed sample, so an underrun mixes as
        // silence.
        return 0;
    }
    const u8 byte = Buffer[ReadPos];
    if (++ReadPos == Size) ReadPos = 0;
    --Count;
    return static_cast<s8>(byte);
}

bool ByteFifo::Resize(u16 size) {
    // A size beyond the allocation is refused and the old size kept, but the ring is emptied
    // either way.
    if (size > Capacity) {
        Reset();
        return false;
    }
    Size = size < kMinRingSize ? kMinRingSize : size;
    Reset();
    return true;
}

// ---- Direct sound -------------------------------------------------------------

namespace {

constexpr u8 kMasterEnable = 0x80;  // SOUNDCNT_X bit 7
constexpr u16 kResetFifoA = 0x0800;
constexpr u16 kResetFifoB = 0x8000;
// A FIFO asks for more below this many bytes; a request moves 16.
constexpr u16 kFifoLowMark = 16;

inline bool MasterOn() { return (IoGet8(kRegSoundCntX) & kMasterEnable) != 0; }

void NotifyRate(u32 hz) {
    if (EmuCallbacks.SetChannelRate) EmuCallbacks.SetChannelRate(0, hz);
}

// One output of a frame. Two channels on one side are added after their
// halving; the sum saturates instead of wrapping into the opposite polarity.
inline u8 MixSide(u8 useA, u8 useB, int a, int b) {
    int v;
    if (useA && useB)
        v = (a >> Sound.HalveA) + (b >> Sound.HalveB);
    else if (useA)
        v = a;
    else if (useB)
        v = b;
    else
        return 0x80;
    v += 0x80;
    if (v < 0) v = 0;
    // Example: a = b = 127 without halving gives 254 + 128 = 382, clamped to 255; with both halved
    // it is 63 + 63 + 128 = 254.
    if (v > 0xFF) v = 0xFF;
    return static_cast<u8>(v);
}

// One timer 0 overflow for one channel.
void TickChannel(ByteFifo* fifo, ByteFifo* out, u32 dmaChannel) {
    out->PushByte(static_cast<u8>(fifo->Pop()));
    // A channel still moving the previous 16 bytes is not asked again: a new
    // request would restart its count and lose the programmed one.
    if (fifo->Count < kFifoLowMark && !DmaChannelActive(dmaChannel)) DmaSoundRequest(dmaChannel);
}

}  // namespace

SoundUnit Sound;

void SoundFifoInit() { SoundReset(); }
void SetSoundEnabled(bool on) { Sound.Enabled = on ? 1 : 0; }
bool SoundIsEnabled() { return Sound.Enabled != 0; }
u32 SoundSampleRate() { return Sound.RateA; }

void SoundReset() {
    Sound.FifoA.Reset();
    Sound.FifoB.Reset();
    Sound.OutA.Reset();
    Sound.OutB.Reset();
    Sound.RateA = Sound.RateB = 0;
    // The routing mirrors SOUNDCNT_H, which the reset clears: a program that
    // turns the master enable on must not mix by the previous one's routing.
    Sound.LeftA = Sound.RightA = Sound.LeftB = Sound.RightB = 0;
    Sound.HalveA = Sound.HalveB = 0;
}

void WriteSoundCntH() {
    // With the master enable off, neither the routing nor the FIFO reset bits take effect.
    if (!MasterOn()) return;
    u16 h = IoGet16(kRegSoundCntH);
    Sound.HalveA = (h >> 2) & 1;
    Sound.HalveB = (h >> 3) & 1;
    Sound.RightA = (h >> 8) & 1;
    Sound.LeftA = (h >> 9) & 1;
    Sound.RightB = (h >> 12) & 1;
    Sound.LeftB = (h >> 13) & 1;
    // Bits 10 and 14 select a timer per channel; both channels follow
    // timer 0 here.
    if (h & kResetFifoA) {
        // The bit is cleared in h as well as in the register, so the second write below does not
        // set it again: 0x8800 becomes 0x8000, then 0.
        h &= static_cast<u16>(~kResetFifoA);
        IoSet16(kRegSoundCntH, h);
        Sound.FifoA.Reset();
        CoreLog(LogSnd, "fifoA reset");
    }
    if (h & kResetFifoB) {
        h &= static_cast<u16>(~kResetFifoB);
        IoSet16(kRegSoundCntH, h);
        Sound.FifoB.Reset();
        CoreLog(LogSnd, "fifoB reset");
    }
}

void FifoAWrite(u32 value) {
    if (MasterOn()) Sound.FifoA.PushWord(value);
}
void FifoBWrite(u32 value) {
    if (MasterOn()) Sound.FifoB.PushWord(value);
}
void FifoAWriteHook() { FifoAWrite(IoGet32(kRegFifoA)); }
void FifoBWriteHook() { FifoBWrite(IoGet32(kRegFifoB)); }

void SoundTimerTick() {
    if (!Sound.Enabled || !MasterOn()) return;
    TickChannel(&Sound.FifoA, &Sound.OutA, 1);
    TickChannel(&Sound.FifoB, &Sound.OutB, 2);
}

u16 SoundRingSize(u32 hz) {
    // A quarter second; rates above 262 kHz would pass the ring's 16 bits.
    u32 size = hz >> 2;
    if (size > 0xFFF0) size = 0xFFF0;
    // Rounds down to a multiple of 16: 44100 Hz gives 11025, then 11024.
    size &= 0xFFF0;
    return static_cast<u16>(size < kMinRingSize ? kMinRingSize : size);
}

void FifoASetRate(u32 hz) {
    CoreLog(LogSnd, "fifoA frequency: %uhz ", hz);
    // Resizing empties the output ring, so an unchanged rate returns early and keeps the samples
    // waiting there.
    if (hz == Sound.RateA) return;
    Sound.OutA.Resize(SoundRingSize(hz));
    Sound.RateA = hz;
    NotifyRate(hz);
}

void FifoBSetRate(u32 hz) {
    CoreLog(LogSnd, "fifoB frequency: %uhz ", hz);
    if (hz == Sound.RateB) return;
    Sound.OutB.Resize(SoundRingSize(hz));
    Sound.RateB = hz;
    NotifyRate(hz);
}

void MixSamples(u8* out, u32 frames) {
    if (frames == 0) return;
    if (!Sound.Enabled || !MasterOn()) {
        // 0x80 is the zero level of unsigned output. The rings are not drained here.
        std::memset(out, 0x80, static_cast<size_t>(frames) * 2);
        return;
    }
    CoreLog(LogFifo, "bufferLen %u", frames);
    for (u32 i = 0; i < frames; ++i) {
        const int a = Sound.OutA.Pop();
        const int b = Sound.OutB.Pop();
        out[2 * i] = MixSide(Sound.LeftA, Sound.LeftB, a, b);
        out[2 * i + 1] = MixSide(Sound.RightA, Sound.RightB, a, b);
    }
}

u32 SoundFramesReady() {
    if (!Sound.Enabled || !MasterOn()) return 0;
    // MixSamples pops both rings for each frame, so the shorter one sets how many frames it can
    // make without an underrun.
    return Sound.OutA.Count < Sound.OutB.Count ? Sound.OutA.Count : Sound.OutB.Count;
}

void SaveSoundState(u8* block) {
    StoreLe32(block + 0, Sound.RateA);
    block[4] = Sound.LeftA;
    block[5] = Sound.RightA;
    block[6] = Sound.HalveA;
    // The block is packed, 14 bytes in all, so rate B sits unaligned at offset 7. Queued samples
    // are not part of it.
    StoreLe32(block + 7, Sound.RateB);
    block[11] = Sound.LeftB;
    block[12] = Sound.RightB;
    block[13] = Sound.HalveB;
}

bool CheckSoundState(const u8* block, std::string* why) {
    constexpr struct {
        u32 offset;
        const char* name;
    } kFlags[6] = {{4, "FIFO A left"}, {5, "FIFO A right"}, {6, "FIFO A halving"},
                   {11, "FIFO B left"}, {12, "FIFO B right"}, {13, "FIFO B halving"}};
    // The halving flags serve as shift counts in MixSide, so a value above 1 would shift too far.
    for (const auto& f : kFlags)
        if (block[f.offset] > 1) return RefuseState(why, "%s flag %u (0 or 1)", f.name, block[f.offset]);
    return true;
}

void LoadSoundState(const u8* block) {
    // Going through the setters resizes the rings and reports the rate, which plain assignment
    // would not do.
    FifoASetRate(LoadLe32(block + 0));
    FifoBSetRate(LoadLe32(block + 7));
    Sound.LeftA = block[4];
    Sound.RightA = block[5];
    Sound.HalveA = block[6];
    Sound.LeftB = block[11];
    Sound.RightB = block[12];
    Sound.HalveB = block[13];
}
