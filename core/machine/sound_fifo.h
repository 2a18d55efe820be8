// The two direct-sound FIFO channels and the mixer.
#pragma once

#include "core/types.h"

void SoundFifoInit();
void SoundReset();
// Mixes up to `frames` unsigned 8-bit stereo frames into out (2 bytes a
// frame); called from the sound thread under the emulation lock.
void MixSamples(u8* out, u32 frames);

// I/O hooks.
void WriteSoundCntH();
void FifoAWriteHook();
void FifoBWriteHook();

constexpr u32 kSoundStateSize = 14;
void SaveSoundState(u8* block);
// The routing and halving flags are 0 or 1 (a halving flag is a shift).
bool CheckSoundState(const u8* block);
void LoadSoundState(const u8* block);
