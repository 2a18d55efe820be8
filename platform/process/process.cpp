/*
 * Starts child programs with posix_spawn, either with their output captured through a pipe or
 * detached in a session of their own. For a captured child, Start opens the pipe and spawns, the
 * caller then polls Read and one of the two exit checks, and the signalling calls work until the
 * child is reaped. Reaping is the turning point: pid_ and exited_ together tell whether the number
 * still belongs to the child. Children nobody polls are handed to a detached thread that collects
 * them.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// The argv array posix_spawn wants, pointing into args.
std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
    // The pointers borrow the strings' own buffers, so args must stay alive and unchanged until
    // posix_spawn returns. Two arguments give three entries, the last being the null that ends the
    // list.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Spawn attributes shared by both kinds of child: signal mask emptied and
// every signal back to its default action (this program may ignore some),
// plus the given flags.
class SpawnAttributes {
public:
    explicit SpawnAttributes(short flags) {
        posix_spawnattr_init(&attr_);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        // Group 0 means a new group numbered like the child itself. It takes effect only with
        // POSIX_SPAWN_SETPGROUP, so a caller passing POSIX_SPAWN_SETSID is not affected.
        posix_spawnattr_setpgroup(&attr_, 0);
        posix_spawnattr_setflags(&attr_, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// Owns a list of descriptor steps, which the child carries out in the order they were added,
// before it runs the program.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

PipedProcess::~PipedProcess() {
    // HasExited() reaps a child that has already ended, leaving nothing to kill. Otherwise the
    // signal must go out before the background reaping, while the number is still the child's.
    if (pid_ > 0 && !HasExited()) {
        KillGroup();
        ReapInBackground(pid_);
    }
    ClosePipe();
}

PipedProcess::StartError PipedProcess::Start(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        errno_ = errno;
        return StartError::kPipe;
    }
    // Reads never wait: the caller polls.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    FileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    // dup2 must come before the closing from 3 up, which would take the pipe's write end away. The
    // copies at 1 and 2 do not inherit close-on-exec, so they survive into the program.
    posix_spawn_file_actions_adddup2(actions.Get(), fds[1], 1);
    posix_spawn_file_actions_adddup2(actions.Get(), fds[1], 2);
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    SpawnAttributes attributes(POSIX_SPAWN_SETPGROUP);
    const std::vector<char*> argv = ArgvOf(args);
    const int rc = posix_spawn(&pid_, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    // Only the child writes: with our copy of the write end closed, the
    // pipe ends when the child and all it started have closed theirs.
    close(fds[1]);
    // posix_spawn returns its error number instead of setting errno. Resetting pid_ to -1 keeps
    // the later signal and wait calls from acting on a child that never existed.
    if (rc != 0) {
        close(fds[0]);
        pid_ = -1;
        errno_ = rc;
        return StartError::kSpawn;
    }
    readFd_ = fds[0];
    exited_ = false;
    return StartError::kNone;
}

PipedProcess::ReadResult PipedProcess::Read(std::string& out, size_t limit) {
    if (readFd_ < 0) return ReadResult::kEnd;
    const size_t start = out.size();
    // Reads straight into the string's tail, then trims it: with 10 bytes held, a limit of 4096
    // and 100 read, the size goes 10, 4106, 110. limit must be above 0, as a zero-byte read would
    // look like the pipe's end.
    out.resize(start + limit);
    ssize_t n;
    do {
        n = read(readFd_, out.data() + start, limit);
    } while (n < 0 && errno == EINTR);
    out.resize(start + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0) return ReadResult::kData;
    if (n == 0) return ReadResult::kEnd;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::kNothing;
    errno_ = errno;
    return ReadResult::kError;
}

bool PipedProcess::HasExited() {
    if (pid_ <= 0 || exited_) return true;
    int status;
    pid_t r;
    do {
        r = waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // ECHILD: someone else reaped it; it has ended either way.
    if (r == pid_ || (r < 0 && errno == ECHILD)) exited_ = true;
    return exited_;
}

bool PipedProcess::HasEnded() {
    if (pid_ <= 0 || exited_) return true;
    // Zeroed because WNOHANG reports success even when the child is still running; si_pid then
    // stays 0 and differs from pid_.
    siginfo_t info{};
    int r;
    do {
        r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return HasExited();
    return info.si_pid == pid_;
}

int PipedProcess::TerminateGroup() {
    // Once the child is reaped its number may be reused: never signal it.
    if (pid_ <= 0 || exited_) return 0;
    // A negative number addresses the group: for child 1234, kill(-1234) reaches each member still
    // in it.
    return kill(-pid_, SIGTERM) == 0 ? 0 : errno;
}

int PipedProcess::KillGroup() {
    if (pid_ <= 0 || exited_) return 0;
    return kill(-pid_, SIGKILL) == 0 ? 0 : errno;
}

int PipedProcess::ClosePipe() {
    if (readFd_ < 0) return 0;
    const int rc = close(readFd_);
    // Forgotten even when close fails, so a second call returns 0 and cannot close a descriptor
    // since reused.
    readFd_ = -1;
    return rc == 0 ? 0 : errno;
}

int StartDetached(const std::vector<std::string>& args, const std::string& workingFolder) {
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    // The folder change happens before the program is run, so a relative args[0] is looked up from
    // workingFolder.
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(actions.Get(), workingFolder.c_str());
    SpawnAttributes attributes(POSIX_SPAWN_SETSID);
    const std::vector<char*> argv = ArgvOf(args);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (rc != 0) return rc;
    ReapInBackground(pid);
    return 0;
}

void ReapInBackground(pid_t pid) {
    // The thread keeps its own copy of pid and so may outlive the object that started the child.
    // Any failure other than EINTR ends the loop.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace platform
