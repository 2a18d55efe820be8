// The main window's commands: one table of {command, handler, enable rule}
// and the handlers.
#include <wx/menu.h>

#include "frontend/app/app.h"
#include "frontend/app/association.h"
#include "frontend/app/capture.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/tool_windows.h"

// Ties command numbers to handlers and to the rules that decide when they may run. RunCommand
// looks a number up in the table, checks its rule against the app's present state and passes the
// number to the handler, so that one handler can serve a group of related commands. CommandAllowed
// gives the same answer without running anything. RuleAllows refuses everything while app_ is
// null, so handlers reached this way use app_ unchecked. Handlers that call functions of the
// emulation core directly hold an EmulationLock around those calls.
enum class MainWindow::Rule {
    Always,
    Never,      // the item is never enabled
    Cartridge,  // a cartridge is loaded
    Capture,    // the capture items belong to the loaded cartridge
    AviStart,   // capture, and not recording
    AviStop,    // capture, and recording
    Debug,      // debug mode is on
    Step,       // debug mode is on and a cartridge is loaded
    Recents,    // the recent list is not empty
};

std::span<const MainWindow::Command> MainWindow::Commands() {
    using M = MainWindow;
    using R = Rule;
    // Built on the first call and kept until the program ends, so the returned span and the
    // pointers FindCommand takes from it stay valid.
    static const Command kCommands[] = {
        {cmd::kLoadAndRun, &M::CmdLoad, R::Always},
        {cmd::kLoad, &M::CmdLoad, R::Always},
        {cmd::kRecentsReset, &M::CmdRecentsReset, R::Recents},
        {cmd::kRecentFirst + 0, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 1, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 2, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 3, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 4, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 5, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 6, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 7, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 8, &M::CmdRecent, R::Always},
        {cmd::kRecentFirst + 9, &M::CmdRecent, R::Always},
        {cmd::kNewGame32, &M::CmdNewGame, R::Always},
        {cmd::kReload, &M::CmdReload, R::Cartridge},
        {cmd::kRomInfo, &M::CmdRomInfo, R::Cartridge},
        {cmd::kRemoveCartridge, &M::CmdRemoveCartridge, R::Never},
        {cmd::kRunStop, &M::CmdRunStop, R::Cartridge},
        {cmd::kReset, &M::CmdReset, R::Cartridge},
        {cmd::kLoadState, &M::CmdState, R::Cartridge},
        {cmd::kSaveState, &M::CmdState, R::Cartridge},
        {cmd::kScreenshotFile, &M::CmdCapture, R::Capture},
        {cmd::kScreenshotClipboard, &M::CmdCapture, R::Capture},
        {cmd::kAviStart, &M::CmdCapture, R::AviStart},
        {cmd::kAviStop, &M::CmdCapture, R::AviStop},
        {cmd::kQuit, &M::CmdQuit, R::Always},

        {cmd::kPauseWhenInactive, &M::CmdToggleSwitch, R::Always},
        {cmd::kKeys, &M::CmdKeys, R::Always},
        {cmd::kVSync, &M::CmdToggleSwitch, R::Always},
        {cmd::kLimitSpeed, &M::CmdToggleSwitch, R::Always},
        {cmd::kPriorityHighest, &M::CmdPriority, R::Never},
        {cmd::kPriorityAboveNormal, &M::CmdPriority, R::Always},
        {cmd::kPriorityNormal, &M::CmdPriority, R::Always},
        {cmd::kPriorityBelowNormal, &M::CmdPriority, R::Always},
        {cmd::kSoundEnable, &M::CmdSoundEnable, R::Always},
        {cmd::kLatencyLow, &M::CmdLatency, R::Always},
        {cmd::kLatencyMedium, &M::CmdLatency, R::Always},
        {cmd::kLatencyHigh, &M::CmdLatency, R::Always},
        {cmd::kBiosInternal, &M::CmdBios, R::Always},
        {cmd::kBiosFile, &M::CmdBios, R::Always},
        {cmd::kBootFromBios, &M::CmdBootFromBios, R::Always},
        {cmd::kFrameSkip0, &M::CmdFrameSkip, R::Always},
        {cmd::kFrameSkip1, &M::CmdFrameSkip, R::Always},
        {cmd::kFrameSkip3, &M::CmdFrameSkip, R::Always},
        {cmd::kFrameSkip5, &M::CmdFrameSkip, R::Always},
        {cmd::kFrameSkip29, &M::CmdFrameSkip, R::Always},
        {cmd::kFileAssociations, &M::CmdFileAssociations, R::Always},

        {cmd::kDebugEnable, &M::CmdDebugEnable, R::Always},
        {cmd::kUpdateDialogs, &M::CmdUpdateDialogs, R::Debug},
        {cmd::kViewCpu, &M::CmdView, R::Always},
        {cmd::kViewDisasm, &M::CmdView, R::Always},
        {cmd::kViewMemory, &M::CmdView, R::Always},
        {cmd::kViewPalette, &M::CmdView, R::Always},
        {cmd::kViewScreen, &M::CmdView, R::Always},
        {cmd::kViewSprites, &M::CmdView, R::Always},
        {cmd::kViewConsole, &M::CmdView, R::Always},
        {cmd::kViewRegisters, &M::CmdView, R::Always},
        {cmd::kViewVram, &M::CmdView, R::Always},
        {cmd::kViewSource, &M::CmdView, R::Never},
        {cmd::kStepInto, &M::CmdStep, R::Step},
        {cmd::kStepOver, &M::CmdStep, R::Step},
        {cmd::kStepLine, &M::CmdStep, R::Step},
        {cmd::kStepFrame, &M::CmdStep, R::Step},

        {cmd::kZoom1 + 0, &M::CmdZoom, R::Always},
        {cmd::kZoom1 + 1, &M::CmdZoom, R::Always},
        {cmd::kZoom1 + 2, &M::CmdZoom, R::Always},
        {cmd::kZoom1 + 3, &M::CmdZoom, R::Always},
        {cmd::kOnTopMain, &M::CmdOnTop, R::Always},
        {cmd::kOnTopDebug, &M::CmdOnTop, R::Always},

        {cmd::kAbout, &M::CmdAbout, R::Never},
        {cmd::kFifoLog, &M::CmdFifoLog, R::Always},
    };
    return kCommands;
}

// A linear search in table order. A number without a row, such as kCtrlT, gives nullptr, which
// both callers treat as not allowed.
const MainWindow::Command* MainWindow::FindCommand(int id) {
    for (const Command& c : Commands())
        if (c.id == id) return &c;
    return nullptr;
}

bool MainWindow::RuleAllows(Rule rule) const {
    // Without an app even Rule::Always is refused.
    if (!app_) return false;
    const bool cartridge = app_->Rom != nullptr;
    // CaptureItemsEnabled is asked only with a cartridge loaded, and the two AVI rules build on
    // the result.
    const bool capture = cartridge && app_->CaptureItemsEnabled();
    switch (rule) {
        case Rule::Always: return true;
        case Rule::Never: return false;
        case Rule::Cartridge: return cartridge;
        case Rule::Capture: return capture;
        case Rule::AviStart: return capture && !app_->Recording;
        case Rule::AviStop: return capture && app_->Recording;
        case Rule::Debug: return app_->Debug;
        case Rule::Step: return app_->Debug && cartridge;
        // Only the first slot is looked at, so this relies on the list being filled from the
        // front.
        case Rule::Recents: return !app_->Recent[0].empty();
    }
    // Every Rule has returned by now; this covers a value outside the enum.
    return false;
}

bool MainWindow::CommandAllowed(int command) const {
    const Command* c = FindCommand(command);
    return c != nullptr && RuleAllows(c->rule);
}

// The rule is checked again at the moment of the call, so a command that arrives while it is not
// allowed does nothing. True means that the handler ran, not that it succeeded: CmdLoad without a
// chosen file still counts as run.
bool MainWindow::RunCommand(int command) {
    const Command* c = FindCommand(command);
    if (c == nullptr || !RuleAllows(c->rule)) return false;
    (this->*c->handler)(command);
    return true;
}

// ---- First popup ----------------------------------------------------------

void MainWindow::CmdLoad(int id) {
    std::string path;
    // With no file chosen or a failed load, the handler leaves before it touches the running state
    // or the debug windows.
    if (!app_->ChooseRomFile(&path)) return;
    if (!app_->LoadRom(path, false)) return;
    // Both load commands share this handler: kLoadAndRun passes true, kLoad passes false.
    app_->SetRunning(id == cmd::kLoadAndRun);
    tool_windows::UpdateDebugWindows();
}

void MainWindow::CmdRecent(int id) {
    // Command 37003 picks Recent[3]. The path is copied, so it stays intact even if loading
    // changes the list.
    const std::string path = app_->Recent[static_cast<size_t>(id - cmd::kRecentFirst)];
    // The ten recent commands are always allowed, so an empty slot has to be turned away here.
    if (path.empty()) return;
    if (app_->LoadRom(path, false)) app_->SetRunning(true);
}

void MainWindow::CmdRecentsReset(int) {
    // The slots are emptied but keep their places. With Recent[0] empty, the Recents rule then
    // refuses this command until a path is back in the first slot.
    for (std::string& r : app_->Recent) r.clear();
    BuildRecentsMenu();
}

void MainWindow::CmdNewGame(int) {
    if (!app_->NewRom(0x8000)) return;
    app_->SetRunning(false);
    tool_windows::UpdateDebugWindows();
}

void MainWindow::CmdReload(int) {
    app_->ReloadRom();
    tool_windows::UpdateDebugWindows();
}

void MainWindow::CmdRomInfo(int) { app_->ShowRomInfo(); }

void MainWindow::CmdRemoveCartridge(int) {
    {
        // The inner block gives the lock back before the debug windows are updated.
        emu::EmulationLock lock;
        emu::RaiseCartIrq();
    }
    tool_windows::UpdateDebugWindows();
}

void MainWindow::CmdRunStop(int) { app_->RunStop(); }

void MainWindow::CmdReset(int) { app_->Reset(); }

// One dialog serves both commands: the flag is true for kLoadState and false for kSaveState.
void MainWindow::CmdState(int id) { app_->SaveLoadStateDialog(id == cmd::kLoadState); }

void MainWindow::CmdCapture(int id) {
    switch (id) {
        case cmd::kScreenshotFile: capture::SaveScreenshot(*app_); break;
        case cmd::kScreenshotClipboard: capture::CopyScreenToClipboard(*app_); break;
        case cmd::kAviStart: capture::StartAviDialog(*app_); break;
        case cmd::kAviStop: capture::StopAvi(*app_); break;
    }
    // Starting or stopping a recording changes Recording, on which the AviStart and AviStop rules
    // depend. The refresh follows the other capture commands and failed attempts too.
    UpdateMenu();
}

void MainWindow::CmdQuit(int) { Close(); }

// ---- Options --------------------------------------------------------------

void MainWindow::CmdToggleSwitch(int id) {
    switch (id) {
        case cmd::kPauseWhenInactive: app_->PWI = !app_->PWI; break;
        case cmd::kVSync: app_->VSync = !app_->VSync; break;
        case cmd::kLimitSpeed:
            app_->LimitFps = !app_->LimitFps;
            // The pacing evens out the average frame time since the frame
            // rate's second began: frames run unlimited in it would be paid
            // for by seconds of sleep.
            app_->RestartFpsSecond();
            break;
    }
    UpdateMenu();
}

void MainWindow::CmdKeys(int) { app_->ShowKeyConfig(); }

// Relies on the four priority ids being consecutive: kPriorityNormal, 32873, gives 2.
void MainWindow::CmdPriority(int id) { app_->SetPriority(static_cast<u32>(id - cmd::kPriorityHighest)); }

void MainWindow::CmdSoundEnable(int) {
    app_->SoundEnabled = !app_->SoundEnabled;
    {
        // The app's flag is flipped first and then handed to the core. The lock covers only that
        // call and is released before the menu is refreshed.
        emu::EmulationLock lock;
        emu::SetSoundEnabled(app_->SoundEnabled);
    }
    UpdateMenu();
}

void MainWindow::CmdLatency(int id) {
    // Low gives 4 and medium 8; the remaining id that the table sends here, high, gives 16.
    app_->Sound.SetLatency(id == cmd::kLatencyLow ? 4 : id == cmd::kLatencyMedium ? 8 : 16);
    UpdateMenu();
}

void MainWindow::CmdBios(int id) { app_->ChooseBios(id == cmd::kBiosInternal); }

void MainWindow::CmdBootFromBios(int) {
    app_->BootFromBIOS = !app_->BootFromBIOS;
    {
        // As with the sound switch, the lock is held just while the core takes over the new value.
        emu::EmulationLock lock;
        emu::SetBootFromBios(app_->BootFromBIOS);
    }
    UpdateMenu();
}

void MainWindow::CmdFrameSkip(int id) {
    // Indexed by the distance from kFrameSkip0. No command has the number 32904, so index 4 is
    // only a filler that keeps the later entry in place: kFrameSkip29 is 32905, index 5, and gives
    // 29. A new frame skip command needs its entry at the matching index.
    static constexpr u32 kMasks[] = {0, 1, 3, 5, 0, 29};
    app_->SetFrameSkip(kMasks[id - cmd::kFrameSkip0]);
}

void MainWindow::CmdFileAssociations(int) { AskFileAssociations(*app_); }

// ---- Debug ----------------------------------------------------------------

void MainWindow::CmdDebugEnable(int) { app_->SetDebugMode(!app_->Debug); }

void MainWindow::CmdUpdateDialogs(int) {
    app_->UpdateDlgs = !app_->UpdateDlgs;
    // The windows are refreshed at once only when updates have just been switched on and a loaded
    // cartridge stands still. Switching them off leaves the windows as they are.
    if (app_->UpdateDlgs && app_->Rom && !app_->Running) tool_windows::UpdateDebugWindows();
    UpdateMenu();
}

void MainWindow::CmdView(int id) {
    // The window number is the distance from the first view command: kViewMemory, 32852, toggles
    // window 2.
    tool_windows::ToggleDebugWindow(id - cmd::kViewFirst);
    UpdateMenu();
}

void MainWindow::CmdStep(int id) {
    // The Step rule has already made sure that debug mode is on and a cartridge is loaded.
    switch (id) {
        case cmd::kStepInto: app_->DebugStep(emu::StepKind::Instruction); break;
        case cmd::kStepOver: app_->DebugStep(emu::StepKind::Over); break;
        case cmd::kStepLine: app_->DebugStep(emu::StepKind::Line); break;
        case cmd::kStepFrame: app_->DebugStep(emu::StepKind::Frame); break;
    }
}

void MainWindow::CmdFifoLog(int) {
    // Held over both the read and the write, so that the flip is one step for other holders of the
    // lock.
    emu::EmulationLock lock;
    emu::SetLogFifo(!emu::GetLogFifo());
}

// ---- Window and Help ------------------------------------------------------

void MainWindow::CmdZoom(int id) { SetZoom(id - cmd::kZoom1 + 1); }

void MainWindow::CmdOnTop(int id) {
    // The table sends only two ids here, so the else branch means kOnTopDebug. UpdateOnTop follows
    // either change.
    if (id == cmd::kOnTopMain)
        app_->MainWindowOnTop = !app_->MainWindowOnTop;
    else
        app_->DbgWindowsOnTop = !app_->DbgWindowsOnTop;
    app_->UpdateOnTop();
}

void MainWindow::CmdAbout(int) { ShowAboutBox(); }
