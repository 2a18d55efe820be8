// The scripts' tests: stand-in programs written as small scripts, and the
// record they keep of their calls.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace scripts_test {

// An executable script with the given body, run by `shell`.
inline void WriteScript(const std::filesystem::path& path, const std::string& text,
                        const std::string& shell = "/bin/sh") {
    const std::string body = "#!" + shell + "\n" + text + "\n";
    testing_support::WriteBytes(path.string(), std::vector<u8>(body.begin(), body.end()));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

// A stand-in program `name` in `dir` that adds "name ARGS..." as a line to
// `log`, then runs `body`.
inline void WriteStub(const std::filesystem::path& dir, const std::string& name, const std::filesystem::path& log,
                      const std::string& body = "exit 0") {
    WriteScript(dir / name,
                "echo \"" + name + " $*\" >>" + testing_support::ShellQuote(log.string()) + "\n" + body,
                "/usr/bin/env bash");
}

// The file's lines; none when it does not exist.
inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that start with `prefix`.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

}  // namespace scripts_test
