// scripts/setup with stand-ins for dpkg-query, locale, apt-get, sudo and
// localedef that record their calls: what it installs for what the package
// database says, asked in one query.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/scripts/script_files.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using scripts_test::LinesStartingWith;
using scripts_test::ReadLines;
using scripts_test::WriteStub;
using testing_support::RunProgram;
using testing_support::ShellQuote;
using testing_support::TempDir;

// Runs a copy of the setup script in a temporary directory, with the stubs placed ahead of the
// real programs on PATH. A test writes the states and locales files, which the dpkg-query and
// locale stubs read anew at each call, then calls Run and compares the exit code, the output and
// the call log. The stubs append to that log, so a test that runs the script more than once has to
// remove it in between.
class SetupScript : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(MIRELO_SOURCE_DIR) / "scripts" / "setup", dir_.Dir() / "setup");
        const fs::path stubs = dir_.Dir() / "stubs";
        fs::create_directories(stubs);
        // dpkg-query -W -f=FORMAT NAME...: a package is installed unless the
        // states file has lines "NAME STATUS" for it (one per architecture),
        // or "NAME unknown" for a package it has never heard of.
        WriteStub(stubs, "dpkg-query", Log(),
                  "states_file=" + ShellQuote(Path("states")) + R"(
declare -A states=()
while read -r name status; do
  states[$name]+=$status$'\n'
done <"$states_file"
format=
names=()
for arg; do
  case $arg in
    -f=*|--showformat=*) format=${arg#*=} ;;
    -*) ;;
    *) names+=("$arg") ;;
  esac
done
rc=0
for name in "${names[@]}"; do
  statuses=("install ok installed")
  [[ -n ${states[$name]:-} ]] && mapfile -t statuses < <(printf '%s' "${states[$name]}")
  for status in "${statuses[@]}"; do
    if [[ $status == unknown ]]; then
      echo "dpkg-query: no packages found matching $name" >&2
      rc=1
      continue
    fi
    line=${format//'${Package}'/$name}
    printf '%b' "${line//'${Status}'/$status}"
  done
done
exit $rc)");
        // The file is read when the stub runs, not when it is written, so each case can change the
        // locales without a new stub.
        WriteStub(stubs, "locale", Log(), "cat " + ShellQuote(Path("locales")));
        // Runs the command it was given, so a command under sudo leaves two lines: its own and one
        // starting with "sudo ". Looking for "apt-get " at the start of a line therefore finds the
        // call with or without sudo.
        WriteStub(stubs, "sudo", Log(), "exec \"$@\"");
        WriteStub(stubs, "apt-get", Log());
        WriteStub(stubs, "localedef", Log());
    }

    std::string Path(const std::string& name) const { return dir_.Path(name); }
    // The first stub call creates this file; until then ReadLines gives no lines, which reads as
    // no calls.
    fs::path Log() const { return dir_.Dir() / "calls.log"; }

    // env takes the PATH assignment first, then runs the script with the rest as its arguments.
    // The inherited PATH stays behind the stubs because they need bash and cat themselves.
    testing_support::RunResult Run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "PATH=" + (dir_.Dir() / "stubs").string() + ":" + getenv("PATH"),
                                         Path("setup")};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {}, true);
    }

    static void Write(const std::string& path, const std::string& text) {
        testing_support::WriteBytes(path, std::vector<u8>(text.begin(), text.end()));
    }

    TempDir dir_;
};

TEST_F(SetupScript, InstallsWhatOneQueryFindsMissing) {
    const std::string withLocale = "C\nC.utf8\nPOSIX\nen_US.utf8\n";
    const std::string install = "apt-get install -y -qq --no-install-recommends ";
    struct Case {
        std::string what;
        std::vector<std::string> args;
        // Each line must end in a newline: the stub's read loop drops an unfinished last line.
        // Empty text means every package is installed.
        std::string states;
        std::string locales;
        std::string installs;  // the packages apt-get installs; none when empty
        bool makesLocale;
    };
    // With two states for zlib1g-dev the stub prints the format twice, and one installed line is
    // enough for no install to be expected. An unknown package makes the stub exit with 1, yet the
    // script must still exit with 0.
    const Case cases[] = {
        {"everything present", {}, "", withLocale, "", false},
        {"two packages missing", {}, "ffmpeg deinstall ok config-files\nxdotool unknown\n", withLocale,
         "xdotool ffmpeg", false},
        {"one architecture of two removed", {}, "zlib1g-dev install ok installed\nzlib1g-dev deinstall ok config-files\n",
         withLocale, "", false},
        {"the locale missing", {}, "", "C\nC.utf8\nPOSIX\n", "", true},
        {"the peer library present", {"--bench"}, "", withLocale, "", false},
        {"the peer library missing", {"--bench"}, "libmgba-dev unknown\n", withLocale, "libmgba-dev", false},
    };
    for (const Case& c : cases) {
        // Without this, the previous case's query would be counted too and the check for exactly
        // one would fail. On the first pass there is no file, which remove accepts.
        fs::remove(Log());
        Write(Path("states"), c.states);
        Write(Path("locales"), c.locales);
        const auto result = Run(c.args);
        const auto calls = ReadLines(Log());
        const std::string what = c.what + ":\n" + result.out + "calls: " + ::testing::PrintToString(calls);
        EXPECT_EQ(result.exitCode, 0) << what;

        const auto queries = LinesStartingWith(calls, "dpkg-query ");
        // Stops the test here on failure, since queries[0] is read next.
        ASSERT_EQ(queries.size(), 1u) << what;
        for (const char* package : {" g++", " cmake", " xclip"})
            EXPECT_NE(queries[0].find(package), std::string::npos) << package << " in " << what;
        // The only argument used in the cases is --bench, so the peer library must be asked about
        // exactly when it is given.
        EXPECT_EQ(queries[0].find(" libmgba-dev") != std::string::npos, !c.args.empty()) << what;

        const auto aptCalls = LinesStartingWith(calls, "apt-get ");
        if (c.installs.empty()) {
            EXPECT_TRUE(aptCalls.empty()) << what;
        } else {
            // Comparing the whole list also fixes the order, update before install, and rules out
            // further apt-get calls. Package order counts as well: "xdotool ffmpeg" is expected
            // although the states name ffmpeg first.
            EXPECT_EQ(aptCalls, (std::vector<std::string>{"apt-get update -qq", install + c.installs})) << what;
            EXPECT_NE(result.out.find("setup: installing " + c.installs + "\n"), std::string::npos) << what;
        }
        EXPECT_EQ(LinesStartingWith(calls, "localedef ").size(), c.makesLocale ? 1u : 0u) << what;
        if (c.makesLocale) {
            EXPECT_EQ(LinesStartingWith(calls, "localedef ")[0], "localedef -i en_US -f UTF-8 en_US.UTF-8") << what;
            EXPECT_NE(result.out.find("setup: making the en_US.UTF-8 locale\n"), std::string::npos) << what;
        }
        // A run with nothing to do prints nothing.
        if (c.installs.empty() && !c.makesLocale) {
            EXPECT_EQ(result.out, "") << what;
        }
    }
}

TEST_F(SetupScript, RefusesAnUnknownArgumentBeforeAsking) {
    const auto result = Run({"--all"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "usage: scripts/setup [--bench]\n");
    // An empty log shows that no stub ran, not even the package query.
    EXPECT_TRUE(ReadLines(Log()).empty());
}

}  // namespace
