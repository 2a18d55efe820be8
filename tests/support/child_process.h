// Test support: built programs (the headless runner, TavikPack, ...) run as
// child processes with their output and exit code captured.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;  // empty when merged into out
};

// This process's environment with the entries NAME=VALUE of extraEnv in
// place of the inherited ones of the same names; an entry NAME alone (no
// '=') leaves that variable out.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extraEnv);

// Runs argv[0] (a path) with stdin on /dev/null. extraEnv entries NAME=VALUE
// replace the inherited ones, entries NAME leave them out.
// With asUser >= 0 the program runs under that user and group id (the
// caller must be root).
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                     bool mergeErrIntoOut = false, int asUser = -1);

// The path of the built mirelo-headless.
std::string HeadlessProgram();

// Runs mirelo-headless with arguments split as the shell splits them, its
// error output merged into out.
RunResult RunHeadless(const std::string& arguments);

// text in single quotes for the shell, quotes inside it kept.
std::string ShellQuote(const std::string& text);

// True when the process no longer runs: gone, or dead and not yet reaped.
bool ProcessEnded(int pid);

}  // namespace testing_support
