// The two direct-sound channels A and B: their 32-byte FIFOs, the output
// rings that timer 0 fills one byte at a time, and the mixer that turns the
// rings into unsigned 8-bit stereo for the host. The tone and noise channels
// are not emulated.
#pragma once

#include <string>

#include "core/types.h"

// A byte ring. Positions wrap at Size (at most Capacity); a push never
// overwrites bytes that have not been popped.
class ByteFifo {
public:
    explicit ByteFifo(u16 capacity);
    ~ByteFifo();
    ByteFifo(const ByteFifo&) = delete;
    ByteFifo& operator=(const ByteFifo&) = delete;

    // Empties the ring and zeroes the bytes in use.
    void Reset();
    // The value's four bytes, lowest first. When they do not all fit, the
    // bytes that fit are kept, "Fifo full" is logged and the result is false.
    bool PushWord(u32 value);
    bool PushByte(u8 value);
    // The next byte as a signed sample; 0 ("Fifo empty") when there is none.
    int Pop();
    // A new length (emptying the ring). Above Capacity: only resets, false.
    // Below kMinRingSize the ring keeps kMinRingSize.
    bool Resize(u16 size);

    u8* Buffer;
    u32 ReadPos = 0;
    u32 WritePos = 0;
    u16 Size;
    u16 Capacity;
    u16 Count = 0;
};

// The shortest ring: rates below 64 Hz would otherwise give none.
constexpr u16 kMinRingSize = 16;
constexpr u16 kFifoCapacity = 32;
constexpr u16 kSoundOutCapacity = 65535;

// The direct-sound channels' own state. Other units reach it through the
// functions below; tests read and set it directly.
struct SoundUnit {
    ByteFifo FifoA{kFifoCapacity};
    ByteFifo FifoB{kFifoCapacity};
    ByteFifo OutA{kSoundOutCapacity};  // output rings, read by the mixer
    ByteFifo OutB{kSoundOutCapacity};
    u32 RateA = 0;  // sample rates in Hz (timer 0's overflow rate)
    u32 RateB = 0;
    // SOUNDCNT_H routing (bits 9, 8, 13, 12) and halving (bits 2, 3) as read
    // at the last SOUNDCNT write with the master enable on.
    u8 LeftA = 0, RightA = 0, LeftB = 0, RightB = 0;
    u8 HalveA = 0, HalveB = 0;
    u8 Enabled = 1;  // the front end's sound switch
};
extern SoundUnit Sound;

void SoundFifoInit();
void SetSoundEnabled(bool on);
bool SoundIsEnabled();
// The channels' sample rate in Hz (both follow timer 0).
u32 SoundSampleRate();
// Empties the four rings and forgets the rates and the routing.
void SoundReset();
// Writes `frames` unsigned 8-bit stereo frames (left, right) to out; 0x80 is
// silence. Called from the sound thread under the emulation lock.
void MixSamples(u8* out, u32 frames);
// The frames MixSamples takes from both rings: 0 while it gives silence.
u32 SoundFramesReady();

// Timer 0's overflow: one sample from each FIFO to its output ring, and a
// sound DMA request when a FIFO runs low.
void SoundTimerTick();
// The channels' sample rates, set whenever timer 0 starts. A change resizes
// the output ring to a quarter second and tells the front end through
// SetChannelRate (channel 0 for both: one host stream carries A and B).
void FifoASetRate(u32 hz);
void FifoBSetRate(u32 hz);
// The output ring's length for a rate: a quarter second of samples in
// multiples of 16, between kMinRingSize and 0xFFF0.
u16 SoundRingSize(u32 hz);

// Pushes a word into a FIFO while the master enable is on.
void FifoAWrite(u32 value);
void FifoBWrite(u32 value);

// I/O hooks: SOUNDCNT_L/H/X, and FIFO_A / FIFO_B (once per write, with the
// whole register).
void WriteSoundCntH();
void FifoAWriteHook();
void FifoBWriteHook();

// Savestate block: RateA u32, LeftA, RightA, HalveA, RateB u32, LeftB,
// RightB, HalveB (unaligned, little-endian). FIFO contents are not saved.
constexpr u32 kSoundStateSize = 14;
void SaveSoundState(u8* block);
// The routing and halving flags are 0 or 1 (a halving flag is a shift).
bool CheckSoundState(const u8* block, std::string* why = nullptr);
void LoadSoundState(const u8* block);
