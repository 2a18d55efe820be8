// The headless runner: loads a cartridge, resets, runs frames and prints
// what was asked. A test tool, not a product feature.
#pragma once

#include <iosfwd>

// Exit code 0 on success, 2 with a message on err when the arguments or the
// cartridge cannot be used.
int HeadlessMain(int argc, char** argv, std::ostream& out, std::ostream& err);
