// The settings file: read once before the main window exists, written once
// when it closes (every key, in the order ROMS, SCREEN, EMULATION, KEYS;
// keys and sections of the file that the program does not know are kept).
//
// The file is "mirelo.ini" beside the program when that folder is writable
// or the file is already there; otherwise $XDG_CONFIG_HOME/mirelo/mirelo.ini
// (~/.config when unset). $MIRELO_SETTINGS names another file (for tests
// that must not share one).
#pragma once

#include <string>

class EmuApp;

std::string SettingsPath();
// The rule itself: the program's folder (ending in '/'; empty when unknown),
// whether it is writable and holds the file, and the two variables.
std::string SettingsPathFor(const std::string& programFolder, bool folderWritable, bool fileExists,
                            const char* xdgConfigHome, const char* home);
// Fills every settings field from the file; a missing file or key gives the
// defaults. A file that cannot be read is reported and left alone.
void ReadSettings(EmuApp& app);
// Writes every key. A failure is reported and leaves the old file whole.
// False when the file could not be written.
bool WriteSettings(EmuApp& app);
