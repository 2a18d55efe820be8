// A Mirelo program started in the test process with a settings file of the
// test's own, closed the way a user closes it.
#pragma once

#include <string>

#include "tests/app/app_fixture.h"

class AppIoTest : public app_test::AppTest {
protected:
    // Starts the program (with the cartridge, when given, held stopped: the
    // test runs frames with RunFrames); the settings file is whatever the
    // test wrote to SettingsFile() before.
    void Start(const std::string& cartridge = "");
    // Closes the main window as the close box does (the settings are
    // written) and shuts the program down.
    void Close();
    // Runs `frames` frames as the main loop does.
    void RunFrames(int frames);

    std::string SettingsText() const;
    void WriteSettingsText(const std::string& text) const;
    // The value of a key in the settings file as written ("" when absent).
    std::string Setting(const std::string& section, const std::string& key) const;
    bool HasSetting(const std::string& section, const std::string& key) const;

    bool Checked(int command) const;
    bool Enabled(int command) const;
    static std::string Cart(const std::string& name) { return app_test::Cart(name); }
};
