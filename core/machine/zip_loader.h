// Cartridge images inside ZIP archives.
#pragma once

#include <string>

#include "core/types.h"

class RomImage;

// Reads the first entry whose name ends in ".gba", ".bin", ".agb" or ".rom"
// (case ignored) of the archive open on fd into rom's image. Takes ownership
// of fd. 0 loaded; -1 with *error saying why.
int LoadZipCartridge(int fd, RomImage* rom, std::string* error);
