// The two direct-sound FIFO channels and the mixer.
#pragma once

#include "core/types.h"

void SoundFifoInit();
void SoundReset();
// Mixes up to `frames` unsigned 8-bit stereo frames into out (2 bytes a
// frame); called from the sound thread under the emulation lock.
void MixSamples(u8* out, u32 frames);

// Timer 0's overflow: one sample from each FIFO to its output ring, and a
// sound DMA request when a FIFO runs low.
void SoundTimerTick();
// The channels' sample rates, set whenever timer 0 starts.
void FifoASetRate(u32 hz);
void FifoBSetRate(u32 hz);

// I/O hooks.
void WriteSoundCntH();
void FifoAWriteHook();
void FifoBWriteHook();

constexpr u32 kSoundStateSize = 14;
void SaveSoundState(u8* block);
// The routing and halving flags are 0 or 1 (a halving flag is a shift).
bool CheckSoundState(const u8* block);
void LoadSoundState(const u8* block);
