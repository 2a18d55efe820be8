#include "tests/app_io/app_fixture.h"

#include <wx/menu.h>

#include <cstdlib>

#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "platform/profile/profile_ini.h"
#include "tests/support/gui/gui_test.h"

void AppTest::SetUp() { setenv("MIRELO_SETTINGS", SettingsFile().c_str(), 1); }

void AppTest::TearDown() {
    if (app_) {
        app_->Shutdown();
        app_.reset();
    }
    gui_test::PumpPending();
}

void AppTest::Start(const std::string& cartridge) {
    app_ = std::make_unique<EmuApp>();
    ASSERT_TRUE(app_->InitEmulator(cartridge));
    ASSERT_NE(app_->MainWnd, nullptr);
    ASSERT_TRUE(gui_test::PumpUntil([&] { return app_->MainWnd->IsShownOnScreen(); }));
    app_->OnApplicationActivated(true);
    // Frames run when a test runs them: pumping events would otherwise run
    // them without end from the idle handler.
    app_->Running = false;
}

void AppTest::Close() {
    ASSERT_NE(app_->MainWnd, nullptr);
    app_->SetRunning(false);
    app_->MainWnd->Close();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return app_->MainWnd == nullptr; }));
    app_->Shutdown();
    app_.reset();
    gui_test::PumpPending();
}

void AppTest::RunFrames(int frames) {
    app_->Running = true;
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(app_->RunFrameIfDue()) << "no frame could run";
    app_->Running = false;
}

std::string AppTest::SettingsText() const {
    const std::vector<u8> bytes = testing_support::ReadBytes(SettingsFile());
    return std::string(bytes.begin(), bytes.end());
}

void AppTest::WriteSettingsText(const std::string& text) const {
    testing_support::WriteBytes(SettingsFile(), std::vector<u8>(text.begin(), text.end()));
}

std::string AppTest::Setting(const std::string& section, const std::string& key) const {
    return profile::IniFile::Parse(SettingsText()).GetString(section, key, "");
}

bool AppTest::HasSetting(const std::string& section, const std::string& key) const {
    return profile::IniFile::Parse(SettingsText()).Get(section, key).has_value();
}

bool AppTest::Checked(int command) const {
    wxMenuItem* item = app_->MainWnd->FindCommandItem(command);
    return item != nullptr && item->IsChecked();
}

bool AppTest::Enabled(int command) const {
    wxMenuItem* item = app_->MainWnd->FindCommandItem(command);
    return item != nullptr && item->IsEnabled();
}

std::string AppTest::Cart(const std::string& name) { return std::string(MIRELO_CART_DIR) + "/" + name; }
