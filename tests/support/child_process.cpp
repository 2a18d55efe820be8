/*
 * Runs programs as child processes and checks whether a process has ended. RunProgram builds the
 * environment, opens temporary files for the child's output, forks, waits, and only then reads the
 * files into a RunResult. With files instead of pipes, a child that writes a lot cannot block
 * while the parent waits for it. RunHeadless passes its arguments through a shell, so callers
 * quote them with ShellQuote where needed.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/files.h"

extern char** environ;

namespace testing_support {

namespace {

std::string ReadText(const std::string& path) {
    const std::vector<u8> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Without an '=' the whole entry is the name. With A=1 inherited, an extra A=2 drops it
        // here and is appended below; an extra A only drops it.
        for (const std::string& x : extraEnv) replaced |= x.substr(0, x.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& x : extraEnv)
        if (x.find('=') != std::string::npos) env.push_back(x);
    return env;
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                     bool mergeErrIntoOut, int asUser) {
    TempDir outputs;
    const std::string outPath = outputs.Path("out"), errPath = outputs.Path("err");

    std::vector<std::string> env = EnvironmentWith(extraEnv);
    std::vector<char*> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string& a : argvCopy) args.push_back(a.data());
    args.push_back(nullptr);

    // The outputs are opened here so that another user can still write them.
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Merged streams share one descriptor and so one file offset; with two, they would overwrite
    // each other.
    const int err = mergeErrIntoOut ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the program's streams");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The groups change before the user id: after setuid has given up root they no longer can.
        if (asUser >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(asUser)) != 0 ||
                            setuid(static_cast<uid_t>(asUser)) != 0))
            _exit(126);
        execve(argv[0].c_str(), args.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers
        // inherited from the parent.
        _exit(127);
    }
    close(in);
    close(out);
    if (err != out) close(err);
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(outPath);
    if (!mergeErrIntoOut) r.err = ReadText(errPath);
    return r;
}

std::string HeadlessProgram() { return std::string(MIRELO_BIN_DIR) + "/mirelo-headless"; }

RunResult RunHeadless(const std::string& arguments) {
    return RunProgram({"/bin/sh", "-c", ShellQuote(HeadlessProgram()) + " " + arguments}, {}, true);
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    // Single quotes allow no escapes, so it's becomes 'it'\''s': close, escaped quote, reopen.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool ProcessEnded(int pid) {
    // Read with plain calls: a process that ends between the open and the
    // read makes the read fail (ESRCH), which a stream would throw.
    std::string stat(512, '\0');
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const ssize_t n = read(fd, stat.data(), stat.size());
    close(fd);
    if (n <= 0) return true;
    stat.resize(static_cast<size_t>(n));
    // pid (comm) state ...: the name may hold blanks and parentheses.
    const size_t close = stat.rfind(')');
    // In "7 (a) b) S 1" the last ')' ends the name, and the state S stands two characters on.
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

}  // namespace testing_support
