/*
 * Checks through Read32 the word found at the cartridge's start address.
 */
#include <gtest/gtest.h>

#include "core/machine/memory.h"
#include "tests/support/machine_fixture.h"

using MemoryMapTest = MachineTest;

TEST_F(MemoryMapTest, PlaceholderBuilds) { EXPECT_EQ(Read32(0x08000000), 0xEAFFFFFEu); }
