// Whole-file replacement for the files the programs write (backup memory,
// savestates, settings, screenshots, the source editor's documents,
// TavikPack's images): a failed or interrupted save never leaves a broken
// file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>


// The file a save replaces: a symbolic link is followed, so a linked file
// stays linked and its target is what gets replaced. "" for a link that
// cannot be followed (its target missing, or a loop), with *why saying so.
std::string ReplaceTarget(const std::string& path, std::string* why = nullptr);

// A replacement written bit by bit, for a file too large to build in
// memory. Begin() creates the new file beside the target of path (as
// ReplaceTarget finds it), the caller writes it through Fd(), and Commit()
// flushes it to disk and renames it over the target, so the old file stays
// whole until the new one is complete. A replacement that is not committed
// is removed (Abandon(), or the destructor).
//
// The new file is named "<target>.tmp<process id>-<n>", the target's name
// cut short when the whole would pass the longest name its folder takes,
// and created with O_EXCL: a name that is taken (by anyone) is never
// opened, the next is tried. A program killed before it could remove the
// file leaves it under that name, beside the file it was meant to replace.
//
// A replaced file keeps its permissions (and its owner, where the user may
// give files away); a new one gets those of any newly created file. An
// existing target that is not a regular file, and a link that leads
// nowhere, are refused.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement() { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // "" when the new file is ready to be written, else why not (nothing
    // is left behind then).
    std::string Begin(const std::string& path);
    // The new file, open for writing; -1 before Begin and
    // after Commit or Abandon.
    int Fd() const { return fd_; }
    // The new file's path while it exists, else "".
    const std::string& TemporaryPath() const { return temp_; }
    // The file that Commit replaces.
    const std::string& Target() const { return target_; }

    // Writes all of data at the new file's end; "" or why not.
    std::string Write(std::span<const std::uint8_t> data);

    // Flushes the new file to disk, closes it and renames it over the
    // target. "" on success, else why it failed (the new file is then
    // removed and the target left as it was).
    std::string Commit();
    // Closes and removes the new file; the target stays as it was.
    void Abandon();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

// Writes the pieces, in order, through a FileReplacement. Returns "" on
// success, else why it failed (the new file is then removed).
std::string ReplaceFile(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> pieces);
