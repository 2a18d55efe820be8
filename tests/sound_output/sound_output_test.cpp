// The sound output on SDL: slot sizes and states, what a round asks the
// emulator for, the pitch that reaches the device (SDL's disk driver writes
// what it plays to a file), silence while stopped, and a rate that changes
// every frame for half a minute without the two threads ever blocking each
// other. Built without windows, so it also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "frontend/app/sound_feed.h"
#include "frontend/app/sound_output.h"
#include "platform/wav/wav_file.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A fresh folder for the test's files.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sound-test.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// What the disk driver played: signed 16-bit stereo frames at 44100 Hz.
std::vector<s16> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<s16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::string CartPath(const std::string& name) { return std::string(MIRELO_CART_DIR) + "/" + name; }

// Chooses SDL's audio driver for the next Init.
void UseDriver(const char* driver, const std::string& diskFile = "") {
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (!diskFile.empty()) {
        setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
        // 12 ms for each 512-frame buffer: a little slower than real time,
        // so the stream never starves.
        setenv("SDL_DISKAUDIODELAY", "12", 1);
    }
}

// ---- Sizes and slots ---------------------------------------------------------

TEST(SoundOutputSizes, BufferLengthFollowsLatencyAndFormat) {
    struct Case {
        u8 latency;
        u32 rate;
        u8 bits, channels;
        u32 bytes;
    };
    const Case cases[] = {
        {4, 44100, 8, 2, 7058},   {8, 44100, 8, 2, 14114}, {16, 44100, 8, 2, 28226},
        {8, 24000, 8, 2, 7682},   {8, 16382, 8, 2, 5244},  {8, 44100, 8, 1, 7057},
        {8, 44100, 16, 2, 28228}, {8, 0, 8, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundOutput::BufferSize(c.latency, c.rate, c.bits, c.channels), c.bytes)
            << int(c.latency) << " " << c.rate << " " << int(c.bits) << " " << int(c.channels);
    for (u32 latency : {0u, 1u, 6u, 7u, 9u, 32u, 255u}) EXPECT_EQ(SoundOutput::ValidLatency(latency), 8) << latency;
    EXPECT_EQ(SoundOutput::ValidLatency(4), 4);
    EXPECT_EQ(SoundOutput::ValidLatency(16), 16);
}

TEST(SoundOutputSlots, WithoutADriverNothingOpensAndNothingFails) {
    UseDriver("no-such-driver");
    SoundOutput sound;
    sound.SetLatency(4);
    EXPECT_FALSE(sound.Init(nullptr, nullptr));
    EXPECT_FALSE(sound.DeviceOpen());
    EXPECT_EQ(sound.OpenDefaultStream(), SoundOutput::kNoSlot);
    EXPECT_EQ(sound.SetChannel(24000, 0, 0, SoundOutput::kNewRate, 0), -1);
    sound.SetChannelRate(0, 24000);
    sound.SetLatency(16);
    EXPECT_FALSE(sound.Streaming());
    EXPECT_TRUE(sound.StreamStep());
    EXPECT_EQ(sound.Latency(), 16);
    sound.Shutdown();
}

TEST(SoundOutputSlots, RatesOutsideThePlayingRangeKeepTheSlotOpenAndSilent) {
    UseDriver("dummy");
    SoundOutput sound;
    ASSERT_TRUE(sound.Init(nullptr, nullptr));
    ASSERT_EQ(sound.OpenDefaultStream(), 0);
    EXPECT_EQ(sound.OpenStream(22050, 8, 1), 1);
    sound.CloseStream(1);
    struct Step {
        u32 rate;
        bool playing;
        u32 bufferBytes;
    };
    const Step steps[] = {
        {44100, true, 14114}, {24000, true, 7682}, {0, false, 2},      {99, false, 2},     {100, true, 34},
        {200000, true, 64002}, {200001, false, 2}, {16382, true, 5244}, {0xFFFFFFFF, false, 2}, {24000, true, 7682},
    };
    for (const Step& s : steps) {
        if (s.rate != 44100) sound.SetChannelRate(0, s.rate);
        const SoundOutput::SlotState slot = sound.Slot(0);
        EXPECT_TRUE(slot.open) << s.rate;
        EXPECT_EQ(slot.playing, s.playing) << s.rate;
        EXPECT_EQ(slot.rate, s.rate);
        EXPECT_EQ(slot.bufferBytes, s.bufferBytes) << s.rate;
        EXPECT_EQ(sound.Streaming(), s.playing) << s.rate;
    }
    EXPECT_FALSE(sound.Slot(1).open);

    sound.SetChannelOn(0, false);
    EXPECT_EQ(sound.Slot(0).volume, SoundOutput::kVolumeOff);
    sound.SetChannelPan(0, true, false);
    EXPECT_EQ(sound.Slot(0).pan, -10000);
    // A rate change re-creates the slot at full volume, centred.
    sound.SetChannelRate(0, 32765);
    EXPECT_EQ(sound.Slot(0).volume, 0);
    EXPECT_EQ(sound.Slot(0).pan, 0);

    // A latency change gives every open slot the new length.
    sound.SetLatency(16);
    EXPECT_EQ(sound.Slot(0).bufferBytes, SoundOutput::BufferSize(16, 32765, 8, 2));
    sound.SetLatency(6);
    EXPECT_EQ(sound.Latency(), 8);
    EXPECT_EQ(sound.Slot(0).bufferBytes, SoundOutput::BufferSize(8, 32765, 8, 2));
    EXPECT_EQ(sound.SetChannel(0, 0, 0, SoundOutput::kNewVolume, 5), -1) << "slot 5 is not open";
    sound.Shutdown();
    EXPECT_FALSE(sound.Slot(0).open);
}

// The first round fills the whole buffer; a round straight after it finds
// it nearly full. A round skips while the UI holds the buffers.
TEST(SoundOutputSlots, ARoundAsksForTheFreeSpan) {
    UseDriver("dummy");
    SoundOutput sound;
    std::vector<u32> asked;
    std::mutex outer;
    ASSERT_TRUE(sound.Init([&](u8*, u32 frames, int slot) { asked.push_back(frames + 100000 * slot); }, &outer));
    // The streaming thread fills under the outer lock: look under it too.
    ASSERT_EQ(sound.OpenDefaultStream(), 0);
    const auto firstRounds = [&] {
        std::lock_guard<std::mutex> hold(outer);
        return asked;
    };
    const auto deadline = Clock::now() + 5s;
    while (firstRounds().empty() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::vector<u32> seen = firstRounds();
    ASSERT_FALSE(seen.empty()) << "the streaming thread never filled";
    EXPECT_EQ(seen[0], 14114u / 2) << "the first round fills the whole buffer";
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i], 14114u / 2 / 2) << "round " << i;
    sound.Shutdown();
}

// ---- The emulator's sound through the device ---------------------------------

// Runs a cartridge paced to 60 frames a second for `seconds`, with the
// sound output fed by the emulator; `running` may be cleared half-way.
class EmulatedSound {
public:
    explicit EmulatedSound(const std::string& cart) {
        emu::CoreInit();
        std::string why;
        {
            emu::EmulationLock lock;
            rom_ = emu::LoadCartridge(CartPath(cart), &why);
        }
        if (!rom_) throw std::runtime_error("cartridge not built: " + why);
        EmuCallbacks = {};
        EmuCallbacks.SetChannelOn = sound_feed::SetChannelOn;
        EmuCallbacks.SetChannelPan = sound_feed::SetChannelPan;
        EmuCallbacks.SetChannelRate = sound_feed::SetChannelRate;
        sound_feed::Bind(&sound_, &running_);
        started_ = sound_feed::StartSound(sound_);
        emu::EmulationLock lock;
        emu::SetSoundEnabled(true);
        emu::InsertRom(rom_.get());
    }
    ~EmulatedSound() {
        sound_.Shutdown();
        sound_feed::Bind(nullptr, nullptr);
        emu::EmulationLock lock;
        EmuCallbacks = {};
        rom_.reset();
    }
    bool Started() const { return started_; }
    SoundOutput& Sound() { return sound_; }
    std::atomic<bool>& Running() { return running_; }

    // Runs frames for `duration`, 60 a second when `paced`, else as fast as
    // they go. Returns the number run.
    u64 RunFor(std::chrono::milliseconds duration, bool paced = true) {
        const auto start = Clock::now();
        u64 frames = 0;
        while (Clock::now() - start < duration) {
            {
                emu::EmulationLock lock;
                emu::RunFrameFn();
            }
            ++frames;
            ++frameCount_;
            if (paced) std::this_thread::sleep_until(start + frames * 16667us);
        }
        return frames;
    }
    std::atomic<u64>& FrameCount() { return frameCount_; }

private:
    SoundOutput sound_;
    std::atomic<bool> running_{true};
    std::atomic<u64> frameCount_{0};
    emu::RomPtr rom_;
    bool started_ = false;
};

// The strongest frequency (whole hertz, 50 to 2000) of the left channel of
// stereo frames at 44100 Hz.
int DominantFrequency(const std::vector<s16>& stereo, size_t firstFrame, size_t frames) {
    std::vector<double> left(frames);
    double mean = 0;
    for (size_t i = 0; i < frames; ++i) mean += left[i] = stereo[2 * (firstFrame + i)];
    mean /= static_cast<double>(frames);
    for (double& v : left) v -= mean;
    int best = 0;
    double bestPower = -1;
    for (int f = 50; f <= 2000; ++f) {
        // Goertzel.
        const double coefficient = 2 * std::cos(2 * M_PI * f / 44100.0);
        double s1 = 0, s2 = 0;
        for (double v : left) {
            const double s = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Each phase opens the device anew with its own file: the disk driver
// empties its file whenever it opens.
TEST(SoundOutputDevice, TheSquareWaveComesOutWithItsPitch) {
    const TempFolder temp;
    struct Phase {
        const char* cart;
        double hz;  // the square wave: the FIFO rate over 64 samples
    };
    for (const Phase& phase : {Phase{"square_24000.gba", 24000 / 64.0}, Phase{"square_16382.gba", 16382 / 64.0}}) {
        SCOPED_TRACE(phase.cart);
        const std::string file = temp.Path(std::string(phase.cart) + ".raw");
        UseDriver("disk", file);
        {
            EmulatedSound run(phase.cart);
            ASSERT_TRUE(run.Started()) << "SDL's disk driver did not open";
            run.RunFor(1300ms);
            EXPECT_EQ(run.Sound().Slot(0).rate, static_cast<u32>(phase.hz * 64));
        }
        const std::vector<s16> sound = ReadSamples(file);
        const size_t frames = sound.size() / 2;
        ASSERT_GE(frames, 44100u * 8 / 10) << "the device played too little";
        // The last half second: the lead-in (an empty buffer's silence) is
        // long gone.
        const size_t window = 22050;
        const int measured = DominantFrequency(sound, frames - window, window);
        EXPECT_NEAR(measured, phase.hz, 3.0);
    }
}

TEST(SoundOutputDevice, StoppingTheEmulationGivesSilence) {
    const TempFolder temp;
    const std::string file = temp.Path("stop.raw");
    UseDriver("disk", file);
    size_t stoppedAt = 0;
    {
        EmulatedSound run("square_24000.gba");
        ASSERT_TRUE(run.Started());
        run.RunFor(700ms);
        run.Running() = false;
        stoppedAt = std::filesystem::file_size(file);
        // The machine still runs frames: only the stopped flag silences.
        run.RunFor(700ms);
    }
    const std::vector<s16> sound = ReadSamples(file);
    const size_t stoppedSample = stoppedAt / 2;
    ASSERT_GT(sound.size(), stoppedSample + 44100);
    // Playing before: the square wave at half of full scale (samples of
    // 0x80 +- 64).
    const auto loud = std::count_if(sound.begin() + 44100 / 2, sound.begin() + static_cast<long>(stoppedSample),
                                    [](s16 v) { return std::abs(v) > 12000; });
    EXPECT_GT(loud, static_cast<long>(stoppedSample - 44100 / 2) / 2);
    // After the queue played out (one 160 ms buffer, and the device's own):
    // the fills' 0x80 is exact silence.
    const size_t quietFrom = stoppedSample + 2 * 44100 * 3 / 10;
    ASSERT_LT(quietFrom, sound.size());
    EXPECT_EQ(std::count(sound.begin() + static_cast<long>(quietFrom), sound.end(), 0),
              static_cast<long>(sound.size() - quietFrom));
}

// The cartridge moves timer 0 to another rate at every VBlank, so the core
// re-creates slot 0 (twice per change, from inside the frame, holding the
// emulation lock) while the streaming thread fills. Neither thread may
// stop: a watchdog fails the test when frames or fills stall.
TEST(SoundOutputDevice, ARateChangeEveryFrameForHalfAMinuteNeverHangs) {
    UseDriver("dummy");
    EmulatedSound run("square_soak.gba");
    ASSERT_TRUE(run.Started());
    std::atomic<bool> done{false};
    std::atomic<bool> stalled{false};
    std::thread watchdog([&] {
        u64 lastFrames = 0;
        auto lastProgress = Clock::now();
        while (!done) {
            std::this_thread::sleep_for(100ms);
            const u64 frames = run.FrameCount();
            if (frames != lastFrames) {
                lastFrames = frames;
                lastProgress = Clock::now();
            } else if (Clock::now() - lastProgress > 10s) {
                stalled = true;
                std::fprintf(stderr, "no frame for 10 seconds: the threads block each other\n");
                std::abort();
            }
        }
    });
    std::vector<u32> rates;
    const auto start = Clock::now();
    while (Clock::now() - start < 30s) {
        run.RunFor(100ms, /*paced=*/false);
        const u32 rate = run.Sound().Slot(0).rate;
        if (rates.empty() || rates.back() != rate) rates.push_back(rate);
        // Slower than the device: let the thread take the lock between
        // bursts as well.
        std::this_thread::sleep_for(5ms);
    }
    done = true;
    watchdog.join();
    EXPECT_FALSE(stalled);
    EXPECT_GT(run.FrameCount().load(), 600u);
    EXPECT_GT(rates.size(), 10u) << "the rate should have changed all the time";
    EXPECT_TRUE(run.Sound().Slot(0).playing);
}

// ---- Sounds played once -------------------------------------------------------

// A WAV file of a sine tone: 16-bit mono at `rate`.
std::vector<u8> SineWav(u32 rate, double hz, double seconds) {
    std::vector<s16> samples(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<s16>(std::lround(16000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
    return wav::Pcm16(rate, 1, samples);
}

// The tone reaches the device once, at its pitch, whether a silent slot
// plays under it (as in the program, whose slot 0 always streams) or
// nothing else does; the device is silent again after it.
TEST(SoundOutputOnce, AWavPlaysOnceAtItsPitchOverTheSlotsOrAlone) {
    const TempFolder temp;
    for (const bool slot : {true, false}) {
        SCOPED_TRACE(slot ? "over a silent slot" : "alone");
        const std::string file = temp.Path(slot ? "slot.raw" : "alone.raw");
        UseDriver("disk", file);
        SoundOutput sound;
        ASSERT_TRUE(sound.Init(nullptr, nullptr));
        if (slot) {
            ASSERT_EQ(sound.OpenDefaultStream(), 0);
        }
        const auto waitForBytes = [&](uintmax_t bytes) {
            const auto deadline = Clock::now() + 10s;
            while (std::filesystem::file_size(file) < bytes && Clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            return std::filesystem::file_size(file) >= bytes;
        };
        ASSERT_TRUE(waitForBytes(44100 * 4 / 10));
        ASSERT_TRUE(sound.PlayOnce(SineWav(22050, 880, 0.3)));
        EXPECT_TRUE(sound.PlayingOnce());
        // Nothing waits for the sound: it is all handed over a few rounds on.
        const auto deadline = Clock::now() + 10s;
        while (sound.PlayingOnce() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(sound.PlayingOnce());
        ASSERT_TRUE(waitForBytes(std::filesystem::file_size(file) + 44100 * 4 * 6 / 10));
        sound.Shutdown();

        const std::vector<s16> played = ReadSamples(file);
        std::vector<size_t> loud;
        for (size_t i = 0; i < played.size(); i += 2)
            if (std::abs(played[i]) > 4000) loud.push_back(i / 2);
        ASSERT_FALSE(loud.empty()) << "the tone never reached the device";
        // About 0.3 s of tone, once: its loud frames span no more than that.
        const size_t span = loud.back() - loud.front();
        EXPECT_GT(span, 44100u * 25 / 100);
        EXPECT_LT(span, 44100u * 35 / 100);
        EXPECT_NEAR(DominantFrequency(played, loud.front(), 44100 / 5), 880, 3);
        for (size_t i = 0; i < played.size(); ++i) {
            if (i / 2 < loud.front() - 64 || i / 2 > loud.back() + 64) {
                ASSERT_EQ(played[i], 0) << "frame " << i / 2;
            }
        }
    }
}

TEST(SoundOutputOnce, BytesThatAreNoWavOrNoDevicePlayNothing) {
    UseDriver("dummy");
    {
        SoundOutput sound;
        ASSERT_TRUE(sound.Init(nullptr, nullptr));
        std::vector<u8> wav = SineWav(22050, 440, 0.1);
        EXPECT_TRUE(sound.PlayOnce(wav));
        const std::vector<u8> notWav(wav.begin() + 12, wav.end());
        const std::vector<u8> cut(wav.begin(), wav.begin() + 30);
        for (const std::vector<u8>& bytes : {notWav, cut, std::vector<u8>{}}) EXPECT_FALSE(sound.PlayOnce(bytes));
        sound.Shutdown();
        EXPECT_FALSE(sound.PlayingOnce());
    }
    UseDriver("no-such-driver");
    SoundOutput none;
    EXPECT_FALSE(none.Init(nullptr, nullptr));
    EXPECT_FALSE(none.PlayOnce(SineWav(22050, 440, 0.1)));
    EXPECT_FALSE(none.PlayingOnce());
}

}  // namespace
