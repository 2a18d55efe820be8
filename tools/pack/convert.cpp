// What a file becomes in the image: its kind by name, pictures converted to
// TransPicture (other formats through the converter pictrans first), HTML
// pages converted to text.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/html2txt/html2txt.h"
#include "tools/pack/bmp_reader.h"
#include "tools/pack/pack_internal.h"

extern char** environ;

namespace {

bool RemoveIfPresent(const std::string& path) { return std::remove(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace

FileKind GetFileKind(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!*name || !dot) return FK_NONE;
    std::string ext = dot + 1;
    for (char& c : ext) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x61 && u <= 0x7F) c = static_cast<char>(u - 0x20);
    }
    for (const char* text : {"TXT", "INI", "INF", "C", "CPP", "H"})
        if (ext == text) return FK_TEXT;
    if (ext == "HTM" || ext == "HTML") return FK_HTML;
    if (ext == "BMP") return FK_BMP;
    for (const char* picture : {"BMP", "GIF", "JPG", "ICO", "JPE", "LWF", "PIC", "PCX", "PSD", "TIF", "PNG"})
        if (ext.compare(0, 3, picture) == 0) return FK_PICTURE;
    return FK_NONE;
}

namespace {

// What a failed program said, its lines joined, kept to a reasonable size.
constexpr size_t kKeptOutput = 4096;

std::string JoinedLines(const std::string& text) {
    std::string joined, line;
    auto flush = [&] {
        const size_t first = line.find_first_not_of(" \t\r");
        const size_t last = line.find_last_not_of(" \t\r");
        if (first != std::string::npos) joined += (joined.empty() ? "" : "; ") + line.substr(first, last - first + 1);
        line.clear();
    };
    for (const char c : text) {
        if (c == '\n')
            flush();
        else
            line += c;
    }
    flush();
    return joined;
}

// Reads what the program writes into *output (up to kKeptOutput bytes; the
// rest is read and dropped) until the pipe ends or the program has ended
// (a program it started may keep the pipe open).
void ReadUntilEnd(int fd, pid_t pid, std::string* output) {
    char chunk[4096];
    auto keep = [&](ssize_t n) {
        output->append(chunk, std::min(static_cast<size_t>(n), kKeptOutput - std::min(kKeptOutput, output->size())));
    };
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
            if (n > 0) keep(n);
            continue;
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) {
            // Ended: what it wrote last is in the pipe now.
            for (pollfd q{fd, POLLIN, 0}; poll(&q, 1, 0) > 0;) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0) return;
                keep(n);
            }
            return;
        }
    }
}

// How a program that failed ended, when it said nothing itself.
std::string HowItEnded(pid_t reaped, pid_t pid, int status) {
    if (reaped != pid) return "it could not be waited for";
    if (WIFSIGNALED(status))
        return "it was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "it ended with exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

int RunAndWait(const std::string& workingFolder, const std::vector<std::string>& args, std::string* why) {
    if (args.empty()) return 1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // With why, the program's output comes back through a pipe: a failed
    // program's own words say why it failed.
    int pipeFds[2] = {-1, -1};
    if (why && pipe2(pipeFds, O_CLOEXEC) != 0) {
        *why = "cannot make a pipe: " + Errno(errno);
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (why) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    }
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // The child starts with no signal blocked and every signal at its
    // default (we block some around the start and ignore SIGXFSZ).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string beside = ProgramFolder + args[0];
    pid_t pid = 0;
    int rc;
    {
        // A signal that ends the run stops the converter, once it is known.
        EndingSignalsBlocked blocked;
        if (args[0].find('/') == std::string::npos && access(beside.c_str(), X_OK) == 0)
            rc = posix_spawn(&pid, beside.c_str(), &actions, &attr, argv.data(), environ);
        else
            rc = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
        if (rc == 0) SetRunningConverter(pid);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (why) close(pipeFds[1]);
    if (rc != 0) {
        if (why) {
            close(pipeFds[0]);
            *why = Errno(rc);
        }
        return 1;
    }

    std::string output;
    if (why) {
        ReadUntilEnd(pipeFds[0], pid, &output);
        close(pipeFds[0]);
    }
    // Waited for without reaping, so that its number stays its own until
    // it is no longer the converter a signal would stop.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    pid_t reaped;
    {
        EndingSignalsBlocked blocked;
        SetRunningConverter(0);
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    if (reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    if (why) {
        // Its words, and how it ended unless they said it by exiting.
        *why = JoinedLines(output);
        if (why->empty() || reaped != pid || !WIFEXITED(status))
            *why += (why->empty() ? "" : "; ") + HowItEnded(reaped, pid, status);
    }
    return 2;
}

bool ConvertPicture(const std::string& full, FileKind kind, std::string* stored) {
    std::string picture = full;
    if (kind == FK_PICTURE) {
        // The previous picture's output must never stand in for this one.
        picture = WorkFile("tmp.bmp");
        if (picture.empty()) return false;
        if (!RemoveIfPresent(picture)) {
            LastFileProblem = "cannot remove the old " + picture + ": " + Errno(errno);
            return false;
        }
        std::fflush(stdout);
        std::string why;
        const int ran = RunAndWait(ProgramFolder, {"pictrans", full, "/convert=" + picture}, &why);
        if (ran != 0) {
            // pictrans says "pictrans: " and its reason.
            LastFileProblem = ran == 1                      ? "the picture converter pictrans cannot be started: " + why
                              : why.rfind("pictrans", 0) == 0 ? why
                                                              : "the picture converter pictrans failed: " + why;
            return false;
        }
    }
    std::vector<u8> pixels, trans;
    int width = 0, height = 0;
    std::string why;
    const int loaded = LoadBmpFile(picture.c_str(), &pixels, 16, &width, &height, 0, 0, &why);
    if (loaded != 0) {
        LastFileProblem = kind == FK_PICTURE && loaded == 3 ? "the converted picture is missing"
                          : kind == FK_PICTURE            ? "the converted picture: " + why
                                                          : why;
        return false;
    }
    if (!MakeTransPicture(pixels, width, height, &trans)) {
        LastFileProblem = "the picture is too large for the image";
        return false;
    }
    *stored = WorkFile("transFile.jpg");
    if (stored->empty()) return false;
    FILE* f = std::fopen(stored->c_str(), "wb");
    if (!f) {
        LastFileProblem = "cannot create " + *stored + ": " + Errno(errno);
        return false;
    }
    const bool written = std::fwrite(trans.data(), 1, trans.size(), f) == trans.size();
    if (std::fclose(f) != 0 || !written) {
        LastFileProblem = "cannot write " + *stored;
        std::remove(stored->c_str());
        return false;
    }
    return true;
}

bool ConvertHtml(const std::string& full, std::string* stored) {
    *stored = WorkFile("tmp.htm");
    if (stored->empty()) return false;
    const int converted = Html2Txt(full.c_str(), stored->c_str());
    if (converted != 0) {
        LastFileProblem = converted == 1   ? "the HTML page cannot be read"
                          : converted == 3 ? "cannot write " + *stored
                                           : "the HTML page cannot be converted to text";
        std::remove(stored->c_str());
        return false;
    }
    return true;
}
