// The application object: every window, device and setting of the program,
// its start-up and shut-down, the main loop that runs the emulation between
// window events, and the pacing of frames.
//
// One object exists at a time (EmuApp::Instance()). The emulation runs on the
// UI thread, a frame whenever the main event loop is idle and both Active and
// Running are set; every call into the machine from here holds the
// emulation lock, and no lock is held across a modal dialog.
#pragma once

#include <type_traits>  // before wx/weakref.h, which needs it

#include <wx/weakref.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/machine/emulator.h"
#include "frontend/app/display_panel.h"
#include "frontend/app/input_devices.h"
#include "frontend/app/key_names.h"
#include "frontend/app/sound_output.h"
#include "frontend/debugger/tool_windows.h"

class LogQueue;
class MainWindow;
class ToolWindow;
class wxWindow;
class wxIdleEvent;
class wxActivateEvent;

class EmuApp {
public:
    EmuApp();
    ~EmuApp();
    EmuApp(const EmuApp&) = delete;
    EmuApp& operator=(const EmuApp&) = delete;

    // The one application object; null when there is none.
    static EmuApp* Instance();

    // Start-up after the toolkit is up: settings, BIOS, main window,
    // devices, then the cartridge named by `commandLine` (the program's
    // arguments joined by one blank; blank for none), which then runs.
    // False when the program cannot run (the reason was shown).
    bool InitEmulator(const std::string& commandLine);
    // Shut-down after the main loop: the cartridge is deleted (its backup
    // memory written), then sound, input and display go. Runs once; the
    // destructor runs it when nobody did.
    void Shutdown();
    // What closing the main window does once it is allowed: called by the
    // main window after the settings were written. The program's main loop
    // ends here (set by main()); tests leave it empty.
    std::function<void()> OnQuit;

    // ---- Settings (defaults and file: settings.h) ----
    std::string RomPath;                 // folder of the last cartridge chosen in the open dialog
    std::array<std::string, 10> Recent;  // newest first; an empty entry ends the list
    std::string BiosFile;                // empty: the built-in BIOS
    int MainWindowXpos = 0, MainWindowYpos = 0;
    // The picture's size; at close, what the main window last had while not
    // minimised.
    int MainWindowWidth = 0, MainWindowHeight = 0;
    bool VSync = false, LimitFps = false, BootFromBIOS = false, UpdateDlgs = false, MainWindowOnTop = false,
         DbgWindowsOnTop = false, SoundEnabled = false, PWI = false, Debug = false;
    u32 FrameSkip = 0;  // frame-skip mask, below 30
    u32 Priority = 0;   // UI thread priority 0 (highest) - 3 (below normal)
    bool BiosReloadPending = true;
    std::array<std::string, kHandheldKeys> KeyNames;

    // ---- Devices and windows ----
    InputDevices Input;
    SoundOutput Sound;
    bool DisplayOk = false, InputOk = false;
    emu::RomPtr Rom;  // the current cartridge; deleting it writes its backup memory
    MainWindow* MainWnd = nullptr;
    wxWeakRef<DisplayPanel> DxWnd;
    // The debugger's tool windows by index (frontend/debugger/tool_windows.h).
    std::array<std::unique_ptr<ToolWindow>, tool_windows::kCount> DebugWindows;

    // ---- Frame pacing ----
    // What the pacing reads the time from and sleeps with: the steady clock
    // and the thread's sleep, unless a test puts its own in.
    struct FrameClock {
        std::function<std::chrono::steady_clock::time_point()> now;
        std::function<void(std::chrono::milliseconds)> sleep;
    };
    FrameClock Clock;

    // ---- Running state ----
    bool Active = false;     // frames may run: from the window's showing until it is minimised, or deactivated with pause-when-inactive on
    bool Recording = false;  // a video is being written
    std::atomic<bool> Running{false};
    std::chrono::steady_clock::time_point FpsStamp;  // when the current frame-rate second began
    u64 FrameCount = 0;                              // frames presented in that second
    u64 TotalFrames = 0;                             // frames run since start-up
    std::atomic<u16> KeyPressed{0};                  // bit i: handheld key i, as ReadKeys last saw it
    bool DisasmBreakSet = false;
    u32 DisasmBreakAddr = 0x08000000;
    u32 AviFrame = 0;

    // ---- Cartridge, state and BIOS commands ----
    // Loads a cartridge (asking first when `confirm` and one is loaded) and
    // inserts it; the cartridge's folder becomes the current folder.
    bool LoadRom(const std::string& path, bool confirm);
    bool ChooseRomFile(std::string* path);
    bool NewRom(u32 bits);
    bool ReloadRom();
    int SaveLoadStateDialog(bool load);
    bool ChooseBios(bool internal);
    // Installs the BIOS choice when one is pending.
    bool ApplyBios();
    // Whether the BIOS menu marks "internal" (the built-in BIOS was
    // installed last).
    bool BiosMarkInternal() const { return biosMarkInternal_; }
    // Whether the capture items are enabled: a cartridge loaded from a file
    // gives them, a failed load or reload takes them, New Game keeps them
    // as they were.
    bool CaptureItemsEnabled() const { return captureItems_; }

    // ---- Machine commands ----
    void SetRunning(bool on);
    void RunStop();
    void Reset();
    void DebugStep(emu::StepKind kind);
    void SetDebugMode(bool on);
    void SetFrameSkip(u32 n);
    void SetPriority(u32 n);
    void UpdateOnTop();
    void ShowKeyConfig();
    void ShowRomInfo();
    // The About box, modal over the main window; its close sound plays on
    // the program's sound device. Its menu item is never enabled.
    void ShowAboutBox();

    // The main window is closing: no frame or accelerator reaches it any more.
    void DetachMainWindow();

    // ---- Main loop ----
    // One pass of the main loop when a frame may run now. True when a frame
    // ran.
    bool RunFrameIfDue();
    // Whether the main loop may run a frame now: the main event loop is
    // the active one, no modal dialog or message box is open, Active and
    // Running are set.
    bool FrameDue() const;
    int PresentFrame();
    // Starts a new frame-rate second (and pacing average) now.
    void RestartFpsSecond();
    int RenderFrame();
    // A modal dialog or message box of any part of the program is open.
    bool ModalOpen() const;

    // ---- Message boxes, owned by the main window (or by `owner`) ----
    void InfoBox(const std::string& text, wxWindow* owner = nullptr);
    // detail, when given, is shown below the text.
    void ErrorBox(const std::string& text, const std::string& detail = "", wxWindow* owner = nullptr);
    bool ConfirmBox(const std::string& text);

    // Activation of the application and of the main window, and minimising.
    void OnApplicationActivated(bool active);
    void OnMainWindowActivated(bool active);
    void OnMinimised(bool minimised);

    // Front-end messages (priority refusals) on stderr and in the console.
    void LogFrontEnd(const std::string& line);

    // The core's log lines and clearing, on their way to the console.
    LogQueue& Log() { return *log_; }

    // The folder of the program (for the command line's relative paths).
    static std::string ProgramFolder();
    // The cartridge the command line names: "" when none. An absolute path
    // stands as it is; a relative one is taken from `currentFolder` when it
    // exists there, else from `programFolder`.
    static std::string CartridgeOfCommandLine(const std::string& commandLine, const std::string& currentFolder,
                                              const std::string& programFolder);

private:
    class ModalTracker;
    class KeyFilter;

    bool CreateMainWindow();
    bool InitDisplay();
    bool InitInput();
    void InitSound();
    // After the cartridge object went (deleted or replaced): tells the user
    // about backup memory that could not be saved.
    void ReportBackupErrors();
    // The cartridge is gone after a failed load or reload.
    void DropCartridgeAfterFailure();
    // Takes the cartridge out of the machine and reports backup memory that
    // could not be saved.
    void EjectCartridge();
    // Puts the cartridge `make` gives (called under the emulation lock) into
    // the machine. When there is none, shows `failure` with the reason and
    // leaves the machine without a cartridge; false then.
    bool InsertCartridge(const std::function<emu::RomPtr(std::string* why)>& make, const char* failure);
    void AddRecent(const std::string& path);
    void OnIdle(wxIdleEvent& event);
    void OnActivateApp(wxActivateEvent& event);

    std::unique_ptr<ModalTracker> modal_;
    std::unique_ptr<KeyFilter> keyFilter_;
    std::shared_ptr<LogQueue> log_;
    bool biosMarkInternal_ = true;
    bool captureItems_ = false;
    bool shutDown_ = false;
    bool appActive_ = false;
};

// The front end's side of the core's callbacks.
void ClearLog();
void LogMessage(const char* line);
void ReadKeys();
