// The emulator's side of the sound output: the fill callback that pulls the
// emulated sound into the stream, and the core's three sound callbacks,
// bound to one SoundOutput. Kept apart from the windows so the sound path
// can be tested (and raced) without them.
#pragma once

#include <atomic>
#include <string>

#include "core/types.h"

class SoundOutput;

namespace sound_feed {

// The output the callbacks drive and the flag that says whether the
// emulation runs; null unbinds.
void Bind(SoundOutput* sound, const std::atomic<bool>* running);

// Starts the output: the device, the streaming thread (holding the
// emulation lock around its fills) and slot 0 in the device's format. False
// when there is no sound, why (may be null) then saying why.
bool StartSound(SoundOutput& sound, std::string* why = nullptr);

// The fill callback (streaming thread, emulation lock held): silence while
// the emulation is stopped, else the mixed samples, then the keypad
// interrupt test.
void FillSoundBuffer(u8* buffer, u32 frames, int slot);

// The core's callbacks (UI thread, emulation lock held).
void SetChannelOn(u32 channel, u32 on);
void SetChannelPan(u32 channel, u32 left, u32 right);
void SetChannelRate(u32 channel, u32 hz);

}  // namespace sound_feed
