// In-process GUI tests: a GoogleTest main that starts wx and runs every test
// inside the application's main event loop, and helpers to drive windows the
// way a user would.
//
// Link a test program with gui_test_support and register it with
// add_gui_test() (tests/support/gui/CMakeLists.txt): it then runs under its
// own Xvfb server with fresh HOME and XDG folders.
//
// Never wait a fixed time: pump events until a condition holds.
#pragma once

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace gui_test {

// ---- The application object ------------------------------------------------

// The program runs a plain wxApp unless one source file registers its own
// class at namespace scope:
//
//     GUI_TEST_APP(MyTestApp);
//
// Its OnInit runs before the first test; a false result fails the program.
using AppFactory = wxApp* (*)();
struct AppRegistration {
    explicit AppRegistration(AppFactory factory);
};
#define GUI_TEST_APP(AppClass)                                                                     \
    static const ::gui_test::AppRegistration gui_test_app_registration_{[]() -> wxApp* { \
        return new AppClass;                                                                       \
    }}

// ---- Pumping events ----------------------------------------------------------

// Generous, for a loaded machine and the sanitizer build; a condition that
// holds returns at once.
inline constexpr std::chrono::milliseconds kDefaultLimit{10000};

// Dispatches events (windowing system, timers, file descriptors, wx's own
// queued events and one round of idle handlers) until cond() holds or the
// limit passes; returns cond()'s last value. Between rounds it waits for the
// next event, at most a few milliseconds.
bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit = kDefaultLimit);

// Dispatches what is pending now, without waiting (a bounded number of
// rounds while idle handlers keep asking for more).
void PumpPending();

// ---- Finding controls --------------------------------------------------------

// The first of parent's descendants (depth first, parent excluded) with the id.
wxWindow* FindById(const wxWindow* parent, int id);

// The same, as a T; null when there is none or it is not a T.
template <class T>
T* FindControl(const wxWindow* parent, int id) {
    return dynamic_cast<T*>(FindById(parent, id));
}

// The top-level windows that are shown, newest last.
std::vector<wxWindow*> ShownTopLevelWindows();

// ---- Commands ----------------------------------------------------------------

// Queues a command event with the id to target's event handler, as a menu
// (wxEVT_MENU) or another control would; it is handled by the next pump.
void PostCommand(wxWindow* target, int id, wxEventType type = wxEVT_MENU);

// Queues the click of the button with the id among parent's descendants,
// from that button, as a mouse click would. Returns false (and queues
// nothing) when there is no such button or it is disabled.
bool ClickButton(wxWindow* parent, int id);

// ---- Modal dialogs -----------------------------------------------------------

// While it lives, every modal dialog that wx is about to show (message
// boxes, file and folder dialogs, the program's own) goes to the callback
// instead; the callback's result becomes ShowModal's result. Returning
// wxID_NONE lets the dialog show for real (then nothing closes it: avoid).
// The callback can set the dialog up first (a file dialog's path, say).
class ModalAnswerer : public wxModalDialogHook {
public:
    using Answer = std::function<int(wxDialog*)>;
    explicit ModalAnswerer(Answer answer);
    ~ModalAnswerer() override;

    // Titles of the dialogs answered, in order (a file or folder dialog's
    // message, which is its title).
    const std::vector<wxString>& Titles() const { return titles_; }
    int Count() const { return static_cast<int>(titles_.size()); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    Answer answer_;
    std::vector<wxString> titles_;
    std::vector<std::pair<wxDialog*, int>> shown_;  // dialogs let through, and how deep
};

// For a ModalAnswerer's callback: lets a file or folder dialog (wxFileDialog,
// wxDirDialog) show, puts path into it once it shows (the folder for a
// folder dialog, the file name for a file dialog) and accepts it, as a user
// typing the path and pressing Enter would. An empty path accepts what the
// dialog shows as it opens (a folder dialog: the folder it starts in).
// Returns wxID_NONE, which the callback returns in turn. Cancelling needs
// no showing: answer wxID_CANCEL.
int AcceptFileDialog(wxDialog* dialog, const std::string& path);

// ---- Keyboard and mouse through the X server (XTest) -----------------------
// For behaviour that depends on focus and real key events. The events go to
// whatever has the X input focus, like a user's.

// Gives window (and its top-level window) the keyboard focus and waits
// until wx reports it. Returns false when that does not happen in time.
bool FocusWindow(wxWindow* window);

// Key modifiers for PressKey.
enum Modifier { kNone = 0, kShift = 1, kControl = 2, kAlt = 4 };

// Presses and releases one key, named by its X keysym name ("Return",
// "BackSpace", "Tab", "Escape", "a", "F4", ...), with the modifiers held.
// Returns false for an unknown name or a key the keyboard map lacks.
bool PressKey(const std::string& keysym, int modifiers = kNone);

// Presses (down) or releases one key without the other half, for keys that
// must stay held while the test looks: by keysym name, or by X keycode (the
// key's position, whatever the keyboard layout). False for an unknown name.
// A held key does not repeat.
bool HoldKey(const std::string& keysym, bool down);
void HoldKeycode(unsigned keycode, bool down);

// Moves the pointer to pos (client coordinates of window) and clicks a
// button there (1 left, 2 middle, 3 right); twice for a double click.
void Click(wxWindow* window, const wxPoint& pos, int button = 1);
void DoubleClick(wxWindow* window, const wxPoint& pos);

// Presses the left button at from (client coordinates of window), moves the
// pointer to to in a few steps with the button held (the offset measured
// from where the window was when the drag began, so a window that follows
// the pointer does not move the target) and releases it there.
void Drag(wxWindow* window, const wxPoint& from, const wxPoint& to);

// Waits until the X server has handled every request sent so far and the
// events they caused have been dispatched.
void SyncWithServer();

// ---- Window managers ---------------------------------------------------------

// Whether a window manager runs on the test's display (the runs registered
// with WINDOW_MANAGER start one).
bool WindowManagerRuns();

// Waits until the window manager has framed the top-level window: it is
// mapped and carries the manager's figures for its decorations, and wx has
// heard of them. At once true without a window manager; false when that
// does not happen in time.
bool WaitUntilFramed(wxWindow* top);

}  // namespace gui_test

// GoogleTest prints wxString values as text.
inline void PrintTo(const wxString& text, std::ostream* os) { *os << '"' << text.utf8_string() << '"'; }
