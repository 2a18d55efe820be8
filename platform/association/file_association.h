// Making a program the handler of file name extensions on a freedesktop
// system, for the current user only: a MIME package of the program's own
// with one type per extension (its glob outweighs the shared database's),
// a .desktop entry that passes the file as one argument, and the default
// application entries of mimeapps.list. Clearing an extension removes only
// what the program itself put there: another program's default for the
// type the extension falls back to stays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace file_association {

struct Folders {
    std::filesystem::path dataHome;    // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else ~/.config
    static Folders FromEnvironment();
};

struct Program {
    std::string id;    // names the .desktop file (id.desktop) and the types
    std::string name;  // shown to the user
    std::string path;  // the executable
};

// The MIME type the program declares for an extension (without the dot):
// "application/x-" + id + "-" + extension.
std::string MimeTypeOf(const Program& program, const std::string& extension);

// The .desktop Exec value that starts the program with one file.
std::string DesktopExec(const std::string& programPath);

// Sets (clear false) or clears the program as the handler of files ending
// in "." + extension; description names the type. False with the reason in
// *why (what could be done is done).
bool SetFileAssociation(const Folders& folders, const Program& program, const std::string& extension,
                        const std::string& description, bool clear, std::string* why);

// The extensions the program is the handler of now.
std::vector<std::string> AssociatedExtensions(const Folders& folders, const Program& program);

}  // namespace file_association
