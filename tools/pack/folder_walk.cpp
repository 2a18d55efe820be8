// The walk over the two trees: folders first in sorted order, each followed
// by everything inside it, then the files; the end record closes the list.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "tools/pack/pack_internal.h"

int ShellFlag;

namespace {

bool HaveOutputId;
dev_t OutputDev;
ino_t OutputIno;

// Folders being walked, to stop at links that lead back up the tree.
struct FolderId {
    dev_t dev;
    ino_t ino;
};
std::vector<FolderId> WalkStack;

std::set<std::string> ShellRecords;

constexpr const char* kNoShell =
    "there is no such folder, so the image gets none of the reader's own files: no font for text beyond Latin "
    "letters (Chinese and other scripts show as boxes) and no help text (SELECT shows the reader's short "
    "built-in one)";

struct Entry {
    std::string name;
    bool isDir = false;
};

bool OnStack(const std::vector<FolderId>& stack, const struct stat& st) {
    return std::any_of(stack.begin(), stack.end(),
                       [&](const FolderId& id) { return id.dev == st.st_dev && id.ino == st.st_ino; });
}

// A folder that cannot be stored: one error line, no record, nothing of it.
void FolderError(const std::string& shownName, const std::string& problem) {
    ++ErrorCount;
    PrintPadded("[DIR] : ", shownName);
    std::printf(" - 0 [[[ Error ]]]\n");
    ReportProblem(shownName, problem);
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
    if (fstat(fd, self) != 0) {
        *error = errno;
        closedir(dir);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        Entry entry;
        entry.name = e->d_name;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, 0) == 0) {
            if (IsOutputFile(st) || IsWorkFolder(st)) continue;
            entry.isDir = S_ISDIR(st.st_mode);
        }
        (entry.isDir ? folders : files)->push_back(std::move(entry));
    }
    *error = errno;
    closedir(dir);
    if (*error != 0) return false;
    auto before = [](const Entry& a, const Entry& b) { return !IsNameNotAfter(b.name.c_str(), a.name.c_str()); };
    std::sort(folders->begin(), folders->end(), before);
    std::sort(files->begin(), files->end(), before);
    return true;
}

// Stores the entries of a folder that was read: subfolders first, each
// followed by everything inside it, then the files.
void StoreFolderContents(const std::string& path, const std::string& recordFolder, const std::vector<Entry>& folders,
                         const std::vector<Entry>& files, FILE* out);

void StoreSubfolder(const std::string& path, const std::string& recordFolder, const std::string& name, FILE* out) {
    if (ImageWriteFailed()) return;
    const std::string recordName = recordFolder + name;
    const std::string problem = NameProblem(name, recordName);
    if (!problem.empty()) {
        FolderError(recordName, problem);
        return;
    }
    const std::string subPath = path + name + "/";
    std::vector<Entry> folders, files;
    struct stat self;
    int error = 0;
    if (!ReadFolder(subPath, &folders, &files, &self, &error)) {
        FolderError(recordName, Errno(error));
        return;
    }
    if (OnStack(WalkStack, self)) {
        FolderError(recordName, "it links back to a folder that holds it");
        return;
    }
    if (AddFSFile(out, path, recordFolder, name, 1) != 0) {
        FolderError(recordName, LastFileProblem);
        return;
    }
    TotalDir += static_cast<int>(folders.size());
    totalFile += static_cast<int>(files.size());
    WalkStack.push_back({self.st_dev, self.st_ino});
    StoreFolderContents(subPath, recordName + "\\", folders, files, out);
    WalkStack.pop_back();
}

void StoreFolderContents(const std::string& path, const std::string& recordFolder, const std::vector<Entry>& folders,
                         const std::vector<Entry>& files, FILE* out) {
    for (const Entry& folder : folders) StoreSubfolder(path, recordFolder, folder.name, out);
    for (const Entry& file : files) {
        // Once the image cannot be written there is nothing left to store.
        if (ImageWriteFailed()) return;
        if (AddFSFile(out, path, recordFolder, file.name, 0) != 0) {
            ++ErrorCount;
            std::printf(" - 0 [[[ Error ]]]\n");
            ReportProblem(recordFolder + file.name, LastFileProblem);
        }
    }
}

std::string FindInFolder(const std::string& path, const struct stat& target, std::vector<FolderId>* stack) {
    std::vector<Entry> folders, files;
    struct stat self;
    int error = 0;
    if (!ReadFolder(path, &folders, &files, &self, &error) || OnStack(*stack, self)) return "";
    for (const Entry& file : files) {
        struct stat st;
        const std::string full = path + file.name;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            return full;
    }
    stack->push_back({self.st_dev, self.st_ino});
    std::string found;
    for (size_t i = 0; i < folders.size() && found.empty(); ++i)
        found = FindInFolder(path + folders[i].name + "/", target, stack);
    stack->pop_back();
    return found;
}

// The reason for a source folder that cannot be read, from its errno.
std::string UnreadableSourceFolder(int error) {
    const std::string shown = FSDir.size() > 1 && FSDir.back() == '/' ? FSDir.substr(0, FSDir.size() - 1) : FSDir;
    return "cannot read the source folder " + shown + ": " + Errno(error);
}

}  // namespace

std::string FindInputFile(const std::string& root, const struct stat& st) {
    std::vector<FolderId> stack;
    std::string path = root;
    if (path.empty() || path.back() != '/') path += '/';
    return FindInFolder(path, st, &stack);
}

void ForgetShellRecords() { ShellRecords.clear(); }

void NoteShellRecord(const std::string& recordName) { ShellRecords.insert(recordName); }

bool IsShellRecord(const std::string& recordName) { return ShellRecords.count(recordName) != 0; }

void RememberOutputFile(const struct stat& st) {
    HaveOutputId = true;
    OutputDev = st.st_dev;
    OutputIno = st.st_ino;
}

bool IsOutputFile(const struct stat& st) {
    return HaveOutputId && S_ISREG(st.st_mode) && st.st_dev == OutputDev && st.st_ino == OutputIno;
}

int IsNameNotAfter(const char* a, const char* b) {
    const size_t la = std::strlen(a), lb = std::strlen(b);
    const size_t n = std::min(la, lb);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? 1 : 0;
    }
    return la <= lb ? 1 : 0;
}

std::string SourceFolderProblem() {
    // Names that can be listed but not reached are no better.
    if (access(FSDir.c_str(), R_OK | X_OK) != 0) return UnreadableSourceFolder(errno);
    DIR* dir = opendir(FSDir.c_str());
    if (!dir) return UnreadableSourceFolder(errno);
    closedir(dir);
    return "";
}

int AddFSDir(const std::string& folder, FILE* out) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    std::vector<Entry> folders, files;
    struct stat self;
    int error = 0;
    if (!ReadFolder(path, &folders, &files, &self, &error)) {
        if (!ShellFlag) {
            ++ErrorCount;
            LastFileProblem = UnreadableSourceFolder(error);
        } else if (error != ENOENT) {
            // The ".shell" folder is optional; one that is there but
            // cannot be read is an error of the listing.
            FolderError(path, Errno(error));
        } else {
            // The image still reads without it, but poorer.
            FolderWarning(path, kNoShell);
        }
        return 1;
    }
    TotalDir += static_cast<int>(folders.size());
    totalFile += static_cast<int>(files.size());
    WalkStack.assign(1, {self.st_dev, self.st_ino});
    StoreFolderContents(path, ShellFlag ? "\\.shell\\" : "\\", folders, files, out);
    WalkStack.clear();
    return 0;
}

int LinkFSFile(FILE* out) {
    struct stat st;
    HaveOutputId = false;
    if (fstat(fileno(out), &st) == 0) RememberOutputFile(st);

    if (std::fseek(out, kFileSystemOffset, SEEK_SET) != 0) NoteImageWriteFailure();
    ForgetShellRecords();
    if (!ImageWriteFailed()) {
        ShellFlag = 1;
        AddFSDir(ShellFolder, out);
        ShellFlag = 0;
        // Without the source folder there is no image to make.
        if (!ImageWriteFailed() && AddFSDir(FSDir, out) != 0) return 2;
    }
    if (!ImageWriteFailed()) {
        const u8 endRecord[kRecordSize] = {};
        if (std::fwrite(endRecord, 1, sizeof endRecord, out) != sizeof endRecord) NoteImageWriteFailure();
    }
    if (!ImageWriteFailed() && std::fflush(out) != 0) NoteImageWriteFailure();
    // An image without its end record is no image: report it.
    if (ImageWriteFailed()) {
        ++ErrorCount;
        std::printf("LinkFSFile: fwrite(newRom) Error!\n");
        return 1;
    }
    return 0;
}
