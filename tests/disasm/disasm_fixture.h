// A machine with a 64 KB cartridge of zeros into which tests place the
// instructions they disassemble.
#pragma once

#include <string>
#include <vector>

#include "core/disasm/disasm.h"
#include "core/machine/memory.h"
#include "tests/support/machine_fixture.h"

// An instruction and the line it reads as.
struct DisasmLine {
    u32 opcode;
    const char* text;
};

class DisasmTest : public MachineTest {
protected:
    static constexpr u32 kRomBytes = 0x10000;

    void SetUp() override {
        MachineTest::SetUp();
        Insert(std::vector<u8>(kRomBytes, 0));
    }

    // Cartridge addresses go into the image, others through the CPU's
    // store (RAM only).
    void Put32(u32 address, u32 word) {
        if (address >> 24 >= 0x08 && address >> 24 <= 0x0D)
            StoreLe32(rom_->data + (address & (kRomBytes - 4)), word);
        else
            Write32(address, word);
    }
    void Put16(u32 address, u16 half) {
        if (address >> 24 >= 0x08 && address >> 24 <= 0x0D)
            StoreLe16(rom_->data + (address & (kRomBytes - 2)), half);
        else
            Write16(address, half);
    }

    // The line of the instruction placed at address; checks that the
    // disassembler returns the opcode it read.
    std::string Arm(u32 opcode, u32 address = 0x08000100) {
        Put32(address, opcode);
        std::string line = "stale text";
        EXPECT_EQ(DisasmArm(address, line), opcode) << std::hex << address;
        return line;
    }
    std::string Thumb(u32 opcode, u32 address = 0x08000100) {
        Put16(address, static_cast<u16>(opcode));
        std::string line = "stale text";
        EXPECT_EQ(DisasmThumb(address, line), opcode) << std::hex << address;
        return line;
    }
};
