#include "frontend/app/main_window.h"

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

#include <gtk/gtk.h>

#include "frontend/app/app.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/display_panel.h"
#include "frontend/app/settings.h"
#include "frontend/debugger/tool_windows.h"
#include "frontend/app/capture.h"

namespace {

class RomDropTarget : public wxFileDropTarget {
public:
    explicit RomDropTarget(std::function<void(const std::string&)> onDrop) : onDrop_(std::move(onDrop)) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        if (files.empty()) return false;
        const std::string path = files[0].utf8_string();
        onDrop_(path);
        return true;
    }

private:
    std::function<void(const std::string&)> onDrop_;
};

}  // namespace

MainWindow::MainWindow(EmuApp& app)
    : wxFrame(nullptr, wxID_ANY, "MIRELO", wxPoint(app.MainWindowXpos, app.MainWindowYpos), wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN),
      app_(&app) {
    BuildMenuBar();
    // F10 is Step Frame here, not GTK's key that opens the menu bar.
    g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", nullptr, nullptr);
    CreateStatusBar(2, wxSTB_DEFAULT_STYLE, kStatusBarId);
    // The state stays in view while a menu is open (no help texts there).
    SetStatusBarPane(-1);

    host_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    host_->SetBackgroundColour(*wxBLACK);
    picture_ = new DisplayPanel(host_);

    requested_ = wxSize(std::max(app.MainWindowWidth, 1), std::max(app.MainWindowHeight, 1));
    normalPosition_ = wxPoint(app.MainWindowXpos, app.MainWindowYpos);
    normalPicture_ = requested_;

    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnClose, this);
    host_->Bind(wxEVT_SIZE, &MainWindow::OnSize, this);
    Bind(wxEVT_MOVE, &MainWindow::OnMove, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        SetStatusParts();
        e.Skip();
    });
    // Sized once the handlers are bound: the frame lays the host out at
    // once, and a host that already has its size gets no later event.
    SetClientSize(requested_);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        if (app_) app_->OnMainWindowActivated(e.GetActive());
        e.Skip();
    });
    Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& e) {
        if (app_) app_->OnMinimised(e.IsIconized());
        e.Skip();
    });
    Bind(wxEVT_MAXIMIZE, [this](wxMaximizeEvent& e) {
        if (app_) app_->Active = true;
        e.Skip();
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        if (!RunCommand(CommandOf(e.GetId()))) e.Skip();
    });
    picture_->Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) { tool_windows::RaiseAll(); });
    // A dropped cartridge loads once the drop has finished, so that the
    // confirmation box does not run inside the drag-and-drop exchange.
    SetDropTarget(new RomDropTarget([this](const std::string& path) { CallAfter([this, path] { OnDropFile(path); }); }));

    SetStatusParts();
}

MainWindow::~MainWindow() = default;

void MainWindow::OnDropFile(const std::string& path) {
    if (app_ && app_->LoadRom(path, true)) app_->SetRunning(true);
}

// ---- Layout ---------------------------------------------------------------

void MainWindow::SetZoom(int n) {
    if (!app_) return;
    const wxSize size(DisplayPanel::kWidth * n, DisplayPanel::kHeight * n);
    if (picture_->GetClientSize() == size) return;
    requested_ = size;
    if (IsMaximized()) Maximize(false);
    SetClientSize(size);
    LayoutWindows();
    SetFocus();
}

void MainWindow::LayoutWindows() {
    if (!app_) return;
    const wxSize host = host_->GetClientSize();
    wxSize picture = host;
    if (host.y == requested_.y && host.x >= requested_.x) picture = requested_;
    picture_->SetSize((host.x - picture.x) / 2, 0, picture.x, picture.y);
    picture_->Refresh(false);
    if (!IsIconized()) {
        normalPicture_ = picture;
        app_->MainWindowWidth = picture.x;
        app_->MainWindowHeight = picture.y;
    }
    SetStatusParts();
}

void MainWindow::OnSize(wxSizeEvent& event) {
    LayoutWindows();
    event.Skip();
}

void MainWindow::OnMove(wxMoveEvent& event) {
    if (!IsIconized() && !IsMaximized()) normalPosition_ = GetPosition();
    event.Skip();
}

void MainWindow::StorePlacement() {
    if (!app_) return;
    if (!IsIconized() && !IsMaximized()) normalPosition_ = GetPosition();
    app_->MainWindowXpos = normalPosition_.x;
    app_->MainWindowYpos = normalPosition_.y;
    app_->MainWindowWidth = normalPicture_.x;
    app_->MainWindowHeight = normalPicture_.y;
}

// ---- Status bar -----------------------------------------------------------

void MainWindow::SetStatusParts() {
    wxStatusBar* bar = GetStatusBar();
    if (bar == nullptr) return;
    // The frame rate's part is as wide as its widest text, and as wide again
    // as the resize grip in the bar's corner (a square of the bar's height),
    // which the toolkit keeps the text clear of; the state takes the rest.
    const int grip = bar->GetClientSize().y;
    const int fps = bar->GetTextExtent("FPS : 8888").x + 2 * bar->GetTextExtent("M").x + grip;
    const int widths[2] = {-1, fps};
    bar->SetStatusWidths(2, widths);
}

void MainWindow::ShowState(const char* state) {
    stateText_ = wxString::Format("state : %s", state);
    SetStatusText(stateText_, 0);
}

void MainWindow::ShowFps(u64 fps) {
    fpsText_ = wxString::Format("FPS : %u", static_cast<unsigned>(fps));
    SetStatusText(fpsText_, 1);
}

wxString MainWindow::StateText() const { return GetStatusBar()->GetStatusText(0); }
wxString MainWindow::FpsText() const { return GetStatusBar()->GetStatusText(1); }

// ---- Closing --------------------------------------------------------------

void MainWindow::OnClose(wxCloseEvent& event) {
    if (!app_) {
        Destroy();
        return;
    }
    if (!tool_windows::AllowClose() && event.CanVeto()) {
        event.Veto();
        return;
    }
    EmuApp* app = app_;
    if (app->Recording) capture::StopAvi(*app);
    StorePlacement();
    WriteSettings(*app);
    app->DetachMainWindow();
    Destroy();
    if (app->OnQuit) app->OnQuit();
}
