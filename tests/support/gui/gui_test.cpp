#include "tests/support/gui/gui_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/toplevel.h>

#include <filesystem>

// The X headers define macros (None, Bool, Status) that clash with the
// above, so they come last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace gui_test {

namespace {

using Clock = std::chrono::steady_clock;

// Blocks until some event source is ready, at most `most`, and dispatches it.
void WaitForEvent(std::chrono::milliseconds most) {
    bool fired = false;
    const guint timeout = g_timeout_add(
        static_cast<guint>(most.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &fired);
    g_main_context_iteration(nullptr, TRUE);
    if (!fired) g_source_remove(timeout);
}

Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

void FakeKey(KeyCode code, bool down) { XTestFakeKeyEvent(XDisplay(), code, down ? True : False, CurrentTime); }

void FakeButton(int button, bool down) {
    XTestFakeButtonEvent(XDisplay(), static_cast<unsigned>(button), down ? True : False, CurrentTime);
}

void MovePointer(wxWindow* window, const wxPoint& pos) {
    const wxPoint screen = window->ClientToScreen(pos);
    XTestFakeMotionEvent(XDisplay(), -1, screen.x, screen.y, CurrentTime);
}

}  // namespace

// ---- Pumping -----------------------------------------------------------------

void PumpPending() {
    // The tests run inside a handler of the main loop, where wx's own idle
    // source is blocked; so its queued events and idle handlers are run here.
    // A program that keeps asking for idle time (an emulator running frames)
    // always has something to dispatch: a round ends after a few
    // milliseconds. Idle handlers come last, so what was pending at the
    // start is dispatched first.
    constexpr auto kRoundTime = std::chrono::milliseconds(5);
    for (int round = 0; round < 2; ++round) {
        const Clock::time_point end = Clock::now() + kRoundTime;
        while (g_main_context_iteration(nullptr, FALSE) && Clock::now() < end) {
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        PumpPending();
        if (cond()) return true;
        if (Clock::now() >= deadline) return cond();
        WaitForEvent(std::chrono::milliseconds(5));
    }
}

// ---- Finding -----------------------------------------------------------------

wxWindow* FindById(const wxWindow* parent, int id) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->GetId() == id) return child;
        if (wxWindow* found = FindById(child, id)) return found;
    }
    return nullptr;
}

std::vector<wxWindow*> ShownTopLevelWindows() {
    std::vector<wxWindow*> shown;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && !w->IsBeingDeleted()) shown.push_back(w);
    return shown;
}

// ---- Commands ----------------------------------------------------------------

void PostCommand(wxWindow* target, int id, wxEventType type) {
    auto* event = new wxCommandEvent(type, id);
    event->SetEventObject(target);
    target->GetEventHandler()->QueueEvent(event);
}

bool ClickButton(wxWindow* parent, int id) {
    auto* button = FindControl<wxAnyButton>(parent, id);
    if (button == nullptr || !button->IsEnabled()) return false;
    auto* event = new wxCommandEvent(wxEVT_BUTTON, id);
    event->SetEventObject(button);
    button->GetEventHandler()->QueueEvent(event);
    return true;
}

// ---- Modal dialogs -----------------------------------------------------------

ModalAnswerer::ModalAnswerer(Answer answer) : answer_(std::move(answer)) { Register(); }

ModalAnswerer::~ModalAnswerer() { Unregister(); }

int ModalAnswerer::Enter(wxDialog* dialog) {
    // Some dialogs (the file dialogs) enter the hook twice, from their own
    // ShowModal and from the wxDialog one underneath: a dialog already let
    // through is answered once only.
    for (auto& [shown, depth] : shown_)
        if (shown == dialog) {
            ++depth;
            return wxID_NONE;
        }
    if (auto* file = dynamic_cast<wxFileDialog*>(dialog))
        titles_.push_back(file->GetMessage());
    else if (auto* folder = dynamic_cast<wxDirDialog*>(dialog))
        titles_.push_back(folder->GetMessage());
    else
        titles_.push_back(dialog->GetTitle());
    const int answer = answer_(dialog);
    if (answer == wxID_NONE) shown_.emplace_back(dialog, 1);
    return answer;
}

void ModalAnswerer::Exit(wxDialog* dialog) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it)
        if (it->first == dialog && --it->second == 0) {
            shown_.erase(it);
            return;
        }
}

int AcceptFileDialog(wxDialog* dialog, const std::string& path) {
    // Both dialogs are GTK file choosers; the chooser reads folders in the
    // background, so the path is set, then awaited, then accepted.
    wxTheApp->CallAfter([dialog, path] {
        GtkWidget* widget = dialog->GetHandle();
        if (widget == nullptr || !GTK_IS_FILE_CHOOSER(widget)) {
            ADD_FAILURE() << "AcceptFileDialog: not a file or folder dialog";
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
        const std::filesystem::path p(path);
        auto put = [&] {
            if (path.empty()) return;
            switch (gtk_file_chooser_get_action(chooser)) {
                case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER:
                case GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER:
                    gtk_file_chooser_set_current_folder(chooser, path.c_str());
                    break;
                case GTK_FILE_CHOOSER_ACTION_SAVE:
                    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
                    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
                    break;
                default:
                    gtk_file_chooser_select_filename(chooser, path.c_str());
                    break;
            }
        };
        put();
        // A chooser still loading the folder the program told it to show
        // can drop what was put in meanwhile: put it again now and then.
        Clock::time_point lastPut = Clock::now();
        const bool ready = PumpUntil([&] {
            gchar* chosen = gtk_file_chooser_get_filename(chooser);
            const bool done = chosen != nullptr && (path.empty() || path == chosen);
            g_free(chosen);
            if (!done && Clock::now() - lastPut > std::chrono::milliseconds(200)) {
                put();
                lastPut = Clock::now();
            }
            return done;
        });
        if (!ready) ADD_FAILURE() << "AcceptFileDialog: the dialog did not take " << path;
        gtk_dialog_response(GTK_DIALOG(widget), ready ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    });
    return wxID_NONE;
}

// ---- XTest -------------------------------------------------------------------

void SyncWithServer() {
    XSync(XDisplay(), False);
    // Every event the server sent before it answered is queued now. They are
    // all dispatched before the test goes on: PumpPending alone gives up
    // after a few milliseconds while the program keeps asking for idle time,
    // and on a busy machine that can leave a key press undelivered.
    const Clock::time_point deadline = Clock::now() + kDefaultLimit;
    while (gdk_events_pending() && Clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    PumpPending();
}

bool WindowManagerRuns() {
    return std::string(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default())) != "unknown";
}

bool WaitUntilFramed(wxWindow* top) {
    if (!WindowManagerRuns()) return true;
    GtkWidget* widget = top->GetHandle();
    const Atom extents = XInternAtom(XDisplay(), "_NET_FRAME_EXTENTS", False);
    const bool framed = PumpUntil([&] {
        if (!gtk_widget_get_mapped(widget) || gtk_widget_get_window(widget) == nullptr) return false;
        // Mapped as the server sees it (the manager maps it), not only asked.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(XDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(widget)), &attributes) == 0 ||
            attributes.map_state != IsViewable)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status =
            XGetWindowProperty(XDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(widget)), extents, 0, 4, False,
                               AnyPropertyType, &type, &format, &count, &after, &data);
        if (data != nullptr) XFree(data);
        return status == Success && type != None && count == 4;
    });
    // The notices of both, and what wx and the program do on them, are handled.
    SyncWithServer();
    return framed;
}

bool FocusWindow(wxWindow* window) {
    wxWindow* top = wxGetTopLevelParent(window);
    if (top == nullptr) return false;
    top->Raise();
    GtkWidget* widget = top->GetHandle();
    if (!PumpUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_window(widget) != nullptr; }))
        return false;
    // Without a window manager GDK raises the window and sets the X input
    // focus itself; with one it asks the manager to activate it.
    gdk_window_focus(gtk_widget_get_window(widget), GDK_CURRENT_TIME);
    XSync(XDisplay(), False);
    if (!PumpUntil([&] { return static_cast<wxTopLevelWindow*>(top)->IsActive(); })) return false;
    window->SetFocus();
    return PumpUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus != nullptr && (focus == window || window->IsDescendant(focus));
    });
}

bool PressKey(const std::string& keysym, int modifiers) {
    const KeySym sym = XStringToKeysym(keysym.c_str());
    if (sym == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(XDisplay(), sym);
    if (code == 0) return false;
    std::vector<KeyCode> held;
    if (modifiers & kShift) held.push_back(XKeysymToKeycode(XDisplay(), XK_Shift_L));
    if (modifiers & kControl) held.push_back(XKeysymToKeycode(XDisplay(), XK_Control_L));
    if (modifiers & kAlt) held.push_back(XKeysymToKeycode(XDisplay(), XK_Alt_L));
    for (KeyCode m : held) FakeKey(m, true);
    FakeKey(code, true);
    FakeKey(code, false);
    for (auto m = held.rbegin(); m != held.rend(); ++m) FakeKey(*m, false);
    SyncWithServer();
    return true;
}

bool HoldKey(const std::string& keysym, bool down) {
    const KeySym sym = XStringToKeysym(keysym.c_str());
    if (sym == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(XDisplay(), sym);
    if (code == 0) return false;
    HoldKeycode(code, down);
    return true;
}

void HoldKeycode(unsigned keycode, bool down) {
    // A held key does not repeat: what it types must not depend on how long
    // the test (on a busy machine) keeps it down. The server is the test
    // program's own.
    if (down) XAutoRepeatOff(XDisplay());
    FakeKey(static_cast<KeyCode>(keycode), down);
    SyncWithServer();
}

void Click(wxWindow* window, const wxPoint& pos, int button) {
    MovePointer(window, pos);
    FakeButton(button, true);
    FakeButton(button, false);
    SyncWithServer();
}

void DoubleClick(wxWindow* window, const wxPoint& pos) {
    MovePointer(window, pos);
    for (int i = 0; i < 2; ++i) {
        FakeButton(1, true);
        FakeButton(1, false);
    }
    SyncWithServer();
}

void Drag(wxWindow* window, const wxPoint& from, const wxPoint& to) {
    const wxPoint start = window->ClientToScreen(from);
    const wxPoint end = start + (to - from);
    XTestFakeMotionEvent(XDisplay(), -1, start.x, start.y, CurrentTime);
    FakeButton(1, true);
    SyncWithServer();
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
        const wxPoint at = start + (end - start) * i / kSteps;
        XTestFakeMotionEvent(XDisplay(), -1, at.x, at.y, CurrentTime);
        SyncWithServer();
    }
    FakeButton(1, false);
    SyncWithServer();
}

}  // namespace gui_test
