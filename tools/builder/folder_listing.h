// One folder's entries as TavikBuilder's file list shows them: name, size,
// type, creation date and attributes, folders first.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

struct FileEntry {
    std::string name;
    bool isFolder = false;
    bool readOnly = false;  // this user may not write it
    bool hidden = false;    // the name starts with a dot
    std::uint64_t size = 0;
    std::optional<std::time_t> created;  // when the file system keeps a birth time
};

// Every entry of folder but "." and "..". Links are shown as what they
// point to. false (entries untouched) when the folder cannot be listed.
bool ReadFolder(const std::string& folder, std::vector<FileEntry>& entries);

// Folders first, then files, each in the locale's collation order.
void SortEntries(std::vector<FileEntry>& entries);

// 1234567 as "1,234,567", whatever the locale.
std::string FormatSize(std::uint64_t size);

// The attribute letters: R read-only, H hidden.
std::string AttributeLetters(const FileEntry& entry);

// The creation date in the locale's short form; empty when unknown.
std::string FormatCreated(const FileEntry& entry);

// The desktop's name for the entry's type ("Folder", "plain text
// document"); for a type the desktop does not know, the extension
// upper-cased and " File" ("BIN7 File"), or "File" for a name without one.
std::string TypeName(const FileEntry& entry);
