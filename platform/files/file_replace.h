// Whole-file replacement for the files the programs write (backup memory,
// savestates, settings, screenshots, the source editor's documents): a failed
// or interrupted save never leaves a broken file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>


// The file a save replaces: a symbolic link is followed, so a linked file
// stays linked and its target is what gets replaced. "" for a link that
// cannot be followed (its target missing, or a loop), with *why saying so.
std::string ReplaceTarget(const std::string& path, std::string* why = nullptr);

// Writes the pieces, in order, to a new file beside the target of path,
// flushes it to disk and renames it over the target, so the old file stays
// whole until the new one is complete. A replaced file keeps its
// permissions (and its owner, where the user may give files away); a new
// one gets those of any newly created file. An existing
// target that is not a regular file, and a link that leads nowhere, are
// refused. Returns "" on success, else
// why it failed (the new file is then removed).
std::string ReplaceFile(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> pieces);
