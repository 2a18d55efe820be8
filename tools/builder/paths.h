// Paths as TavikBuilder handles them: byte strings, "/" separated.
#pragma once

#include <string>

// path without one trailing "/"; "/" itself stays "/".
std::string RemoveTrailingSeparator(const std::string& path);

// The folder above path: "/home/u" gives "/home", "/home" gives "/", and
// "/" (or a name without a "/") gives "", which names nothing.
std::string ParentFolder(const std::string& path);

// folder + "/" + name, without doubling a "/" already there.
std::string JoinPath(const std::string& folder, const std::string& name);

// Whether path names a folder (links followed).
bool IsFolderPath(const std::string& path);

// The folder this program was started from, with a trailing "/".
std::string ProgramFolder();
