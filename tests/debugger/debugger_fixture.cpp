/*
 * Starts a complete application for each debugger test inside a temporary folder and shuts it down
 * afterwards. SetUp must have run before anything else here, since the other methods work on the
 * application it creates. The loaders put a cartridge image in that folder and leave the machine
 * stopped, so a test decides when instructions execute. Commands and windows then go through the
 * main window, either at once or through the event loop.
 */
#include "tests/debugger/debugger_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/machine/emulator.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/machine_fixture.h"

ToolWindow* WindowOf(int index) { return tool_windows::Window(index); }

void DebuggerTest::SetUp() {
    startFolder_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_.Dir());
    // A settings file of the test's own (none at first).
    setenv("MIRELO_SETTINGS", dir_.Path("mirelo.ini").c_str(), 1);
    // Created after the folder and the variable are set, so start-up already sees the test's own
    // settings path.
    app_ = std::make_unique<EmuApp>();
    ASSERT_TRUE(app_->InitEmulator(""));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return app_->MainWnd->IsShownOnScreen(); }));
    app_->SetDebugMode(true);
}

void DebuggerTest::TearDown() {
    app_.reset();
    // Runs leftover events of the closed windows while the test's settings path and folder are
    // still in force.
    gui_test::PumpPending();
    unsetenv("MIRELO_SETTINGS");
    std::filesystem::current_path(startFolder_);
}

void DebuggerTest::Load(const std::string& cart) {
    const std::string path = dir_.Path(cart + ".gba");
    // copy_file fails when the target exists, so one test can load a given cartridge this way just
    // once.
    std::filesystem::copy_file(testing_support::CartPath(cart + ".gba"), path);
    ASSERT_TRUE(app_->LoadRom(path, false));
    app_->SetRunning(false);
}

void DebuggerTest::LoadBytes(const std::vector<u8>& bytes) {
    const std::string path = dir_.Path("bytes.gba");
    testing_support::WriteBytes(path, bytes);
    ASSERT_TRUE(app_->LoadRom(path, false));
    app_->SetRunning(false);
}

void DebuggerTest::LoadIdleCart() {
    std::vector<u8> bytes(256);  // the header and a little more
    // Little-endian 0xEAFFFFFE: a branch of -2 words from the PC, which is 8 ahead, so it lands on
    // itself.
    const u8 loop[] = {0xFE, 0xFF, 0xFF, 0xEA};  // b .
    std::copy(std::begin(loop), std::end(loop), bytes.begin());
    LoadBytes(bytes);
}

void DebuggerTest::Run(int command) { ASSERT_TRUE(app_->MainWnd->RunCommand(command)) << command; }

void DebuggerTest::RunUntilWord(u32 address, u32 value) {
    for (int frame = 0; frame < 60; ++frame) {
        {
            // Scoped so that the lock is released before DebugStep runs the next frame.
            emu::EmulationLock lock;
            if (emu::Peek32(address) == value) return;
        }
        app_->DebugStep(emu::StepKind::Frame);
    }
    FAIL() << "the word at " << std::hex << address << " never became " << value;
}

ToolWindow* DebuggerTest::Open(int index) {
    ToolWindow* w = WindowOf(index);
    if (w == nullptr) return nullptr;
    // The command is only queued here, so the window appears while PumpUntil runs the event loop.
    // Tool window indices follow the order of the View commands.
    gui_test::PostCommand(app_->MainWnd, WxIdOf(cmd::kViewFirst + index));
    if (!gui_test::PumpUntil([&] { return w->GetWnd() != nullptr && w->GetWnd()->IsShownOnScreen(); })) {
        ADD_FAILURE() << "window " << index << " did not open";
        return nullptr;
    }
    return w;
}
