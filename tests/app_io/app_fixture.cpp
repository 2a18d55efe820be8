/*
 * Drives one program instance through a test: Start launches it and leaves its main loop stopped,
 * RunFrames opens that loop for a counted number of frames, and Close takes the program down,
 * after which app_ is empty. The settings helpers read and write the file on disk, not the
 * program's memory, so a changed setting shows there once it has been written. The menu helpers
 * look items up in the main window and need it open.
 */
#include "tests/app_io/app_fixture.h"

#include <wx/menu.h>

#include "frontend/app/main_window.h"
#include "platform/profile/profile_ini.h"
#include "tests/support/gui/gui_test.h"

void AppIoTest::Start(const std::string& cartridge) {
    Launch(cartridge);
    // A fatal assertion returns from Launch alone, so without this check the next line could use a
    // program that never came up.
    if (HasFatalFailure()) return;
    app_->OnApplicationActivated(true);
    // Frames run when a test runs them: pumping events would otherwise run
    // them without end from the idle handler.
    app_->Running = false;
}

void AppIoTest::Close() {
    ASSERT_NE(app_->MainWnd, nullptr);
    app_->SetRunning(false);
    app_->MainWnd->Close();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return app_->MainWnd == nullptr; }));
    app_->Shutdown();
    app_.reset();
    gui_test::PumpPending();
}

void AppIoTest::RunFrames(int frames) {
    app_->Running = true;
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(app_->RunFrameIfDue()) << "no frame could run";
    app_->Running = false;
}

std::string AppIoTest::SettingsText() const {
    const std::vector<u8> bytes = testing_support::ReadBytes(SettingsFile());
    return std::string(bytes.begin(), bytes.end());
}

void AppIoTest::WriteSettingsText(const std::string& text) const {
    testing_support::WriteBytes(SettingsFile(), std::vector<u8>(text.begin(), text.end()));
}

std::string AppIoTest::Setting(const std::string& section, const std::string& key) const {
    return profile::IniFile::Parse(SettingsText()).GetString(section, key, "");
}

// Tells a missing key from one stored empty, which Setting gives as "" in both cases.
bool AppIoTest::HasSetting(const std::string& section, const std::string& key) const {
    return profile::IniFile::Parse(SettingsText()).Get(section, key).has_value();
}

bool AppIoTest::Checked(int command) const {
    wxMenuItem* item = app_->MainWnd->FindCommandItem(command);
    return item != nullptr && item->IsChecked();
}

bool AppIoTest::Enabled(int command) const {
    wxMenuItem* item = app_->MainWnd->FindCommandItem(command);
    return item != nullptr && item->IsEnabled();
}
