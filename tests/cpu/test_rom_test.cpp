// The public instruction-set test cartridges run to their idle loop with
// every test passed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tools/headless/run_headless.h"

namespace {

// Runs the headless runner on a cartridge and returns its output.
std::string RunUntilIdle(const std::string& cart) {
    std::vector<std::string> args = {"mirelo-headless", cart, "--until-idle", "--regs"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which therefore must not grow or change after
    // this loop.
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    EXPECT_EQ(HeadlessMain(static_cast<int>(argv.size()), argv.data(), out, err), 0) << err.str();
    return out.str();
}

// The value printed for a register, "" when absent.
std::string Register(const std::string& output, const std::string& name) {
    // The leading space keeps a longer name that ends the same way from matching. The second
    // search finds a name with no space before it, such as one at the very start of the output.
    // Adding 1 to the first result skips the space, so both searches give the start of the name.
    const size_t at = output.find(" " + name + "=");
    const size_t start = at == std::string::npos ? output.find(name + "=") : at + 1;
    if (start == std::string::npos) return "";
    return output.substr(start + name.size() + 1, 8);
}

TEST(TestRomTest, ArmCartridgePassesEveryTest) {
    const std::string cart = testing_support::TestRomPath("arm.gba");
    if (cart.empty()) GTEST_SKIP() << "shared/testroms/arm.gba is not present";
    const std::string out = RunUntilIdle(cart);
    // A frame count of 3600 is taken as a run that ended without finding the idle loop, so the
    // register below would prove nothing.
    EXPECT_EQ(out.find("frames=3600"), std::string::npos) << "the cartridge never reached its idle loop\n" << out;
    // Zero in r12 means no test failed. A missing register gives "", which fails here too.
    EXPECT_EQ(Register(out, "r12"), "00000000") << out;
}

TEST(TestRomTest, ThumbCartridgePassesEveryTest) {
    const std::string cart = testing_support::TestRomPath("thumb.gba");
    if (cart.empty()) GTEST_SKIP() << "shared/testroms/thumb.gba is not present";
    const std::string out = RunUntilIdle(cart);
    EXPECT_EQ(out.find("frames=3600"), std::string::npos) << "the cartridge never reached its idle loop\n" << out;
    EXPECT_EQ(Register(out, "r7"), "00000000") << out;
}

}  // namespace
