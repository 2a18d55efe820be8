// The toolkit's own checks (wx assertions) in the shipped programs: a failed
// one is a fault of ours to be mended, but it must never reach the user as
// wx's dialog, whose Stop (or Escape) ends the program on the spot with a
// trap, before it saved anything. Its report goes to standard error instead,
// and the program goes on.
#pragma once

#include <string>

// From now on every failed wx assertion, on any thread, is written as one
// line "PROGRAM: toolkit assertion failed at FILE:LINE in FUNCTION:
// CONDITION: MESSAGE" to standard error; then the code that asserted goes on.
void LogToolkitAssertions(const std::string& program);

// That line for one failed assertion, without the program's name.
std::string ToolkitAssertionLine(const std::string& file, int line, const std::string& function,
                                 const std::string& condition, const std::string& message);
