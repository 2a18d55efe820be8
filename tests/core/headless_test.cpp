// The headless runner end to end: a cartridge built from our own assembly
// runs for a few frames and its registers and memory are printed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"

namespace {

using testing_support::RunHeadless;
using testing_support::RunResult;

TEST(HeadlessRunner, RunsACartridgeAndPrintsRegistersAndMemory) {
    const RunResult r = RunHeadless(testing_support::CartPath("counter.gba") + " --frames 3 --regs --peek 0x03000000");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("frames=3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("r0=000003E8 r1=0007A314 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" cpsr="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("03000000=0007A314\n"), std::string::npos) << r.out;
}

TEST(HeadlessRunner, UntilIdleStopsAtTheIdleLoop) {
    const RunResult r = RunHeadless(testing_support::CartPath("counter.gba") + " --until-idle --frames 100");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("frames=100"), std::string::npos) << r.out;
}

TEST(HeadlessRunner, RefusesWhatItCannotUse) {
    for (const std::string& args : {std::string("/nonexistent/cart.gba"), std::string("/tmp"),
                                   testing_support::CartPath("counter.gba") + " --frames x",
                                   testing_support::CartPath("counter.gba") + " --bogus", std::string("")}) {
        const RunResult r = RunHeadless(args);
        EXPECT_EQ(r.exitCode, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find("mirelo-headless: "), std::string::npos) << args;
    }
}

// BIOS and state files must be regular files: a FIFO is refused at once
// instead of waiting for a writer, and each refusal says why. The runner is
// given a time limit so that a regression fails instead of hanging.
TEST(HeadlessRunner, BiosAndStateFilesThatCannotBeUsedAreRefused) {
    testing_support::TempDir temp;
    const std::string fifo = temp.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string empty = temp.Path("empty.bin");
    testing_support::WriteBytes(empty, {});
    const std::string cart = testing_support::CartPath("counter.gba");
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--bios", fifo}, "cannot use BIOS file " + fifo + ": not a regular file"},
        {{"--bios", temp.Dir().string()}, "cannot use BIOS file " + temp.Dir().string() + ": the path is a folder"},
        {{"--bios", empty}, "cannot use BIOS file " + empty + ": the file is empty"},
        {{"--state-in", fifo}, "cannot load state " + fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "60", testing_support::HeadlessProgram(),
                                         cart};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const RunResult r = testing_support::RunProgram(argv, {}, true);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_NE(r.out.find("mirelo-headless: " + c.message), std::string::npos) << r.out;
    }
}

}  // namespace
