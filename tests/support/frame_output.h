// Pictures of failed picture checks, for a person to look at: the frames are
// written as PNG files into the build's test output folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/types.h"

namespace testing_support {

// Writes the 240x160 frame as "<test>.<label>.png" in the test output folder
// and returns a line naming the file (or saying why it could not be written).
std::string SaveFrameForInspection(const u16* frame, const std::string& label);

// Passes when the two 240x160 frames hold the same pixels; otherwise names
// the first pixel that differs and writes both frames for inspection.
::testing::AssertionResult SameFrame(const u16* actual, const u16* expected, const std::string& label);

}  // namespace testing_support
