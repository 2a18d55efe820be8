// Reading the files the machine takes from the user (cartridges, BIOS
// images, backup memory, states): only regular files, opened without
// blocking, so a FIFO or device named like one is refused instead of waiting
// forever for a writer.
#pragma once

#include <string>

#include "core/types.h"

// Opens path for reading and makes sure it is a regular file; the descriptor
// blocks again for reading. False with *error saying why ("the path is a
// folder, not a file", "not a regular file", or the system's reason).
bool OpenRegularFile(const std::string& path, int* fd, u64* size, std::string* error);

// Reads exactly n bytes from the current position; false on an error or
// when the file ends first.
bool ReadAll(int fd, u8* dest, size_t n);
