/*
 * Compares paths by the device and inode numbers they reach and, for a file yet to be created, by
 * its folder's numbers and its name.
 */
#include "platform/files/same_file.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

struct FileId {
    bool valid = false;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;  // for a file that does not exist: its name in the folder dev/ino
};

FileId IdOf(const std::string& path) {
    FileId id;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        id.valid = id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    // Any other error leaves valid false, and SameFile then answers false.
    if (errno != ENOENT || path.empty()) return id;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    id.name = slash == std::string::npos ? path : path.substr(slash + 1);
    // An empty name, "." and ".." cannot name a new file, so the id stays invalid.
    if (id.name.empty() || id.name == "." || id.name == ".." || ::stat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return id;
    id.valid = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    const FileId x = IdOf(a), y = IdOf(b);
    return x.valid && y.valid && x.exists == y.exists && x.dev == y.dev && x.ino == y.ino && x.name == y.name;
}
