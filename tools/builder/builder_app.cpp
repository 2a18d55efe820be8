// TavikBuilder: builds a cartridge image from a folder with TavikPack, and
// starts Mirelo on it.
#include <wx/app.h>

#include <clocale>

#include "platform/asserts/toolkit_asserts.h"
#include "platform/display/display_app.h"
#include "platform/skin/skin.h"
#include "tools/builder/builder_dialog.h"
#include "tools/builder/paths.h"

class BuilderApp : public DisplayApp {
public:
    BuilderApp() : DisplayApp("TavikBuilder") { LogToolkitAssertions("TavikBuilder"); }

    bool OnInit() override {
        InitializeSkin("Minimized.ssk");
        // The file list sorts names and writes dates as the user's locale does.
        std::setlocale(LC_COLLATE, "");
        std::setlocale(LC_TIME, "");
        auto* dialog = new BuilderDialog(ProgramFolder());
        dialog->Show();
        return true;
    }
};

wxIMPLEMENT_APP_NO_MAIN(BuilderApp);

// wxIMPLEMENT_APP's main, with the exit status for no display.
int main(int argc, char** argv) {
    wxDISABLE_DEBUG_SUPPORT();
    return RunDisplayApp(argc, argv);
}
