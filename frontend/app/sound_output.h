// Sound output: eight stream slots played through one SDL audio device,
// kept filled by a streaming thread that wakes every 20 ms.
//
// Each open slot converts its own format (rate, bits, channels) to the
// device's through an SDL audio stream; a round asks the fill callback for
// the slot's free span (its buffer length minus what is still queued for
// the device), so the queue holds at most one buffer of sound. The program
// uses slot 0, whose rate follows the emulated FIFO rate.
//
// Two threads meet here. The UI thread calls every operation but
// StreamStep; each takes the buffer lock once. The streaming thread runs
// StreamStep: it takes the caller's outer lock (the emulation lock) waiting,
// then only tries the buffer lock and skips the round when the UI holds the
// buffers. The UI thread may hold the outer lock when it calls in (the core
// changes the rate from inside a frame), but never when it calls Shutdown.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/types.h"

struct _SDL_AudioStream;

class SoundOutput {
public:
    static constexpr int kSlots = 8;
    static constexpr u8 kNoSlot = 255;
    static constexpr u32 kPeriodMs = 20;
    // The device plays 44100 Hz stereo (16-bit samples, so the slots'
    // 8-bit silence converts to exact silence).
    static constexpr u32 kDeviceRate = 44100;
    // Rates a slot plays; any other rate keeps the slot open and silent.
    static constexpr u32 kMinRate = 100;
    static constexpr u32 kMaxRate = 200000;
    // ReopenStream and SetChannel flags.
    static constexpr u32 kNewRate = 2;
    static constexpr u32 kNewBits = 4;
    static constexpr u32 kNewChannels = 8;
    static constexpr u32 kNewVolume = 16;
    static constexpr u32 kNewPan = 32;
    // Volume in hundredths of a decibel (0 full, -10000 silent); pan from
    // -10000 (left only) to 10000 (right only).
    static constexpr int kVolumeOff = -5000;
    static constexpr int kSilent = -10000;

    // Fills `frames` sample frames of the slot's format into buffer.
    using FillFn = std::function<void(u8* buffer, u32 frames, int slot)>;

    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens the audio device and starts the streaming thread. outerLock
    // (may be null) is held around every round's fills. False when there
    // is no sound (no driver, no device): every later operation then finds
    // no open slot and does nothing, and the program runs on silently. why
    // (may be null) then gets the reason, in SDL's and ALSA's words: ALSA's
    // messages on the way are kept out of stderr.
    bool Init(FillFn fill, std::mutex* outerLock, std::string* why = nullptr);
    // Ends the streaming thread, then closes every slot and the device.
    // The caller must not hold the outer lock.
    void Shutdown();
    bool DeviceOpen() const { return device_ != 0; }

    // A slot in the device's format; the slot or kNoSlot.
    u8 OpenDefaultStream();
    u8 OpenStream(u32 rate, u8 bits, u8 channels);
    void CloseStream(u8 slot);
    // Re-creates an open slot with the flagged parts of the new format and
    // its volume and pan reset; the slot, or kNoSlot when it was not open or
    // cannot be re-created (it is then closed).
    u8 ReopenStream(u32 rate, u8 bits, u8 channels, u32 flags, u8 slot);
    // kNewRate reopens the slot at rate; kNewVolume and kNewPan set those.
    // A slot that is not open is left alone. 0, or -1 when it was not open.
    int SetChannel(u32 rate, int volume, int pan, u32 flags, u8 slot);

    // The core's three sound callbacks: slot `channel` follows the emulated
    // FIFO rate, is switched on (full volume) or off (-50 dB), and panned.
    void SetChannelRate(u32 channel, u32 hz);
    void SetChannelOn(u32 channel, bool on);
    void SetChannelPan(u32 channel, bool left, bool right);

    // Plays a WAV file's bytes once, mixed over the slots, without waiting:
    // the sound is decoded and converted to the device's format here and
    // handed to the streaming rounds. A sound still playing is replaced.
    // False (and nothing plays) without a device or when the bytes are not a
    // WAV file SDL can read.
    bool PlayOnce(std::span<const u8> wav);
    // Whether a sound given to PlayOnce has not been handed to the device
    // completely yet.
    bool PlayingOnce() const;

    // The buffer length in streaming periods: 4, 8 or 16 (anything else is
    // taken as 8). A change re-creates every playing slot with the new
    // length and drops what the device still had queued.
    void SetLatency(u8 latency);
    u8 Latency() const { return latency_.load(); }

    // One streaming round (the thread's; tests call it directly). False once
    // the thread is asked to end.
    bool StreamStep();

    // Whether a round fills anything now: the device is open and a slot
    // plays.
    bool Streaming() const;

    struct SlotState {
        bool open = false;
        bool playing = false;  // open at a rate that plays
        u32 rate = 0;
        u8 bits = 0, channels = 0;
        u32 bufferBytes = 0;
        int volume = 0, pan = 0;
    };
    SlotState Slot(u8 slot) const;

    // A slot's buffer length: latency periods of sound rounded up to a whole
    // block, an already aligned length getting one more block (8-bit stereo
    // at 44100 Hz: 7058, 14114 and 28226 bytes at latency 4, 8 and 16).
    static u32 BufferSize(u8 latency, u32 rate, u8 bits, u8 channels);
    static u8 ValidLatency(u32 latency) { return latency == 4 || latency == 16 ? static_cast<u8>(latency) : 8; }

private:
    struct Stream {
        bool open = false;
        u32 rate = 0;
        u8 bits = 0, channels = 0;
        u32 bufferBytes = 0;
        int volume = 0, pan = 0;
        _SDL_AudioStream* converter = nullptr;  // null while silent
    };
    static bool Plays(u32 rate) { return rate >= kMinRate && rate <= kMaxRate; }
    u32 BlockOf(const Stream& s) const { return static_cast<u32>(s.bits) * s.channels / 8; }

    // The operations with the buffer lock held.
    u8 OpenStreamLocked(u32 rate, u8 bits, u8 channels, u8 slot);
    void CloseStreamLocked(u8 slot);
    u8 ReopenStreamLocked(u32 rate, u8 bits, u8 channels, u32 flags, u8 slot);
    void RoundLocked();
    // Hands the next part of PlayOnce's sound to the device: mixed into the
    // `bytes` bytes of mix, or queued alone when no slot plays (mix null).
    void SendOnceLocked(u8* mix, u32 bytes);
    void ApplyVolumeAndPan(const Stream& s, u8* data, u32 bytes) const;
    void ThreadMain();

    FillFn fill_;
    std::mutex* outerLock_ = nullptr;
    u32 device_ = 0;  // SDL audio device id; 0 when none
    bool sdlAudio_ = false;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<u8> latency_{8};

    mutable std::mutex bufferLock_;  // the slots, and the device's queue
    std::array<Stream, kSlots> slots_{};
    std::vector<u8> fillBuffer_, mixBuffer_, slotOut_;
    // PlayOnce's sound in the device's format, and how much of it went out.
    std::vector<u8> once_;
    size_t onceSent_ = 0;
};
