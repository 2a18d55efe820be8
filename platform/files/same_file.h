// Whether two paths name one file, however each is spelled.
#pragma once

#include <string>

// True when a and b reach the same file: the same name, "./x" and "x", a
// symbolic or hard link and its target. A path whose file does not exist yet
// names the file that writing it would create: its folder (however that is
// reached) and its name, so two new outputs spelled differently compare
// equal too. A path that exists and one that does not never do.
bool SameFile(const std::string& a, const std::string& b);
