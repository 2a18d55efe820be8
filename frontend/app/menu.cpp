// Menu 130 and accelerator table 131 of the main window, as tables, and the
// menu's gray and check states.
#include <wx/menu.h>

#include "frontend/app/app.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/helpers.h"
#include "frontend/app/main_window.h"
#include "frontend/debugger/tool_windows.h"

namespace {

// Popups whose gray state the program changes.
enum class Popup { None, Recents, NewGame, Screenshot, VideoCapture, View };

// Top and PopupBegin each open a menu that a matching End closes; the other kinds add one line to
// the innermost open menu. BuildMenuBar reads the table in order, so every line must lie between a
// Top and its End, and one End too few would put later menus inside the wrong parent.
enum class Kind { Top, Item, Check, Separator, PopupBegin, End };
struct MenuLine {
    Kind kind;
    int id;  // command, or the Popup for PopupBegin
    // Null for Separator and End, whose captions are not used. In an item, a tab divides the text
    // from the shortcut that wxWidgets shows beside it.
    const char* caption;
};
constexpr MenuLine Item(int id, const char* caption) { return {Kind::Item, id, caption}; }
constexpr MenuLine Check(int id, const char* caption) { return {Kind::Check, id, caption}; }
// The Popup travels in id as an int and BuildMenuBar casts it back. With the default, None, no
// pointer to the popup's item is kept, so UpdateMenu does not gray that popup as a whole.
constexpr MenuLine Sub(const char* caption, Popup popup = Popup::None) {
    return {Kind::PopupBegin, static_cast<int>(popup), caption};
}
constexpr MenuLine Top(const char* caption) { return {Kind::Top, 0, caption}; }
constexpr MenuLine kSeparator{Kind::Separator, 0, nullptr};
constexpr MenuLine kEnd{Kind::End, 0, nullptr};

// Menu 130. Items whose gray state depends on nothing start as UpdateMenu
// leaves them; the rest follow the command table's rules.
constexpr MenuLine kMenu[] = {
    Top("Sorvane Networks CORE"),
    Item(cmd::kLoadAndRun, "Load Velko &file and run Velko"),
    Item(cmd::kLoad, "Load Velko file"),
    Sub("Recents", Popup::Recents),
    Item(cmd::kRecentsReset, "Reset"),
    kSeparator,
    kEnd,
    Sub("&New Game", Popup::NewGame),
    Item(cmd::kNewGame32, "32 mbits"),
    kEnd,
    Item(cmd::kReload, "Reload\tF2"),
    Item(cmd::kRomInfo, "Velko &Information"),
    kSeparator,
    Item(cmd::kRemoveCartridge, "Remove Velko cartridge"),
    kSeparator,
    Item(cmd::kRunStop, "&Run/Stop\tF4"),
    Item(cmd::kReset, "Rese&t\tF5"),
    kSeparator,
    Item(cmd::kLoadState, "&Load Velko Save"),
    Item(cmd::kSaveState, "&Save Velko State"),
    kSeparator,
    Sub("Screenshot", Popup::Screenshot),
    Item(cmd::kScreenshotFile, "Save to file\tF12"),
    Item(cmd::kScreenshotClipboard, "Save to clipboard\tCtrl-F12"),
    kEnd,
    Sub("Video Capture", Popup::VideoCapture),
    Item(cmd::kAviStart, "Start\tF11"),
    Item(cmd::kAviStop, "Stop\tCtrl-F11"),
    kEnd,
    kSeparator,
    Item(cmd::kQuit, "&Quit\tAlt+F4"),
    kEnd,

    Top("&Options"),
    Check(cmd::kPauseWhenInactive, "Pause when inactive"),
    Item(cmd::kKeys, "Keys"),
    Check(cmd::kVSync, "Vsync"),
    Check(cmd::kLimitSpeed, "Limit speed (60 fps)"),
    Sub("Priority"),
    Check(cmd::kPriorityHighest, "Highest"),
    Check(cmd::kPriorityAboveNormal, "Above Normal"),
    Check(cmd::kPriorityNormal, "Normal"),
    Check(cmd::kPriorityBelowNormal, "Below Normal"),
    kEnd,
    Sub("Sound"),
    Check(cmd::kSoundEnable, "Enable"),
    kSeparator,
    Check(cmd::kLatencyLow, "Low latency"),
    Check(cmd::kLatencyMedium, "Medium latency"),
    Check(cmd::kLatencyHigh, "High latency"),
    kEnd,
    Sub("Bios"),
    Check(cmd::kBiosInternal, "internal"),
    Check(cmd::kBiosFile, "file"),
    kSeparator,
    Check(cmd::kBootFromBios, "Boot from BIOS"),
    kEnd,
    Sub("FrameSkip"),
    Check(cmd::kFrameSkip0, "0 (normal)"),
    Check(cmd::kFrameSkip1, "1"),
    Check(cmd::kFrameSkip3, "3"),
    Check(cmd::kFrameSkip5, "5"),
    Check(cmd::kFrameSkip29, "29"),
    kEnd,
    Item(cmd::kFileAssociations, "File associations"),
    kEnd,

    Top("&Debug"),
    Check(cmd::kDebugEnable, "&Enable"),
    Check(cmd::kUpdateDialogs, "Update Dialogs\tF6"),
    Sub("View", Popup::View),
    Check(cmd::kViewCpu, "CPU"),
    Check(cmd::kViewDisasm, "Disasm"),
    Check(cmd::kViewMemory, "Memory"),
    Check(cmd::kViewPalette, "Palette"),
    Check(cmd::kViewScreen, "Screen"),
    Check(cmd::kViewVram, "Vram"),
    Check(cmd::kViewSprites, "Sprites"),
    Check(cmd::kViewConsole, "Console"),
    Check(cmd::kViewRegisters, "Registers"),
    Check(cmd::kViewSource, "Source"),
    kEnd,
    Item(cmd::kStepInto, "Step &Into\tF7"),
    Item(cmd::kStepOver, "Step &Over\tF8"),
    Item(cmd::kStepLine, "Step &Line\tF9"),
    Item(cmd::kStepFrame, "Step &Frame\tF10"),
    kEnd,

    Top("&Window"),
    Item(cmd::kZoom1, "Zoom x &1 (100%)"),
    Item(cmd::kZoom1 + 1, "Zoom x &2 (200%)"),
    Item(cmd::kZoom1 + 2, "Zoom x &3 (300%)"),
    Item(cmd::kZoom4, "Zoom x &4 (400%)"),
    kSeparator,
    Sub("Window on &top"),
    Check(cmd::kOnTopMain, "Main window"),
    Check(cmd::kOnTopDebug, "Dbg windows"),
    kEnd,
    kEnd,

    Top("&Help"),
    Item(cmd::kAbout, "&About Sorvane Networks Velko Console 2007"),
    kEnd,
};
// Zero-based position of Help among the Top lines of kMenu: Options is 1, Debug 2, Window 3, Help
// 4. EnableTop works by position, so adding or moving a Top line means changing this number.
constexpr size_t kHelpMenu = 4;

// Accelerator table 131.
struct Accelerator {
    // Compared for equality with the modifiers held down, so F4 and Alt+F4 are separate entries.
    int modifiers;
    // Letters are given in upper case, because HandleAccelerator raises a to z before it compares.
    int key;
    int command;
};
// Searched from the top, and the first match wins. kFifoLog and kCtrlT have no line in kMenu, so
// this table is what gives them a key.
constexpr Accelerator kAccelerators[] = {
    {wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_ALT, 'S', cmd::kFifoLog},
    {wxMOD_CONTROL, 'T', cmd::kCtrlT},
    {wxMOD_NONE, WXK_F2, cmd::kReload},
    {wxMOD_NONE, WXK_F4, cmd::kRunStop},
    {wxMOD_ALT, WXK_F4, cmd::kQuit},
    {wxMOD_NONE, WXK_F5, cmd::kReset},
    {wxMOD_NONE, WXK_F6, cmd::kUpdateDialogs},
    {wxMOD_NONE, WXK_F7, cmd::kStepInto},
    {wxMOD_NONE, WXK_F8, cmd::kStepOver},
    {wxMOD_NONE, WXK_F9, cmd::kStepLine},
    {wxMOD_NONE, WXK_F10, cmd::kStepFrame},
    {wxMOD_NONE, WXK_F11, cmd::kAviStart},
    {wxMOD_CONTROL, WXK_F11, cmd::kAviStop},
    {wxMOD_NONE, WXK_F12, cmd::kScreenshotFile},
    {wxMOD_CONTROL, WXK_F12, cmd::kScreenshotClipboard},
};

// A file name as a menu caption: '&' stands for itself.
wxString LiteralCaption(const std::string& text) {
    wxString caption = wxString::FromUTF8(text);
    // wxWidgets takes a single & as the mark of a mnemonic and does not show it. R&D.bin becomes
    // R&&D.bin and is displayed as R&D.bin.
    caption.Replace("&", "&&");
    return caption;
}

}  // namespace

// Walks kMenu once, with a stack of the menus still open. Along the way it stores the popup items
// that UpdateMenu and BuildRecentsMenu work on, so it has to run before either of them.
void MainWindow::BuildMenuBar() {
    auto* bar = new wxMenuBar;
    std::vector<wxMenu*> open;  // the popups being filled, innermost last
    // Pushed and popped in step with open, so the last elements of both describe the same menu.
    std::vector<std::pair<const char*, Popup>> openInfo;
    for (const MenuLine& line : kMenu) {
        switch (line.kind) {
            case Kind::Top:
                open.push_back(new wxMenu);
                openInfo.emplace_back(line.caption, Popup::None);
                break;
            case Kind::PopupBegin:
                open.push_back(new wxMenu);
                openInfo.emplace_back(line.caption, static_cast<Popup>(line.id));
                break;
            case Kind::Item:
                open.back()->Append(WxIdOf(line.id), wxString::FromUTF8(line.caption));
                break;
            case Kind::Check:
                open.back()->AppendCheckItem(WxIdOf(line.id), wxString::FromUTF8(line.caption));
                break;
            case Kind::Separator:
                open.back()->AppendSeparator();
                break;
            case Kind::End: {
                wxMenu* menu = open.back();
                // A copy, not a reference, because the element is destroyed by the pop below while
                // caption and popup are still needed.
                const auto [caption, popup] = openInfo.back();
                open.pop_back();
                openInfo.pop_back();
                // An empty stack means this End closed a Top menu, which goes on the bar;
                // otherwise the menu becomes a submenu of the one around it. Either way wxWidgets
                // owns it from then on.
                if (open.empty()) {
                    bar->Append(menu, wxString::FromUTF8(caption));
                    if (firstPopup_ == nullptr) firstPopup_ = menu;
                    break;
                }
                // The returned item belongs to the parent menu. It is the handle for graying the
                // whole popup, and GetSubMenu leads from it back to the popup's contents.
                wxMenuItem* item = open.back()->AppendSubMenu(menu, wxString::FromUTF8(caption));
                switch (popup) {
                    case Popup::Recents: recentsPopup_ = item; break;
                    case Popup::NewGame: newGamePopup_ = item; break;
                    case Popup::Screenshot: screenshotPopup_ = item; break;
                    case Popup::VideoCapture: videoPopup_ = item; break;
                    case Popup::View: viewPopup_ = item; break;
                    case Popup::None: break;
                }
                break;
            }
        }
    }
    // GetMenuBar gives the new bar only after this call, so FindCommandItem and UpdateMenu cannot
    // reach its items earlier.
    SetMenuBar(bar);
}

// Null when there is no menu bar, when the command maps to wxID_NONE, or when the bar has no such
// item, so a caller has to test the result.
wxMenuItem* MainWindow::FindCommandItem(int command) const {
    wxMenuBar* bar = GetMenuBar();
    const int id = WxIdOf(command);
    return bar != nullptr && id != wxID_NONE ? bar->FindItem(id) : nullptr;
}

void MainWindow::BuildRecentsMenu() {
    if (!app_) return;
    // Positions 0 and 1 are the fixed Reset and separator lines from kMenu; what follows are file
    // entries. With three files there are five items, and position 2 is destroyed three times
    // until two remain.
    wxMenu* recents = recentsPopup_->GetSubMenu();
    while (recents->GetMenuItemCount() > 2) recents->Destroy(recents->FindItemByPosition(2));
    // The first empty string ends the list, so an entry behind a gap is not shown. Entry i gets
    // the command kRecentFirst + i, which keeps menu order and index in Recent the same.
    for (size_t i = 0; i < app_->Recent.size() && !app_->Recent[i].empty(); ++i)
        recents->Append(WxIdOf(cmd::kRecentFirst + static_cast<int>(i)), LiteralCaption(FileNameOfPath(app_->Recent[i])));
    UpdateMenu();
}

// Recomputes every state from the application's current values and remembers nothing itself, so it
// has to be called after a change that should show in the menu. Without a menu bar or application
// it does nothing.
void MainWindow::UpdateMenu() {
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr || !app_) return;
    for (const Command& c : Commands())
        if (wxMenuItem* item = bar->FindItem(WxIdOf(c.id))) item->Enable(RuleAllows(c.rule));

    const bool cartridge = app_->Rom != nullptr;
    newGamePopup_->Enable(false);
    screenshotPopup_->Enable(cartridge && app_->CaptureItemsEnabled());
    videoPopup_->Enable(cartridge && app_->CaptureItemsEnabled());
    viewPopup_->Enable(app_->Debug);
    bar->EnableTop(kHelpMenu, false);

    // wxMenuItem::Check is valid only for checkable items, so a command that kMenu lists as a
    // plain Item, or not at all, is passed over.
    auto check = [&](int command, bool on) {
        if (wxMenuItem* item = bar->FindItem(WxIdOf(command)); item != nullptr && item->IsCheckable())
            item->Check(on);
    };
    check(cmd::kPauseWhenInactive, app_->PWI);
    check(cmd::kVSync, app_->VSync);
    check(cmd::kLimitSpeed, app_->LimitFps);
    // Relies on the four priority commands having consecutive ids. Priority 2 checks
    // kPriorityHighest + 2 and clears the other three; a value above 3 leaves all four clear.
    for (int n = 0; n < 4; ++n) check(cmd::kPriorityHighest + n, app_->Priority == static_cast<u32>(n));
    check(cmd::kSoundEnable, app_->SoundEnabled);
    // These groups are check items, not radio items, so wxWidgets does not clear the old mark.
    // Each member is set or cleared here from the same value.
    check(cmd::kLatencyLow, app_->Sound.Latency() == 4);
    check(cmd::kLatencyMedium, app_->Sound.Latency() == 8);
    check(cmd::kLatencyHigh, app_->Sound.Latency() == 16);
    check(cmd::kBiosInternal, app_->BiosMarkInternal());
    check(cmd::kBiosFile, !app_->BiosMarkInternal());
    check(cmd::kBootFromBios, app_->BootFromBIOS);
    // A FrameSkip outside these five, such as 2, leaves the group without a mark.
    check(cmd::kFrameSkip0, app_->FrameSkip == 0);
    check(cmd::kFrameSkip1, app_->FrameSkip == 1);
    check(cmd::kFrameSkip3, app_->FrameSkip == 3);
    check(cmd::kFrameSkip5, app_->FrameSkip == 5);
    check(cmd::kFrameSkip29, app_->FrameSkip == 29);
    check(cmd::kDebugEnable, app_->Debug);
    check(cmd::kUpdateDialogs, app_->UpdateDlgs);
    // The view commands must be numbered from kViewFirst in the order of the tool window indices.
    for (int i = 0; i < tool_windows::kCount; ++i) check(cmd::kViewFirst + i, tool_windows::IsOpen(i));
    check(cmd::kOnTopMain, app_->MainWindowOnTop);
    check(cmd::kOnTopDebug, app_->DbgWindowsOnTop);
}

// True when the key matched an entry and its command was run, false when the key is left for
// others to handle.
bool MainWindow::HandleAccelerator(const wxKeyEvent& event) {
    // Other modifier bits are dropped first, since the comparison below is for equality and a
    // stray bit would prevent a match.
    const int modifiers = event.GetModifiers() & (wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_ALT);
    int key = event.GetKeyCode();
    // Moves a lower-case letter to the table's upper case: 't' is 116, less 32 gives 84, 'T'.
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    for (const Accelerator& a : kAccelerators) {
        if (a.key != key || a.modifiers != modifiers) continue;
        RunCommand(a.command);
        return true;
    }
    return false;
}
