// Child processes: one pipe for both output streams, stdin on /dev/null, no
// descriptor of ours, a process group (or session) of their own, killing the
// group, a background grandchild that keeps the pipe open, and children that
// are never left as zombies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/process/process.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

using platform::PipedProcess;
using testing_support::ProcessEnded;
using testing_support::TempDir;
using Clock = std::chrono::steady_clock;

// Polls until cond holds, at most ten seconds.
template <class Cond>
bool WaitFor(Cond cond) {
    // The steady clock does not follow changes of the system time, so setting the date during a
    // run cannot shorten or stretch the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        // The time is looked at only after cond has failed, so a condition that already holds
        // succeeds without a sleep. A cond that blocks is not interrupted.
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Everything the child writes until the pipe ends.
std::string ReadToEnd(PipedProcess& p) {
    std::string out;
    // Kept outside the lambda so that the result that ended the wait can still be checked after
    // it.
    PipedProcess::ReadResult r = PipedProcess::ReadResult::kNothing;
    EXPECT_TRUE(WaitFor([&] {
        // Takes all that is there before the next sleep. The text gathers in out over many calls,
        // so output that arrives in pieces comes out whole.
        while ((r = p.Read(out, 4096)) == PipedProcess::ReadResult::kData) {
        }
        // kNothing means empty but still open, so polling goes on; every other result stops it,
        // and the check below accepts only kEnd.
        return r != PipedProcess::ReadResult::kNothing;
    }));
    EXPECT_EQ(r, PipedProcess::ReadResult::kEnd);
    return out;
}

// Only text closed by a newline counts as a line: "a\nb" gives just "a", and "a\n\n" gives "a" and
// an empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

// Splits at runs of white space, so doubled or trailing blanks give no empty words.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

PipedProcess::StartError StartShell(PipedProcess& p, const std::string& script) {
    return p.Start({"/bin/sh", "-c", script});
}

TEST(PipedProcess, BothOutputStreamsArriveInOrderOnOnePipe) {
    PipedProcess p;
    // The last piece has no newline, so the test also shows that an unfinished line is delivered.
    ASSERT_EQ(StartShell(p, "echo out; echo err >&2; printf 'more'"), PipedProcess::StartError::kNone);
    EXPECT_EQ(ReadToEnd(p), "out\nerr\nmore");
    // Polled apart from the output: the pipe can reach its end a moment before the child's exit
    // can be seen.
    EXPECT_TRUE(WaitFor([&] { return p.HasExited(); }));
}

TEST(PipedProcess, ChildReadsEndOfInputAndGetsNoDescriptorOfOurs) {
    // A descriptor of ours without close-on-exec must not reach the child.
    const int stray = open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are open in the child anyway; only a higher one can show up as a leak in the
    // listing.
    ASSERT_GE(stray, 3);
    PipedProcess p;
    // read fails at once at the end of input, which picks the else branch. $$ is the process id of
    // the shell, so both /proc paths show the child's own descriptors.
    ASSERT_EQ(StartShell(p, "if read x; then echo got-input; else echo end-of-input; fi;"
                            "readlink /proc/$$/fd/0; ls /proc/$$/fd"),
              PipedProcess::StartError::kNone);
    const std::vector<std::string> lines = Lines(ReadToEnd(p));
    close(stray);
    EXPECT_EQ(lines, (std::vector<std::string>{"end-of-input", "/dev/null", "0", "1", "2"}));
}

TEST(PipedProcess, ChildLeadsItsOwnProcessGroup) {
    PipedProcess p;
    // Field 5 of /proc/<pid>/stat is the process group.
    ASSERT_EQ(StartShell(p, "cut -d' ' -f5 /proc/$$/stat"), PipedProcess::StartError::kNone);
    EXPECT_EQ(ReadToEnd(p), std::to_string(p.Pid()) + "\n");
    // Were the child still in the test's group, killing its group would hit the test itself.
    EXPECT_NE(getpgrp(), p.Pid());
}

// Starts a shell that starts a long sleep and waits for it; returns the
// sleep's process id (0 when that fails).
int StartWithSleepingGrandchild(PipedProcess& p) {
    // $! is the process id of the sleep. The final wait keeps the shell alive, so the group holds
    // two running processes.
    if (StartShell(p, "sleep 300 & echo $!; wait") != PipedProcess::StartError::kNone) return 0;
    std::string out;
    if (!WaitFor([&] {
            // The result is not needed: the loop ends only at the newline, because a number read
            // before it could be cut short.
            p.Read(out, 4096);
            return out.find('\n') != std::string::npos;
        }))
        return 0;
    // stoi stops at the newline, so "4711\n" gives 4711.
    return std::stoi(out);
}

TEST(PipedProcess, KillGroupEndsTheChildAndWhatItStarted) {
    PipedProcess p;
    const int grandchild = StartWithSleepingGrandchild(p);
    ASSERT_GT(grandchild, 0);
    // Both must be running before the kill, or their end would prove nothing about it.
    EXPECT_FALSE(ProcessEnded(grandchild));
    EXPECT_FALSE(p.HasExited());

    EXPECT_EQ(p.KillGroup(), 0);
    // A signal takes effect some time after it is sent, so the end of both is waited for.
    EXPECT_TRUE(WaitFor([&] { return p.HasExited() && ProcessEnded(grandchild); }));
    EXPECT_EQ(p.KillGroup(), 0) << "an ended child is not signalled again";
}

TEST(PipedProcess, AChildThatLeavesABackgroundGrandchildEndsWhileThePipeStaysOpen) {
    PipedProcess p;
    ASSERT_EQ(StartShell(p, "sleep 300 & echo $!; echo last line"), PipedProcess::StartError::kNone);
    // Nothing has been read yet: the few bytes written fit in the pipe's buffer, so the shell can
    // end without a reader.
    ASSERT_TRUE(WaitFor([&] { return p.HasExited(); }));
    // What the child wrote before it ended is all there; then the pipe is
    // empty but not at its end.
    std::string out;
    while (p.Read(out, 4096) == PipedProcess::ReadResult::kData) {
    }
    EXPECT_EQ(p.Read(out, 4096), PipedProcess::ReadResult::kNothing);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_EQ(lines[1], "last line");
    EXPECT_EQ(p.ClosePipe(), 0);
    // The shell is gone, so the test ends the sleep by the id in the first line; otherwise it
    // could run on for 300 seconds.
    kill(std::stoi(lines[0]), SIGKILL);
}

TEST(PipedProcess, AProgramThatCannotStartGivesTheReason) {
    TempDir dir;
    testing_support::WriteBytes(dir.Path("not-executable"), {'#', '!'});
    const struct {
        std::string path;
        int error;
    } cases[] = {{dir.Path("missing"), ENOENT}, {dir.Path("not-executable"), EACCES}};
    for (const auto& c : cases) {
        PipedProcess p;
        EXPECT_EQ(p.Start({c.path}), PipedProcess::StartError::kSpawn) << c.path;
        EXPECT_EQ(p.Errno(), c.error) << c.path;
        // After a failed start the object reads as ended and its output as finished, so a loop
        // that polls for both stops as usual.
        EXPECT_TRUE(p.HasExited());
        std::string out;
        EXPECT_EQ(p.Read(out, 16), PipedProcess::ReadResult::kEnd);
    }
}

TEST(PipedProcess, WithoutDescriptorsLeftThereIsNoPipe) {
    // open returns the lowest free number, so every number below this one is taken.
    const int lowest = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit tight = old;
    // The limit is one above the highest number allowed. With lowest at 3, only 0 to 2 are
    // permitted and all are in use, so the next descriptor fails with EMFILE. The hard limit
    // stays, which lets the old soft limit be restored.
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    PipedProcess p;
    const PipedProcess::StartError result = p.Start({"/bin/true"});
    // Restored before the checks, so that they and later tests can open files again.
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(result, PipedProcess::StartError::kPipe);
    EXPECT_EQ(p.Errno(), EMFILE);
    EXPECT_TRUE(p.HasExited());
}

TEST(PipedProcess, DestroyingARunningProcessKillsItsGroup) {
    // These outlive the inner block, whose end destroys p while both processes run.
    int child = 0, grandchild = 0;
    {
        PipedProcess p;
        grandchild = StartWithSleepingGrandchild(p);
        ASSERT_GT(grandchild, 0);
        child = p.Pid();
    }
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(child) && ProcessEnded(grandchild); }));
}

TEST(StartDetached, RunsInTheFolderWithOneArgumentPerPathAndIsReaped) {
    TempDir dir;
    const std::string script = dir.Path("record");
    testing_support::WriteBytes(script, {});
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The record is written under another name and then renamed, so the polling test sees
        // either no record or a complete one. Its seven lines are process id, folder, argument
        // count, the one argument, stdin's target, the descriptors and the session.
        fputs("#!/bin/sh\n"
              "{ echo $$; pwd; echo $#; for a in \"$@\"; do echo \"$a\"; done;\n"
              "  readlink /proc/$$/fd/0; ls /proc/$$/fd | tr '\\n' ' '; echo;\n"
              "  cut -d' ' -f6 /proc/$$/stat; } > record.txt.part\n"
              "mv record.txt.part record.txt\n",
              f);
        // Closing writes out the buffered text, which must be in the file before it is run.
        fclose(f);
        chmod(script.c_str(), 0755);
    }
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    // The shell puts descriptors it saves at 10 and above, so a stray one below that cannot be
    // mistaken for one of them.
    ASSERT_LT(stray, 10);
    // The image need not exist, as the script only prints its path. The blank in the name would
    // make the count 2 if the path were split.
    ASSERT_EQ(platform::StartDetached({script, dir.Path("an image.gba")}, dir.Dir().string()), 0);
    close(stray);
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<u8> bytes = testing_support::ReadBytes(dir.Path("record.txt"));
        lines = Lines(std::string(bytes.begin(), bytes.end()));
        return !lines.empty();
    }));
    ASSERT_EQ(lines.size(), 7u);
    const int pid = std::stoi(lines[0]);
    EXPECT_EQ(lines[1], dir.Dir().string());
    EXPECT_EQ(lines[2], "1");
    EXPECT_EQ(lines[3], dir.Path("an image.gba"));
    EXPECT_EQ(lines[4], "/dev/null");
    // The shell keeps its script open and saves a stream for the block's
    // redirection, above 9; nothing of ours gets through.
    const std::vector<std::string> fds = Words(lines[5]);
    EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(stray)), 0) << lines[5];
    // rfind from position 0 tests for a prefix. ls sorts the names as text, so 10 comes before 2,
    // as in "0 1 10 2", and only the first two places are fixed.
    EXPECT_EQ(lines[5].rfind("0 1 ", 0), 0u) << lines[5];
    // Field 6 of stat is the session id; it equals the process id only in a session's leader.
    EXPECT_EQ(lines[6], lines[0]) << "a session of its own";
    // Reaped: not even a zombie is left.
    EXPECT_TRUE(WaitFor([&] { return kill(pid, 0) != 0 && errno == ESRCH; }));

    EXPECT_EQ(platform::StartDetached({dir.Path("missing")}, dir.Dir().string()), ENOENT);
}

}  // namespace
