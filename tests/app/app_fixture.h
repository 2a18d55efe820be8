// In-process tests of the Mirelo program: a fresh application object per
// test, its main window shown, and helpers to look at its menu and run it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "frontend/app/app.h"
#include "frontend/app/main_window.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"

namespace app_test {

// The built test cartridges.
std::string Cart(const std::string& name);

// One menu item's state.
struct ItemState {
    bool enabled;
    bool checkable;
    bool checked;
};
// Every command item of the main window's menu by command number, and the
// popups by caption (checkable and checked false).
struct MenuState {
    std::map<int, ItemState> items;
    std::map<std::string, bool> popupsEnabled;  // "Recents", "&New Game", ..., and the top menus
};
MenuState ReadMenu(const MainWindow& window);

class AppTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Creates the application object and starts it with the command line
    // (the program's arguments joined by blanks). Frames may run at once:
    // the application counts as active and the speed limit is off, unless
    // `realActivation` leaves activation to the window system.
    void Start(const std::string& commandLine = "", bool realActivation = false);

    EmuApp& App() { return *app_; }
    MainWindow& Window() { return *app_->MainWnd; }

    // Runs frames (pumping events) until at least n more ran.
    bool RunFrames(u64 n);
    // Posts a command to the main window and handles it.
    void Command(int command);
    // Loads a cartridge without asking; a message box on the way fails the
    // test (and is answered, so the test goes on).
    bool Load(const std::string& path);

    // Each test starts from the first start's settings, in a file of its own.
    testing_support::TempDir settings_;
    std::unique_ptr<EmuApp> app_;
    bool quitCalled_ = false;
};

}  // namespace app_test
