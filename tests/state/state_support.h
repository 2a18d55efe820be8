// Helpers for the savestate tests: whole-machine snapshots and state files
// built and read by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types.h"

namespace state_support {

using Bytes = std::vector<u8>;

// Everything a state load must bring back or rebuild: the state image, the
// frame buffer, the palette copy, the next fetch position (as its distance
// from the host memory of the address after the next instruction, 0 when the
// prefetch follows r15; kNoHostMemory where r15 points at none) and the
// handlers chosen from the loaded state.
constexpr long kNoHostMemory = -0x7FFFFFFF;
struct Snapshot {
    Bytes image;
    std::vector<u16> frame;
    std::vector<u16> palette;
    long nextFetch = 0;
    u32 (*lcdEvent)() = nullptr;
    void (*timerTick)() = nullptr;
};
Snapshot TakeSnapshot();

// Empty when equal; else names the first difference (block and offset).
// The frame buffer is not part of a state: a frame that was under way when
// a state was saved is only partly redrawn after the load.
std::string Difference(const Snapshot& a, const Snapshot& b, bool withFrame = true);
std::string ImageDifference(const Bytes& a, const Bytes& b);

// Whether frame i of a run drew its whole picture after the run began: an
// earlier frame of the run ended at line 0. (A state saved while stepping
// can hold a finished frame that the next run ends at once.)
bool DrawnWhole(const std::vector<Snapshot>& run, size_t i);

// Runs the frames and takes a snapshot after each.
std::vector<Snapshot> RunFrames(u32 frames);

// A state file: the header, then the image packed (or plain).
Bytes MakeStateFile(const Bytes& image, bool packed = true);
// The image of a state file, unpacked with the format read by hand; empty
// when the file is not a state.
Bytes ReadStateImage(const std::string& path);

}  // namespace state_support
