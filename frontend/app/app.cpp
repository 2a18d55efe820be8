#include "frontend/app/app.h"

#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/machine/callbacks.h"
#include "frontend/app/about_box.h"
#include "frontend/app/capture.h"
#include "frontend/app/display_panel.h"
#include "frontend/app/helpers.h"
#include "frontend/app/key_config_dialog.h"
#include "frontend/app/log_queue.h"
#include "frontend/app/main_window.h"
#include "frontend/app/rom_info_dialog.h"
#include "frontend/app/settings.h"
#include "frontend/app/sound_feed.h"
#include "frontend/debugger/source/source_frame.h"
#include "frontend/debugger/tool_window.h"
#include "frontend/debugger/tool_windows.h"
#include "platform/scroll_bars/scroll_bars.h"

namespace {

std::atomic<EmuApp*> TheApp{nullptr};

// RenderFrame's result when the picture window is gone.
constexpr int kDisplayLost = -1;

constexpr auto kFrameTime = std::chrono::microseconds(16667);

}  // namespace

// Counts the modal dialogs and message boxes that are open: wx runs idle
// handlers inside them too (GTK's message boxes even from the main loop),
// and a frame there would re-enter the machine under a dialog that looks at
// it.
class EmuApp::ModalTracker : public wxModalDialogHook {
public:
    ModalTracker() { Register(); }
    ~ModalTracker() override { Unregister(); }
    bool Open() const { return depth_ > 0; }

protected:
    int Enter(wxDialog*) override {
        ++depth_;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {
        if (depth_ > 0) --depth_;
    }

private:
    int depth_ = 0;
};

// Every key event of the program passes here first: the input devices
// count it, then the accelerators of the main window get it, from the main
// window and from the tool windows alike. The source editor is left out: its
// own shortcuts come first there (some share keys and command numbers with
// the main window's), and it passes on the keys it does not use.
class EmuApp::KeyFilter : public wxEventFilter {
public:
    explicit KeyFilter(EmuApp& app) : app_(app) { wxEvtHandler::AddFilter(this); }
    ~KeyFilter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP && type != wxEVT_CHAR_HOOK) return Event_Skip;
        const auto& key = static_cast<const wxKeyEvent&>(event);
        if (InputDevices::FeedKeyEvent(key)) return Event_Processed;
        if (type == wxEVT_KEY_UP || !AcceleratorsApply(key)) return Event_Skip;
        return app_.MainWnd->HandleAccelerator(key) ? Event_Processed : Event_Skip;
    }

private:
    bool AcceleratorsApply(const wxKeyEvent& key) const {
        MainWindow* main = app_.MainWnd;
        auto* window = wxDynamicCast(key.GetEventObject(), wxWindow);
        if (main == nullptr || window == nullptr || app_.ModalOpen()) return false;
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop == nullptr || !loop->IsMain()) return false;
        wxWindow* top = wxGetTopLevelParent(window);
        if (top == main) return true;
        return top != nullptr && top->GetParent() == main && top->HasFlag(wxFRAME_TOOL_WINDOW) &&
               dynamic_cast<SourceFrame*>(top) == nullptr;
    }

    EmuApp& app_;
};

EmuApp* EmuApp::Instance() { return TheApp.load(); }

EmuApp::EmuApp()
    : Clock{[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }},
      log_(std::make_shared<LogQueue>()) {
    emu::CoreInit();
    modal_ = std::make_unique<ModalTracker>();
    keyFilter_ = std::make_unique<KeyFilter>(*this);
    if (wxTheApp != nullptr) wxTheApp->Bind(wxEVT_ACTIVATE_APP, &EmuApp::OnActivateApp, this);
    TheApp = this;
}

EmuApp::~EmuApp() {
    Shutdown();
    if (wxTheApp != nullptr) wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &EmuApp::OnActivateApp, this);
    TheApp = nullptr;
}

// ---- Start-up and shut-down -------------------------------------------------

bool EmuApp::InitEmulator(const std::string& commandLine) {
    if (wxDisplayDepth() < 16) {
        ErrorBox("Your desktop needs to be at least 16bpp\n The program will now exit. ");
        return false;
    }
    // GTK's clipboard carries pictures as PNG: Save to clipboard needs the
    // toolkit's PNG converter.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    // The debugger's scroll bars page on a click beside the thumb, by the
    // steps each window gives them; only the thumb jumps.
    UsePagingTroughClicks();
    EmuCallbacks.ClearLog = ::ClearLog;
    EmuCallbacks.LogMessage = ::LogMessage;
    EmuCallbacks.ReadKeys = ::ReadKeys;
    EmuCallbacks.SetChannelOn = sound_feed::SetChannelOn;
    EmuCallbacks.SetChannelPan = sound_feed::SetChannelPan;
    EmuCallbacks.SetChannelRate = sound_feed::SetChannelRate;
    tool_windows::CreateDebugWindows(*this);
    ReadSettings(*this);
    ApplyBios();
    if (!CreateMainWindow()) return false;
    if (!InitDisplay() || !InitInput()) return false;
    {
        emu::EmulationLock lock;
        emu::SetBootFromBios(BootFromBIOS);
        emu::SetSoundEnabled(SoundEnabled);
    }
    InitSound();

    const size_t start = commandLine.find_first_not_of(' ');
    if (start != std::string::npos) {
        std::error_code error;
        const std::string current = std::filesystem::current_path(error).string();
        const std::string path = CartridgeOfCommandLine(commandLine.substr(start), current, ProgramFolder());
        if (LoadRom(path, false)) {
            SetRunning(true);
            tool_windows::UpdateDebugWindows();
        }
    }
    {
        emu::EmulationLock lock;
        emu::GbaReset();
        if (Debug)
            emu::SelectDebugMode();
        else
            emu::SelectFastMode();
    }
    RestartFpsSecond();
    return true;
}

void EmuApp::RestartFpsSecond() {
    FpsStamp = Clock.now();
    FrameCount = 0;
}

bool EmuApp::CreateMainWindow() {
    MainWnd = new MainWindow(*this);
    DxWnd = MainWnd->Picture();
    SetRunning(false);
    MainWnd->ShowFps(0);
    for (int i = 0; i < tool_windows::kCount; ++i)
        if (tool_windows::Placement(i).open) tool_windows::OpenDebugWindow(i);
    SetFrameSkip(FrameSkip);
    SetPriority(Priority);
    MainWnd->BuildRecentsMenu();
    UpdateOnTop();
    MainWnd->Bind(wxEVT_IDLE, &EmuApp::OnIdle, this);
    MainWnd->Show();
    // A window just shown counts as active until the window system says
    // otherwise: a window manager activates it at once, but on a server
    // without one no activation ever comes and the game would never start.
    Active = !MainWnd->IsIconized();
    return true;
}

bool EmuApp::InitDisplay() {
    if (DxWnd == nullptr) {
        ErrorBox("Failed initializing DirectDraw.");
        return false;
    }
    DxWnd->Fill(0);
    DisplayOk = true;
    return true;
}

bool EmuApp::InitInput() {
    std::string why;
    if (!Input.Create(MainWnd, &why)) {
        ErrorBox("Failed initializing DirectInput.", why);
        return false;
    }
    Input.Acquire(MainWnd->IsActive() && !MainWnd->IsIconized());
    Input.SetKeyMap(KeyNames);
    InputOk = true;
    return true;
}

void EmuApp::InitSound() {
    sound_feed::Bind(&Sound, &Running);
    std::string why;
    if (!sound_feed::StartSound(Sound, &why)) LogFrontEnd("playing without sound: " + why);
}

void EmuApp::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    if (MainWindow* window = MainWnd) {
        DetachMainWindow();
        window->Destroy();
    }
    if (Rom) {
        {
            emu::EmulationLock lock;
            Rom.reset();
        }
        ReportBackupErrors();
    }
    // Never under the emulation lock: a round may be waiting for it.
    Sound.Shutdown();
    sound_feed::Bind(nullptr, nullptr);
    Input.Release();
    InputOk = false;
    DisplayOk = false;
    tool_windows::DestroyDebugWindows();
    // Sound and joystick are SDL's; with both gone SDL lets go of what it
    // holds for the whole process (its D-Bus connection among them).
    SDL_Quit();
    emu::EmulationLock lock;
    EmuCallbacks = {};
}

void EmuApp::DetachMainWindow() {
    if (MainWnd == nullptr) return;
    MainWnd->Unbind(wxEVT_IDLE, &EmuApp::OnIdle, this);
    MainWnd->DetachApp();
    Input.Acquire(false);
    MainWnd = nullptr;
    DxWnd = nullptr;
    DisplayOk = false;
}

std::string EmuApp::ProgramFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string() + "/";
}

std::string EmuApp::CartridgeOfCommandLine(const std::string& commandLine, const std::string& currentFolder,
                                           const std::string& programFolder) {
    if (commandLine.empty()) return "";
    const std::filesystem::path given(commandLine);
    if (given.is_absolute()) return commandLine;
    std::error_code error;
    const std::filesystem::path inCurrent = std::filesystem::path(currentFolder) / given;
    if (std::filesystem::exists(inCurrent, error)) return inCurrent.string();
    const std::filesystem::path inProgram = std::filesystem::path(programFolder) / given;
    if (!programFolder.empty() && std::filesystem::exists(inProgram, error)) return inProgram.string();
    return inCurrent.string();
}

// ---- Message boxes ----------------------------------------------------------

void EmuApp::InfoBox(const std::string& text, wxWindow* owner) {
    wxMessageDialog box(owner != nullptr ? owner : MainWnd, wxString::FromUTF8(text), "MIRELO INFO",
                        wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

void EmuApp::ErrorBox(const std::string& text, const std::string& detail, wxWindow* owner) {
    wxMessageDialog box(owner != nullptr ? owner : MainWnd, wxString::FromUTF8(text), "MIRELO ERROR",
                        wxOK | wxICON_ERROR);
    if (!detail.empty()) box.SetExtendedMessage(wxString::FromUTF8(detail));
    box.ShowModal();
}

bool EmuApp::ConfirmBox(const std::string& text) {
    wxMessageDialog box(MainWnd, wxString::FromUTF8(text), "Confirmation", wxYES_NO | wxICON_INFORMATION);
    return box.ShowModal() == wxID_YES;
}

bool EmuApp::ModalOpen() const { return modal_->Open(); }

void EmuApp::LogFrontEnd(const std::string& line) {
    std::fprintf(stderr, "mirelo: %s\n", line.c_str());
    log_->Push(line);
}

// ---- Cartridge commands -----------------------------------------------------

void EmuApp::ReportBackupErrors() {
    std::vector<std::string> errors;
    {
        emu::EmulationLock lock;
        errors = emu::TakeBackupSaveErrors();
    }
    if (errors.empty()) return;
    std::string detail;
    for (const std::string& e : errors) detail += (detail.empty() ? "" : "\n") + e;
    ErrorBox("The cartridge's save memory could not be written !", detail);
}

void EmuApp::DropCartridgeAfterFailure() {
    if (Rom) {
        emu::EmulationLock lock;
        Rom.reset();
    }
    SetRunning(false);
    captureItems_ = false;
    // Without a cartridge the picture is black: the old game's picture goes
    // with it.
    RenderFrame();
    if (MainWnd != nullptr) {
        MainWnd->SetTitle("MIRELO");
        MainWnd->UpdateMenu();
    }
}

void EmuApp::AddRecent(const std::string& path) {
    if (path == Recent[0]) return;
    const std::string copy = path;
    for (size_t i = Recent.size() - 1; i > 0; --i) Recent[i] = Recent[i - 1];
    Recent[0] = copy;
    if (MainWnd != nullptr) MainWnd->BuildRecentsMenu();
}

bool EmuApp::LoadRom(const std::string& given, bool confirm) {
    // Taken as an absolute path first: the cartridge's folder becomes the
    // current folder, which would move a relative path.
    std::error_code error;
    std::string path = given;
    if (!path.empty()) {
        const std::filesystem::path absolute = std::filesystem::absolute(given, error);
        if (!error) path = absolute.string();
    }
    const std::string folder = DirOfPath(path);
    if (!folder.empty()) std::filesystem::current_path(folder, error);

    if (Rom) {
        if (confirm && !ConfirmBox("A rom is currently loaded. Are you sure you want to load a new game ?"))
            return false;
        EjectCartridge();
    }
    if (!InsertCartridge([&](std::string* why) { return emu::LoadCartridge(path, why); }, "Can't open file !"))
        return false;
    captureItems_ = true;
    if (MainWnd != nullptr) MainWnd->SetTitle(wxString::FromUTF8("MIRELO - " + FileNameOfPath(path)));
    AddRecent(path);
    if (MainWnd != nullptr) MainWnd->UpdateMenu();
    return true;
}

void EmuApp::EjectCartridge() {
    {
        emu::EmulationLock lock;
        Rom.reset();
    }
    ReportBackupErrors();
}

bool EmuApp::InsertCartridge(const std::function<emu::RomPtr(std::string* why)>& make, const char* failure) {
    std::string why;
    emu::RomPtr rom;
    {
        emu::EmulationLock lock;
        rom = make(&why);
    }
    if (!rom) {
        ErrorBox(failure, why);
        DropCartridgeAfterFailure();
        return false;
    }
    Rom = std::move(rom);
    ApplyBios();
    {
        emu::EmulationLock lock;
        emu::InsertRom(Rom.get());
    }
    return true;
}

bool EmuApp::ChooseRomFile(std::string* path) {
    wxFileDialog dialog(MainWnd, "choose a rom file", wxString::FromUTF8(RomPath), "",
                        "rom files (*.zip, *.gba, *.agb, *.rom, *.bin, *.elf)|*.zip;*.gba;*.agb;*.bin;*.rom;*.elf|"
                        "all files (*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    *path = dialog.GetPath().utf8_string();
    RomPath = DirOfPath(*path);
    return true;
}

bool EmuApp::NewRom(u32 bits) {
    if (Rom) {
        if (!ConfirmBox("A rom is currently loaded. Are you sure you want to lose your game ?")) return false;
        EjectCartridge();
    }
    if (!InsertCartridge([&](std::string* why) { return emu::CreateBlankCartridge(bits, why); },
                         "Can't create a new rom !"))
        return false;
    if (MainWnd != nullptr) MainWnd->SetTitle(wxString::Format("New rom %i mbits", static_cast<int>(bits / 1024)));
    if (MainWnd != nullptr) MainWnd->UpdateMenu();
    return true;
}

bool EmuApp::ReloadRom() {
    if (!Rom) return false;
    const std::string path = emu::CartridgePath(*Rom);
    EjectCartridge();
    return InsertCartridge([&](std::string* why) { return emu::LoadCartridge(path, why); }, "Can't open file !");
}

int EmuApp::SaveLoadStateDialog(bool load) {
    wxFileDialog dialog(MainWnd, "choose a file", wxString::FromUTF8(RomPath), "", "sta files (*.sta)|*.sta",
                        load ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return 0;
    std::string name = dialog.GetPath().utf8_string();
    std::string why;
    if (!load) {
        if (name.size() < 5 || !name.ends_with(".sta")) name += ".sta";
        bool saved;
        {
            emu::EmulationLock lock;
            saved = emu::SaveState(name, &why);
        }
        if (!saved) ErrorBox("Can't save the .sta file !", why);
        return saved ? 1 : 0;
    }
    emu::StateLoad result;
    {
        emu::EmulationLock lock;
        result = emu::LoadState(name, &why);
    }
    if (result != emu::StateLoad::Loaded) {
        ErrorBox("Problem with the .sta file !", why);
        return 0;
    }
    tool_windows::UpdateDebugWindows();
    // The loaded machine's picture at once: a stopped game draws no frame.
    RenderFrame();
    return 1;
}

bool EmuApp::ChooseBios(bool internal) {
    if (!internal) {
        wxFileDialog dialog(MainWnd, "choose a bios image file", "", "",
                            "bios files (*.gba, *.agb, *.rom, *.bin, *.bios)|*.gba;*.agb;*.bin;*.rom;*.bios",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return false;
        const std::string path = dialog.GetPath().utf8_string();
        std::string why;
        bool usable;
        {
            emu::EmulationLock lock;
            usable = emu::CheckBiosFile(path, &why);
        }
        if (!usable) {
            ErrorBox("Bios Loading failed !", why);
            return false;
        }
        BiosFile = path;
    } else {
        BiosFile.clear();
    }
    InfoBox("You have to reset mirelo in order to load the new bios");
    BiosReloadPending = true;
    return true;
}

bool EmuApp::ApplyBios() {
    if (!BiosReloadPending) return false;
    {
        emu::EmulationLock lock;
        if (BiosFile.empty()) {
            emu::InstallBuiltinBios();
        } else if (!emu::LoadBiosFile(BiosFile, nullptr)) {
            // The file may stand beside the cartridge (the current folder).
            // When it is not there either, the built-in BIOS runs but the
            // setting stays: one missing file must not erase it.
            const std::string name = FileNameOfPath(BiosFile);
            if (emu::LoadBiosFile(name, nullptr))
                BiosFile = name;
            else
                emu::InstallBuiltinBios();
        }
        biosMarkInternal_ = emu::BiosIsBuiltin();
    }
    BiosReloadPending = false;
    if (MainWnd != nullptr) MainWnd->UpdateMenu();
    return true;
}

// ---- Machine commands -------------------------------------------------------

void EmuApp::SetRunning(bool on) {
    Running = on;
    if (MainWnd != nullptr) MainWnd->ShowState(on ? "running" : "stopped");
}

void EmuApp::RunStop() {
    if (!Rom) return;
    if (!Running) {
        SetRunning(true);
        if (MainWnd != nullptr) MainWnd->SetFocus();
    } else {
        SetRunning(false);
        tool_windows::UpdateDebugWindows();
        RenderFrame();
    }
}

void EmuApp::Reset() {
    ApplyBios();
    ::ClearLog();
    {
        emu::EmulationLock lock;
        emu::GbaReset();
    }
    tool_windows::UpdateDebugWindows();
}

void EmuApp::DebugStep(emu::StepKind kind) {
    {
        emu::EmulationLock lock;
        emu::DebugStep(kind);
    }
    RenderFrame();
    if (Running) SetRunning(false);
    tool_windows::UpdateDebugWindows();
}

void EmuApp::SetDebugMode(bool on) {
    Debug = on;
    UpdateDlgs = on;
    {
        emu::EmulationLock lock;
        if (on)
            emu::SelectDebugMode();
        else
            emu::SelectFastMode();
    }
    if (on && Rom && !Running) tool_windows::UpdateDebugWindows();
    if (MainWnd != nullptr) MainWnd->UpdateMenu();
}

void EmuApp::SetFrameSkip(u32 n) {
    FrameSkip = n >= 30 ? 0 : n;
    if (MainWnd != nullptr) MainWnd->UpdateMenu();
}

void EmuApp::SetPriority(u32 n) {
    Priority = n >= 4 ? 2 : n;
    // Nice values for highest, above normal, normal, below normal. Raising
    // the priority needs privileges the program may not have.
    static constexpr int kNice[] = {-10, -5, 0, 5};
    const int nice = kNice[Priority];
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (!(errno == 0 && current == nice) && setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0)
        LogFrontEnd(std::string("the system refused the thread priority (nice ") + std::to_string(nice) +
                    "): " + std::strerror(errno));
    if (MainWnd != nullptr) MainWnd->UpdateMenu();
}

void EmuApp::UpdateOnTop() {
    if (MainWnd != nullptr) {
        const long style = MainWnd->GetWindowStyleFlag();
        const long wanted = MainWindowOnTop ? style | wxSTAY_ON_TOP : style & ~wxSTAY_ON_TOP;
        if (wanted != style) MainWnd->SetWindowStyleFlag(wanted);
    }
    tool_windows::SetOnTop(DbgWindowsOnTop);
    if (MainWnd != nullptr) MainWnd->UpdateMenu();
}

void EmuApp::ShowKeyConfig() {
    KeyConfigDialog dialog(MainWnd, *this);
    if (!dialog.Ready()) return;
    if (dialog.ShowModal() != wxID_OK) return;
    KeyNames = dialog.Names();
    Input.SetKeyMap(KeyNames);
}

void EmuApp::ShowRomInfo() {
    std::optional<emu::RomHeader> header;
    {
        emu::EmulationLock lock;
        if (emu::HasCartridge() && Rom) header = emu::ReadRomHeader(*Rom);
    }
    RomInfoDialog dialog(MainWnd, header);
    dialog.ShowModal();
}

void EmuApp::ShowAboutBox() {
    AboutBoxHost host;
    host.playSound = [this](std::span<const u8> wav) { Sound.PlayOnce(wav); };
    AboutBox box(MainWnd, std::move(host));
    box.ShowModal();
}

// ---- Activation -------------------------------------------------------------

void EmuApp::OnActivateApp(wxActivateEvent& event) {
    event.Skip();
    OnApplicationActivated(event.GetActive());
}

void EmuApp::OnApplicationActivated(bool active) {
    appActive_ = active;
    if (active)
        Active = MainWnd == nullptr || !MainWnd->IsIconized();
    else if (PWI)
        Active = false;
}

void EmuApp::OnMainWindowActivated(bool active) {
    if (active && !appActive_) OnApplicationActivated(true);
    if (InputOk && MainWnd != nullptr) Input.Acquire(active && !MainWnd->IsIconized());
}

void EmuApp::OnMinimised(bool minimised) {
    if (minimised) {
        Active = false;
        if (InputOk) Input.Acquire(false);
        tool_windows::HideAll();
    } else {
        Active = true;
        tool_windows::ShowAll();
        if (MainWnd != nullptr) MainWnd->SetFocus();
    }
}

// ---- Main loop --------------------------------------------------------------

bool EmuApp::FrameDue() const {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop != nullptr && loop->IsMain() && !ModalOpen() && Active && Running && Rom && MainWnd != nullptr;
}

void EmuApp::OnIdle(wxIdleEvent& event) {
    event.Skip();
    // The next frame comes with the toolkit loop's next idle round, not
    // through RequestMore: wxGTK answers RequestMore by calling the idle
    // handlers again in a loop of its own that asks GTK whether events are
    // pending, from inside GLib's dispatch of its idle source, and GLib
    // loses the reference it takes on a source that such a check finds
    // ready, so that source is never freed. The frame clock's paint source
    // is one every time the picture is painted: the program grew by some
    // 150 bytes a painted frame, for good.
    if (RunFrameIfDue() && FrameDue()) wxWakeUpIdle();
}

bool EmuApp::RunFrameIfDue() {
    if (!FrameDue()) return false;
    Input.PollJoystick();
    emu::FrameResult result;
    {
        emu::EmulationLock lock;
        result = emu::RunFrameFn();
    }
    // The streaming thread runs the keypad interrupt test with every fill;
    // while nothing streams (no device, a rate that does not play) it runs
    // here, or a program waiting for a key interrupt would never wake.
    if (!Sound.Streaming()) {
        emu::EmulationLock lock;
        emu::CheckKeypadIrq();
    }
    Input.EndFrame();
    ++TotalFrames;
    if (result == emu::FrameResult::Stopped) {
        tool_windows::UpdateDebugWindows();
        SetRunning(false);
        RenderFrame();
    } else if (PresentFrame() < 0) {
        ErrorBox("Displaying the next frame failed. The program will now exit. ");
        // The normal way out: recording stopped, settings written.
        if (MainWnd != nullptr) MainWnd->Close(true);
    }
    return true;
}

int EmuApp::PresentFrame() {
    using namespace std::chrono;
    ++FrameCount;
    auto now = Clock.now();
    if (LimitFps) {
        while (static_cast<u64>(duration_cast<microseconds>(now - FpsStamp).count()) / FrameCount <
               static_cast<u64>(kFrameTime.count())) {
            Clock.sleep(milliseconds(1));
            now = Clock.now();
        }
    }
    if (now - FpsStamp >= seconds(1)) {
        if (MainWnd != nullptr) MainWnd->ShowFps(FrameCount);
        FrameCount = 0;
        FpsStamp = Clock.now();
    }
    const bool skip = (FrameCount & FrameSkip) != 0;
    {
        emu::EmulationLock lock;
        emu::SetSkipFrame(skip);
    }
    if (UpdateDlgs) tool_windows::UpdateDebugWindows();
    if (!skip) {
        const int result = RenderFrame();
        if (result < 0) return result;
    }
    if (Recording) capture::WriteAviFrame(*this);
    return 0;
}

int EmuApp::RenderFrame() {
    DisplayPanel* panel = DxWnd.get();
    if (panel == nullptr || panel->IsBeingDeleted()) return kDisplayLost;
    {
        emu::EmulationLock lock;
        if (Rom)
            panel->ConvertFrame(emu::FrameBuffer());
        else
            panel->Fill(0);
    }
    panel->Blit();
    return 0;
}

// ---- Callbacks of the core --------------------------------------------------

void ClearLog() {
    if (EmuApp* app = EmuApp::Instance()) app->Log().PushClear();
}

void LogMessage(const char* line) {
    if (EmuApp* app = EmuApp::Instance()) app->Log().Push(line);
}

void ReadKeys() {
    u16 pressed = 0;
    if (EmuApp* app = EmuApp::Instance()) {
        if (app->Input.Acquired()) pressed = app->Input.PressedKeys();
        app->KeyPressed = pressed;
    }
    emu::SetKeyInput(static_cast<u16>(emu::kNoKeysPressed & ~pressed));
}
