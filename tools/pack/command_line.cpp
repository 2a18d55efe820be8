// TavikPack's command line: the arguments, the base image copied to the
// output, the walk over both trees, and the summary.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/file_replace.h"
#include "tools/pack/pack_internal.h"

int ErrorCount;
int WarningCount;
int TotalDir;
int totalFile;
std::string FSDir;
std::string ProgramFolder;
std::string ShellFolder;
std::string LastFileProblem;

int GetRomFileSizeKB(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<int>(static_cast<u64>(st.st_size) / 1024);
}

std::string BaseImagePath(const std::string& programPath) {
    if (programPath.size() >= 3 && programPath.compare(programPath.size() - 3, 3, "exe") == 0)
        return programPath.substr(0, programPath.size() - 3) + "rom";
    return programPath + ".rom";
}

namespace {

constexpr const char* kRule = "----- : ---------------------------------------------------- - ------------\n";

int FailureEnd() {
    // Keeps a console window that was opened for the program until a key is
    // pressed; without a terminal there is nobody to press it.
    std::fflush(stdout);
    if (isatty(STDIN_FILENO)) std::getchar();
    return 1;
}

std::string ProgramPath(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.string();
}

std::string NotAFileProblem(const std::string& what, const struct stat& st) {
    return what + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file");
}

// True when path lies in folder or below it, both resolved through links
// (path need not exist).
bool LiesIn(const std::string& path, const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    const std::filesystem::path f = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // the trailing separator of a folder
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

// Why the output cannot be written, or "": everything that would destroy a
// file TavikPack reads or needs is refused before anything is written.
std::string OutputProblem(const std::string& base, const char* output) {
    struct stat baseStat, outStat;
    if (stat(base.c_str(), &baseStat) != 0) return "cannot read the base image " + base + ": " + Errno(errno);
    if (!S_ISREG(baseStat.st_mode)) return NotAFileProblem("the base image " + base, baseStat);
    const std::string shownOutput = std::string("the output ") + output;
    const bool exists = stat(output, &outStat) == 0;
    if (exists && outStat.st_dev == baseStat.st_dev && outStat.st_ino == baseStat.st_ino)
        return shownOutput + " is the base image itself";
    if (exists && !S_ISREG(outStat.st_mode)) return NotAFileProblem(shownOutput, outStat);
    // The program folder holds TavikPack, its base image, the reader's
    // files and each run's folder for the files it converts.
    if (LiesIn(output, ProgramFolder))
        return shownOutput + " lies in TavikPack's own folder " + ProgramFolder +
               ", which holds the program, its files and its temporary files";
    if (exists) {
        for (const std::string& root : {FSDir, ShellFolder}) {
            const std::string input = FindInputFile(root, outStat);
            if (!input.empty()) return shownOutput + " is the file " + input + " that is packed into it";
        }
    }
    return "";
}

// The image being made: a new file beside the output that replaces it only
// once it is complete, so that a run that fails or is stopped leaves the
// previous output as it was (and no file at a new output path). It is
// removed unless committed, also when a signal ends the run.
class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile() { Abandon(); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    std::string Begin(const std::string& output) {
        EndingSignalsBlocked blocked;
        const std::string why = file_.Begin(output);
        if (why.empty()) SetImageTemporary(file_.TemporaryPath());
        return why;
    }
    int Fd() const { return file_.Fd(); }
    std::string Commit() {
        const std::string why = file_.Commit();
        SetImageTemporary("");
        return why;
    }
    void Abandon() {
        EndingSignalsBlocked blocked;
        file_.Abandon();
        SetImageTemporary("");
    }

private:
    FileReplacement file_;
};

// Starts the image: a copy of the base image in a new file beside the
// output, open in *out for the records. (The walk leaves that file out, as
// it would the output itself, should it lie in a tree being packed.)
bool StartImage(const std::string& base, const char* output, ImageFile* image, FILE** out, std::string* problem) {
    *problem = OutputProblem(base, output);
    if (!problem->empty()) return false;
    // An output the user may not write stays as it is.
    if (access(output, F_OK) == 0 && access(output, W_OK) != 0) {
        *problem = std::string("cannot write ") + output + ": " + Errno(errno);
        return false;
    }
    FILE* in = std::fopen(base.c_str(), "rb");
    if (!in) {
        *problem = "cannot read the base image " + base + ": " + Errno(errno);
        return false;
    }
    if (const std::string why = image->Begin(output); !why.empty()) {
        *problem = std::string("cannot create ") + output + ": " + why;
        std::fclose(in);
        return false;
    }
    // A stream of its own on the new file, closed before the replacement
    // is committed.
    const int fd = fcntl(image->Fd(), F_DUPFD_CLOEXEC, 0);
    *out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!*out) {
        *problem = std::string("cannot create ") + output + ": " + Errno(errno);
        if (fd >= 0) close(fd);
        std::fclose(in);
        image->Abandon();
        return false;
    }
    char chunk[65536];
    size_t n;
    bool written = true;
    while (written && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) written = std::fwrite(chunk, 1, n, *out) == n;
    const int error = errno;
    const bool read = !std::ferror(in);
    std::fclose(in);
    const bool ok = written && read;
    if (!ok) {
        *problem = !read ? "cannot read the base image " + base + ": " + Errno(error)
                         : std::string("cannot copy the base image to ") + output + ": " + Errno(error);
        std::fclose(*out);
        *out = nullptr;
        image->Abandon();
    }
    return ok;
}

// What a run that made no image leaves at the output.
std::string OutputLeft(const char* output, bool existed) {
    return existed ? std::string(output) + " is left as it was" : "no file is made";
}

// Why the image was not made, after what the output holds now.
std::string NotMade(const char* output, bool existed, const std::string& why) {
    return std::string("cannot write the image for ") + output + ": " + why + "; " + OutputLeft(output, existed);
}

int Pack(int argc, char** argv) {
    if (argc != 3) {
        std::printf("Tavik Dez Udero Command Line Program 2.0\n");
        std::printf("\nUsage: TavikPack [FSDir] [OutputRomFile]\n\n");
        return 1;
    }
    std::error_code ec;
    std::filesystem::path full;
    if (argv[1][0] != 0) full = std::filesystem::absolute(argv[1], ec);
    if (argv[1][0] == 0 || ec) {
        ++ErrorCount;
        std::printf("\nError: Specifiled [FSDir: %s] is invalid!\n\n", Shown(argv[1]).c_str());
        return 1;
    }
    FSDir = full.string() + "/";
    const char* output = argv[2];

    const std::string programPath = ProgramPath(argv[0]);
    ProgramFolder = programPath.substr(0, programPath.rfind('/') + 1);
    ShellFolder = ProgramFolder + ".shell";

    const bool existed = access(output, F_OK) == 0;
    // A mistyped or unreadable source folder makes no image: the output,
    // often the book built a moment ago, stays as it was.
    if (const std::string why = SourceFolderProblem(); !why.empty()) {
        ++ErrorCount;
        std::printf("\nError: Specifiled [FSDir: %s] is invalid!\n\n", Shown(argv[1]).c_str());
        ReportProblem("", why + "; " + OutputLeft(output, existed));
        return 1;
    }

    std::printf("Generate Base Rom ... ");
    std::string problem;
    ImageFile image;
    FILE* out = nullptr;
    if (!StartImage(BaseImagePath(programPath), output, &image, &out, &problem)) {
        ++ErrorCount;
        std::printf("Error!\n");
        ReportProblem("", problem);
        return 1;
    }
    std::printf("OK\n");
    std::printf(" Type   Path And FileName                                      FileSize\n");
    std::printf("%s", kRule);

    const int linked = LinkFSFile(out);
    if (std::fclose(out) != 0 && linked == 0) NoteImageWriteFailure();
    std::string why;
    if (linked == 2) {
        why = LastFileProblem + "; " + OutputLeft(output, existed);
    } else if (const std::string failure = ImageWriteFailed() ? Errno(ImageWriteError()) : image.Commit();
               !failure.empty()) {
        why = NotMade(output, existed, failure);
    }
    if (!why.empty()) {
        image.Abandon();
        if (linked == 0) {
            ++ErrorCount;
            std::printf("LinkFSFile: fwrite(newRom) Error!\n");
        }
        std::printf("Error occured while Adding Source Files to Package!!!\n");
        ReportProblem("", why);
        return 1;
    }

    std::printf("%s", kRule);
    std::printf("TotalDir: %d,  totalFile: %d\n", TotalDir, totalFile);
    std::printf("RomFile Size: %d KB\n\n", GetRomFileSizeKB(output));
    std::printf("Error(s): %d  warning(s): %d\n", ErrorCount, WarningCount);
    return 0;
}

}  // namespace

int PackMain(int argc, char** argv) {
    // A parent reading our output through a pipe sees the listing live.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    RemoveTemporariesOnSignals();
    ErrorCount = 0;
    WarningCount = 0;
    TotalDir = 0;
    totalFile = 0;
    const int code = Pack(argc, argv);
    RemoveWorkFolder();
    return code == 0 ? 0 : FailureEnd();
}
