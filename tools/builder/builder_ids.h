// TavikBuilder's control ids and command numbers.
#pragma once

enum ControlId : int {
    kIdFileList = 1001,
    kIdPathEdit = 1002,  // hidden: follows the list's folder
    kIdChooseSrcFolder = 1003,
    kIdFolderTree = 1004,
    kIdOutputPane = 1005,
    kIdBuild = 1006,
    kIdStop = 1007,
    kIdChooseDestRom = 1008,
    kIdPathBox = 1,  // both path boxes
};

// The menu's command numbers.
enum Command : int {
    kCmdExit = 32773,
    kCmdChooseSrcFolder = 32777,
    kCmdChooseDestRom = 32778,
    kCmdBuild = 32779,
    kCmdRunMirelo = 32780,
    kCmdAbout = 32781,
    kCmdStopBuild = 32782,
};

// wx takes menu ids below 0x7FFF only: menus are built and dispatched with
// these ids, one per command, clear of the control ids and wx's own.
constexpr int kMenuIdBase = 20000;
constexpr int MenuId(int command) { return kMenuIdBase + (command - 32768); }
constexpr int CommandOf(int menuId) { return menuId - kMenuIdBase + 32768; }
