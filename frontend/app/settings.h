// The settings file: read once before the main window exists, written once
// when it closes. Until the file itself is kept, ReadSettings gives every
// field its first-start default and WriteSettings keeps nothing.
#pragma once

class EmuApp;

void ReadSettings(EmuApp& app);
void WriteSettings(EmuApp& app);
