/*
 * Runs the application inside the test process, drives it by pumping its events and takes
 * snapshots of its menu. Start builds the object and waits until its window is on screen.
 * RunFrames, Command and Load use that object unchecked, so Start has to come first, and TearDown
 * destroys it before a last round of events.
 */
#include "tests/app/app_fixture.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <cstdlib>

#include "frontend/app/command_ids.h"

namespace app_test {

std::string Cart(const std::string& name) { return std::string(MIRELO_CART_DIR) + "/" + name; }

namespace {

// Recurses into submenus, so commands of any depth land in one flat map. Popups are keyed by
// caption: of two with the same caption, the later state stays.
void ReadMenuInto(const wxMenu* menu, MenuState* state) {
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (wxMenu* sub = item->GetSubMenu()) {
            state->popupsEnabled[item->GetItemLabel().utf8_string()] = item->IsEnabled();
            ReadMenuInto(sub, state);
            continue;
        }
        const int command = CommandOf(item->GetId());
        state->items[command] = {item->IsEnabled(), item->IsCheckable(), item->IsCheckable() && item->IsChecked()};
    }
}

}  // namespace

MenuState ReadMenu(const MainWindow& window) {
    MenuState state;
    const wxMenuBar* bar = window.GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        state.popupsEnabled[bar->GetMenuLabel(i).utf8_string()] = bar->IsEnabledTop(i);
        ReadMenuInto(bar->GetMenu(i), &state);
    }
    return state;
}

void AppTest::Start(const std::string& commandLine, bool realActivation) {
    // Set before the object is built, so that its construction and start both run with this test's
    // settings path.
    setenv("MIRELO_SETTINGS", settings_.Path("mirelo.ini").c_str(), 1);
    app_ = std::make_unique<EmuApp>();
    app_->OnQuit = [this] { quitCalled_ = true; };
    ASSERT_TRUE(app_->InitEmulator(commandLine));
    ASSERT_NE(app_->MainWnd, nullptr);
    ASSERT_TRUE(gui_test::PumpUntil([&] { return app_->MainWnd->IsShownOnScreen(); }));
    if (!realActivation) {
        app_->LimitFps = false;
        app_->Active = true;
    }
}

void AppTest::TearDown() {
    app_.reset();
    gui_test::PumpPending();
}

bool AppTest::RunFrames(u64 n) {
    // With 100 frames done and n = 20, the wait ends at 120 or later.
    const u64 target = app_->TotalFrames + n;
    return gui_test::PumpUntil([&] { return app_->TotalFrames >= target; });
}

void AppTest::Command(int command) {
    gui_test::PostCommand(app_->MainWnd, WxIdOf(command));
    gui_test::PumpPending();
}

bool AppTest::Load(const std::string& path) {
    gui_test::ModalAnswerer refuse([&](wxDialog* dialog) {
        const auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        ADD_FAILURE() << "loading " << path << ": " << (box ? box->GetMessage() : dialog->GetTitle()).utf8_string();
        return wxID_OK;
    });
    return app_->LoadRom(path, false);
}

}  // namespace app_test
