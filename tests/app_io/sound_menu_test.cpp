// The Sound menu and the program's sound device: latency and enable
// commands, and a program that starts (and wakes on a key) without any
// sound device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "tests/app_io/app_fixture.h"
#include "tests/support/gui/gui_test.h"

namespace {

using SoundMenuTest = AppIoTest;

TEST_F(SoundMenuTest, LatencyItemsResizeTheStreamAndMoveOnlyTheirMark) {
    Start(Cart("square_24000.gba"));
    ASSERT_TRUE(app_->Sound.DeviceOpen()) << "the dummy driver opens";
    RunFrames(3);
    EXPECT_EQ(app_->Sound.Slot(0).rate, 24000u);
    struct Step {
        int command;
        u8 latency;
    };
    for (const Step& s : {Step{cmd::kLatencyLow, 4}, Step{cmd::kLatencyHigh, 16}, Step{cmd::kLatencyMedium, 8}}) {
        ASSERT_TRUE(app_->MainWnd->RunCommand(s.command));
        EXPECT_EQ(app_->Sound.Latency(), s.latency);
        EXPECT_EQ(app_->Sound.Slot(0).bufferBytes, SoundOutput::BufferSize(s.latency, 24000, 8, 2));
        EXPECT_TRUE(app_->Sound.Slot(0).playing);
        for (int c : {cmd::kLatencyLow, cmd::kLatencyMedium, cmd::kLatencyHigh}) EXPECT_EQ(Checked(c), c == s.command);
        EXPECT_TRUE(Checked(cmd::kPriorityNormal)) << "the other radio groups keep their marks";
    }
    ASSERT_TRUE(app_->MainWnd->RunCommand(cmd::kSoundEnable));
    EXPECT_FALSE(app_->SoundEnabled);
    EXPECT_FALSE(Checked(cmd::kSoundEnable));
    {
        emu::EmulationLock lock;
        EXPECT_FALSE(emu::SoundEnabled());
    }
    Close();
    EXPECT_EQ(Setting("EMULATION", "SoundEnabled"), "0");
    EXPECT_EQ(Setting("EMULATION", "SoundLatency"), "8");
}

// No driver: the program starts and runs silently, and the keypad interrupt
// test that the streaming thread would run happens once a frame instead.
TEST_F(SoundMenuTest, WithoutASoundDeviceTheProgramRunsAndAKeyStillWakesIt) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Start(Cart("key_wake.gba"));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(app_->Sound.DeviceOpen());
    EXPECT_FALSE(app_->Sound.Streaming());
    const auto marker = [] {
        emu::EmulationLock lock;
        return emu::Peek32(0x02000000).value_or(0);
    };
    RunFrames(10);
    EXPECT_EQ(marker(), 1u) << "asleep until the key";
    ASSERT_TRUE(gui_test::FocusWindow(app_->MainWnd));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return app_->Input.Acquired(); }));
    ASSERT_TRUE(gui_test::PressKey("v"));  // A
    // Pressed and released before the frame: it counts for one frame.
    gui_test::SyncWithServer();
    RunFrames(2);
    EXPECT_EQ(marker(), 0x600Du) << "the key did not wake the program";
    Close();
}

}  // namespace
