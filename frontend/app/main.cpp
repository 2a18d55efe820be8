// Mirelo: the program's entry. `Mirelo [CART]`: the cartridge is every
// argument joined by one blank, so a path with blanks needs no quotes.
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/app/app.h"
#include "platform/asserts/toolkit_asserts.h"
#include "platform/display/display_app.h"

namespace {

class MireloApp : public DisplayApp {
public:
    MireloApp() : DisplayApp("mirelo") {}

    bool OnInit() override {
        // wxApp::OnInit would parse the arguments as options; they are the
        // cartridge's path.
        std::string cartridge;
        for (int i = 1; i < argc; ++i) {
            if (i > 1) cartridge.push_back(' ');
            cartridge.append(argv[i].utf8_string());
        }
        SetAppName("mirelo");
        emu_ = std::make_unique<EmuApp>();
        emu_->OnQuit = [this] { ExitMainLoop(); };
        if (!emu_->InitEmulator(cartridge)) {
            emu_.reset();
            return false;
        }
        return true;
    }

    int OnExit() override {
        emu_.reset();
        return wxApp::OnExit();
    }

private:
    std::unique_ptr<EmuApp> emu_;
};

}  // namespace

int main(int argc, char** argv) {
    LogToolkitAssertions("mirelo");
    // The display and the key codes are X11's.
    setenv("GDK_BACKEND", "x11", 1);
    wxApp::SetInstance(new MireloApp);
    return RunDisplayApp(argc, argv);
}
