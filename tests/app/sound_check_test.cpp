// Mirelo started where no sound device can be opened, as a user starts it
// (build/bin/Mirelo CART): it says so once, in one line of its own on
// standard error with the reason, prints none of the sound library's lines,
// and runs the game all the same; where a device opens, what ALSA said on
// the way still shows. ALSA gets a configuration of the test's own (no
// device but a card no machine has, or ALSA's null device), PulseAudio and
// PipeWire a server that does not exist, so the outcome is the same on any
// machine. The cartridge changes its sound rate while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/real_program.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RunningProgram;
using testing_support::TempDir;

const std::string kMirelo = std::string(MIRELO_BIN_DIR) + "/Mirelo";
const std::string kCart = std::string(MIRELO_CART_DIR) + "/rate_change.gba";
const std::string kNoSound = "mirelo: playing without sound: ";

// Writes an ALSA configuration into dir; the environment entries that make
// the sound libraries use it and find no sound server, and SDL_AUDIODRIVER
// set to driver ("" leaves it out).
std::vector<std::string> SoundEnvironment(const TempDir& dir, const std::string& alsaConfig,
                                          const std::string& driver) {
    const std::string config = dir.Path("alsa.conf");
    testing_support::WriteBytes(config, std::vector<u8>(alsaConfig.begin(), alsaConfig.end()));
    return {"ALSA_CONFIG_PATH=" + config, "PULSE_SERVER=unix:" + dir.Path("no-pulse-server"),
            "PIPEWIRE_REMOTE=" + dir.Path("no-pipewire-server"),
            driver.empty() ? "SDL_AUDIODRIVER" : "SDL_AUDIODRIVER=" + driver,
            "MIRELO_SETTINGS=" + dir.Path("mirelo.ini")};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the cartridge in Mirelo past its rate changes (at its 10th and 20th
// frame) and ends it with Alt+F4: the lines of its output, or nothing when
// the game did not start or the program did not end normally. The lines it
// printed before it was asked to end go to *beforeEnd when that is given.
std::optional<std::vector<std::string>> RunTheGame(const std::vector<std::string>& env, const TempDir& dir,
                                                   std::vector<std::string>* beforeEnd = nullptr) {
    RunningProgram mirelo({kMirelo, kCart}, dir.Path("mirelo.log"), env);
    if (!mirelo.Started()) return std::nullopt;
    const std::string window = testing_support::WaitForWindow("^MIRELO - rate_change.gba$");
    if (window.empty()) {
        ADD_FAILURE() << "the game did not start\n" << mirelo.Output();
        return std::nullopt;
    }
    std::this_thread::sleep_for(500ms);
    if (beforeEnd != nullptr) *beforeEnd = Lines(mirelo.Output());
    testing_support::ActivateWindow(window);
    testing_support::PressKeys({"alt+F4"});
    const auto status = mirelo.WaitForExit(20s);
    if (!status || *status != 0) {
        ADD_FAILURE() << (status ? "ended with status " + std::to_string(*status) : "still running after Alt+F4")
                      << "\n"
                      << mirelo.Output();
        return std::nullopt;
    }
    return Lines(mirelo.Output());
}

TEST(RealProgramSound, WithoutASoundDeviceSaysWhyInOneLineOfItsOwnAndRunsTheGame) {
    const std::string noCard = "pcm.!default { type hw card \"no-such-card\" }\n";
    const struct {
        std::string driver;  // SDL_AUDIODRIVER; "" leaves it out
        std::string line;    // the start of the one line expected; "" for none
        std::string reason;  // words the line holds
    } cases[] = {
        {"alsa", kNoSound + "no sound device could be opened (", "no-such-card"},
        // SDL tries its drivers in turn: PulseAudio finds no server, ALSA
        // starts and then opens no device.
        {"", kNoSound + "no sound device could be opened (", "no-such-card"},
        {"pulseaudio", kNoSound + "no sound driver could be started (", "PulseAudio"},
        {"dummy", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("SDL_AUDIODRIVER=" + c.driver);
        TempDir dir;
        const auto lines = RunTheGame(SoundEnvironment(dir, noCard, c.driver), dir);
        ASSERT_TRUE(lines);
        // Nothing else: no line of the sound library's, none about a rate.
        if (c.line.empty()) {
            EXPECT_EQ(*lines, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(lines->size(), 1u) << ::testing::PrintToString(*lines);
        const std::string& line = lines->front();
        EXPECT_TRUE(line.starts_with(c.line)) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with(")")) << line;
    }
}

// A device that opens (ALSA's null device) after ALSA complained on the
// way: its lines show as ALSA prints them, those of the start before the
// program ends, and nothing says the sound is missing.
TEST(RealProgramSound, WithADeviceALSAsOwnLinesStillShow) {
    TempDir dir;
    const std::string missing = dir.Path("missing.conf");
    const std::string config = "@hooks [ { func load files [ \"" + missing +
                               "\" ] errors true } ]\n"
                               "pcm.!default { type null }\n";
    std::vector<std::string> beforeEnd;
    const auto lines = RunTheGame(SoundEnvironment(dir, config, "alsa"), dir, &beforeEnd);
    ASSERT_TRUE(lines);
    EXPECT_FALSE(beforeEnd.empty());
    for (const std::string& line : *lines) {
        EXPECT_TRUE(line.starts_with("ALSA lib ")) << line;
        EXPECT_NE(line.find(missing), std::string::npos) << line;
    }
}

}  // namespace
