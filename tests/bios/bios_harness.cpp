/*
 * Runs single BIOS calls on the emulated CPU from a cartridge of small SWI stubs. SetUp installs
 * the built-in image and inserts the stubs; Call then starts one stub and runs frames until the
 * CPU idles on the branch behind the SWI. Poke, Fill and Peek reach host memory directly, to lay
 * out input before a Call and inspect the output after it.
 */
#include "tests/bios/bios_harness.h"

#include <cstring>

#include "core/cpu/cpu_state.h"
#include "core/machine/bios.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"

void BiosCallTest::SetUp() {
    MachineTest::SetUp();
    BiosImage.InstallBuiltinBios();
    // Both tables fit: 42 ARM stubs of 8 bytes end at offset 0x150, the THUMB stubs of 4 bytes run
    // from 0x400 to 0x4A8.
    std::vector<u8> rom(0x800, 0);
    for (u32 n = 0; n < kSwiCount; ++n) {
        StoreLe32(&rom[ArmStub(n) - 0x08000000], 0xEF000000 | (n << 16));  // swi n
        StoreLe32(&rom[ArmStub(n) - 0x08000000 + 4], 0xEAFFFFFE);         // b .
        StoreLe16(&rom[ThumbStub(n) - 0x08000000], static_cast<u16>(0xDF00 | n));
        StoreLe16(&rom[ThumbStub(n) - 0x08000000 + 2], 0xE7FE);
    }
    stubRom_ = rom;
    Insert(stubRom_);
}

void BiosCallTest::Reinsert() {
    BiosImage.InstallBuiltinBios();
    Insert(stubRom_);
}

void BiosCallTest::TearDown() {
    MachineTest::TearDown();
    BiosImage.Clear();
}

bool BiosCallTest::Call(u32 number, bool thumb, u32 r0, u32 r1, u32 r2, u32 r3, u32 maxFrames) {
    CurBank[0] = r0;
    CurBank[1] = r1;
    CurBank[2] = r2;
    CurBank[3] = r3;
    const u32 stub = thumb ? ThumbStub(number) : ArmStub(number);
    const u32 idle = stub + (thumb ? 2 : 4);
    Cpsr = thumb ? (Cpsr | kFlagT) : (Cpsr & ~kFlagT);
    CurBank[15] = stub;
    // r15 and the T bit have changed, so the instructions already fetched are stale.
    RefillPipeline();
    framesRun_ = 0;
    while (framesRun_ < maxFrames) {
        if (CurrentInstructionAddress() == idle && (((Cpsr & kFlagT) != 0) == thumb)) return true;
        Scheduler.RunFrameFn();
        ++framesRun_;
    }
    return CurrentInstructionAddress() == idle;
}

BiosCallTest::Regs BiosCallTest::Snapshot() {
    Regs regs{};
    for (u32 i = 0; i < 16; ++i) regs.r[i] = CurBank[i];
    regs.cpsr = Cpsr;
    return regs;
}

void BiosCallTest::Poke(u32 address, const std::vector<u8>& bytes) {
    ASSERT_GE(HostExtent(address), bytes.size());
    if (!bytes.empty()) std::memcpy(HostPtr(address), bytes.data(), bytes.size());
}

std::vector<u8> BiosCallTest::Peek(u32 address, u32 size) {
    std::vector<u8> bytes(size);
    EXPECT_GE(HostExtent(address), size);
    // EXPECT does not leave the function, so the extent is tested again; a short range yields
    // zeros.
    if (size != 0 && HostExtent(address) >= size) std::memcpy(bytes.data(), HostPtr(address), size);
    return bytes;
}

void BiosCallTest::Fill(u32 address, u32 size, u8 value) {
    ASSERT_GE(HostExtent(address), size);
    std::memset(HostPtr(address), value, size);
}
