/*
 * Turns a folder on disk into FileEntry records and those records into display text. ReadFolder
 * collects names and metadata through one open directory and leaves them in the order the file
 * system gives, so SortEntries has to follow it. The text functions work from the record alone:
 * even the type is guessed from the name, without opening the file.
 */
#include "tools/builder/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Whether the permission bits that apply to this user leave out writing.
bool ModeDeniesWrite(const struct statx& st) {
    const uid_t uid = geteuid();
    // Only one class of bits counts, the first that fits: the owner of a file with mode 0466 is
    // denied writing although group and others have it.
    if (st.stx_uid == uid) return (st.stx_mode & S_IWUSR) == 0;
    bool inGroup = st.stx_gid == getegid();
    if (!inGroup) {
        const int n = getgroups(0, nullptr);
        std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0 && getgroups(n, groups.data()) == n)
            inGroup = std::find(groups.begin(), groups.end(), st.stx_gid) != groups.end();
    }
    return (st.stx_mode & (inGroup ? S_IWGRP : S_IWOTH)) == 0;
}

std::string Description(const char* contentType) {
    gchar* description = g_content_type_get_description(contentType);
    std::string text = description ? description : "";
    g_free(description);
    return text;
}

}  // namespace

bool ReadFolder(const std::string& folder, std::vector<FileEntry>& entries) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return false;
    // Belongs to dir, which closes it; the names below are resolved against it, so they need no
    // joined path.
    const int fd = dirfd(dir.get());
    std::vector<FileEntry> read;
    while (const dirent* d = readdir(dir.get())) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        FileEntry e;
        e.name = d->d_name;
        e.hidden = e.name[0] == '.';
        const unsigned mask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_BTIME;
        struct statx st;
        // A link shows as what it points to; a broken one as itself.
        if (statx(fd, d->d_name, AT_STATX_SYNC_AS_STAT, mask, &st) != 0 &&
            statx(fd, d->d_name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, mask, &st) != 0) {
            // Neither call worked: the entry is kept with its name and hidden flag, the rest at
            // their defaults.
            read.push_back(std::move(e));
            continue;
        }
        e.isFolder = S_ISDIR(st.stx_mode);
        e.size = e.isFolder ? 0 : st.stx_size;
        // The call can succeed without a birth time; the returned mask tells whether one was
        // filled in.
        if (st.stx_mask & STATX_BTIME) e.created = static_cast<std::time_t>(st.stx_btime.tv_sec);
        // The bits come first because root passes the access check even where they deny writing.
        // That check adds what the bits cannot show, such as a read-only file system, and errors
        // of another kind do not mark the entry.
        e.readOnly = ModeDeniesWrite(st) || (faccessat(fd, d->d_name, W_OK, AT_EACCESS) != 0 &&
                                             (errno == EACCES || errno == EROFS || errno == EPERM));
        read.push_back(std::move(e));
    }
    entries = std::move(read);
    return true;
}

void SortEntries(std::vector<FileEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
        if (a.isFolder != b.isFolder) return a.isFolder;
        const int order = std::strcoll(a.name.c_str(), b.name.c_str());
        return order != 0 ? order < 0 : a.name < b.name;
    });
}

std::string FormatSize(std::uint64_t size) {
    const std::string digits = std::to_string(size);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits left is a multiple of three: for 1234567
        // at i = 1 (6 left) and i = 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

std::string AttributeLetters(const FileEntry& entry) {
    std::string letters;
    if (entry.readOnly) letters += 'R';
    if (entry.hidden) letters += 'H';
    return letters;
}

std::string FormatCreated(const FileEntry& entry) {
    if (!entry.created) return "";
    std::tm local;
    if (localtime_r(&*entry.created, &local) == nullptr) return "";
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%x", &local);
    return std::string(text, n);
}

std::string TypeName(const FileEntry& entry) {
    if (entry.isFolder) return Description("inode/directory");
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(entry.name.c_str(), nullptr, 0, &uncertain);
    const bool known = type != nullptr && !g_content_type_is_unknown(type);
    const std::string description = known ? Description(type) : "";
    g_free(type);
    if (!description.empty()) return description;
    const size_t dot = entry.name.rfind('.');
    if (dot == std::string::npos || dot + 1 == entry.name.size()) return "File";
    std::string extension = entry.name.substr(dot + 1);
    // g_utf8_strup needs valid UTF-8, which a file name need not be; otherwise just a to z are
    // raised.
    if (g_utf8_validate(extension.c_str(), -1, nullptr)) {
        gchar* upper = g_utf8_strup(extension.c_str(), -1);
        extension = upper;
        g_free(upper);
    } else {
        for (char& c : extension)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return extension + " File";
}
