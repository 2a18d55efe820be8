#include "frontend/app/settings.h"

#include "frontend/app/app.h"
#include "frontend/app/key_names.h"

void ReadSettings(EmuApp& app) {
    app.RomPath.clear();
    for (std::string& r : app.Recent) r.clear();
    app.MainWindowXpos = 300;
    app.MainWindowYpos = 200;
    app.MainWindowWidth = 240;
    app.MainWindowHeight = 160;
    app.MainWindowOnTop = false;
    app.DbgWindowsOnTop = false;
    app.UpdateDlgs = false;
    app.BootFromBIOS = false;
    app.VSync = false;
    app.LimitFps = true;
    app.PWI = true;
    app.SoundEnabled = true;
    app.Sound.SetLatency(8);
    app.FrameSkip = 0;
    app.Priority = 2;
    app.BiosFile.clear();
    app.Debug = false;
    for (int i = 0; i < kHandheldKeys; ++i) app.KeyNames[static_cast<size_t>(i)] = kDefaultKeyNames[i];
}

void WriteSettings(EmuApp&) {}
