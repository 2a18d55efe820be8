// The main of every in-process GUI test program: starts wx with the
// registered application object, runs its OnInit, then runs the tests from
// inside the application's main event loop, so that the code under test sees
// the loop it sees in the real program (wxEventLoopBase::GetActive() is the
// main loop, timers and child-process watches work, modal dialogs nest).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <cstdio>

#include "tests/support/gui/gui_test.h"

namespace gui_test {

namespace {

AppFactory registeredFactory = nullptr;

// Set when an assertion failed while no test ran (start-up, between tests,
// shut-down): the program then fails as a whole.
std::atomic<bool> assertedOutsideTests{false};

// A wx assertion in the code under test, on any thread, fails the running
// test instead of showing wx's assertion dialog (which nothing would close);
// outside the tests it fails the program.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    const std::string where = file.utf8_string() + ":" + std::to_string(line) + " in " + func.utf8_string();
    const std::string what = cond.utf8_string() + (msg.empty() ? "" : ": " + msg.utf8_string());
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
        ADD_FAILURE() << "wx assertion failed at " << where << ": " << what;
    } else {
        assertedOutsideTests = true;
        std::fprintf(stderr, "wx assertion failed outside the tests at %s: %s\n", where.c_str(), what.c_str());
    }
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

    wxSetAssertHandler(gui_test::FailOnAssert);
    wxApp::SetInstance(gui_test::registeredFactory ? gui_test::registeredFactory() : new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "gui test: wx cannot start (is there a display?)\n");
        return 1;
    }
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
    if (gui_test::assertedOutsideTests) {
        std::fprintf(stderr, "gui test: a wx assertion failed outside the tests (above)\n");
        return 1;
    }
    return result;
}
