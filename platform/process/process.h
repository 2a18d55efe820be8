// Child processes for programs that run other programs and show their
// output: one pipe carries the child's standard output and error, its
// standard input is /dev/null, it gets no other descriptor of ours, and it
// leads a process group of its own so that stopping it stops everything it
// started. Nothing here waits for the child: the caller polls.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

class PipedProcess {
public:
    PipedProcess() = default;
    // A child still running is killed with its group; it is reaped in the
    // background.
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    enum class StartError { kNone, kPipe, kSpawn };

    // Starts argv[0] (a path; PATH is not searched) with argv. On failure
    // returns kPipe or kSpawn and Errno() says why.
    StartError Start(const std::vector<std::string>& argv);
    int Errno() const { return errno_; }
    pid_t Pid() const { return pid_; }

    enum class ReadResult {
        kData,     // bytes were appended
        kNothing,  // nothing there now
        kEnd,      // every writer has closed the pipe
        kError     // Errno() says why
    };
    // Appends what the pipe holds now, at most `limit` bytes, without
    // waiting.
    ReadResult Read(std::string& out, size_t limit);

    // True once the child has ended; reaps it. A background grandchild may
    // still hold the pipe open.
    bool HasExited();
    // True once the child has ended, without reaping it: until HasExited()
    // reaps it, its number still names its group, which may be signalled.
    bool HasEnded();

    // Asks the child's whole process group to end (SIGTERM), so that its
    // programs can clean up. Returns 0 or errno. Does nothing (returns 0)
    // once the child has been reaped.
    int TerminateGroup();
    // Kills the child's whole process group (SIGKILL). Returns 0 or errno.
    // Does nothing (returns 0) once the child has been reaped.
    int KillGroup();

    // Closes the read end. Returns 0 or errno.
    int ClosePipe();

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int readFd_ = -1;
    int errno_ = 0;
};

// Starts argv[0] (a path) in workingFolder without waiting for it: standard
// input from /dev/null, standard output and error shared with this program,
// no other descriptor, a session of its own. It is reaped in the background
// when it ends. Returns 0 or errno.
int StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder);

// Waits for pid on a background thread, so that it leaves no zombie.
void ReapInBackground(pid_t pid);

}  // namespace platform
