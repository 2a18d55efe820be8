// mirelo-bench's options and its picture folder: what it refuses, what it
// cannot write, and the figures it did not measure. Only runs that end fast:
// a cartridge that does not exist, or a tiny one for a frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

using testing_support::RunResult;

constexpr bool kPeerBuiltIn = MIRELO_BENCH_HAS_PEER;
constexpr const char* kHeader = "cartridge";

// Runs mirelo-bench with a time limit, so that a run that does not stop
// fails instead of hanging; stderr apart from stdout.
RunResult RunBench(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "120",
                                     std::string(MIRELO_BIN_DIR) + "/mirelo-bench"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing_support::RunProgram(argv);
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// The words of the line that starts with `name`, or none.
std::vector<std::string> RowOf(const std::string& out, const std::string& name) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty() && row[0] == name) return row;
    }
    return {};
}

// Each refusal names the option and what it needs, then gives the usage,
// and nothing runs (the cartridge would not load anyway, so a refusal that
// is missing ends fast with another message).
TEST(BenchOptions, AWrongOptionOrValueIsNamed) {
    const std::string cart = "/nonexistent/cart.gba";
    const std::string frames = "--frames needs a number from 1 to 1000000000";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{cart, "--bogus"}, "unknown option --bogus"},
        {{cart, "--frames", "x"}, frames},
        {{cart, "--frames", "0"}, frames},
        {{cart, "--frames", "10x"}, frames},
        {{cart, "--frames", "-1"}, frames},
        {{cart, "--frames", "1000000001"}, frames},
        {{cart, "--frames"}, frames},
        {{cart, "--repeat", "0"}, "--repeat needs a number from 1 to 1000000000"},
        {{cart, "--png"}, "--png needs a folder"},
        {{cart, "--png", ""}, "--png needs a folder"},
        {{cart, "--no-peer", "--only-peer"}, "--no-peer and --only-peer leave nothing to run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const RunResult r = RunBench(c.arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("mirelo-bench: " + c.message + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: mirelo-bench"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(kHeader), std::string::npos) << r.out;
    }

    const RunResult help = RunBench({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: mirelo-bench"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
}

// --only-peer measures nothing of ours: those columns and the ratio show
// "-". Without the peer built in it has nothing to run and is refused.
TEST(BenchOptions, FiguresNotMeasuredShowAsDashes) {
    const std::string cart = testing_support::CartPath("counter.gba");
    const RunResult r = RunBench({"--only-peer", "--frames", "1", "--repeat", "1", cart});
    if (!kPeerBuiltIn) {
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_NE(r.err.find("mirelo-bench: --only-peer needs the peer, which this build leaves out"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find(kHeader), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> row = RowOf(r.out, "counter");
        ASSERT_EQ(row.size(), 5u) << r.out;
        EXPECT_EQ(row[1], "-");
        EXPECT_EQ(row[2], "-");
        EXPECT_NE(row[3], "-");
        EXPECT_GT(std::stod(row[3]), 0.0);
        EXPECT_EQ(row[4], "-");
    }

    // Ours alone: the peer's column and the ratio.
    const RunResult ours = RunBench({"--no-peer", "--frames", "1", "--repeat", "1", cart});
    EXPECT_EQ(ours.exitCode, 0) << ours.err;
    const std::vector<std::string> row = RowOf(ours.out, "counter");
    ASSERT_EQ(row.size(), 5u) << ours.out;
    EXPECT_GT(std::stod(row[1]), 0.0);
    EXPECT_EQ(row[3], "-");
    EXPECT_EQ(row[4], "-");
}

// A cartridge that does not load is named with the reason by each side that
// runs (the peer's reason where it gives one), and the next one still runs.
TEST(BenchOptions, ACartridgeThatCannotLoadIsNamedWithTheReason) {
    const testing_support::TempDir temp;
    const std::string missing = temp.Path("missing.gba");
    const std::string folder = temp.Path("folder.gba");
    std::filesystem::create_directories(folder);
    const std::string cart = testing_support::CartPath("counter.gba");
    const struct {
        std::string name, path, ours, peer;
    } cases[] = {
        {"missing", missing, ": cannot open the file (No such file or directory)",
         ": cannot open the file (No such file or directory)"},
        {"folder", folder, ": the path is a folder, not a file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult r = RunBench({"--frames", "1", "--repeat", "1", c.path, cart});
        EXPECT_EQ(r.exitCode, 2);
        std::string err = "mirelo-bench: cannot load " + c.path + c.ours + "\n";
        if (kPeerBuiltIn) err += "mirelo-bench: the peer cannot load " + c.path + c.peer + "\n";
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(RowOf(r.out, c.name), std::vector<std::string>{}) << r.out;
        EXPECT_EQ(RowOf(r.out, "counter").size(), 5u) << r.out;
    }
}

// A missing picture folder is made, however deep; one that cannot be made
// is refused before anything runs; a picture that cannot be written is an
// error and its comparison is not printed.
TEST(BenchOptions, PictureFolder) {
    const testing_support::TempDir temp;
    const std::string cart = testing_support::CartPath("counter.gba");
    const std::vector<std::string> quick = {"--frames", "1", "--repeat", "1", cart};
    auto run = [&](const std::string& dir) {
        std::vector<std::string> arguments = {"--png", dir};
        arguments.insert(arguments.end(), quick.begin(), quick.end());
        return RunBench(arguments);
    };

    const std::string made = temp.Path("new/pictures");
    RunResult r = run(made);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(made + "/counter.png"));
    EXPECT_EQ(std::filesystem::is_regular_file(made + "/counter-peer.png"), kPeerBuiltIn);
    EXPECT_EQ(r.out.find("pixels differ") != std::string::npos, kPeerBuiltIn) << r.out;

    const std::string file = temp.Path("file");
    testing_support::WriteBytes(file, {1, 2, 3});
    for (const std::string& dir : {file, file + "/pictures"}) {
        SCOPED_TRACE(dir);
        r = run(dir);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("mirelo-bench: cannot create folder " + dir + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(kHeader), std::string::npos) << r.out;
    }
    EXPECT_EQ(testing_support::ReadBytes(file), (std::vector<u8>{1, 2, 3}));

    // A folder in the way of our picture.
    const std::string blocked = temp.Path("blocked");
    std::filesystem::create_directories(blocked + "/counter.png");
    r = run(blocked);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.err.find("mirelo-bench: cannot create " + blocked + "/counter.png"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("pixels differ"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/counter.png"));
}

}  // namespace
