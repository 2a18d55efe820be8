// The headless runner end to end: a cartridge built from our own assembly
// runs for a few frames and its registers and memory are printed.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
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

}  // namespace
