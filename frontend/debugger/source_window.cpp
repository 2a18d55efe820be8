#include "frontend/debugger/source_window.h"

#include <gtk/gtk.h>

#include "frontend/app/app.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/tool_windows.h"

SourceWindow::~SourceWindow() {
    self_.reset();
    if (SourceFrame* frame = frame_) {
        frame_ = nullptr;
        g_signal_handlers_disconnect_by_data(frame->GetHandle(), this);
        frame->Destroy();
    }
}

wxFrame* SourceWindow::GetWnd() const {
    SourceFrame* frame = frame_;
    return frame != nullptr && !frame->IsBeingDeleted() ? frame : nullptr;
}

bool SourceWindow::Create() {
    if (GetWnd() != nullptr) return true;
    EmuApp* app = EmuApp::Instance();
    MainWindow* main = app != nullptr ? app->MainWnd : nullptr;
    if (main != nullptr && main->IsBeingDeleted()) main = nullptr;

    SourceFrameHost host;
    host.owner = main;
    // A size of 0 in either direction: the editor's own size.
    host.placement = wxRect(Place.x, Place.y, Place.width, Place.height);
    const std::weak_ptr<SourceWindow*> alive = self_;
    host.placementChanged = [alive](const wxRect& rect) {
        const std::shared_ptr<SourceWindow*> self = alive.lock();
        if (!self) return;
        SourceWindow& window = **self;
        SourceFrame* frame = window.frame_;
        if (!window.placed_ || frame == nullptr || !frame->IsShown() || frame->IsIconized()) return;
        window.SetPos(rect.x, rect.y);
        window.SetSize(rect.width, rect.height);
    };
    host.closed = [alive] {
        const std::shared_ptr<SourceWindow*> self = alive.lock();
        if (!self) return;
        (*self)->frame_ = nullptr;
        tool_windows::CloseDebugWindow((*self)->GetIndex(), false);
    };
    // The editor passes on the keys it does not use: they are the main
    // window's shortcuts (its own commands, not the editor's of the same
    // number).
    host.forwardKey = [](const wxKeyEvent& key) {
        EmuApp* app = EmuApp::Instance();
        if (app == nullptr || app->MainWnd == nullptr || app->ModalOpen()) return false;
        return app->MainWnd->HandleAccelerator(key);
    };
    placed_ = false;
    decorated_ = false;
    frame_ = SourceFrame::Open(std::move(host));
    if (frame_ == nullptr) return false;
    openedSize_ = frame_->GetSize();
    if (app != nullptr && app->DbgWindowsOnTop)
        frame_->SetWindowStyleFlag(frame_->GetWindowStyleFlag() | wxSTAY_ON_TOP);

    // A window manager may put a new frame where it likes as it first maps
    // it (wx learns the size of the manager's decorations on the first frame
    // of a kind, and the frame's place gets lost on the way): once mapped,
    // the frame goes to its saved place, and only from then on do its moves
    // and sizes count as the user's.
    g_signal_connect(frame_->GetHandle(), "map-event",
                     G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                         auto* self = static_cast<SourceWindow*>(data);
                         if (!self->placed_) {
                             gtk_window_move(GTK_WINDOW(widget), self->Place.x, self->Place.y);
                             self->placed_ = true;
                         }
                         return FALSE;
                     }),
                     this);
    // The frame's size is its whole rectangle, decorations included, but wx
    // guesses the decorations of a new frame from the last frame of its kind
    // (a fixed tool window has no resize handle) and, when the manager's
    // figures come after mapping, keeps the inside and grows the frame.
    // Until that first word after mapping, the frame keeps the size it opened
    // at, so that a saved size does not creep from run to run.
    g_signal_connect_after(
        frame_->GetHandle(), "property-notify-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventProperty* event, gpointer data) -> gboolean {
            auto* self = static_cast<SourceWindow*>(data);
            if (self->decorated_ || event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) return FALSE;
            SourceFrame* frame = self->frame_;
            if (frame == nullptr) return FALSE;
            if (self->placed_) self->decorated_ = true;
            if (frame->GetSize() != self->openedSize_ && !frame->IsMaximized() && !frame->IsFullScreen())
                frame->SetSize(self->openedSize_);
            return FALSE;
        }),
        this);
    return true;
}

void SourceWindow::Close() {
    if (wxFrame* frame = GetWnd()) frame->Close();
}

bool SourceWindow::AllowClose() {
    SourceFrame* frame = frame_;
    return frame == nullptr || frame->IsBeingDeleted() || frame->QueryClose();
}
