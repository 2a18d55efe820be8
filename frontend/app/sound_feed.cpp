/*
 * Connects the emulator core to a SoundOutput, which is not owned here. Sound is pulled by
 * FillSoundBuffer from the streaming thread, while the core's channel changes are passed on to the
 * output given to Bind and dropped when there is none.
 */
#include "frontend/app/sound_feed.h"

#include <cstring>

#include "core/machine/emulator.h"
#include "frontend/app/sound_output.h"

namespace sound_feed {

namespace {
std::atomic<SoundOutput*> Sound{nullptr};
std::atomic<const std::atomic<bool>*> Running{nullptr};
}  // namespace

void Bind(SoundOutput* sound, const std::atomic<bool>* running) {
    Sound = sound;
    Running = running;
}

bool StartSound(SoundOutput& sound, std::string* why) {
    // Init has to come first, because a stream cannot be opened without a device.
    if (!sound.Init(FillSoundBuffer, &emu::EmulationMutex(), why)) return false;
    sound.OpenDefaultStream();
    return true;
}

void FillSoundBuffer(u8* buffer, u32 frames, int) {
    const std::atomic<bool>* running = Running.load();
    if (running == nullptr || !running->load()) {
        // The default stream is 8-bit stereo: two bytes per frame, with 0x80 as the silent middle
        // of unsigned samples.
        std::memset(buffer, 0x80, static_cast<size_t>(frames) * 2);
        return;
    }
    emu::MixSamples(buffer, frames);
    emu::CheckKeypadIrq();
}

void SetChannelOn(u32 channel, u32 on) {
    if (SoundOutput* sound = Sound.load()) sound->SetChannelOn(channel, on != 0);
}

void SetChannelPan(u32 channel, u32 left, u32 right) {
    if (SoundOutput* sound = Sound.load()) sound->SetChannelPan(channel, left != 0, right != 0);
}

void SetChannelRate(u32 channel, u32 hz) {
    if (SoundOutput* sound = Sound.load()) sound->SetChannelRate(channel, hz);
}

}  // namespace sound_feed
