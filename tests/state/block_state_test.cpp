// Savestates of the states a running program leads the CPU to: the seeded
// random blocks of random_blocks.h run in the fast loop, stopped after a few
// random cycles again and again. At some stops (every one whose r15 holds
// low bits or whose mode bits are none of the seven modes, and a few
// others) a state is saved; loaded into a machine that has been reset and
// run since, it must run on to the same next stops as the machine that
// saved it: the whole state image and the next fetch position, byte for
// byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/machine/lcd.h"
#include "core/machine/machine.h"
#include "core/machine/savestate.h"
#include "tests/cpu/random_blocks.h"
#include "tests/state/state_support.h"
#include "tests/support/files.h"

namespace {

using namespace random_blocks;
using state_support::Difference;
using state_support::Snapshot;
using state_support::TakeSnapshot;

bool KnownMode(u32 mode) {
    switch (mode) {
        case ModeUser: case ModeFiq: case ModeIrq: case ModeSupervisor: case ModeAbort: case ModeUndefined:
        case ModeSystem: return true;
        default: return false;
    }
}

class BlockStateTest : public RandomBlockTest {
protected:
    struct Stop {
        Snapshot state;
        FrameEnds ends;  // what ends the frames after it
        std::string saved;  // the state file saved here, if any
    };

    // How many stops after a saved one the loaded machine must reach alike.
    static constexpr size_t kStopsAfter = 4;

    // False at the first difference.
    bool RoundTrips(const Block& b, u32 address) {
        const u32 end = Place(b, address);
        FillWindows(b.seed);
        Start(b, address);
        StartFrameEnds(b);
        Rng choice(b.seed ^ 0x57A7E5u);
        std::vector<Stop> stops;
        // Saved: at two stops with low bits in r15, two in another mode, and
        // one more. Snapshots are kept where a loaded state is compared.
        u32 lowBitsLeft = 2, otherModeLeft = 2, anyLeft = 1;
        bool savedBefore = false;
        size_t lastSaved = 0;
        for (int frame = 0; frame < 20000 && CurrentInstructionAddress() != end; ++frame) {
            RunFrame();
            const size_t j = stops.size();
            const bool lowBits = !InThumbState() && (CpuPc() & 3) != 0;
            const bool otherMode = !KnownMode(CpuMode());
            const bool save = (lowBits && lowBitsLeft > 0) || (otherMode && otherModeLeft > 0) ||
                              (anyLeft > 0 && Pick(choice, 100) < 5);
            Stop stop;
            if (save || (savedBefore && j - lastSaved <= kStopsAfter)) stop.state = TakeSnapshot();
            if (save) {
                stop.ends = Ends;
                stop.saved = tmp_.Path("stop" + std::to_string(j) + ".sta");
                if (SaveState(stop.saved.c_str()) != 1) {
                    ADD_FAILURE() << "seed " << b.seed << ": no state saved";
                    return false;
                }
                savedBefore = true;
                lastSaved = j;
                if (lowBits && lowBitsLeft > 0)
                    --lowBitsLeft;
                else if (otherMode && otherModeLeft > 0)
                    --otherModeLeft;
                else
                    --anyLeft;
                savedLowBits_ += lowBits;
                savedOtherModes_ += otherMode;
            }
            stops.push_back(std::move(stop));
        }
        EXPECT_EQ(CurrentInstructionAddress(), end) << "the fast loop did not reach the end of the block";

        for (size_t k = 0; k < stops.size(); ++k) {
            if (stops[k].saved.empty()) continue;
            // A machine that ran something else: reset, a frame of the
            // default cartridge, then the block's cartridge when it runs
            // from there.
            Insert(testing_support::Words({0xEAFFFFFE}));
            RunFrame();
            if (address >> 24 >= 0x08) Place(b, address);
            std::string why;
            if (LoadState(stops[k].saved.c_str(), &why) != kStateLoaded) {
                ADD_FAILURE() << "seed " << b.seed << ", stop " << k << ": the state was refused: " << why;
                return false;
            }
            // The frame ends are the test's, not part of a state.
            Lcd.EventFn = EndFrameSoon;
            Ends = stops[k].ends;
            const std::string now = Difference(stops[k].state, TakeSnapshot(), false);
            if (!now.empty()) {
                ADD_FAILURE() << "seed " << b.seed << ", stop " << k << ": as loaded, " << now;
                return false;
            }
            for (size_t j = k + 1; j < stops.size() && j <= k + kStopsAfter; ++j) {
                RunFrame();
                const std::string d = Difference(stops[j].state, TakeSnapshot(), false);
                if (!d.empty()) {
                    ADD_FAILURE() << "seed " << b.seed << ": loaded at stop " << k << ", at stop " << j << ": " << d;
                    return false;
                }
            }
        }
        return true;
    }

    void RunBlocks(BlockKind kind, u32 address, u32 firstSeed, u32 count) {
        int failures = 0;
        for (u32 seed = firstSeed; seed < firstSeed + count && failures < 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            if (!RoundTrips(MakeBlock(kind, seed, address), address)) ++failures;
        }
    }

    testing_support::TempDir tmp_;
    u32 savedLowBits_ = 0;     // states saved with low bits in r15
    u32 savedOtherModes_ = 0;  // and with mode bits outside the seven modes
};

TEST_F(BlockStateTest, ArmBlocks) {
    RunBlocks(BlockKind::Arm, kIwramCode, 1000, 80);
    RunBlocks(BlockKind::Arm, kRomCode, 2000, 20);
    EXPECT_GT(savedLowBits_, 20u);
    EXPECT_GT(savedOtherModes_, 20u);
}

TEST_F(BlockStateTest, ThumbAndMixedBlocks) {
    RunBlocks(BlockKind::Thumb, kIwramCode, 3000, 20);
    RunBlocks(BlockKind::Mixed, kIwramCode, 4000, 50);
    RunBlocks(BlockKind::Mixed, kRomCode, 5000, 20);
    EXPECT_GT(savedLowBits_, 5u);
}

}  // namespace
