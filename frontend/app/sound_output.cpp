/*
 * Plays a fixed number of stream slots, and one sound at a time outside them, through a single SDL
 * audio device. Init opens the device and starts a thread that runs StreamStep once per period.
 * Each round asks the fill callback for as much sound as a slot has room for, applies volume and
 * pan, converts it to the device's format, mixes the slots and queues the result. The other
 * methods change slots under bufferLock_, and methods ending in Locked expect the caller to hold
 * it. Shutdown stops the thread before it frees what the thread uses.
 */
#include "frontend/app/sound_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// This header declares snd_lib_error_set_local outside its C linkage block.
extern "C" {
#include <alsa/error.h>
}

namespace {

constexpr u8 kDeviceChannels = 2;
constexpr SDL_AudioFormat kDeviceFormat = AUDIO_S16SYS;
constexpr u32 kDeviceFrameBytes = 4;  // signed 16-bit stereo
constexpr u32 kDeviceBytesPerSecond = SoundOutput::kDeviceRate * kDeviceFrameBytes;

// 8-bit samples are unsigned with their middle at 128, 16-bit ones signed and little-endian. The
// silence value in RoundLocked and the scaling in ApplyVolumeAndPan depend on this.
SDL_AudioFormat FormatOf(u8 bits) { return bits == 16 ? AUDIO_S16LSB : AUDIO_U8; }

// Hundredths of a decibel as a gain factor.
double Gain(int hundredths) { return hundredths <= SoundOutput::kSilent ? 0.0 : std::pow(10.0, hundredths / 2000.0); }

// What ALSA reports on this thread while one lives, kept instead of printed.
// SDL's ALSA driver opens the device on the caller's thread, and ALSA's own
// handler prints every step of an open that fails.
class AlsaMessages {
public:
    // The objects form a stack per thread: each remembers the one outside it and the handler it
    // replaced, and the destructor puts both back. They must therefore be destroyed in reverse
    // order, as local variables are.
    AlsaMessages() : outer_(current_), previous_(snd_lib_error_set_local(&Keep)) { current_ = this; }
    ~AlsaMessages() {
        snd_lib_error_set_local(previous_);
        current_ = outer_;
    }
    // current_ holds this object's address, so a copy could not stand in for it.
    AlsaMessages(const AlsaMessages&) = delete;
    AlsaMessages& operator=(const AlsaMessages&) = delete;

    // The first message without its source place; "" when none came.
    std::string First() const { return messages_.empty() ? "" : messages_.front().text; }
    // Prints them as ALSA would have.
    void Print() const {
        for (const Message& m : messages_) std::fprintf(stderr, "ALSA lib %s %s\n", m.place.c_str(), m.text.c_str());
    }

private:
    struct Message {
        std::string place, text;
    };
    // ALSA's handler takes no user pointer, so the object that should receive the message is found
    // through current_.
    static void Keep(const char* file, int line, const char* function, int err, const char* format, va_list args) {
        if (current_ == nullptr) return;
        va_list copy;
        // The first vsnprintf, which only measures, uses up its argument list; the copy leaves
        // args intact for the one that writes.
        va_copy(copy, args);
        const int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        // The size counts the closing zero, which lands on the string's own terminator.
        if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
        if (err != 0) text += std::string(": ") + snd_strerror(err);
        current_->messages_.push_back(
            {std::string(file) + ":" + std::to_string(line) + ":(" + function + ")", std::move(text)});
    }

    static thread_local AlsaMessages* current_;
    AlsaMessages* outer_;
    snd_local_error_handler_t previous_;
    std::vector<Message> messages_;
};

thread_local AlsaMessages* AlsaMessages::current_ = nullptr;

// "what (SDL's error; ALSA's first message)", leaving out what is empty.
std::string Reason(const char* what, const AlsaMessages& alsa) {
    // Init clears SDL's error before it starts, so the text found here comes from the attempt that
    // just failed.
    std::string detail = SDL_GetError();
    const std::string first = alsa.First();
    if (!first.empty()) detail += (detail.empty() ? "" : "; ") + first;
    return detail.empty() ? what : std::string(what) + " (" + detail + ")";
}

}  // namespace

SoundOutput::~SoundOutput() { Shutdown(); }

// Bytes for latency periods of sound, raised to a whole number of blocks, where a block is one
// sample for each channel. An exact multiple still gains one block: with a block of 2, both 1000
// and 1001 give 1002. A rate of 0 gives one block, and fewer than 8 bits in total give 0.
u32 SoundOutput::BufferSize(u8 latency, u32 rate, u8 bits, u8 channels) {
    const u32 block = static_cast<u32>(bits) * channels / 8;
    if (block == 0) return 0;
    const u32 bytesPerSecond = block * rate;
    const u32 q = latency * (kPeriodMs * bytesPerSecond) / 1000;
    return q + block - (q % block);
}

// When a device is already open this returns true at once and keeps the earlier callback and lock.
// After a failure nothing stays open, so it can be called again.
bool SoundOutput::Init(FillFn fill, std::mutex* outerLock, std::string* why) {
    if (device_ != 0) return true;
    fill_ = std::move(fill);
    outerLock_ = outerLock;
    // Set before SDL starts, as SDL would otherwise install its own handlers for SIGINT and
    // SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_ClearError();
    // Must exist before SDL starts, because ALSA may already report while a driver is being tried.
    AlsaMessages alsa;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why != nullptr) *why = Reason("no sound driver could be started", alsa);
        return false;
    }
    sdlAudio_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kDeviceRate);
    want.format = kDeviceFormat;
    want.channels = kDeviceChannels;
    want.samples = 512;
    SDL_AudioSpec have{};
    // No changes to the format are allowed, so SDL converts if the hardware differs and the rest
    // of the code can count on signed 16-bit stereo at kDeviceRate. With no callback set, sound is
    // delivered through SDL_QueueAudio.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        if (why != nullptr) *why = Reason("no sound device could be opened", alsa);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
        return false;
    }
    // With a device, whatever ALSA said on the way shows as it would have.
    alsa.Print();
    // SDL opens a device paused; without this call queued sound would never play.
    SDL_PauseAudioDevice(device_, 0);
    quit_ = false;
    // Started last, when the callback, the lock and the device it uses are all in place.
    thread_ = std::thread([this] { ThreadMain(); });
    return true;
}

// The caller must not hold the outer lock: the thread may be waiting for it in StreamStep, and the
// join would then never end. A second call finds nothing left to do.
void SoundOutput::Shutdown() {
    if (thread_.joinable()) {
        quit_ = true;
        // Joined before bufferLock_ is taken, so no round can be using the converters or the
        // device when they are freed.
        thread_.join();
    }
    std::lock_guard<std::mutex> buffers(bufferLock_);
    for (u8 slot = 0; slot < kSlots; ++slot) CloseStreamLocked(slot);
    once_.clear();
    onceSent_ = 0;
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (sdlAudio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
    }
}

void SoundOutput::ThreadMain() {
    while (StreamStep()) std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs));
}

// ---- Slots ------------------------------------------------------------------

u8 SoundOutput::OpenDefaultStream() { return OpenStream(kDeviceRate, 8, kDeviceChannels); }

u8 SoundOutput::OpenStream(u32 rate, u8 bits, u8 channels) {
    std::lock_guard<std::mutex> buffers(bufferLock_);
    for (u8 slot = 0; slot < kSlots; ++slot)
        if (!slots_[slot].open) return OpenStreamLocked(rate, bits, channels, slot);
    return kNoSlot;
}

// The slot must already be closed, since it is overwritten without freeing a converter. A rate
// that Plays rejects still opens the slot, but with no converter, so RoundLocked passes it over
// until SetChannel brings a usable rate.
u8 SoundOutput::OpenStreamLocked(u32 rate, u8 bits, u8 channels, u8 slot) {
    if (device_ == 0 || (bits != 8 && bits != 16) || channels < 1 || channels > 2) return kNoSlot;
    Stream& s = slots_[slot];
    s = Stream{};
    s.rate = rate;
    s.bits = bits;
    s.channels = channels;
    s.bufferBytes = BufferSize(latency_, Plays(rate) ? rate : 0, bits, channels);
    if (Plays(rate)) {
        s.converter = SDL_NewAudioStream(FormatOf(bits), channels, static_cast<int>(rate), kDeviceFormat, kDeviceChannels,
                                         static_cast<int>(kDeviceRate));
        // The slot goes back to closed, so a failed open leaves no half-filled entry.
        if (s.converter == nullptr) {
            s = Stream{};
            return kNoSlot;
        }
    }
    s.open = true;
    return slot;
}

void SoundOutput::CloseStream(u8 slot) {
    if (slot >= kSlots) return;
    std::lock_guard<std::mutex> buffers(bufferLock_);
    CloseStreamLocked(slot);
}

// Also frees converted sound not yet sent on. What the device has already queued still plays.
void SoundOutput::CloseStreamLocked(u8 slot) {
    Stream& s = slots_[slot];
    if (s.converter != nullptr) SDL_FreeAudioStream(s.converter);
    s = Stream{};
}

u8 SoundOutput::ReopenStream(u32 rate, u8 bits, u8 channels, u32 flags, u8 slot) {
    if (slot >= kSlots) return kNoSlot;
    std::lock_guard<std::mutex> buffers(bufferLock_);
    return ReopenStreamLocked(rate, bits, channels, flags, slot);
}

u8 SoundOutput::ReopenStreamLocked(u32 rate, u8 bits, u8 channels, u32 flags, u8 slot) {
    // A copy, because closing clears the slot. Its converter pointer is dead after the close; only
    // rate, bits and channels may be taken from it.
    const Stream old = slots_[slot];
    if (!old.open) return kNoSlot;
    CloseStreamLocked(slot);
    // Each flag picks the new value over the old one. Volume and pan are not carried over: the
    // slot gets those of a fresh Stream, and SetLatency restores them itself.
    return OpenStreamLocked(flags & kNewRate ? rate : old.rate, flags & kNewBits ? bits : old.bits,
                            flags & kNewChannels ? channels : old.channels, slot);
}

// Returns 0 on success and -1 for a bad or closed slot or a failed reopening. Values whose flag is
// not set are ignored. The rate comes first because reopening resets volume and pan, which would
// undo the two assignments at the end.
int SoundOutput::SetChannel(u32 rate, int volume, int pan, u32 flags, u8 slot) {
    if (slot >= kSlots) return -1;
    std::lock_guard<std::mutex> buffers(bufferLock_);
    if (!slots_[slot].open) return -1;
    if (flags & kNewRate) {
        const Stream& s = slots_[slot];
        // The core reports each rate change twice (once per FIFO): the
        // second finds the slot already playing at that rate.
        if (!(s.rate == rate && s.converter != nullptr && s.volume == 0 && s.pan == 0))
            if (ReopenStreamLocked(rate, 0, 0, kNewRate, slot) == kNoSlot) return -1;
    }
    if (flags & kNewVolume) slots_[slot].volume = std::clamp(volume, kSilent, 0);
    if (flags & kNewPan) slots_[slot].pan = std::clamp(pan, kSilent, -kSilent);
    return 0;
}

void SoundOutput::SetChannelRate(u32 channel, u32 hz) {
    // The channel is compared before it is narrowed to 8 bits; otherwise 256 would address slot 0.
    if (channel < kSlots) SetChannel(hz, 0, 0, kNewRate, static_cast<u8>(channel));
}

void SoundOutput::SetChannelOn(u32 channel, bool on) {
    if (channel < kSlots) SetChannel(0, on ? 0 : kVolumeOff, 0, kNewVolume, static_cast<u8>(channel));
}

void SoundOutput::SetChannelPan(u32 channel, bool left, bool right) {
    if (channel >= kSlots) return;
    const u8 slot = static_cast<u8>(channel);
    // Pan lowers one side and leaves the other at full level, so a single side is chosen by
    // silencing its opposite. Silence on both sides cannot be expressed as pan and is set as
    // volume.
    if (left && right)
        SetChannel(0, 0, 0, kNewPan, slot);
    else if (left)
        SetChannel(0, 0, kSilent, kNewPan, slot);
    else if (right)
        SetChannel(0, 0, -kSilent, kNewPan, slot);
    else
        SetChannel(0, kSilent, 0, kNewVolume, slot);
}

void SoundOutput::SetLatency(u8 latency) {
    latency = ValidLatency(latency);
    std::lock_guard<std::mutex> buffers(bufferLock_);
    // Leaves the streams alone when nothing changes, as reopening them would drop sound that is
    // waiting.
    if (latency == latency_) return;
    latency_ = latency;
    bool reopened = false;
    for (u8 slot = 0; slot < kSlots; ++slot) {
        if (!slots_[slot].open) continue;
        const Stream s = slots_[slot];
        ReopenStreamLocked(0, 0, 0, 0, slot);
        // The new buffer starts from its beginning, with the old volume and
        // pan.
        slots_[slot].volume = s.volume;
        slots_[slot].pan = s.pan;
        reopened = true;
    }
    // Sound queued under the old latency would count as pending in RoundLocked and delay the first
    // fill of the new buffers.
    if (reopened && device_ != 0) SDL_ClearQueuedAudio(device_);
}

// An open slot whose rate cannot be played has no converter and does not count.
bool SoundOutput::Streaming() const {
    std::lock_guard<std::mutex> buffers(bufferLock_);
    if (device_ == 0) return false;
    return std::any_of(slots_.begin(), slots_.end(), [](const Stream& s) { return s.converter != nullptr; });
}

SoundOutput::SlotState SoundOutput::Slot(u8 slot) const {
    if (slot >= kSlots) return {};
    std::lock_guard<std::mutex> buffers(bufferLock_);
    const Stream& s = slots_[slot];
    return SlotState{s.open, s.converter != nullptr, s.rate, s.bits, s.channels, s.bufferBytes, s.volume, s.pan};
}

// ---- Sounds played once ---------------------------------------------------------

bool SoundOutput::PlayOnce(std::span<const u8> wav) {
    if (device_ == 0 || wav.empty()) return false;
    SDL_AudioSpec format{};
    u8* samples = nullptr;
    u32 length = 0;
    // The data is converted into a buffer of its own before the function returns, so the caller's
    // bytes are needed only during the call.
    SDL_RWops* source = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    // The 1 makes SDL close the source, whether or not loading succeeds.
    if (source == nullptr || SDL_LoadWAV_RW(source, 1, &format, &samples, &length) == nullptr) return false;
    std::vector<u8> converted;
    if (SDL_AudioStream* stream =
            SDL_NewAudioStream(format.format, format.channels, format.freq, kDeviceFormat, kDeviceChannels,
                               static_cast<int>(kDeviceRate))) {
        // Flushing releases the tail that the converter holds back while waiting for more input;
        // without it the sound's end would be missing.
        if (SDL_AudioStreamPut(stream, samples, static_cast<int>(length)) == 0 && SDL_AudioStreamFlush(stream) == 0) {
            converted.resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)));
            const int got = SDL_AudioStreamGet(stream, converted.data(), static_cast<int>(converted.size()));
            converted.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
        SDL_FreeAudioStream(stream);
    }
    SDL_FreeWAV(samples);
    // Cuts to whole device frames, so that left and right cannot change places in what follows.
    converted.resize(converted.size() - converted.size() % kDeviceFrameBytes);
    if (converted.empty()) return false;
    std::lock_guard<std::mutex> buffers(bufferLock_);
    // Replaces a sound still being played; there is no queue of sounds. Decoding was done before
    // the lock was taken, so it does not hold up streaming.
    once_ = std::move(converted);
    onceSent_ = 0;
    return true;
}

bool SoundOutput::PlayingOnce() const {
    std::lock_guard<std::mutex> buffers(bufferLock_);
    // Turns false once the last bytes are handed to the device, which may still be playing them.
    return onceSent_ < once_.size();
}

// With a mix buffer the sound is laid over the bytes of this round; with null it goes to the
// device directly.
void SoundOutput::SendOnceLocked(u8* mix, u32 bytes) {
    const size_t left = once_.size() - onceSent_;
    if (left == 0) return;
    if (mix != nullptr) {
        const u32 n = static_cast<u32>(std::min<size_t>(left, bytes));
        SDL_MixAudioFormat(mix, once_.data() + onceSent_, kDeviceFormat, n, SDL_MIX_MAXVOLUME);
        onceSent_ += n;
    } else {
        // Alone on the device: two periods' worth queued ahead at most.
        const u32 period = kDeviceBytesPerSecond * kPeriodMs / 1000;
        const u32 queued = SDL_GetQueuedAudioSize(device_);
        // With one period still queued at most one more is added; with two or more the round adds
        // nothing. The cap keeps a stream that starts later from waiting behind a long sound.
        if (queued >= 2 * period) return;
        const u32 n = static_cast<u32>(std::min<size_t>(left, 2 * period - queued));
        SDL_QueueAudio(device_, once_.data() + onceSent_, n - n % kDeviceFrameBytes);
        onceSent_ += n - n % kDeviceFrameBytes;
    }
    if (onceSent_ >= once_.size()) {
        once_.clear();
        onceSent_ = 0;
    }
}

// ---- Streaming --------------------------------------------------------------

bool SoundOutput::StreamStep() {
    if (quit_) return false;
    // Lock order: the outer (emulation) lock first, waiting; then the
    // buffers, only tried: the UI thread may hold them from inside a frame,
    // waiting for nothing but this round.
    std::unique_lock<std::mutex> outer;
    // Without an outer lock the round runs under bufferLock_ alone.
    if (outerLock_ != nullptr) outer = std::unique_lock<std::mutex>(*outerLock_);
    std::unique_lock<std::mutex> buffers(bufferLock_, std::try_to_lock);
    // When the buffers are busy the round is skipped; the next one finds more room in the buffers
    // and fills that too.
    if (buffers.owns_lock()) RoundLocked();
    return !quit_;
}

// Works on the slot's own format, before conversion. SetChannel keeps volume and pan within ranges
// that give no factor above 1, so a scaled sample cannot overflow. Pan has no effect on a mono
// slot.
void SoundOutput::ApplyVolumeAndPan(const Stream& s, u8* data, u32 bytes) const {
    if (s.volume == 0 && s.pan == 0) return;
    const double gain = Gain(s.volume);
    // A positive pan lowers the left side and a negative one the right; the other side keeps the
    // plain volume.
    const double left = gain * (s.pan > 0 ? Gain(-s.pan) : 1.0);
    const double right = gain * (s.pan < 0 ? Gain(s.pan) : 1.0);
    const u32 sampleBytes = s.bits / 8;
    for (u32 i = 0; i + sampleBytes <= bytes; i += sampleBytes) {
        const bool isRight = s.channels == 2 && (i / sampleBytes) % 2 == 1;
        const double g = s.channels == 1 ? gain : isRight ? right : left;
        if (sampleBytes == 1) {
            // Scales the distance from the middle, 128: with a factor of 0.5, 228 is 100 above it
            // and becomes 178.
            data[i] = static_cast<u8>(std::lround((data[i] - 128) * g) + 128);
        } else {
            s16 v;
            std::memcpy(&v, data + i, 2);
            v = static_cast<s16>(std::lround(v * g));
            std::memcpy(data + i, &v, 2);
        }
    }
}

// Runs under bufferLock_, and under the outer lock if there is one, since the fill callback is
// called from here.
void SoundOutput::RoundLocked() {
    if (device_ == 0) return;
    const u32 queued = SDL_GetQueuedAudioSize(device_);
    bool any = false;
    // Starts at the largest value so that the first playing slot sets it and each later one can
    // only lower it.
    u32 ready = UINT32_MAX;  // converted bytes every playing slot can give
    for (u8 slot = 0; slot < kSlots; ++slot) {
        Stream& s = slots_[slot];
        if (s.converter == nullptr) continue;
        any = true;
        const u32 block = BlockOf(s);
        // What the device still has to play of this slot, in its own bytes.
        const u64 pendingDevice = static_cast<u64>(queued) + static_cast<u32>(SDL_AudioStreamAvailable(s.converter));
        // Converts device bytes to slot bytes. For 8-bit stereo at the device's rate, 4000 device
        // bytes are 1000 frames or 2000 slot bytes; a buffer of 3002 then has 1002 bytes free, and
        // the callback is asked for 501 frames. The product is taken in 64 bits because it can
        // exceed 32.
        const u64 pending = pendingDevice * block * s.rate / kDeviceBytesPerSecond;
        u32 free = pending >= s.bufferBytes ? 0 : static_cast<u32>(s.bufferBytes - pending);
        free -= free % block;
        if (free > 0) {
            // Starts as silence in the slot's format, which is what plays if no callback is set.
            fillBuffer_.assign(free, s.bits == 8 ? 0x80 : 0);
            if (fill_) fill_(fillBuffer_.data(), free / block, slot);
            ApplyVolumeAndPan(s, fillBuffer_.data(), free);
            SDL_AudioStreamPut(s.converter, fillBuffer_.data(), static_cast<int>(free));
        }
        const u32 available = static_cast<u32>(SDL_AudioStreamAvailable(s.converter));
        // Taking the smallest amount keeps the slots together. What a slot has beyond that stays
        // in its converter and counts as pending in the next round.
        ready = std::min(ready, available - available % kDeviceFrameBytes);
    }
    if (!any) {
        SendOnceLocked(nullptr, 0);
        return;
    }
    if (ready == 0) return;
    // One playing slot goes to the device as it is; several are mixed, and
    // a sound played once over them.
    mixBuffer_.assign(ready, 0);
    bool first = true;
    for (Stream& s : slots_) {
        if (s.converter == nullptr) continue;
        if (first) {
            SDL_AudioStreamGet(s.converter, mixBuffer_.data(), static_cast<int>(ready));
            first = false;
            continue;
        }
        slotOut_.resize(ready);
        SDL_AudioStreamGet(s.converter, slotOut_.data(), static_cast<int>(ready));
        // SDL adds the samples and clips at the limits of 16 bits, so loud slots together do not
        // wrap around.
        SDL_MixAudioFormat(mixBuffer_.data(), slotOut_.data(), kDeviceFormat, ready, SDL_MIX_MAXVOLUME);
    }
    // Must come before queuing, because SDL_QueueAudio copies the buffer and later changes would
    // not be heard.
    SendOnceLocked(mixBuffer_.data(), ready);
    SDL_QueueAudio(device_, mixBuffer_.data(), ready);
}
