#include "core/machine/sound_fifo.h"

#include <cstring>

// First version: silence; the sound unit fills this in.
void SoundFifoInit() {}
void SoundReset() {}
void MixSamples(u8* out, u32 frames) { std::memset(out, 0x80, frames * 2); }
void SoundTimerTick() {}
void FifoASetRate(u32) {}
void FifoBSetRate(u32) {}
void WriteSoundCntH() {}
void FifoAWriteHook() {}
void FifoBWriteHook() {}
void SaveSoundState(u8* block) { std::memset(block, 0, kSoundStateSize); }
bool CheckSoundState(const u8* block) {
    constexpr u32 kFlagOffsets[6] = {4, 5, 6, 11, 12, 13};
    for (u32 offset : kFlagOffsets)
        if (block[offset] > 1) return false;
    return true;
}
void LoadSoundState(const u8*) {}
