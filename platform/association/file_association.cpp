/*
 * Makes a program the handler of file name extensions for one user, through a MIME package, a
 * desktop entry and mimeapps.list. The package doubles as the record of what is associated:
 * SetFileAssociation reads it back into a map, changes one extension and writes package and
 * desktop entry anew from that map, while mimeapps.list is edited for the one type only. Helpers
 * that write or run something return an error text, and an empty one means success.
 */
#include "platform/association/file_association.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/files/file_replace.h"
#include "platform/profile/profile_ini.h"

extern char** environ;

namespace file_association {

namespace {

namespace fs = std::filesystem;

fs::path PackagePath(const Folders& f, const Program& p) { return f.dataHome / "mime" / "packages" / (p.id + ".xml"); }
fs::path DesktopPath(const Folders& f, const Program& p) { return f.dataHome / "applications" / (p.id + ".desktop"); }
fs::path MimeAppsPath(const Folders& f) { return f.configHome / "mimeapps.list"; }
std::string DesktopId(const Program& p) { return p.id + ".desktop"; }

std::string XmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Undoes XmlText. &amp; has to come last: "&amp;lt;" stands for the text "&lt;", and replacing
// &amp; first would turn it into "<".
std::string FromXmlText(std::string text) {
    for (const auto& [entity, c] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                    {"&amp;", "&"}})
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), c);
    return text;
}

// A file that cannot be opened gives an empty text, so a program without a package simply has no
// associations.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's package as written by WritePackage: extension -> description.
std::map<std::string, std::string> ReadPackage(const Folders& f, const Program& p) {
    std::map<std::string, std::string> types;
    const std::string text = ReadText(PackagePath(f, p));
    const std::string open = "<mime-type type=\"application/x-" + p.id + "-";
    // What follows the prefix up to the quote is the extension: with the id "app",
    // application/x-app-gba gives "gba". The prefix must stay in step with MimeTypeOf, or existing
    // associations are no longer found.
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        const size_t quote = text.find('"', at);
        const size_t comment = text.find("<comment>", at);
        const size_t commentEnd = text.find("</comment>", comment);
        // An entry that is cut short ends the reading; those before it are kept.
        if (quote == std::string::npos || comment == std::string::npos || commentEnd == std::string::npos) break;
        types[text.substr(at, quote - at)] = FromXmlText(text.substr(comment + 9, commentEnd - comment - 9));
    }
    return types;
}

std::string WriteFile(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const std::string why =
        ReplaceFile(path.string(), {std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
    return why.empty() ? "" : path.string() + ": " + why;
}

// Removing a file that does not exist is no error, so clearing twice succeeds.
std::string RemoveFile(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    return error ? path.string() + ": " + error.message() : "";
}

// Runs a program (looked up in PATH) with the arguments and waits for it.
std::string Run(const std::vector<std::string>& argv) {
    // The pointers refer to the strings in argv, which outlive the call; the list must end with a
    // null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets no input and its normal output is discarded, but its error messages still
    // reach our standard error.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself and does not report it through errno.
    if (error != 0) return argv[0] + ": " + std::strerror(error);
    int status = 0;
    // A signal can interrupt the wait; it is then taken up again, so that the child is still
    // reaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return argv[0] + ": " + std::strerror(errno);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return argv[0] + " failed";
    return "";
}

std::string WritePackage(const Folders& f, const Program& p, const std::map<std::string, std::string>& types) {
    std::string why;
    // With no types left the package goes away, but the database is still updated below, so that
    // it forgets them too.
    if (types.empty()) {
        why = RemoveFile(PackagePath(f, p));
    } else {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
        for (const auto& [extension, description] : types) {
            // The shared database types .gba and .agb files together (and
            // .bin not at all): a type of our own per extension lets each be
            // handled on its own, and its glob's weight wins over theirs.
            xml += "  <mime-type type=\"" + MimeTypeOf(p, extension) + "\">\n";
            // Only the description needs escaping here: SetFileAssociation admits just letters and
            // digits in a new extension.
            xml += "    <comment>" + XmlText(description) + "</comment>\n";
            xml += "    <glob pattern=\"*." + extension + "\" weight=\"60\"/>\n";
            xml += "  </mime-type>\n";
        }
        xml += "</mime-info>\n";
        why = WriteFile(PackagePath(f, p), xml);
    }
    if (!why.empty()) return why;
    const fs::path mime = f.dataHome / "mime";
    std::error_code error;
    // After a removal the folder may never have existed, and update-mime-database needs it.
    fs::create_directories(mime / "packages", error);
    return Run({"update-mime-database", mime.string()});
}

std::string WriteDesktopEntry(const Folders& f, const Program& p, const std::map<std::string, std::string>& types) {
    if (types.empty()) return RemoveFile(DesktopPath(f, p));
    std::string mimeTypes;
    for (const auto& entry : types) mimeTypes += MimeTypeOf(p, entry.first) + ";";
    const std::string exec = DesktopExec(p.path);
    if (exec.empty()) return p.path + ": a program path with a line break cannot be started from a desktop entry";
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" + p.name + "\n"
        "Exec=" + exec + "\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType=" + mimeTypes + "\n";
    return WriteFile(DesktopPath(f, p), text);
}

// The program's entries for one type in mimeapps.list: set, or removed.
std::string UpdateMimeApps(const Folders& f, const Program& p, const std::string& type, bool set) {
    profile::IniFile apps;
    std::string why;
    const fs::path path = MimeAppsPath(f);
    // A list that cannot be loaded is given up here, before Save could replace it.
    if (!apps.Load(path.string(), &why)) return why;
    for (const char* section : {"Default Applications", "Added Associations"}) {
        if (set) {
            // The default is a single desktop id, whereas an added association is a list, whose
            // items end in a semicolon.
            apps.Set(section, type, DesktopId(p) + (std::strcmp(section, "Added Associations") == 0 ? ";" : ""));
        } else if (auto value = apps.Get(section, type); value && value->find(DesktopId(p)) != std::string::npos) {
            apps.Remove(section, type);
        }
    }
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    return apps.Save(path.string(), &why) ? "" : why;
}

}  // namespace

Folders Folders::FromEnvironment() {
    Folders f;
    const char* home = std::getenv("HOME");
    const fs::path homePath = home != nullptr ? home : "";
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute path counts; an unset, empty or relative variable falls back to the folder
    // under HOME.
    f.dataHome = data != nullptr && data[0] == '/' ? fs::path(data) : homePath / ".local" / "share";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    f.configHome = config != nullptr && config[0] == '/' ? fs::path(config) : homePath / ".config";
    return f;
}

std::string MimeTypeOf(const Program& program, const std::string& extension) {
    return "application/x-" + program.id + "-" + extension;
}

// Returns an empty string for a path with a line break, which WriteDesktopEntry reports as an
// error. Otherwise /opt/a$b/50% first becomes /opt/a\$b/50%% and then, in quotes,
// "/opt/a\\$b/50%%" %f; a backslash in the path ends up as four. The file to open takes the place
// of %f.
std::string DesktopExec(const std::string& programPath) {
    if (programPath.find_first_of("\r\n") != std::string::npos) return "";
    // Quoted as an argument (\ " ` $ escaped, % doubled), then escaped again
    // as a string value of the file (\ doubled).
    std::string quoted;
    for (char c : programPath) {
        if (c == '\\' || c == '"' || c == '`' || c == '$') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    std::string value = "\"";
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value + "\" %f";
}

// The extensions come out sorted, as the map's keys.
std::vector<std::string> AssociatedExtensions(const Folders& folders, const Program& program) {
    std::vector<std::string> out;
    for (const auto& entry : ReadPackage(folders, program)) out.push_back(entry.first);
    return out;
}

bool SetFileAssociation(const Folders& folders, const Program& program, const std::string& extension,
                        const std::string& description, bool clear, std::string* why) {
    // An empty extension needs its own test, since all_of holds for no characters. Capitals are
    // refused: "gba" passes, "GBA" and ".gba" do not.
    if (extension.empty() ||
        !std::all_of(extension.begin(), extension.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c)); })) {
        if (why != nullptr) *why = "not a file name extension: " + extension;
        return false;
    }
    std::map<std::string, std::string> types = ReadPackage(folders, program);
    // Clearing an extension that is not there changes nothing in the map; clearing the last one
    // empties it, which makes both writers below remove their files.
    if (clear)
        types.erase(extension);
    else
        types[extension] = description;
    std::vector<std::string> errors;
    // The list is built in full, from left to right, before the loop starts, so a failure in one
    // step does not keep the others from running.
    for (const std::string& e : {WritePackage(folders, program, types), WriteDesktopEntry(folders, program, types),
                                 UpdateMimeApps(folders, program, MimeTypeOf(program, extension), !clear)})
        if (!e.empty()) errors.push_back(e);
    // The desktop database's cache is a help for file managers, not needed.
    const fs::path applications = folders.dataHome / "applications";
    if (fs::exists(applications)) Run({"update-desktop-database", applications.string()});
    if (errors.empty()) return true;
    // The errors are joined one to a line. Steps that succeeded are not undone, so false can mean
    // a partly made change.
    if (why != nullptr) {
        why->clear();
        for (const std::string& e : errors) *why += (why->empty() ? "" : "\n") + e;
    }
    return false;
}

}  // namespace file_association
