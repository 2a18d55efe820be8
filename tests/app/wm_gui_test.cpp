// What needs a window manager: minimising and restoring, the placement kept
// when the program closes minimised, and keeping the window on top.
#include <wx/menu.h>

#include "frontend/app/command_ids.h"
#include "tests/app/app_fixture.h"

// The X headers define macros (None, Bool) that clash with the above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using app_test::AppTest;
using app_test::Cart;
using gui_test::PumpUntil;

// Whether the window manager keeps the window above others.
bool KeptAbove(wxWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(window->GetHandle());
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk), state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == above;
    }
    if (data != nullptr) XFree(data);
    return found;
}

TEST_F(AppTest, MinimisingPausesAndReleasesTheKeysRestoringResumes) {
    Start(Cart("app_picture.gba"), true);
    App().LimitFps = false;
    ASSERT_TRUE(gui_test::FocusWindow(App().MainWnd));
    ASSERT_TRUE(PumpUntil([&] { return App().Active && App().Input.Acquired(); }));
    ASSERT_TRUE(RunFrames(5));
    App().PWI = false;  // minimising pauses whatever this says

    Window().Iconize(true);
    ASSERT_TRUE(PumpUntil([&] { return Window().IsIconized() && !App().Active; }));
    EXPECT_FALSE(App().Input.Acquired());
    const u64 frames = App().TotalFrames;
    for (int i = 0; i < 20; ++i) gui_test::PumpPending();
    EXPECT_EQ(App().TotalFrames, frames);
    EXPECT_EQ(App().MainWindowWidth, 240);
    EXPECT_EQ(App().MainWindowHeight, 160);

    Window().Iconize(false);
    ASSERT_TRUE(PumpUntil([&] { return !Window().IsIconized() && App().Active; }));
    EXPECT_TRUE(RunFrames(5));
    EXPECT_TRUE(PumpUntil([&] { return App().Input.Acquired(); }));
}

// Lets the window manager answer every request made so far: wx takes a new
// size or place at once, the manager's own answer (which may differ, or come
// late) arrives as events a moment later.
void Settle() {
    for (int i = 0; i < 15; ++i) {
        gui_test::SyncWithServer();
        wxMilliSleep(20);
        gui_test::PumpPending();
    }
}

TEST_F(AppTest, ClosingWhileMinimisedKeepsTheLastNormalPlacement) {
    Start(Cart("app_picture.gba"), true);
    ASSERT_TRUE(PumpUntil([&] { return Window().IsShownOnScreen(); }));
    Settle();
    Command(cmd::kZoom1 + 1);
    Settle();
    ASSERT_TRUE(PumpUntil([&] { return Window().Picture()->GetSize() == wxSize(480, 320); }));
    Window().Move(150, 120);
    Settle();
    const wxPoint normal = Window().GetPosition();
    Window().Iconize(true);
    ASSERT_TRUE(PumpUntil([&] { return Window().IsIconized(); }));
    Window().Close();
    ASSERT_TRUE(PumpUntil([&] { return quitCalled_; }));
    EXPECT_EQ(App().MainWindowWidth, 480);
    EXPECT_EQ(App().MainWindowHeight, 320);
    EXPECT_EQ(App().MainWindowXpos, normal.x);
    EXPECT_EQ(App().MainWindowYpos, normal.y);
}

TEST_F(AppTest, OnTopKeepsTheMainWindowAboveOthers) {
    Start("", true);
    ASSERT_TRUE(PumpUntil([&] { return Window().IsShownOnScreen(); }));
    EXPECT_FALSE(KeptAbove(&Window()));
    Command(cmd::kOnTopMain);
    EXPECT_TRUE(App().MainWindowOnTop);
    EXPECT_TRUE(Window().FindCommandItem(cmd::kOnTopMain)->IsChecked());
    EXPECT_TRUE(PumpUntil([&] { return KeptAbove(&Window()); }));
    const wxRect placed = Window().GetRect();
    Command(cmd::kOnTopMain);
    EXPECT_TRUE(PumpUntil([&] { return !KeptAbove(&Window()); }));
    EXPECT_FALSE(Window().FindCommandItem(cmd::kOnTopMain)->IsChecked());
    EXPECT_EQ(Window().GetRect(), placed);  // neither moved nor sized

    Command(cmd::kOnTopDebug);
    EXPECT_TRUE(App().DbgWindowsOnTop);
    EXPECT_TRUE(Window().FindCommandItem(cmd::kOnTopDebug)->IsChecked());
}

}  // namespace
