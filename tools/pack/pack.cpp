/*
 * Builds a ROM image by copying a base image to the output path and then writing a list of files
 * into it from a fixed offset. PackMain sets the folder globals first, CopyBaseImage creates the
 * output, and LinkFSFile reopens it and walks the ".shell" tree and then the source tree. Each
 * folder is read and sorted before its entries go through AddFSFile, which writes a record and,
 * for files, the data behind it. Pictures and HTML pages are first converted to temporary files in
 * ProgramFolder, and the result is stored in their place. A problem with one entry travels back
 * through LastFileProblem and a non-zero return, is counted and printed, and the walk goes on.
 */
#include "tools/pack/pack.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "core/types.h"
#include "platform/html2txt/html2txt.h"
#include "tools/pack/bmp_reader.h"

// Passed to the spawned converter so that it runs with this process's environment.
extern char** environ;

// Trouble with a single entry only raises this count; PackMain still returns 0 if LinkFSFile
// succeeds.
int ErrorCount;
// Raised for files of size zero, which are listed but get no record.
int WarningCount;
// Grows by a folder's whole entry list before those entries are stored, so it includes ones that
// fail later. The two root folders themselves are not counted.
int TotalDir;
int totalFile;
// Absolute, with a slash at the end, once PackMain has set it.
std::string FSDir;
// Ends in a slash, so file names are appended to it directly.
std::string ProgramFolder;
std::string ShellFolder;
// Valid right after AddFSFile returns non-zero. The next AddFSFile call clears it, so it has to be
// reported before the walk moves on.
std::string LastFileProblem;

namespace {

constexpr const char* kRule = "----- : ---------------------------------------------------- - ------------\n";
// The size field of a record has 32 bits, so 4294967295 bytes still fit and a file of exactly 4
// GiB is refused.
constexpr u64 kMaxStoredSize = 0xFFFFFFFFull;

// Set to 1 just for the walk of ShellFolder. It changes the record prefix and lets that folder be
// missing.
int ShellFlag;

// The output file, so that a walk over a tree that holds it leaves it out.
bool HaveOutputId;
// Device and inode together identify the file whatever path or link leads to it.
dev_t OutputDev;
ino_t OutputIno;

// Folders being walked, to stop at links that lead back up the tree.
struct FolderId {
    dev_t dev;
    ino_t ino;
};
// The chain from the root to the folder being stored now. Folders already finished are popped, so
// two links to the same folder side by side are both stored.
std::vector<FolderId> WalkStack;

struct Entry {
    std::string name;
    // Stays false when the entry cannot be examined, as with a broken link. It is then listed as a
    // file, and AddFSFile reports the reason.
    bool isDir = false;
};

// Compares identities rather than paths, because a looping link gives the same folder a new,
// longer path on every round.
bool OnWalkStack(const struct stat& st) {
    return std::any_of(WalkStack.begin(), WalkStack.end(),
                       [&](const FolderId& id) { return id.dev == st.st_dev && id.ino == st.st_ino; });
}

bool IsOutputFile(const struct stat& st) {
    // The flag comes first because the ids mean nothing before LinkFSFile has filled them in.
    return HaveOutputId && S_ISREG(st.st_mode) && st.st_dev == OutputDev && st.st_ino == OutputIno;
}

std::string Errno(int error) { return std::strerror(error); }

// The listing's name column: names under 51 characters are padded to 52.
void PrintPadded(const char* prefix, const std::string& name) {
    std::printf("%s%s", prefix, name.c_str());
    // A width with an empty string prints just spaces: a name of 50 characters gets 2, one of 51
    // or more gets none.
    if (name.size() < 51) std::printf("%*s", static_cast<int>(52 - name.size()), "");
}

void ReportProblem(const std::string& what, const std::string& problem) {
    // Pushes the listing out first, so the message on stderr appears after the line it belongs to.
    std::fflush(stdout);
    std::fprintf(stderr, "TavikPack: %s: %s\n", what.c_str(), problem.c_str());
}

// A folder that cannot be stored: one error line, no record, nothing of it.
void FolderError(const std::string& shownName, const std::string& problem) {
    ++ErrorCount;
    PrintPadded("[DIR] : ", shownName);
    std::printf(" - 0 [[[ Error ]]]\n");
    ReportProblem(shownName, problem);
}

// Has to pass before WriteRecord, which copies the name without checking its length. The folder
// branch of AddFSFile does not call this; it relies on StoreSubfolder having done so.
std::string NameProblem(const std::string& name, const std::string& recordName) {
    if (name.find('\\') != std::string::npos) return "the name holds a backslash, the image's path separator";
    // Refusing a length equal to the field leaves room for the zero byte that ends the name.
    if (recordName.size() >= kNameField) return "the path is longer than the image's 259 characters";
    return "";
}

bool WriteRecord(FILE* out, const std::string& recordName, u32 isDir, u32 size) {
    // Zero filling ends the name and gives unused bytes a fixed value.
    u8 record[kRecordSize] = {};
    std::memcpy(record, recordName.data(), recordName.size());
    StoreLe32(record + 260, isDir);
    StoreLe32(record + 264, size);
    // Tells how many pad bytes follow the data: 1 for a size of 5, 0 for a size of 6. It must
    // agree with the padding in StoreFileData.
    StoreLe32(record + 268, size & 1);
    return std::fwrite(record, 1, sizeof record, out) == sizeof record;
}

// Reads a folder's entries and classifies them (links followed). False with
// *error set when the folder cannot be read.
bool ReadFolder(const std::string& path, std::vector<Entry>* folders, std::vector<Entry>* files,
                struct stat* self, int* error) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        *error = errno;
        return false;
    }
    const int fd = dirfd(dir);
    // Asks the open handle, not the path, so the identity is that of the folder really being
    // listed.
    if (fstat(fd, self) != 0) {
        *error = errno;
        closedir(dir);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and errno alone tells them apart.
        // It is cleared on every round because the calls below may leave a value in it.
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        Entry entry;
        entry.name = e->d_name;
        struct stat st;
        // Flags of 0 follow links, so a link to a folder is walked as a folder.
        if (fstatat(fd, e->d_name, &st, 0) == 0) {
            // The output may lie inside the source tree; storing it would mean reading the image
            // while it is being written.
            if (IsOutputFile(st)) continue;
            entry.isDir = S_ISDIR(st.st_mode);
        }
        (entry.isDir ? folders : files)->push_back(std::move(entry));
    }
    *error = errno;
    // Comes after errno was saved, since closing may change it.
    closedir(dir);
    if (*error != 0) return false;
    // Turns "not after" into the strict order std::sort requires: a goes first exactly when b is
    // not at or before a, so equal names compare false both ways.
    auto before = [](const Entry& a, const Entry& b) { return !IsNameNotAfter(b.name.c_str(), a.name.c_str()); };
    std::sort(folders->begin(), folders->end(), before);
    std::sort(files->begin(), files->end(), before);
    return true;
}

// Stores the entries of a folder that was read: subfolders first, each
// followed by everything inside it, then the files.
void StoreFolderContents(const std::string& path, const std::string& recordFolder, const std::vector<Entry>& folders,
                         const std::vector<Entry>& files, FILE* out);

// Makes every check before the folder's record is written, so a refused folder leaves nothing in
// the image. Calls back into StoreFolderContents for the next level down.
void StoreSubfolder(const std::string& path, const std::string& recordFolder, const std::string& name, FILE* out) {
    const std::string recordName = recordFolder + name;
    const std::string problem = NameProblem(name, recordName);
    if (!problem.empty()) {
        FolderError(recordName, problem);
        return;
    }
    // The disk path and the record path grow side by side: "/src/" with "\" becomes "/src/a/" with
    // "\a\".
    const std::string subPath = path + name + "/";
    std::vector<Entry> folders, files;
    struct stat self;
    int error = 0;
    if (!ReadFolder(subPath, &folders, &files, &self, &error)) {
        FolderError(recordName, Errno(error));
        return;
    }
    // Without this check a link to a parent folder would be walked again and again.
    if (OnWalkStack(self)) {
        FolderError(recordName, "it links back to a folder that holds it");
        return;
    }
    if (AddFSFile(out, path, recordFolder, name, 1) != 0) {
        FolderError(recordName, LastFileProblem);
        return;
    }
    TotalDir += static_cast<int>(folders.size());
    totalFile += static_cast<int>(files.size());
    // Must be paired with the pop below, or later folders would be taken for loops.
    WalkStack.push_back({self.st_dev, self.st_ino});
    StoreFolderContents(subPath, recordName + "\\", folders, files, out);
    WalkStack.pop_back();
}

void StoreFolderContents(const std::string& path, const std::string& recordFolder, const std::vector<Entry>& folders,
                         const std::vector<Entry>& files, FILE* out) {
    for (const Entry& folder : folders) StoreSubfolder(path, recordFolder, folder.name, out);
    for (const Entry& file : files) {
        // A failed file does not stop the others.
        if (AddFSFile(out, path, recordFolder, file.name, 0) != 0) {
            ++ErrorCount;
            std::printf(" - 0 [[[ Error ]]]\n");
            ReportProblem(recordFolder + file.name, LastFileProblem);
        }
    }
}

// A file that was not there counts as success, as the caller just needs it gone.
bool RemoveIfPresent(const std::string& path) { return std::remove(path.c_str()) == 0 || errno == ENOENT; }

// Converts a picture to TransPicture in ProgramFolder/transFile.jpg.
bool ConvertPicture(const std::string& full, FileKind kind, std::string* stored) {
    std::string picture = full;
    // BMP files are read directly; other picture formats go through pictrans first.
    if (kind == FK_PICTURE) {
        // The previous picture's output must never stand in for this one.
        picture = ProgramFolder + "tmp.bmp";
        if (!RemoveIfPresent(picture)) {
            LastFileProblem = "cannot remove the old " + picture + ": " + Errno(errno);
            return false;
        }
        // The child may write to the same stdout, so the buffered listing has to go out before it
        // starts.
        std::fflush(stdout);
        const int ran = RunAndWait(ProgramFolder, {"pictrans", full, "/convert=" + picture});
        if (ran != 0) {
            // RunAndWait gives 1 when the program did not start and 2 when it started but failed.
            LastFileProblem = ran == 1 ? "the picture converter pictrans cannot be started"
                                       : "the picture converter cannot read this picture";
            return false;
        }
    }
    std::vector<u8> pixels, trans;
    int width = 0, height = 0;
    const int loaded = LoadBmpFile(picture.c_str(), &pixels, 16, &width, &height, 0, 0);
    if (loaded != 0) {
        LastFileProblem = loaded == 3 ? "the converted picture is missing"
                          : loaded == 2 ? "compressed BMP pictures are not supported"
                                        : "not an 8- or 24-bit BMP picture of at most 65535 by 65535 pixels";
        return false;
    }
    if (!MakeTransPicture(pixels, width, height, &trans)) {
        LastFileProblem = "the picture is too large for the image";
        return false;
    }
    *stored = ProgramFolder + "transFile.jpg";
    FILE* f = std::fopen(stored->c_str(), "wb");
    if (!f) {
        LastFileProblem = "cannot create " + *stored + ": " + Errno(errno);
        return false;
    }
    const bool written = std::fwrite(trans.data(), 1, trans.size(), f) == trans.size();
    // The close comes first in the condition so that it runs even after a failed write, and
    // because buffered data may fail only at this point. The partial file is removed here, since
    // AddFSFile returns at once on failure.
    if (std::fclose(f) != 0 || !written) {
        LastFileProblem = "cannot write " + *stored;
        std::remove(stored->c_str());
        return false;
    }
    return true;
}

// Copies a file's record and data; on a short read or write the output goes
// back to where the record began, so the next record replaces it.
bool StoreFileData(FILE* out, FILE* in, const std::string& recordName, u32 size) {
    // Remembered so that a failed entry can be undone.
    const off_t start = ftello(out);
    bool ok = start >= 0 && WriteRecord(out, recordName, 0, size);
    char chunk[1024];
    u64 left = size;
    while (ok && left > 0) {
        // A file of 2500 bytes is copied as 1024, 1024 and 452.
        const size_t n = static_cast<size_t>(std::min<u64>(left, sizeof chunk));
        // The record already promises size bytes, so a file that shrank since it was measured
        // cannot be kept.
        if (std::fread(chunk, 1, n, in) != n) {
            LastFileProblem = "the file could not be read whole";
            ok = false;
        } else if (std::fwrite(chunk, 1, n, out) != n) {
            LastFileProblem = "the image could not be written";
            ok = false;
        }
        left -= n;
    }
    // Brings odd data to an even length, as the record's last field announces.
    if (ok && (size & 1) && std::fputc(kPadByte, out) == EOF) {
        LastFileProblem = "the image could not be written";
        ok = false;
    }
    // Without going back, the next record would start in the middle of this entry's data, where a
    // reader following the sizes would not find it.
    if (!ok && start >= 0) fseeko(out, start, SEEK_SET);
    return ok;
}

}  // namespace

// Returns 1 when a sorts before b or equals it. The order is by byte, with a prefix first: "B"
// before "a", "ab" before "abc".
int IsNameNotAfter(const char* a, const char* b) {
    const size_t la = std::strlen(a), lb = std::strlen(b);
    const size_t n = std::min(la, lb);
    for (size_t i = 0; i < n; ++i) {
        // As signed values, bytes above 0x7F would be negative and sort before ASCII.
        const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? 1 : 0;
    }
    return la <= lb ? 1 : 0;
}

// Looks at the text after the last dot, so "a.txt.png" is a picture. FK_TEXT and FK_NONE files are
// stored unchanged.
FileKind GetFileKind(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!*name || !dot) return FK_NONE;
    std::string ext = dot + 1;
    for (char& c : ext) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Upper case by subtracting 0x20, so 'a' (0x61) becomes 'A' (0x41). Bytes above 0x7F are
        // left alone.
        if (u >= 0x61 && u <= 0x7F) c = static_cast<char>(u - 0x20);
    }
    for (const char* text : {"TXT", "INI", "INF", "C", "CPP", "H"})
        if (ext == text) return FK_TEXT;
    if (ext == "HTM" || ext == "HTML") return FK_HTML;
    if (ext == "BMP") return FK_BMP;
    // Compares just the first three letters, so "JPEG" matches "JPE" and "TIFF" matches "TIF". An
    // exact "BMP" has already returned above.
    for (const char* picture : {"BMP", "GIF", "JPG", "ICO", "JPE", "LWF", "PIC", "PCX", "PSD", "TIF", "PNG"})
        if (ext.compare(0, 3, picture) == 0) return FK_PICTURE;
    return FK_NONE;
}

// Returns 0 for a clean exit, 1 if the program could not be started, and 2 if it failed or was
// killed by a signal. The first argument is both the program to run and its argv[0].
int RunAndWait(const std::string& workingFolder, const std::vector<std::string>& args) {
    if (args.empty()) return 1;
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must stay unchanged until the spawn is done.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With an empty input the child cannot wait for keys or take input meant for this program.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Changes the folder for the child alone; this process keeps its own.
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    const std::string beside = ProgramFolder + args[0];
    pid_t pid = 0;
    int rc;
    // A program beside this one wins over one of the same name in PATH. A name with a slash skips
    // this and is used as a path.
    if (args[0].find('/') == std::string::npos && access(beside.c_str(), X_OK) == 0)
        rc = posix_spawn(&pid, beside.c_str(), &actions, nullptr, argv.data(), environ);
    else
        rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 1;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal may interrupt the wait while the child still runs, so that case waits again.
        if (errno != EINTR) return 2;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2;
}

int GetRomFileSizeKB(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // Rounds down: 1536 bytes give 1.
    return static_cast<int>(static_cast<u64>(st.st_size) / 1024);
}

// Both "/opt/pack.exe" and "/opt/pack" lead to "/opt/pack.rom".
std::string BaseImagePath(const std::string& programPath) {
    if (programPath.size() >= 3 && programPath.compare(programPath.size() - 3, 3, "exe") == 0)
        return programPath.substr(0, programPath.size() - 3) + "rom";
    return programPath + ".rom";
}

// Returns 0 when the entry was stored or was an empty file, else 1 with LastFileProblem set. Both
// folder arguments must end in their separator, as the name is simply appended.
int AddFSFile(FILE* out, const std::string& folder, const std::string& recordFolder, const std::string& name,
              int isDir) {
    const std::string full = folder + name;
    const std::string recordName = recordFolder + name;
    LastFileProblem.clear();

    if (isDir) {
        std::printf("[DIR] : %s\n", recordName.c_str());
        if (!WriteRecord(out, recordName, 1, 0)) {
            LastFileProblem = "the image could not be written";
            return 1;
        }
        return 0;
    }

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
    // Guards the user's own file: only a converted copy may be deleted afterwards.
    bool temporary = false;
    if (kind == FK_PICTURE || kind == FK_BMP) {
        if (!ConvertPicture(full, kind, &source)) return 1;
        temporary = true;
    } else if (kind == FK_HTML) {
        source = ProgramFolder + "tmp.htm";
        const int converted = Html2Txt(full.c_str(), source.c_str());
        if (converted != 0) {
            LastFileProblem = converted == 1   ? "the HTML page cannot be read"
                              : converted == 3 ? "cannot write " + source
                                               : "the HTML page cannot be converted to text";
            // A failed conversion may have left part of its output behind.
            std::remove(source.c_str());
            return 1;
        }
        temporary = true;
    }
    // Gives true when there was nothing to delete, so false means that a temporary file is still
    // there.
    auto dropTemporary = [&] { return !temporary || std::remove(source.c_str()) == 0; };

    // Non-blocking, so that a FIFO put in place after the check above cannot hang the open.
    const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd < 0 || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        LastFileProblem = fd < 0 ? Errno(errno) : "not a regular file";
        if (fd >= 0) close(fd);
        dropTemporary();
        return 1;
    }
    // Taken from the opened file, because a converted copy differs in size from the original and
    // the original may have changed since the first check.
    const u64 size = static_cast<u64>(opened.st_size);
    if (size > kMaxStoredSize) {
        LastFileProblem = "larger than the image's 4 GiB limit for one file";
        close(fd);
        dropTemporary();
        return 1;
    }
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

    // On success the stream owns fd, and fclose closes both. On failure fd still has to be closed
    // by hand.
    FILE* in = fdopen(fd, "rb");
    if (!in) {
        LastFileProblem = Errno(errno);
        close(fd);
        dropTemporary();
        return 1;
    }
    std::printf(" - %u\n", static_cast<u32>(size));
    const bool stored = StoreFileData(out, in, recordName, static_cast<u32>(size));
    std::fclose(in);
    // The deletion runs in either case, but its failure is reported only if storing worked, so the
    // earlier reason is not overwritten.
    if (!dropTemporary() && stored) {
        LastFileProblem = "cannot delete " + source;
        return 1;
    }
    return stored ? 0 : 1;
}

// Walks one root. The root gets no record of its own; its entries appear directly below the
// prefix.
int AddFSDir(const std::string& folder, FILE* out) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    std::vector<Entry> folders, files;
    struct stat self;
    int error = 0;
    if (!ReadFolder(path, &folders, &files, &self, &error)) {
        // The ".shell" folder is optional.
        if (!(ShellFlag && error == ENOENT)) FolderError(path, Errno(error));
        return 1;
    }
    TotalDir += static_cast<int>(folders.size());
    totalFile += static_cast<int>(files.size());
    // Starts the chain with the root, so a link back to it is caught as well.
    WalkStack.assign(1, {self.st_dev, self.st_ino});
    StoreFolderContents(path, ShellFlag ? "\\.shell\\" : "\\", folders, files, out);
    WalkStack.clear();
    return 0;
}

int LinkFSFile(const char* outputPath) {
    // Opened for update, because "wb" would empty the base image just copied.
    FILE* out = std::fopen(outputPath, "rb+");
    if (!out) {
        const int error = errno;
        ++ErrorCount;
        std::printf("LinkFSFile: fopen(newRom) Error!\n");
        ReportProblem(outputPath, Errno(error));
        return 1;
    }
    struct stat st;
    // Must be set before the walk, as ReadFolder uses it to leave out the output.
    HaveOutputId = fstat(fileno(out), &st) == 0;
    OutputDev = st.st_dev;
    OutputIno = st.st_ino;

    bool ok = std::fseek(out, kFileSystemOffset, SEEK_SET) == 0;
    if (ok) {
        ShellFlag = 1;
        // Both walks write through the same stream, so the source records follow straight after
        // the shell ones.
        AddFSDir(ShellFolder, out);
        ShellFlag = 0;
        AddFSDir(FSDir, out);
        // Record names begin with a backslash, so a record that starts with a zero byte cannot be
        // mistaken for an entry.
        const u8 endRecord[kRecordSize] = {};
        ok = std::fwrite(endRecord, 1, sizeof endRecord, out) == sizeof endRecord;
    }
    // An image without its end record is no image: report it.
    if (std::fclose(out) != 0 || !ok) {
        ++ErrorCount;
        std::printf("LinkFSFile: fwrite(newRom) Error!\n");
        return 1;
    }
    return 0;
}

namespace {

int FailureEnd() {
    // Keeps a console window that was opened for the program until a key is
    // pressed; without a terminal there is nobody to press it.
    std::fflush(stdout);
    if (isatty(STDIN_FILENO)) std::getchar();
    return 1;
}

std::string ProgramPath(const char* argv0) {
    std::error_code ec;
    // Resolves to the real program even when it was started through a link, so the base image and
    // ".shell" are looked for beside the program itself.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.string();
}

// TavikPack writes and deletes these beside itself for every converted file;
// an output of the same name would be overwritten and then deleted.
bool IsTemporaryFile(const char* output) {
    std::error_code ec;
    // Works for a path that does not exist yet and resolves links, so different spellings of the
    // same place compare equal.
    const std::filesystem::path out = std::filesystem::weakly_canonical(output, ec);
    if (ec) return false;
    for (const char* name : {"tmp.htm", "tmp.bmp", "transFile.jpg"}) {
        const std::filesystem::path temporary = std::filesystem::weakly_canonical(ProgramFolder + name, ec);
        if (!ec && temporary == out) return true;
    }
    return false;
}

std::string NotAFileProblem(const std::string& what, const struct stat& st) {
    return what + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file");
}

// The output is a new file with normal permissions, never the base image,
// a temporary file, or a FIFO or device (the open would wait for a reader,
// or the image would go nowhere).
bool CopyBaseImage(const std::string& base, const char* output, std::string* problem) {
    struct stat baseStat, outStat;
    if (stat(base.c_str(), &baseStat) != 0) {
        *problem = "cannot read the base image " + base + ": " + Errno(errno);
        return false;
    }
    if (!S_ISREG(baseStat.st_mode)) {
        *problem = NotAFileProblem("the base image " + base, baseStat);
        return false;
    }
    const std::string shownOutput = std::string("the output ") + output;
    // A failure here is no error, since normally the output does not exist yet.
    if (stat(output, &outStat) == 0) {
        // Catches links as well as the same path. It has to come before the open, which would cut
        // the base image to nothing.
        if (outStat.st_dev == baseStat.st_dev && outStat.st_ino == baseStat.st_ino) {
            *problem = shownOutput + " is the base image itself";
            return false;
        }
        if (!S_ISREG(outStat.st_mode)) {
            *problem = NotAFileProblem(shownOutput, outStat);
            return false;
        }
    }
    if (IsTemporaryFile(output)) {
        *problem = shownOutput + " is one of TavikPack's temporary files";
        return false;
    }
    FILE* in = std::fopen(base.c_str(), "rb");
    if (!in) {
        *problem = "cannot read the base image " + base + ": " + Errno(errno);
        return false;
    }
    // Non-blocking, so a FIFO put in place after the check is refused too.
    const int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    // Zeroed, so the message below reads a defined mode even if fstat failed.
    struct stat opened {};
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
        *problem = NotAFileProblem(shownOutput, opened);
        close(fd);
        std::fclose(in);
        return false;
    }
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!out) {
        *problem = std::string("cannot create ") + output + ": " + Errno(errno);
        if (fd >= 0) close(fd);
        std::fclose(in);
        return false;
    }
    char chunk[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) ok = std::fwrite(chunk, 1, n, out) == n;
    // fread returns 0 both at the end of the file and on an error, so the loop alone would take a
    // partial copy for a whole one.
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    // The last buffered bytes are written here, so a full disk may show up only now.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) *problem = std::string("cannot copy the base image to ") + output;
    return ok;
}

}  // namespace

// The order matters: the checks in CopyBaseImage need ProgramFolder, and LinkFSFile needs the
// output that CopyBaseImage creates.
int PackMain(int argc, char** argv) {
    // A parent reading our output through a pipe sees the listing live.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ErrorCount = 0;
    WarningCount = 0;
    TotalDir = 0;
    totalFile = 0;

    if (argc != 3) {
        std::printf("Tavik Dez Udero Command Line Program 2.0\n");
        std::printf("\nUsage: TavikPack [FSDir] [OutputRomFile]\n\n");
        return FailureEnd();
    }
    std::error_code ec;
    std::filesystem::path full;
    // Makes the path absolute without asking whether it exists; a missing folder is reported later
    // by the walk.
    if (argv[1][0] != 0) full = std::filesystem::absolute(argv[1], ec);
    if (argv[1][0] == 0 || ec) {
        ++ErrorCount;
        std::printf("\nError: Specifiled [FSDir: %s] is invalid!\n\n", argv[1]);
        return FailureEnd();
    }
    FSDir = full.string() + "/";
    const char* output = argv[2];

    const std::string programPath = ProgramPath(argv[0]);
    // "/opt/pack/TavikPack" gives "/opt/pack/". Without a slash, rfind's npos plus 1 wraps to 0
    // and the folder is empty.
    ProgramFolder = programPath.substr(0, programPath.rfind('/') + 1);
    ShellFolder = ProgramFolder + ".shell";

    std::printf("Generate Base Rom ... ");
    std::string problem;
    if (!CopyBaseImage(BaseImagePath(programPath), output, &problem)) {
        ++ErrorCount;
        std::printf("Error!\n");
        ReportProblem("base image", problem);
        return FailureEnd();
    }
    std::printf("OK\n");
    std::printf(" Type   Path And FileName                                      FileSize\n");
    std::printf("%s", kRule);

    // Non-zero means that the image itself could not be opened or finished; entries that were left
    // out show up in the error count below instead.
    if (LinkFSFile(output) != 0) {
        std::printf("Error occured while Adding Source Files to Package!!!\n");
        return FailureEnd();
    }

    std::printf("%s", kRule);
    std::printf("TotalDir: %d,  totalFile: %d\n", TotalDir, totalFile);
    // LinkFSFile has closed the output by now, so the size on disk is the final one.
    std::printf("RomFile Size: %d KB\n\n", GetRomFileSizeKB(output));
    std::printf("Error(s): %d  warning(s): %d\n", ErrorCount, WarningCount);
    return 0;
}
