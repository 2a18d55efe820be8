// Sound output: the emulated sound streamed to the host's audio device by a
// streaming thread. For now the device side is silent: every operation only
// keeps its settings, so the menu and settings work unchanged once the
// device lands.
#pragma once

#include "core/types.h"

class SoundOutput {
public:
    // Opens the audio device and starts the streaming thread; false when
    // there is no sound (the program runs on without it).
    bool Init();
    // Stops the streaming thread and closes the device.
    void Shutdown();

    // Buffer length in units of the 20 ms streaming period: 4, 8 or 16.
    void SetLatency(u8 latency);
    u8 Latency() const { return latency_; }

    // The emulated FIFO rate of a channel (0 keeps it paused), its volume
    // on or off, its pan.
    void SetChannelRate(u32 channel, u32 hz);
    void SetChannelOn(u32 channel, bool on);
    void SetChannelPan(u32 channel, bool left, bool right);

private:
    u8 latency_ = 8;
};
