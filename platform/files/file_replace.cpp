/*
 * Saves a file by building its successor in the same folder and renaming it into place once the
 * bytes are on disk. Begin settles the real target and creates the new file, writes go to its
 * descriptor, and Commit syncs, closes and renames, in that order. The descriptor and the
 * temporary name record what is left to clean up, so Abandon can run at any point, even twice.
 */
#include "platform/files/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace {

// Shared by all replacements in the process, so that successive ones try different names.
std::uint32_t TempSerial;

// Reads errno, so it must come before any cleanup call.
std::string ErrnoText(const char* what) { return std::string(what) + " (" + std::strerror(errno) + ")"; }

// The new file's path beside target: the target's name and suffix, the name
// cut short where the whole would be longer than the folder allows.
std::string NameBeside(const std::string& target, const std::string& suffix) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const size_t room = static_cast<size_t>(longest) > suffix.size() ? static_cast<size_t>(longest) - suffix.size() : 1;
    // With a limit of 255 and a suffix of 10 bytes, room is 245: a name of 250 bytes keeps 245, or
    // slightly fewer when the cut falls inside a character.
    size_t keep = std::min(target.size() - nameStart, room);
    // Not in the middle of a UTF-8 character, so that the name still shows.
    while (keep > 1 && (static_cast<unsigned char>(target[nameStart + keep]) & 0xC0) == 0x80) --keep;
    return target.substr(0, nameStart + keep) + suffix;
}

bool WriteAll(int fd, std::span<const std::uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write of no bytes sets no errno, yet the caller builds its message from it.
            if (w == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

std::string ReplaceTarget(const std::string& path, std::string* why) {
    std::error_code ec;
    // A path that is no link, or does not exist, goes back unchanged.
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (!ec) return resolved.string();
    if (why) {
        std::error_code readEc;
        const std::filesystem::path link = std::filesystem::read_symlink(path, readEc);
        *why = ec == std::errc::no_such_file_or_directory && !readEc
                   ? "it is a link to " + link.string() + ", which does not exist"
                   : "it is a link that cannot be followed (" + ec.message() + ")";
    }
    return "";
}

std::string FileReplacement::Begin(const std::string& path) {
    Abandon();
    std::string linkProblem;
    const std::string target = ReplaceTarget(path, &linkProblem);
    // A link that leads nowhere stays as it is; replacing it with a file
    // would cut the link the user made.
    if (target.empty()) return linkProblem;
    struct stat st {};
    bool replacing = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return "it is not a regular file";
        replacing = true;
    } else if (errno != ENOENT) {
        return ErrnoText("cannot examine the file");
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = NameBeside(target, ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(TempSerial++));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; other errors would most likely meet the next
        // name too.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return ErrnoText("cannot create a file in its folder");
    // Owner before mode: changing the owner may clear the set-user-ID and set-group-ID bits, which
    // fchmod then puts back.
    if (replacing) {
        // The owner too, where that may be given (root saving a user's file);
        // otherwise the new file stays ours.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        }
        ::fchmod(fd, st.st_mode & 07777);
    }
    // Set only after the last step that can fail, so a failed Begin holds no descriptor or
    // temporary name.
    target_ = target;
    temp_ = temp;
    fd_ = fd;
    return "";
}

// A failure leaves the replacement open with part of the data in it; the caller must then Abandon
// it, not Commit, as ReplaceFile does.
std::string FileReplacement::Write(std::span<const std::uint8_t> data) {
    if (fd_ < 0) return "no file is being written";
    return WriteAll(fd_, data) ? "" : ErrnoText("cannot write the file");
}

std::string FileReplacement::Commit() {
    if (fd_ < 0) return "no file is being written";
    std::string why;
    // Synced before the rename, so that the target's name does not come to stand for data still
    // unwritten.
    if (::fsync(fd_) != 0) why = ErrnoText("cannot write the file");
    if (::close(fd_) != 0 && why.empty()) why = ErrnoText("cannot write the file");
    // Reset even when close reported an error, or Abandon would close the same number again.
    fd_ = -1;
    if (why.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) why = ErrnoText("cannot replace the file");
    if (why.empty())
        temp_.clear();
    else
        Abandon();
    return why;
}

void FileReplacement::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

std::string ReplaceFile(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> pieces) {
    FileReplacement file;
    if (std::string why = file.Begin(path); !why.empty()) return why;
    for (const std::span<const std::uint8_t> piece : pieces) {
        if (std::string why = file.Write(piece); !why.empty()) {
            file.Abandon();
            return why;
        }
    }
    return file.Commit();
}
