// The image's records: one 272-byte record per folder and per stored file,
// a file's data behind its record, and the listing line of each.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/utf8/utf8.h"
#include "tools/pack/pack_internal.h"

namespace {

// Turns one folder or file into its listing line and its bytes in the image. AddFSFile checks the
// name and type, has pictures and HTML converted to a temporary file, checks the room left and
// hands the open source to StoreFileData, which writes at the output's current position. Reasons
// for failure travel in LastFileProblem. A failed image write also sets a lasting flag, which
// tells the walk to stop rather than skip one entry.
constexpr const char* kImageFull = "it would make the image larger than 32 MB, the most a cartridge holds";

// True when bytes more, and the end record after them, keep the image
// within what a cartridge holds.
bool RoomFor(FILE* out, u64 bytes) {
    // Room for the end record is kept back each time. A 5-byte file asks for 272 + 5 + 1 = 278
    // bytes, so with the end record's 272 it fits up to offset 33553882. A position that cannot be
    // told counts as no room.
    const off_t at = ftello(out);
    return at >= 0 && static_cast<u64>(at) + bytes + kRecordSize <= kMaxImageSize;
}

// Means something only once ImageBroken is set; until then it is 0.
int FirstImageWriteError;
bool ImageBroken;

constexpr const char* kImageNotWritten = "the image could not be written";

constexpr const char* kNameInShell =
    "TavikPack's own .shell folder has this name too: the reader lists both, and where it looks a name up "
    "(its font, its help) it takes TavikPack's";

// A record of the source tree whose name the ".shell" tree stored: its
// listing line ends in the warning mark, and the reason follows.
bool NameInShell(const std::string& recordName) { return !ShellFlag && IsShellRecord(recordName); }
// For files, called once their listing line is complete. Folders go through FolderWarning, which
// does its own counting.
void WarnNameInShell(const std::string& recordName) {
    ++WarningCount;
    ReportProblem(recordName, kNameInShell);
}

// Copies a file's record and data. A short read leaves the file out: the
// output goes back to where the record began, so the next record replaces
// it. A failed write leaves the image broken.
bool StoreFileData(FILE* out, FILE* in, const std::string& recordName, u32 size) {
    const off_t start = ftello(out);
    if (start < 0) NoteImageWriteFailure();
    // WriteRecord notes its own failure, but it is not reached when start is negative, hence the
    // separate note above.
    if (start < 0 || !WriteRecord(out, recordName, 0, size)) {
        LastFileProblem = kImageNotWritten;
        return false;
    }
    char chunk[1024];
    u64 left = size;
    while (left > 0) {
        // Exactly size bytes are copied, even if the file has grown since it was measured, because
        // the record already states that size.
        const size_t n = static_cast<size_t>(std::min<u64>(left, sizeof chunk));
        if (std::fread(chunk, 1, n, in) != n) {
            LastFileProblem = "the file could not be read whole";
            // Going back is enough to leave the file out, and the image stays usable. If the seek
            // fails, the next record would land in the middle of this data, so the image counts as
            // broken.
            if (fseeko(out, start, SEEK_SET) != 0) NoteImageWriteFailure();
            return false;
        }
        if (std::fwrite(chunk, 1, n, out) != n) {
            NoteImageWriteFailure();
            LastFileProblem = kImageNotWritten;
            return false;
        }
        left -= n;
    }
    if ((size & 1) && std::fputc(kPadByte, out) == EOF) {
        NoteImageWriteFailure();
        LastFileProblem = kImageNotWritten;
        return false;
    }
    return true;
}

}  // namespace

std::string Errno(int error) { return std::strerror(error); }

// Call it straight after the failed operation, before another call can change errno. EIO stands in
// when errno is 0, so a broken image never reports error 0.
void NoteImageWriteFailure() {
    if (!ImageBroken) FirstImageWriteError = errno != 0 ? errno : EIO;
    ImageBroken = true;
}

bool ImageWriteFailed() { return ImageBroken; }

int ImageWriteError() { return FirstImageWriteError; }

std::string Shown(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            shown += '^';
            // Flipping bit 6 gives the caret letter: 0x0A becomes 0x4A, "J", and 0x7F becomes
            // 0x3F, "?". Bytes from 0x80 up pass unchanged, which keeps UTF-8 names whole.
            shown += static_cast<char>(u ^ 0x40);
        } else {
            shown += c;
        }
    }
    return shown;
}

void PrintPadded(const char* prefix, const std::string& name) {
    const std::string shown = Shown(name);
    std::printf("%s%s", prefix, shown.c_str());
    // Columns, not bytes: a CJK character takes two, an accent none.
    const size_t width = DisplayWidth(shown);
    // A name of 10 columns gets 42 spaces and one of 50 gets 2; from 51 on none are added.
    if (width < 51) std::printf("%*s", static_cast<int>(52 - width), "");
}

void ReportProblem(const std::string& what, const std::string& problem) {
    // stdout is buffered and stderr is not, so without the flush the reason could appear before
    // the listing line it belongs to.
    std::fflush(stdout);
    const std::string line = what.empty() ? problem : what + ": " + problem;
    std::fprintf(stderr, "TavikPack: %s\n", Shown(line).c_str());
}

void FolderWarning(const std::string& shownName, const std::string& problem) {
    ++WarningCount;
    PrintPadded("[DIR] : ", shownName);
    std::printf(" - 0  <WARNING>\n");
    ReportProblem(shownName, problem);
}

std::string NameProblem(const std::string& name, const std::string& recordName) {
    if (name.find('\\') != std::string::npos) return "the name holds a backslash, the image's path separator";
    // 259 bytes at most, so that the 260-byte field always ends in a NUL.
    if (recordName.size() >= kNameField) return "the path is longer than the image's 259 characters";
    return "";
}

// Copies the name without checking its length, so the caller must make sure it fits the name
// field.
bool WriteRecord(FILE* out, const std::string& recordName, u32 isDir, u32 size) {
    u8 record[kRecordSize] = {};
    std::memcpy(record, recordName.data(), recordName.size());
    StoreLe32(record + 260, isDir);
    StoreLe32(record + 264, size);
    StoreLe32(record + 268, size & 1);
    if (std::fwrite(record, 1, sizeof record, out) == sizeof record) return true;
    NoteImageWriteFailure();
    return false;
}

int AddFSFile(FILE* out, const std::string& folder, const std::string& recordFolder, const std::string& name,
              int isDir) {
    const std::string full = folder + name;
    const std::string recordName = recordFolder + name;
    LastFileProblem.clear();

    if (isDir) {
        if (!RoomFor(out, kRecordSize)) {
            LastFileProblem = kImageFull;
            return 1;
        }
        if (NameInShell(recordName))
            FolderWarning(recordName, kNameInShell);
        else
            std::printf("[DIR] : %s\n", Shown(recordName).c_str());
        if (!WriteRecord(out, recordName, 1, 0)) {
            LastFileProblem = kImageNotWritten;
            return 1;
        }
        if (ShellFlag) NoteShellRecord(recordName);
        return 0;
    }

    // Printed before the checks and without a line feed: the size or warning mark completes the
    // line later, and an early failure leaves it open.
    PrintPadded("      : ", recordName);
    LastFileProblem = NameProblem(name, recordName);
    if (!LastFileProblem.empty()) return 1;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) {
        LastFileProblem = Errno(errno);
        return 1;
    }
    // FIFOs, devices and sockets would block or have no size.
    if (!S_ISREG(st.st_mode)) {
        LastFileProblem = "not a regular file";
        return 1;
    }

    const FileKind kind = GetFileKind(name.c_str());
    std::string source = full;
    bool temporary = false;
    if (kind == FK_PICTURE || kind == FK_BMP) {
        if (!ConvertPicture(full, kind, &source)) return 1;
        temporary = true;
    } else if (kind == FK_HTML) {
        if (!ConvertHtml(full, &source)) return 1;
        temporary = true;
    }
    // Deletes only a converted file, never the user's own, and reports success when there is
    // nothing to delete. Paths that have already failed ignore its result, so the first reason
    // stands.
    auto dropTemporary = [&] { return !temporary || std::remove(source.c_str()) == 0; };

    // The path may have changed since stat, so the type is checked again on the open descriptor.
    // O_NONBLOCK keeps open from waiting for a writer should it now be a FIFO.
    const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd < 0 || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        LastFileProblem = fd < 0 ? Errno(errno) : "not a regular file";
        if (fd >= 0) close(fd);
        dropTemporary();
        return 1;
    }
    // The size of what is stored, so for a converted file the size after conversion. RoomFor keeps
    // it below 32 MB, which makes the later casts to u32 lossless.
    const u64 size = static_cast<u64>(opened.st_size);
    if (size > 0 && !RoomFor(out, kRecordSize + size + (size & 1))) {
        LastFileProblem = kImageFull;
        close(fd);
        dropTemporary();
        return 1;
    }
    // An empty file gets a warning but no record, so its name is not noted for the ".shell" tree
    // either.
    if (size == 0) {
        close(fd);
        ++WarningCount;
        std::printf(" - %d  <WARNING>\n", 0);
        if (!dropTemporary()) {
            LastFileProblem = "cannot delete " + source;
            return 1;
        }
        return 0;
    }

    FILE* in = fdopen(fd, "rb");
    if (!in) {
        LastFileProblem = Errno(errno);
        close(fd);
        dropTemporary();
        return 1;
    }
    const bool taken = NameInShell(recordName);
    std::printf(taken ? " - %u  <WARNING>\n" : " - %u\n", static_cast<u32>(size));
    if (taken) WarnNameInShell(recordName);
    const bool stored = StoreFileData(out, in, recordName, static_cast<u32>(size));
    std::fclose(in);
    // Noted only after the data is in, so a file that was left out causes no name warning in the
    // source tree.
    if (stored && ShellFlag) NoteShellRecord(recordName);
    // The deletion comes first in the condition so that it runs even when storing failed; in that
    // case StoreFileData's reason is kept.
    if (!dropTemporary() && stored) {
        LastFileProblem = "cannot delete " + source;
        return 1;
    }
    return stored ? 0 : 1;
}
