/*
 * Runs one frame on the fixture's machine and expects 0 back.
 */
#include <gtest/gtest.h>

#include "core/machine/scheduler.h"
#include "tests/support/machine_fixture.h"

using SchedulerTest = MachineTest;

TEST_F(SchedulerTest, FirstFrameAfterResetEndsAfterOneInstruction) { EXPECT_EQ(RunFrame(), 0u); }
