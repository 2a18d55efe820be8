// The main window's command numbers, as menu 130 and accelerator table 131
// give them. The program speaks these numbers everywhere (tables, tests,
// logs); wx only sees them through WxIdOf, because it refuses menu ids at
// or above 0x7FFF.
#pragma once

namespace cmd {

// First popup: cartridge, machine, state, capture, quit.
constexpr int kLoadAndRun = 32771;
constexpr int kLoad = 32772;
constexpr int kRecentsReset = 32839;
constexpr int kRecentFirst = 37000;  // 37000-37009: Recent[0-9]
constexpr int kRecentLast = 37009;
constexpr int kNewGame32 = 32844;
constexpr int kReload = 32821;
constexpr int kRomInfo = 32773;
constexpr int kRemoveCartridge = 32829;
constexpr int kRunStop = 32774;
constexpr int kReset = 32804;
constexpr int kLoadState = 32787;
constexpr int kSaveState = 32788;
constexpr int kScreenshotFile = 32865;
constexpr int kScreenshotClipboard = 32867;
constexpr int kAviStart = 32861;
constexpr int kAviStop = 32863;
constexpr int kQuit = 32803;

// Options.
constexpr int kPauseWhenInactive = 32838;
constexpr int kKeys = 32789;
constexpr int kVSync = 32799;
constexpr int kLimitSpeed = 32841;
constexpr int kPriorityHighest = 32871;  // 32871-32874: priority 0-3
constexpr int kPriorityAboveNormal = 32872;
constexpr int kPriorityNormal = 32873;
constexpr int kPriorityBelowNormal = 32874;
constexpr int kSoundEnable = 32828;
constexpr int kLatencyLow = 32860;
constexpr int kLatencyMedium = 32862;
constexpr int kLatencyHigh = 32866;
constexpr int kBiosInternal = 32819;
constexpr int kBiosFile = 32820;
constexpr int kBootFromBios = 32827;
constexpr int kFrameSkip0 = 32900;
constexpr int kFrameSkip1 = 32901;
constexpr int kFrameSkip3 = 32902;
constexpr int kFrameSkip5 = 32903;
constexpr int kFrameSkip29 = 32905;
constexpr int kFileAssociations = 32877;

// Debug.
constexpr int kDebugEnable = 32830;
constexpr int kUpdateDialogs = 32826;
constexpr int kViewFirst = 32850;  // 32850-32859: tool window id - 32850
constexpr int kViewCpu = 32850;
constexpr int kViewDisasm = 32851;
constexpr int kViewMemory = 32852;
constexpr int kViewPalette = 32853;
constexpr int kViewScreen = 32854;
constexpr int kViewSprites = 32855;
constexpr int kViewConsole = 32856;
constexpr int kViewRegisters = 32857;
constexpr int kViewVram = 32858;
constexpr int kViewSource = 32859;
constexpr int kViewLast = 32859;
constexpr int kStepInto = 32795;
constexpr int kStepOver = 32833;
constexpr int kStepLine = 32831;
constexpr int kStepFrame = 32832;

// Window.
constexpr int kZoom1 = 32805;  // 32805-32808: zoom 1-4
constexpr int kZoom4 = 32808;
constexpr int kOnTopMain = 32869;
constexpr int kOnTopDebug = 32870;

// Help.
constexpr int kAbout = 32777;

// Accelerators without a menu item.
constexpr int kFifoLog = 1093;  // Ctrl+Shift+Alt+S
constexpr int kCtrlT = 32825;   // Ctrl+T: handled by nobody

}  // namespace cmd

// The wx id of a command number, and back. Numbers 32768-39999 are moved
// down to 10000-17231; numbers below 10000 stay as they are, except wx's
// own ids (4999-5999), which are no commands. WxIdOf gives wxID_NONE for a
// number it cannot map, CommandOf gives -1 for an id that maps no number.
int WxIdOf(int command);
int CommandOf(int wxId);
