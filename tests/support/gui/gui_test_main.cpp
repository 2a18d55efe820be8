// The main of every in-process GUI test program: starts wx with the
// registered application object, runs its OnInit, then runs the tests from
// inside the application's main event loop, so that the code under test sees
// the loop it sees in the real program (wxEventLoopBase::GetActive() is the
// main loop, timers and child-process watches work, modal dialogs nest).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

#include "tests/support/gui/gui_test.h"

namespace gui_test {

namespace {

AppFactory registeredFactory = nullptr;

// A wx assertion in the code under test fails the running test instead of
// showing wx's assertion dialog (which nothing would close).
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    const std::string where = file.utf8_string() + ":" + std::to_string(line) + " in " + func.utf8_string();
    const std::string what = cond.utf8_string() + (msg.empty() ? "" : ": " + msg.utf8_string());
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        ADD_FAILURE() << "wx assertion failed at " << where << ": " << what;
    else
        std::fprintf(stderr, "wx assertion failed at %s: %s\n", where.c_str(), what.c_str());
}

}  // namespace

AppRegistration::AppRegistration(AppFactory factory) { registeredFactory = factory; }

}  // namespace gui_test

// Leak reports to ignore in the sanitizer build: what system libraries keep
// for the life of the process and never free (fontconfig's font sets, GIO's
// file type database, GLib's tables made when it loads, the read buffer
// libdbus keeps after SDL's D-Bus connection closed). Their stacks end in
// the library (it keeps no frame pointers), so nothing of ours is hidden.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    // GoogleTest takes its own flags out first: wx would refuse them.
    ::testing::InitGoogleTest(&argc, argv);

    wxApp::SetInstance(gui_test::registeredFactory ? gui_test::registeredFactory() : new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "gui test: wx cannot start (is there a display?)\n");
        return 1;
    }
    wxSetAssertHandler(gui_test::FailOnAssert);
    if (!wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "gui test: the application's OnInit failed\n");
        wxEntryCleanup();
        return 1;
    }
    // Tests open and close windows; the last one closing must not end the run.
    wxTheApp->SetExitOnFrameDelete(false);

    int result = 1;
    wxTheApp->CallAfter([&result] {
        result = RUN_ALL_TESTS();
        wxTheApp->ExitMainLoop();
    });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
