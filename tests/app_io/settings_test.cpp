// The settings file: a first start writes every key with its default, odd
// values come back as the program reads them, unknown keys and closed tool
// windows' placement stay, and the main window's place and size survive
// start after start.
#include <gtest/gtest.h>

#include <wx/menu.h>

#include <cstdlib>
#include <filesystem>

#include "frontend/app/command_ids.h"
#include "frontend/app/display_panel.h"
#include "frontend/app/main_window.h"
#include "frontend/app/settings.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/app_io/app_fixture.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/gui/screenshot.h"

namespace {

using SettingsTest = AppIoTest;

TEST_F(SettingsTest, AFirstStartUsesTheDefaultsAndWritesEveryKey) {
    Start();
    EXPECT_EQ(app_->MainWindowWidth, 240);
    EXPECT_EQ(app_->MainWindowHeight, 160);
    EXPECT_TRUE(app_->LimitFps);
    EXPECT_TRUE(app_->PWI);
    EXPECT_TRUE(app_->SoundEnabled);
    EXPECT_EQ(app_->Sound.Latency(), 8);
    EXPECT_EQ(app_->FrameSkip, 0u);
    EXPECT_EQ(app_->Priority, 2u);
    EXPECT_TRUE(app_->BiosMarkInternal());
    EXPECT_TRUE(Checked(cmd::kLatencyMedium));
    EXPECT_TRUE(Checked(cmd::kSoundEnable));
    EXPECT_TRUE(Checked(cmd::kLimitSpeed));
    EXPECT_TRUE(Checked(cmd::kPauseWhenInactive));
    EXPECT_TRUE(Checked(cmd::kPriorityNormal));
    // The window stands where the settings put it (the server has no window
    // manager to move it).
    EXPECT_EQ(app_->MainWnd->GetPosition(), wxPoint(300, 200));
    Close();

    const std::string expected =
        "[ROMS]\nRomPath=\nRecent0=\nRecent1=\nRecent2=\nRecent3=\nRecent4=\nRecent5=\nRecent6=\nRecent7=\n"
        "Recent8=\nRecent9=\n\n"
        "[SCREEN]\nMainWindowXpos=300\nMainWindowYpos=200\nMainWindowWidth=240\nMainWindowHeight=160\n"
        "DebugCPU=0\nDebugDisasm=0\nDebugMemory=0\nDebugPalette=0\nDebugScreen=0\nDebugSprites=0\n"
        "DebugConsole=0\nDebugIoRegs=0\nDebugVRAM=0\nDebugSource=0\n"
        "MainWindowOnTop=0\nDbgWindowsOnTop=0\nUpdateDlgs=0\n\n"
        "[EMULATION]\nBootFromBIOS=0\nVSync=0\nLimitFps=1\nPWI=1\nSoundEnabled=1\nSoundLatency=8\nFrameSkip=0\n"
        "Priority=2\nBiosFile=\nDebug=0\n\n"
        "[KEYS]\nKey_A=V\nKey_B=B\nKey_SELECT=SPACE\nKey_START=RETURN\nKey_RIGHT=RIGHT\nKey_LEFT=LEFT\n"
        "Key_UP=UP\nKey_DOWN=DOWN\nKey_R=G\nKey_L=F\n";
    EXPECT_EQ(SettingsText(), expected);
}

// Values the program puts right on its way in go out as it uses them;
// whatever it does not know stays.
TEST_F(SettingsTest, OddValuesComeBackAsTheProgramUsesThemAndUnknownKeysStay) {
    WriteSettingsText(
        "; my notes\n"
        "[emulation]\n"
        "FrameSkip=31\n"
        "Priority=7\n"
        "SoundLatency=4\n"
        "LimitFps=  yes\n"
        "PWI=5\n"
        "Favourite=kept\n"
        "[Keys]\n"
        "Key_A=RIGHTSHIFT\n"
        "Key_B=\"NUMPADENTER\"\n"
        "[Elsewhere]\n"
        "Anything=at all\n");
    Start();
    EXPECT_EQ(app_->FrameSkip, 0u);
    EXPECT_EQ(app_->Priority, 2u);
    EXPECT_EQ(app_->Sound.Latency(), 4);
    EXPECT_TRUE(Checked(cmd::kLatencyLow));
    EXPECT_FALSE(Checked(cmd::kLatencyMedium));
    EXPECT_TRUE(Checked(cmd::kFrameSkip0));
    EXPECT_FALSE(app_->LimitFps) << "text that is not a number reads as 0";
    EXPECT_TRUE(app_->PWI);
    // Key names are read whole, up to the key table's longest.
    EXPECT_EQ(app_->KeyNames[0], "RIGHTSHIFT");
    EXPECT_EQ(app_->KeyNames[1], "NUMPADENTER");
    Close();

    EXPECT_EQ(Setting("EMULATION", "FrameSkip"), "0");
    EXPECT_EQ(Setting("EMULATION", "Priority"), "2");
    EXPECT_EQ(Setting("EMULATION", "SoundLatency"), "4");
    EXPECT_EQ(Setting("EMULATION", "LimitFps"), "0");
    EXPECT_EQ(Setting("EMULATION", "PWI"), "1");
    EXPECT_EQ(Setting("EMULATION", "Favourite"), "kept");
    EXPECT_EQ(Setting("Elsewhere", "Anything"), "at all");
    EXPECT_EQ(Setting("KEYS", "Key_A"), "RIGHTSHIFT");
    EXPECT_EQ(Setting("KEYS", "Key_B"), "NUMPADENTER");
    EXPECT_EQ(SettingsText().rfind("; my notes\n[emulation]\n", 0), 0u) << SettingsText();
}

TEST_F(SettingsTest, OnlyTheThreeLatenciesAreTaken) {
    struct Case {
        const char* text;
        u8 latency;
        int command;
    };
    for (const Case& c : {Case{"16", 16, cmd::kLatencyHigh}, Case{"6", 8, cmd::kLatencyMedium},
                          Case{"260", 8, cmd::kLatencyMedium}, Case{"-4", 8, cmd::kLatencyMedium},
                          Case{"4", 4, cmd::kLatencyLow}}) {
        SCOPED_TRACE(c.text);
        WriteSettingsText(std::string("[EMULATION]\nSoundLatency=") + c.text + "\n");
        Start();
        EXPECT_EQ(app_->Sound.Latency(), c.latency);
        EXPECT_TRUE(Checked(c.command));
        // The device came up with the latency the settings gave.
        if (app_->Sound.DeviceOpen()) {
            EXPECT_EQ(app_->Sound.Slot(0).bufferBytes, SoundOutput::BufferSize(c.latency, 44100, 8, 2));
        }
        Close();
        EXPECT_EQ(Setting("EMULATION", "SoundLatency"), std::to_string(c.latency));
    }
}

// Open tool windows write their placement; closed ones keep what the file
// held, and a window never opened writes no placement at all.
TEST_F(SettingsTest, ToolWindowPlacementIsWrittenForOpenWindowsOnly) {
    WriteSettingsText(
        "[SCREEN]\n"
        "DebugCPU=0\nCPUWindowXpos=77\nCPUWindowYpos=88\n"
        "DebugConsole=1\nConsoleWindowXpos=5\nConsoleWindowYpos=6\nConsoleWindowXSize=900\nConsoleWindowYSize=500\n"
        "DebugMemory=0\nMemoryWindowXSize=640\n");
    Start();
    EXPECT_TRUE(tool_windows::Placement(tool_windows::kConsole).open);
    // (The console opens at that size: it is larger than its smallest.)
    EXPECT_EQ(tool_windows::Placement(tool_windows::kConsole).width, 900);
    EXPECT_EQ(tool_windows::Placement(tool_windows::kCpu).x, 77);
    // The windows move while they are open; Disasm (resizable) and Palette
    // (fixed) open.
    tool_windows::Placement(tool_windows::kConsole) = {true, 11, 22, 333, 444};
    tool_windows::Placement(tool_windows::kDisasm) = {true, -10, 40, 500, 260};
    tool_windows::Placement(tool_windows::kPalette) = {true, 1, 2, 99, 99};
    Close();

    struct Key {
        const char* key;
        const char* value;  // nullptr: absent
    };
    const Key keys[] = {
        {"DebugConsole", "1"},        {"ConsoleWindowXpos", "11"}, {"ConsoleWindowYpos", "22"},
        {"ConsoleWindowXSize", "333"}, {"ConsoleWindowYSize", "444"}, {"DebugDisasm", "1"},
        {"DisasmWindowXpos", "-10"},  {"DisasmWindowXSize", "500"}, {"DebugPalette", "1"},
        {"PaletteWindowXpos", "1"},   {"PaletteWindowXSize", nullptr}, {"DebugCPU", "0"},
        {"CPUWindowXpos", "77"},      {"CPUWindowYpos", "88"},      {"MemoryWindowXSize", "640"},
        {"MemoryWindowXpos", nullptr}, {"SpritesWindowXpos", nullptr},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        if (k.value == nullptr)
            EXPECT_FALSE(HasSetting("SCREEN", k.key));
        else
            EXPECT_EQ(Setting("SCREEN", k.key), k.value);
    }
}

TEST_F(SettingsTest, RecentFilesAreKeptNewestFirstAndReset) {
    WriteSettingsText("[ROMS]\nRecent0=/old/one.gba\nRecent1=/old/two & more.gba\nRecent3=/after/a/gap.gba\n");
    Start();
    EXPECT_EQ(app_->Recent[1], "/old/two & more.gba");
    wxMenuItem* item = app_->MainWnd->FindCommandItem(cmd::kRecentFirst + 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "two && more.gba");
    EXPECT_EQ(app_->MainWnd->FindCommandItem(cmd::kRecentFirst + 2), nullptr) << "the first empty entry ends the list";
    ASSERT_TRUE(app_->LoadRom(Cart("capture_pattern.gba"), false));
    EXPECT_EQ(app_->Recent[0], Cart("capture_pattern.gba"));
    EXPECT_EQ(app_->Recent[1], "/old/one.gba");
    Close();
    EXPECT_EQ(Setting("ROMS", "Recent0"), Cart("capture_pattern.gba"));
    EXPECT_EQ(Setting("ROMS", "Recent2"), "/old/two & more.gba");
    EXPECT_EQ(Setting("ROMS", "Recent4"), "/after/a/gap.gba");

    Start();
    EXPECT_TRUE(Enabled(cmd::kRecentsReset));
    ASSERT_TRUE(app_->MainWnd->RunCommand(cmd::kRecentsReset));
    EXPECT_FALSE(Enabled(cmd::kRecentsReset));
    EXPECT_EQ(app_->MainWnd->FindCommandItem(cmd::kRecentFirst), nullptr);
    Close();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Setting("ROMS", "Recent" + std::to_string(i)), "") << i;
}

TEST_F(SettingsTest, AFileThatCannotBeWrittenIsLeftAlone) {
    // The settings "file" is a folder: nothing can be read or written, the
    // program starts with its defaults and the folder stays as it was.
    const std::string folder = Temp().Path("a-folder.ini");
    std::filesystem::create_directory(folder);
    setenv("MIRELO_SETTINGS", folder.c_str(), 1);
    Start();
    EXPECT_EQ(app_->Sound.Latency(), 8);
    Close();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Start and close three times: the window neither creeps nor grows (run
// again with a window manager, which decorates and places windows).
using WindowPlacement = AppIoTest;
TEST_F(WindowPlacement, ThreeStartsLeaveThePlaceAndSizeAsTheyWere) {
    WriteSettingsText("[SCREEN]\nMainWindowXpos=120\nMainWindowYpos=90\nMainWindowWidth=480\nMainWindowHeight=320\n");
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        Start();
        EXPECT_TRUE(gui_test::PumpUntil([&] {
            return app_->MainWnd->GetPosition() == wxPoint(120, 90) &&
                   app_->MainWnd->GetClientSize() == wxSize(480, 320);
        })) << app_->MainWnd->GetPosition().x << "," << app_->MainWnd->GetPosition().y << " "
            << app_->MainWnd->GetClientSize().x << "x" << app_->MainWnd->GetClientSize().y;
        Close();
        EXPECT_EQ(Setting("SCREEN", "MainWindowXpos"), "120");
        EXPECT_EQ(Setting("SCREEN", "MainWindowYpos"), "90");
        EXPECT_EQ(Setting("SCREEN", "MainWindowWidth"), "480");
        EXPECT_EQ(Setting("SCREEN", "MainWindowHeight"), "320");
    }
}

// A picture size smaller than the screen's (0 x 0 is what a window closed
// while minimised left in older files) opens at the default size, with the
// picture showing, and is written back as that.
TEST_F(WindowPlacement, APictureSizeSmallerThanTheScreenOpensAtTheDefaultSize) {
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{0, 0}, Case{239, 160}, Case{480, 159}, Case{-240, -160}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        WriteSettingsText("[SCREEN]\nMainWindowWidth=" + std::to_string(c.width) +
                          "\nMainWindowHeight=" + std::to_string(c.height) + "\n");
        Start(Cart("capture_pattern.gba"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(gui_test::WaitUntilFramed(app_->MainWnd));
        wxWindow* picture = app_->MainWnd->Picture();
        EXPECT_TRUE(gui_test::PumpUntil([&] {
            return picture->IsShownOnScreen() && picture->GetSize() == wxSize(240, 160) &&
                   app_->MainWnd->GetClientSize().y == 160;
        })) << picture->GetSize().x << "x" << picture->GetSize().y << " in "
            << app_->MainWnd->GetClientSize().x << "x" << app_->MainWnd->GetClientSize().y;
        // What the screen shows there is the cartridge's picture: its first
        // pixel is pure red.
        RunFrames(10);
        const wxPoint corner = picture->GetScreenPosition();
        EXPECT_TRUE(gui_test::PumpUntil([&] { return gui_test::ScreenPixel(corner) == wxColour(248, 0, 0); }))
            << gui_test::ScreenPixel(corner).GetAsString(wxC2S_HTML_SYNTAX);
        Close();
        EXPECT_EQ(Setting("SCREEN", "MainWindowWidth"), "240");
        EXPECT_EQ(Setting("SCREEN", "MainWindowHeight"), "160");
    }
}

TEST(SettingsPath, BesideTheProgramOrInTheConfigFolder) {
    struct Case {
        const char* folder;
        bool writable, exists;
        const char* xdg;
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/opt/My Emu/", true, false, "/x", "/h", "/opt/My Emu/mirelo.ini"},
        {"/usr/bin/", false, true, "/x", "/h", "/usr/bin/mirelo.ini"},
        {"/usr/bin/", false, false, "/x/cfg", "/h", "/x/cfg/mirelo/mirelo.ini"},
        {"/usr/bin/", false, false, "relative", "/h", "/h/.config/mirelo/mirelo.ini"},
        {"/usr/bin/", false, false, nullptr, "/h", "/h/.config/mirelo/mirelo.ini"},
        {"", false, false, "/x", "/h", "/x/mirelo/mirelo.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsPathFor(c.folder, c.writable, c.exists, c.xdg, c.home), c.path) << c.folder;
}

}  // namespace
