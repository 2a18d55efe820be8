/*
 * Makes a tool window's frame and view, places them, and takes them down while the window object
 * lives on. Create builds both and hands over to RestorePlacement, after which the frame's move
 * and size events keep Place current through SavePlacement. A frame ends by the program (Close or
 * the destructor), by its close box (ClosedByUser) or with its parent (FrameGone), and on each
 * path the view is released and both pointers are cleared. Frame and window object point at each
 * other, so the frame's side must be cut before the object goes on without it.
 */
#include "frontend/debugger/tool_window.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "frontend/app/app.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/tool_windows.h"

// The frame of an open tool window. It tells its window object about moves,
// sizes, the close box and its own end, until the object lets go of it.
class ToolFrame : public wxFrame {
public:
    explicit ToolFrame(ToolWindow* window) : window_(window) {
        // Bound before the native frame exists, so events can arrive during Create; the window
        // object's frame_ is still null then and SavePlacement ignores them.
        Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
            if (window_ != nullptr) window_->SavePlacement();
            e.Skip();
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            if (window_ != nullptr) window_->SavePlacement();
            // Skipping passes the event on to wx's own handler, which lays out the sizer.
            e.Skip();
        });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
            if (window_ != nullptr)
                window_->ClosedByUser();
            else
                Destroy();
        });
    }
    // This body runs before the base class deletes the child windows, so FrameGone can still call
    // Release on a live view.
    ~ToolFrame() override {
        // Deleted with its parent, the main window, while still open.
        if (window_ != nullptr) window_->FrameGone();
    }

    void Detach() { window_ = nullptr; }

private:
    ToolWindow* window_;
};

namespace {

// Tool windows are dense: their boxes and buttons take no more height than
// their text needs.
void UseCompactStyle(wxWindow* frame) {
    // Built at the first call only and kept for the run; the rules apply to the whole screen but
    // match only inside frames carrying the style class added below.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
                                        ".mirelo-tool entry { min-height: 0; padding-top: 2px; padding-bottom: 2px; }\n"
                                        ".mirelo-tool button { min-height: 0; padding: 2px 8px; }\n",
                                        -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return css;
    }();
    (void)provider;
    gtk_style_context_add_class(gtk_widget_get_style_context(static_cast<GtkWidget*>(frame->GetHandle())),
                                "mirelo-tool");
}

// Best sizes measured before a window shows are not to be trusted: the
// toolkit applies fonts and theme to new controls only then.
void ForgetBestSizes(wxWindow* window) {
    window->InvalidateBestSize();
    for (wxWindow* child : window->GetChildren()) ForgetBestSizes(child);
}

}  // namespace

// ---- Views ------------------------------------------------------------------

ToolView::ToolView(wxWindow* parent, ToolWindow& window) : wxPanel(parent, wxID_ANY), window_(window) {
    // Set here, before a derived view makes its controls, so that they take over this font and
    // TextButton measures with it.
    SetFont(ToolWindow::Font());
}

wxButton* ToolView::TextButton(int id, const char* label) {
    auto* button = new wxButton(this, id, label);
    button->SetMinSize(wxSize(GetTextExtent(label).x + FromDIP(24), -1));
    return button;
}

wxWindow* ToolView::Label(const char* text) { return new wxStaticText(this, wxID_ANY, text); }

wxBoxSizer* ToolView::ControlRow(std::initializer_list<RowItem> items) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const RowItem& item : items)
        row->Add(item.control, 0, wxALIGN_CENTER_VERTICAL | (item.gapAfter > 0 ? wxRIGHT : 0), item.gapAfter);
    return row;
}

void ToolView::Release() {
    if (released_) return;
    // Set before the call, so a Release that comes back from inside OnRelease does nothing.
    released_ = true;
    OnRelease();
}

EmptyToolView::EmptyToolView(wxWindow* parent, ToolWindow& window) : ToolView(parent, window) {
    SetMinSize(FromDIP(wxSize(240, 160)));
}

// ---- Window objects -----------------------------------------------------------

ToolWindow::ToolWindow(const ToolWindowInfo& info) : info_(info), name_(info.name) {}

ToolWindow::~ToolWindow() {
    // Destroy on a top-level window only queues the deletion, so the frame can outlive this
    // object; LetGo has already cut its pointer back here.
    if (frame_ != nullptr) LetGo()->Destroy();
}

wxFrame* ToolWindow::GetWnd() const { return frame_; }

wxFont ToolWindow::Font() {
    const int points = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
    return wxFont(wxFontInfo(points > 0 ? points : 9).Family(wxFONTFAMILY_TELETYPE));
}

ToolView* ToolWindow::CreateView(wxWindow* parent) { return new EmptyToolView(parent, *this); }

bool ToolWindow::Create() {
    if (frame_ != nullptr) return true;
    EmuApp* app = EmuApp::Instance();
    wxWindow* owner = app != nullptr ? app->MainWnd : nullptr;
    if (owner != nullptr && owner->IsBeingDeleted()) owner = nullptr;
    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW;
    if (owner != nullptr) style |= wxFRAME_FLOAT_ON_PARENT;
    if (info_.resizable) style |= wxRESIZE_BORDER;
    if (app != nullptr && app->DbgWindowsOnTop) style |= wxSTAY_ON_TOP;

    auto* frame = new ToolFrame(this);
    if (!frame->Create(owner, wxID_ANY, wxString::FromUTF8(info_.title), wxPoint(Place.x, Place.y), wxDefaultSize,
                       style)) {
        // Without this, the delete would run ~ToolFrame and report the end of a frame this object
        // never took over.
        frame->Detach();
        delete frame;
        return false;
    }
    UseCompactStyle(frame);
    frame_ = frame;
    view_ = CreateView(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view_, 1, wxEXPAND);
    frame->SetSizer(sizer);
    RestorePlacement();
    return true;
}

void ToolWindow::RestorePlacement() {
    if (frame_ == nullptr) return;
    // Showing and fitting move and size the frame: the placement to restore
    // is the one saved before.
    const wxPoint position(Place.x, Place.y);
    // Both sides must be set: a saved 0 x 300 counts as no size.
    const bool sized = info_.resizable && Place.width != 0 && Place.height != 0;
    const wxSize saved(Place.width, Place.height);
    // The moves and sizes below raise events that would otherwise save half-finished placements
    // over Place.
    restoring_ = true;
    // Mapped where and as large as it was...
    frame_->GetSizer()->SetSizeHints(frame_);
    if (sized) frame_->SetClientSize(saved);
    // The flag makes -1 a real coordinate; without it wx reads -1 as "leave unchanged".
    frame_->Move(position, wxSIZE_ALLOW_MINUS_ONE);
    frame_->Show();
    // ...and fitted to the view as shown, which is the initial and the
    // smallest size.
    ForgetBestSizes(frame_);
    const wxSize fit = frame_->GetSizer()->ComputeFittingClientSize(frame_);
    frame_->SetMinClientSize(fit);
    // A saved size only grows to the fit, each side by itself: saved 200 x 500 with a fit of 320 x
    // 240 gives 320 x 500.
    if (!sized)
        frame_->SetClientSize(fit);
    else if (saved.x < fit.x || saved.y < fit.y)
        frame_->SetClientSize(wxSize(std::max(saved.x, fit.x), std::max(saved.y, fit.y)));
    if (info_.resizable) {
        MinXSize = fit.x;
        MinYSize = fit.y;
    }
    frame_->Move(position, wxSIZE_ALLOW_MINUS_ONE);
    restoring_ = false;
    // Events were ignored until now, so the final placement is stored once by hand.
    SavePlacement();
}

void ToolWindow::SavePlacement() {
    if (restoring_ || frame_ == nullptr || !frame_->IsShown() || frame_->IsIconized()) return;
    const wxPoint position = frame_->GetPosition();
    Place.x = position.x;
    Place.y = position.y;
    if (info_.resizable) {
        const wxSize size = frame_->GetClientSize();
        Place.width = size.x;
        Place.height = size.y;
    }
}

void ToolWindow::Update() {
    if (view_ != nullptr) view_->UpdateView();
}

// Needs a frame. The view is released first, while the frame is still attached, and the caller
// must destroy the frame returned.
ToolFrame* ToolWindow::LetGo() {
    ToolFrame* frame = frame_;
    if (view_ != nullptr) view_->Release();
    frame->Detach();
    frame_ = nullptr;
    view_ = nullptr;
    return frame;
}

void ToolWindow::Close() {
    if (frame_ == nullptr) return;
    // Has to come before LetGo: without frame_ nothing would be saved.
    SavePlacement();
    LetGo()->Destroy();
}

void ToolWindow::ClosedByUser() {
    SavePlacement();
    LetGo()->Destroy();
    // The frame is already let go, so false keeps the call from closing it again.
    tool_windows::CloseDebugWindow(info_.index, false);
}

void ToolWindow::FrameGone() {
    if (view_ != nullptr) view_->Release();
    frame_ = nullptr;
    view_ = nullptr;
}
