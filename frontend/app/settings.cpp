/*
 * Moves the program's settings between an EmuApp, the tool windows' placements and an ini file.
 * ReadSettings and WriteSettings both ask SettingsPath where the file is, and it leaves the choice
 * of folder to SettingsPathFor, which takes all it needs as arguments. Reading replaces missing
 * values by defaults and corrects some that make no sense. Writing loads the existing file first
 * and changes it in memory before saving, so a key's name and section must be the same in both
 * functions.
 */
#include "frontend/app/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "frontend/app/app.h"
#include "frontend/app/display_panel.h"
#include "frontend/app/key_names.h"
#include "frontend/debugger/tool_windows.h"
#include "platform/profile/profile_ini.h"

namespace {

constexpr const char* kFileName = "mirelo.ini";

// The settings file's key for handheld key i: "Key_" and the key's name.
std::string KeySetting(int i) { return std::string("Key_") + kHandheldKeyNames[i]; }

// Any nonzero number counts as on. FlagText writes back only 1 or 0.
bool Flag(const profile::IniFile& ini, const char* section, const char* key, bool fallback) {
    return ini.GetInt(section, key, fallback ? 1 : 0) != 0;
}

std::string FlagText(bool on) { return on ? "1" : "0"; }

}  // namespace

// The program's folder wins if the file is already there, even when the folder is read-only: with
// the folder /opt/m/ and an existing file the result is /opt/m/mirelo.ini. Saving to it may then
// fail, which WriteSettings reports.
std::string SettingsPathFor(const std::string& programFolder, bool folderWritable, bool fileExists,
                            const char* xdgConfigHome, const char* home) {
    if (!programFolder.empty() && (fileExists || folderWritable))
        return (std::filesystem::path(programFolder) / kFileName).string();
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification asks, and
    // HOME is tried next. With neither usable the result is ./mirelo/mirelo.ini, relative to the
    // current directory.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        config = xdgConfigHome;
    else if (home != nullptr && *home != '\0')
        config = std::filesystem::path(home) / ".config";
    else
        config = ".";
    return (config / "mirelo" / kFileName).string();
}

std::string SettingsPath() {
    // An empty variable counts as unset. A given path is used as it stands, with no test that it
    // exists or can be written.
    if (const char* given = std::getenv("MIRELO_SETTINGS"); given != nullptr && *given != '\0') return given;
    std::error_code error;
    const std::string folder = EmuApp::ProgramFolder();
    // The overload with an error code does not throw; a folder that cannot be examined counts as
    // not holding the file.
    const bool exists = !folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / kFileName, error);
    const bool writable = !folder.empty() && access(folder.c_str(), W_OK) == 0;
    return SettingsPathFor(folder, writable, exists, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

void ReadSettings(EmuApp& app) {
    profile::IniFile ini;
    std::string why;
    if (!ini.Load(SettingsPath(), &why)) {
        app.LogFrontEnd("the settings file cannot be read, the defaults are used: " + why);
        // Starts again from an empty file, so nothing from the failed load can mix with the
        // defaults.
        ini = profile::IniFile{};
    }

    app.RomPath = ini.GetString("ROMS", "RomPath", "");
    for (size_t i = 0; i < app.Recent.size(); ++i)
        app.Recent[i] = ini.GetString("ROMS", "Recent" + std::to_string(i), "");

    app.MainWindowXpos = ini.GetInt("SCREEN", "MainWindowXpos", 300);
    app.MainWindowYpos = ini.GetInt("SCREEN", "MainWindowYpos", 200);
    app.MainWindowWidth = ini.GetInt("SCREEN", "MainWindowWidth", DisplayPanel::kWidth);
    app.MainWindowHeight = ini.GetInt("SCREEN", "MainWindowHeight", DisplayPanel::kHeight);
    // A picture smaller than the screen it shows is taken as the default size:
    // older files hold 0 x 0 for a window closed while minimised.
    if (app.MainWindowWidth < DisplayPanel::kWidth || app.MainWindowHeight < DisplayPanel::kHeight) {
        // One side that is too small resets both, so the default proportions are kept.
        app.MainWindowWidth = DisplayPanel::kWidth;
        app.MainWindowHeight = DisplayPanel::kHeight;
    }
    for (int i = 0; i < tool_windows::kCount; ++i) {
        const std::string name = tool_windows::SettingsName(i);
        // A reference into the tool windows' own state: the assignments below take effect there
        // directly.
        tool_windows::WindowPlacement& p = tool_windows::Placement(i);
        p.open = ini.GetInt("SCREEN", "Debug" + name, 0) != 0;
        p.x = ini.GetInt("SCREEN", name + "WindowXpos", 300);
        p.y = ini.GetInt("SCREEN", name + "WindowYpos", 200);
        // Windows of fixed size have no size keys, and their width and height are left as they
        // were.
        if (tool_windows::Resizable(i)) {
            p.width = ini.GetInt("SCREEN", name + "WindowXSize", 0);
            p.height = ini.GetInt("SCREEN", name + "WindowYSize", 0);
        }
    }
    app.MainWindowOnTop = Flag(ini, "SCREEN", "MainWindowOnTop", false);
    app.DbgWindowsOnTop = Flag(ini, "SCREEN", "DbgWindowsOnTop", false);
    app.UpdateDlgs = Flag(ini, "SCREEN", "UpdateDlgs", false);

    app.BootFromBIOS = Flag(ini, "EMULATION", "BootFromBIOS", false);
    app.VSync = Flag(ini, "EMULATION", "VSync", false);
    app.LimitFps = Flag(ini, "EMULATION", "LimitFps", true);
    app.PWI = Flag(ini, "EMULATION", "PWI", true);
    app.SoundEnabled = Flag(ini, "EMULATION", "SoundEnabled", true);
    // Only 4, 8 and 16 are latencies; anything else is taken as 8.
    const int latency = ini.GetInt("EMULATION", "SoundLatency", 8);
    // The range test comes before the conversion to unsigned, so -4 or 260 turns into 8 here;
    // ValidLatency then deals with values such as 5.
    app.Sound.SetLatency(SoundOutput::ValidLatency(latency > 0 && latency < 256 ? static_cast<u32>(latency) : 8));
    // Out-of-range values are put right when the main window is made.
    app.FrameSkip = static_cast<u32>(ini.GetInt("EMULATION", "FrameSkip", 0));
    app.Priority = static_cast<u32>(ini.GetInt("EMULATION", "Priority", 2));
    app.BiosFile = ini.GetString("EMULATION", "BiosFile", "");
    app.Debug = Flag(ini, "EMULATION", "Debug", false);

    for (int i = 0; i < kHandheldKeys; ++i)
        app.KeyNames[static_cast<size_t>(i)] = ini.GetString("KEYS", KeySetting(i), kDefaultKeyNames[i]);
}

bool WriteSettings(EmuApp& app) {
    const std::string path = SettingsPath();
    // What the file holds now stays unless it is written below: unknown keys
    // and sections, and the placement of tool windows closed at exit.
    profile::IniFile ini;
    std::string why;
    // Saving after a failed load would replace the whole file with the known keys alone, so the
    // function stops here and the file stays as it is.
    if (!ini.Load(path, &why)) {
        app.LogFrontEnd("the settings file cannot be read, so it is not written: " + why);
        return false;
    }
    std::vector<std::string> refused;
    // Collects the keys that are refused instead of stopping, so one bad value does not keep the
    // others from being saved.
    auto set = [&](const char* section, const std::string& key, const std::string& value) {
        if (!ini.Set(section, key, value)) refused.push_back(key);
    };

    set("ROMS", "RomPath", app.RomPath);
    // Empty entries are written too; otherwise a list that became shorter would bring its old
    // files back at the next start.
    for (size_t i = 0; i < app.Recent.size(); ++i) set("ROMS", "Recent" + std::to_string(i), app.Recent[i]);

    set("SCREEN", "MainWindowXpos", std::to_string(app.MainWindowXpos));
    set("SCREEN", "MainWindowYpos", std::to_string(app.MainWindowYpos));
    set("SCREEN", "MainWindowWidth", std::to_string(app.MainWindowWidth));
    set("SCREEN", "MainWindowHeight", std::to_string(app.MainWindowHeight));
    for (int i = 0; i < tool_windows::kCount; ++i) {
        const std::string name = tool_windows::SettingsName(i);
        const tool_windows::WindowPlacement& p = tool_windows::Placement(i);
        set("SCREEN", "Debug" + name, FlagText(p.open));
        // Skipping the position keeps the one already in the file, so a window closed now still
        // has its last saved place.
        if (!p.open) continue;
        set("SCREEN", name + "WindowXpos", std::to_string(p.x));
        set("SCREEN", name + "WindowYpos", std::to_string(p.y));
        if (tool_windows::Resizable(i)) {
            set("SCREEN", name + "WindowXSize", std::to_string(p.width));
            set("SCREEN", name + "WindowYSize", std::to_string(p.height));
        }
    }
    set("SCREEN", "MainWindowOnTop", FlagText(app.MainWindowOnTop));
    set("SCREEN", "DbgWindowsOnTop", FlagText(app.DbgWindowsOnTop));
    set("SCREEN", "UpdateDlgs", FlagText(app.UpdateDlgs));

    set("EMULATION", "BootFromBIOS", FlagText(app.BootFromBIOS));
    set("EMULATION", "VSync", FlagText(app.VSync));
    set("EMULATION", "LimitFps", FlagText(app.LimitFps));
    set("EMULATION", "PWI", FlagText(app.PWI));
    set("EMULATION", "SoundEnabled", FlagText(app.SoundEnabled));
    set("EMULATION", "SoundLatency", std::to_string(app.Sound.Latency()));
    set("EMULATION", "FrameSkip", std::to_string(app.FrameSkip & 0xFF));
    // One character, as it always was: '0' plus the priority.
    set("EMULATION", "Priority", std::string(1, static_cast<char>('0' + app.Priority)));
    set("EMULATION", "BiosFile", app.BiosFile);
    set("EMULATION", "Debug", FlagText(app.Debug));

    for (int i = 0; i < kHandheldKeys; ++i) set("KEYS", KeySetting(i), app.KeyNames[static_cast<size_t>(i)]);

    // Refused keys are only logged and do not affect the return value, which tells whether the
    // file was saved.
    for (const std::string& key : refused)
        app.LogFrontEnd("the setting " + key + " holds a line break and is not written");

    std::error_code error;
    // The error is not looked at: if the folder is still missing, the save below fails and reports
    // it. A path without a folder part has nothing to create.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (!ini.Save(path, &why)) {
        app.LogFrontEnd("the settings file cannot be written: " + why);
        return false;
    }
    return true;
}
