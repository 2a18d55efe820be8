/*
 * Path handling on plain byte strings; only IsFolderPath and ProgramFolder ask the file system,
 * and both take an error code so that a failure gives a plain result instead of an exception.
 */
#include "tools/builder/paths.h"

#include <unistd.h>

#include <filesystem>

std::string RemoveTrailingSeparator(const std::string& path) {
    if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
    return path;
}

// "/home/u/" first loses its trailing "/", then is cut at index 5, giving "/home".
std::string ParentFolder(const std::string& path) {
    const std::string p = RemoveTrailingSeparator(path);
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || p == "/") return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool IsFolderPath(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    // Joining an empty name adds just the trailing "/".
    return JoinPath(exe.parent_path().string(), "");
}
