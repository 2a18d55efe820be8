// The debugger's windows in the running program: each test starts Mirelo's
// application object with its main window (debug mode on, no cartridge) in a
// fresh folder, and ends it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/types.h"
#include "frontend/app/app.h"
#include "frontend/debugger/tool_window.h"
#include "tests/support/files.h"

class DebuggerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    EmuApp& App() { return *app_; }

    // Loads a built test cartridge (copied into the test's folder, which
    // becomes the current folder) and leaves the machine stopped.
    void Load(const std::string& cart);
    // Loads a raw cartridge image of these bytes.
    void LoadBytes(const std::vector<u8>& bytes);
    // Loads a cartridge that only loops on its first instruction.
    void LoadIdleCart();
    // Runs a main-window command now, as its menu item would.
    void Run(int command);
    // Runs debug frames until the word at address holds value (at most 60).
    void RunUntilWord(u32 address, u32 value);

    // Opens a tool window through its View command; its view.
    ToolWindow* Open(int index);
    template <class V>
    V* OpenView(int index) {
        ToolWindow* w = Open(index);
        return w != nullptr ? dynamic_cast<V*>(w->View()) : nullptr;
    }

    testing_support::TempDir dir_;

private:
    std::unique_ptr<EmuApp> app_;
    std::string startFolder_;
};

// The window object of an index.
ToolWindow* WindowOf(int index);
