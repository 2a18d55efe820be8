// Runs BIOS calls of the built-in image on the emulated CPU: a cartridge of
// stubs "SWI n; B ." in ARM and THUMB state, registers set by the test.
#pragma once

#include <array>
#include <vector>

#include "core/types.h"
#include "tests/support/machine_fixture.h"

// Numbers of the BIOS calls the tests make.
enum Swi : u32 {
    kSoftReset = 0x00,
    kRegisterRamReset = 0x01,
    kHalt = 0x02,
    kStop = 0x03,
    kIntrWait = 0x04,
    kVBlankIntrWait = 0x05,
    kDiv = 0x06,
    kDivArm = 0x07,
    kSqrt = 0x08,
    kArcTan = 0x09,
    kArcTan2 = 0x0A,
    kCpuSet = 0x0B,
    kCpuFastSet = 0x0C,
    kBgAffineSet = 0x0E,
    kObjAffineSet = 0x0F,
    kBitUnPack = 0x10,
    kLz77Wram = 0x11,
    kLz77Vram = 0x12,
    kHuffman = 0x13,
    kRlWram = 0x14,
    kRlVram = 0x15,
    kDiff8Wram = 0x16,
    kDiff8Vram = 0x17,
    kDiff16 = 0x18,
};

class BiosCallTest : public MachineTest {
protected:
    struct Regs {
        std::array<u32, 16> r;
        u32 cpsr;
    };

    void SetUp() override;
    void TearDown() override;

    static u32 ArmStub(u32 number) { return 0x08000000 + number * 8; }
    static u32 ThumbStub(u32 number) { return 0x08000400 + number * 4; }

    // Jumps to the stub of number in the given state with r0-r3 set (the
    // other registers keep their values) and runs frames until the stub's
    // idle branch is next. False when it is not reached within maxFrames.
    bool Call(u32 number, bool thumb, u32 r0 = 0, u32 r1 = 0, u32 r2 = 0, u32 r3 = 0, u32 maxFrames = 8);
    // Frames run by the last Call (the first one ends at the next frame end).
    u32 FramesRun() const { return framesRun_; }

    // Resets the machine with the stub cartridge and the built-in image.
    void Reinsert();

    static Regs Snapshot();
    // Host copies that bypass the bus (set-up and inspection only).
    static void Poke(u32 address, const std::vector<u8>& bytes);
    static std::vector<u8> Peek(u32 address, u32 size);
    static void Fill(u32 address, u32 size, u8 value);

private:
    u32 framesRun_ = 0;
    std::vector<u8> stubRom_;
};
