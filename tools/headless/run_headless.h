// The headless runner: loads a cartridge, resets, runs frames and prints
// what was asked. A test tool, not a product feature.
#pragma once

#include <iosfwd>
#include <vector>

#include "core/types.h"

// Exit code 0 on success, 2 with a message on err when the arguments or the
// cartridge cannot be used.
int HeadlessMain(int argc, char** argv, std::ostream& out, std::ostream& err);

// Stereo 8-bit frames played at `from` Hz as frames at `to` Hz, into *out:
// each output frame is the input frame playing at its time, as the sound
// output holds a sample until the next one. Nothing when a rate is 0.
void HoldResample(const std::vector<u8>& in, u32 from, u32 to, std::vector<u8>* out);
