// The files a run makes for itself and must not leave behind: the image
// being made beside the output, and the run's private folder in the program
// folder that holds the converted pictures and pages. Every way out removes
// them: the end of the run, a failure, and a signal that ends the run (the
// converter that runs then is stopped first). Only SIGKILL, which nothing
// can catch, leaves them: "OUTPUT.tmpPID-N" beside the output and
// "TavikPack.tmp-XXXXXX" in the program folder.
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/pack/pack_internal.h"

namespace {

// The signals that end a run. What their handler reads is set only while
// they are blocked.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

// The converted files' names in the private folder.
constexpr const char* kWorkFileNames[] = {"tmp.bmp", "transFile.jpg", "tmp.htm"};
constexpr size_t kPathSize = PATH_MAX + 32;

char ImageTemporary[kPathSize];
char WorkFolder[kPathSize];
char WorkFiles[std::size(kWorkFileNames)][kPathSize];
volatile sig_atomic_t Converter;

bool HaveWorkFolderId;
dev_t WorkFolderDev;
ino_t WorkFolderIno;

bool CopyPath(char* to, const std::string& from) {
    if (from.size() >= kPathSize) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

void OnEndingSignal(int sig) {
    const int savedErrno = errno;
    const pid_t converter = Converter;
    if (converter > 0) {
        kill(converter, SIGKILL);
        while (waitpid(converter, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (ImageTemporary[0]) unlink(ImageTemporary);
    if (WorkFolder[0]) {
        for (const char* file : WorkFiles) unlink(file);
        rmdir(WorkFolder);
    }
    // The handler was reset on entry: the signal, delivered again once this
    // handler returns, ends the program as it would have without one.
    raise(sig);
    errno = savedErrno;
}

}  // namespace

EndingSignalsBlocked::EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kEndingSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

void RemoveTemporariesOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
    for (const int sig : kEndingSignals) {
        struct sigaction old {};
        // A signal ignored by whoever started us stays ignored (nohup).
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    // A file size limit is then a write error that the run reports, not a
    // signal that ends it with the image half-made.
    signal(SIGXFSZ, SIG_IGN);
}

void SetImageTemporary(const std::string& path) {
    EndingSignalsBlocked blocked;
    if (!CopyPath(ImageTemporary, path)) ImageTemporary[0] = 0;
}

void SetRunningConverter(pid_t pid) { Converter = pid; }

std::string WorkFile(const char* name) {
    if (!WorkFolder[0]) {
        std::string folder = ProgramFolder + "TavikPack.tmp-XXXXXX";
        if (folder.size() + 32 >= kPathSize) {
            LastFileProblem = "the path of TavikPack's own folder is too long";
            return "";
        }
        EndingSignalsBlocked blocked;
        if (!mkdtemp(folder.data())) {
            LastFileProblem = "cannot make a folder for temporary files in " + ProgramFolder + ": " + Errno(errno);
            return "";
        }
        struct stat st;
        if (stat(folder.c_str(), &st) == 0) {
            HaveWorkFolderId = true;
            WorkFolderDev = st.st_dev;
            WorkFolderIno = st.st_ino;
        }
        CopyPath(WorkFolder, folder);
        for (size_t i = 0; i < std::size(kWorkFileNames); ++i)
            CopyPath(WorkFiles[i], folder + "/" + kWorkFileNames[i]);
    }
    return std::string(WorkFolder) + "/" + name;
}

bool IsWorkFolder(const struct stat& st) {
    return HaveWorkFolderId && S_ISDIR(st.st_mode) && st.st_dev == WorkFolderDev && st.st_ino == WorkFolderIno;
}

void RemoveWorkFolder() {
    if (!WorkFolder[0]) return;
    // The folder is ours alone (mode 0700, a fresh name), so whatever a
    // converter left in it goes too; links in it are removed, not followed.
    std::error_code ec;
    std::filesystem::remove_all(WorkFolder, ec);
    EndingSignalsBlocked blocked;
    WorkFolder[0] = 0;
    HaveWorkFolderId = false;
}
