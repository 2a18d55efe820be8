// The main window "MIRELO": menu, status bar and picture. Its commands come
// from one table (commands.cpp) of {command, handler, enable rule}; the
// menu's gray and check states are recomputed from the program's state by
// one function, UpdateMenu, after every change of that state.
#pragma once

#include <wx/frame.h>

#include <span>
#include <string>
#include <vector>

#include "core/types.h"

class DisplayPanel;
class EmuApp;
class wxKeyEvent;
class wxMenu;
class wxMenuItem;
class wxPanel;

class MainWindow : public wxFrame {
public:
    static constexpr int kStatusBarId = 7777;

    // Placed and sized from the application's settings fields.
    explicit MainWindow(EmuApp& app);
    ~MainWindow() override;

    DisplayPanel* Picture() const { return picture_; }
    // The application lets go of the window (it is closing, or the
    // application ends first): from now on the window does nothing to it.
    void DetachApp() { app_ = nullptr; }

    // ---- Commands ----
    // Runs a command by its number when its enable rule allows it now.
    // False when the number has no command or the rule refuses it.
    bool RunCommand(int command);
    // Whether a command's enable rule allows it now.
    bool CommandAllowed(int command) const;
    // A key that is one of the accelerators: runs its command when allowed.
    // True when the key was an accelerator (allowed or not).
    bool HandleAccelerator(const wxKeyEvent& event);

    // ---- Menu ----
    // Recomputes every enable and check mark from the program's state.
    void UpdateMenu();
    // Rebuilds the Recents popup from the recent list.
    void BuildRecentsMenu();
    wxMenuItem* FindCommandItem(int command) const;

    // ---- Picture and status bar ----
    // Sizes the window so the picture is 240n x 160n.
    void SetZoom(int n);
    // Places the picture in the client area: the size asked for (at zoom n
    // or from the settings) when the client area has that height and at
    // least that width, centred on black; otherwise the whole client area.
    void LayoutWindows();
    void ShowState(const char* state);
    void ShowFps(u64 fps);
    // The texts of the two status parts.
    wxString StateText() const;
    wxString FpsText() const;
    // The position and size to keep in the settings: the last ones the
    // window had while not minimised.
    void StorePlacement();

private:
    using Handler = void (MainWindow::*)(int command);
    enum class Rule;
    struct Command {
        int id;
        Handler handler;
        Rule rule;
    };
    static std::span<const Command> Commands();
    static const Command* FindCommand(int id);
    bool RuleAllows(Rule rule) const;

    void BuildMenuBar();
    void SetStatusParts();
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnDropFile(const std::string& path);

    // Handlers (commands.cpp).
    void CmdLoad(int id);
    void CmdRecent(int id);
    void CmdRecentsReset(int id);
    void CmdNewGame(int id);
    void CmdReload(int id);
    void CmdRomInfo(int id);
    void CmdRemoveCartridge(int id);
    void CmdRunStop(int id);
    void CmdReset(int id);
    void CmdState(int id);
    void CmdCapture(int id);
    void CmdQuit(int id);
    void CmdToggleSwitch(int id);
    void CmdKeys(int id);
    void CmdPriority(int id);
    void CmdSoundEnable(int id);
    void CmdLatency(int id);
    void CmdBios(int id);
    void CmdBootFromBios(int id);
    void CmdFrameSkip(int id);
    void CmdFileAssociations(int id);
    void CmdZoom(int id);
    void CmdOnTop(int id);
    void CmdDebugEnable(int id);
    void CmdUpdateDialogs(int id);
    void CmdView(int id);
    void CmdStep(int id);
    void CmdFifoLog(int id);
    void CmdAbout(int id);

    EmuApp* app_;  // null once the application let go of the window
    wxPanel* host_ = nullptr;
    DisplayPanel* picture_ = nullptr;
    wxSize requested_;  // the picture size asked for by the zoom or the settings
    wxPoint normalPosition_;
    wxSize normalPicture_;
    // Popups whose gray state follows the program's state.
    wxMenu* firstPopup_ = nullptr;
    wxMenuItem* recentsPopup_ = nullptr;
    wxMenuItem* newGamePopup_ = nullptr;
    wxMenuItem* screenshotPopup_ = nullptr;
    wxMenuItem* videoPopup_ = nullptr;
    wxMenuItem* viewPopup_ = nullptr;
    wxString stateText_, fpsText_;
};
