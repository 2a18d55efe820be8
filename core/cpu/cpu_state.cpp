#include "core/cpu/cpu_state.h"

#include <cstring>

#include "core/cpu/cpu_step.h"
#include "core/machine/irq.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "core/machine/state_check.h"

u32 RegBanks[6][16];
u32 BankIndex;
u32* CurBank = RegBanks[0];
u32 Cpsr;
u32 Spsr[6];
const u8* CodeBlock;
const u8* FetchPtr;
u32 SeqFetchCost = 1;
u32 ArmOpcode;
u16 ThumbOpcode;
u8 BootFromBIOS;
u8 BranchLinkSeen;

u32 BankOfMode(u32 mode) {
    switch (mode & kModeMask) {
        case ModeUser:
        case ModeSystem: return BankUser;
        case ModeFiq: return BankFiq;
        case ModeIrq: return BankIrq;
        case ModeSupervisor: return BankSupervisor;
        case ModeAbort: return BankAbort;
        default: return BankUndefined;  // undefined mode and invalid mode values
    }
}

void SetCpuMode(u32 newCpsr) {
    const u32 bank = BankOfMode(newCpsr);
    if (bank != BankIndex) {
        // Only the current bank is up to date: carry the shared registers
        // into every bank before switching.
        for (u32 b = 0; b < 6; ++b) {
            if (b == BankIndex) continue;
            std::memcpy(RegBanks[b], CurBank, 8 * sizeof(u32));
            RegBanks[b][15] = CurBank[15];
        }
        if (BankIndex != BankFiq) {
            for (u32 b = 0; b < 6; ++b)
                if (b != BankFiq && b != BankIndex) std::memcpy(&RegBanks[b][8], &CurBank[8], 5 * sizeof(u32));
        }
        BankIndex = bank;
        CurBank = RegBanks[bank];
    }
    // Clearing I can make a waiting request deliverable: it is taken before
    // the next instruction.
    if ((Cpsr & ~newCpsr & kFlagI) && IrqWaiting()) RequestEventPass();
    Cpsr = newCpsr;
}

u32 RefillRegion = 0xFFFFFFFF;
const u8* RefillBase;
u32 RefillExtent;

namespace {
struct RefillTarget {
    const u8* block;
    u32 address;
};
// A target outside the region of the last refill: the region table finds its
// host memory, and the region is remembered. Without host memory the refill
// restarts at BIOS address 0.
[[gnu::noinline]] RefillTarget RefillBlockSlow(u32 target) {
    const u8* block = HostPtr(target);
    if (!block) {
        target = 0;
        block = HostPtr(0);
    }
    const u32 region = target >> 24;
    RefillBase = HostPtr(region << 24);
    RefillExtent = RefillBase ? HostExtent(region << 24) : 0;
    RefillRegion = region;
    return {block, target};
}
}  // namespace

void ForgetRefillRegion() { RefillRegion = 0xFFFFFFFF; }

namespace {
u32 RefillStateT;  // the T bit of the last refill
}

void RefillPipeline() {
    // The processor ignores the low bits of an instruction address: the
    // target is aligned to the state, so no fetch straddles the end of a
    // host array.
    const u32 t = Cpsr & kFlagT;
    static_assert(kFlagT >> 4 == 2);
    u32 target = CurBank[15] & (~3u | (t >> 4));  // ~3 in ARM state, ~1 in THUMB
    const u32 offset = target & 0x00FFFFFF;
    const u8* block;
    if ((target >> 24) == RefillRegion && offset < RefillExtent) [[likely]] {
        block = RefillBase + offset;
    } else {
        const RefillTarget found = RefillBlockSlow(target);
        block = found.block;
        target = found.address;
    }
    CodeBlock = block;
    // Every change between ARM and THUMB state ends in a refill.
    if (t != RefillStateT) [[unlikely]] {
        RefillStateT = t;
        CpuStateSwitched();
    }
    if (t) {
        ThumbOpcode = LoadLe16(block);
        FetchPtr = block + 2;
        SeqFetchCost = ThumbFetchCost(target);
        CurBank[15] = target + 4;
    } else {
        ArmOpcode = LoadLe32(block);
        FetchPtr = block + 4;
        SeqFetchCost = ArmFetchCost(target);
        CurBank[15] = target + 8;
    }
}

// The slow path of BranchRefill, out of line so the branch handlers save no
// registers for it.
[[gnu::noinline]] u32 RefillPipelineTo(u32 target, u32 cycles) {
    CurBank[15] = target;
    RefillPipeline();
    return cycles;
}

u32 EnterIrq() {
    RegBanks[BankIrq][14] = (Cpsr & kFlagT) ? CurBank[15] : CurBank[15] - 4;
    Spsr[BankIrq] = Cpsr;
    // IRQ mode, ARM state, further IRQs masked (the processor sets I on entry).
    SetCpuMode((Cpsr & ~0x3Fu) | ModeIrq | kFlagI);
    CurBank[15] = 0x18;
    RefillPipeline();
    return 1;
}

void EnterSwi() {
    RegBanks[BankSupervisor][14] = (Cpsr & kFlagT) ? CurBank[15] - 2 : CurBank[15] - 4;
    Spsr[BankSupervisor] = Cpsr;
    SetCpuMode((Cpsr & ~0x3Fu) | ModeSupervisor | kFlagI);
    CurBank[15] = 0x08;
    RefillPipeline();
}

// The instruction after the one held in the opcode register comes next: the
// fetch goes on from r15 - 4 (ARM) or r15 - 2 (THUMB), with r15 taken without
// the low bits that an instruction fetch ignores. r15 itself keeps them: an
// ARM instruction that writes r15 without branching (a write-back into it, a
// byte or halfword load into it) leaves them there, and the running machine
// fetches on from the aligned position all the same. Take the block from
// the held instruction's own address where it has host memory: at the very
// end of an image the next address has none, while the running machine
// would go on into the guard tail.
void RebuildFetchPosition() {
    const bool thumb = Cpsr & kFlagT;
    const u32 size = thumb ? 2 : 4;
    RefillStateT = Cpsr & kFlagT;
    ForgetRefillRegion();
    const u32 next = (CurBank[15] & ~(size - 1)) - size;
    SeqFetchCost = thumb ? ThumbFetchCost(next) : ArmFetchCost(next);
    if (const u8* held = HostPtr(next - size); held && HostExtent(next - size) >= size) {
        CodeBlock = held;
        FetchPtr = held + size;
    } else if (const u8* code = HostPtr(next)) {
        CodeBlock = code;
        FetchPtr = code;
    } else {
        CurBank[15] = 0;
        RefillPipeline();
    }
}

void SetCpsrBits(u32 mask, u32 value) {
    const u32 old = Cpsr;
    Cpsr = (Cpsr & ~mask) | (value & mask);
    if ((old ^ Cpsr) & kFlagT) {
        // THUMB code never holds an odd r15: every way into THUMB state
        // aligns it, this one too.
        CurBank[15] &= (Cpsr & kFlagT) ? ~1u : ~3u;
        RebuildFetchPosition();
    }
}

void CpuReset() {
    ForgetRefillRegion();
    BankIndex = BankSupervisor;
    CurBank = RegBanks[BankSupervisor];
    std::memset(RegBanks, 0, sizeof RegBanks);
    std::memset(Spsr, 0, sizeof Spsr);
    RegBanks[BankIrq][13] = 0x03007FA0;
    RegBanks[BankUser][13] = 0x03007F00;
    RegBanks[BankSupervisor][13] = 0x03007FE0;
    Cpsr = 0xD3;
    RefillStateT = 0;
    CurBank[15] = 0;
    // Both opcode registers, so that nothing of the program run before the
    // reset stays in the machine (the savestate keeps both).
    ArmOpcode = 0;
    ThumbOpcode = 0;
    if (!CartridgeInserted()) {
        // No cartridge: the machine must not run; keep the prefetch pointing
        // at valid memory all the same.
        ArmOpcode = 0;
        CodeBlock = HostPtr(0);
        FetchPtr = CodeBlock;
        SeqFetchCost = ArmFetchCost(0);
        return;
    }
    if (!BootFromBIOS) {
        Cpsr = ModeSystem;
        BankIndex = BankUser;
        CurBank = RegBanks[BankUser];
        CurBank[15] = 0x08000000;
        CurBank[14] = 0x08000000;
    }
    RefillPipeline();
}

void JumpTo(u32 value) {
    CurBank[15] = value - ((Cpsr & kFlagT) ? 4 : 8);
    RefillPipeline();
}

u32 CurrentInstructionAddress() { return (Cpsr & kFlagT) ? CurBank[15] - 4 : CurBank[15] - 8; }

void RefreshHeldInstruction(u32 address, u32 count) {
    const bool thumb = Cpsr & kFlagT;
    const u32 size = thumb ? 2 : 4;
    // Fetched from the aligned address, whatever low bits r15 holds.
    const u32 held = CurrentInstructionAddress() & ~(size - 1);
    // Overlap of [address, address + count) and [held, held + size).
    if (address - held >= size && held - address >= count) return;
    const u8* p = HostPtr(held);
    if (!p || HostExtent(held) < size) return;
    if (thumb)
        ThumbOpcode = LoadLe16(p);
    else
        ArmOpcode = LoadLe32(p);
}

void ForgetCodeIn(const u8* begin, const u8* end) {
    if (CodeBlock < begin || CodeBlock >= end) return;
    CodeBlock = HostPtr(0);
    FetchPtr = CodeBlock;
    ForgetRefillRegion();
}

void CpuModeName(char* out) {
    const char* name = "";
    switch (Cpsr & kModeMask) {
        case ModeUser: name = "USR"; break;
        case ModeFiq: name = "FIQ"; break;
        case ModeIrq: name = "IRQ"; break;
        case ModeSupervisor: name = "SVC"; break;
        case ModeAbort: name = "ABT"; break;
        case ModeUndefined: name = "UND"; break;
        case ModeSystem: name = "SYS"; break;
        default: break;
    }
    std::strcpy(out, name);
}

void SaveCpuState(u8* block) {
    for (u32 i = 0; i < 96; ++i) StoreLe32(block + i * 4, RegBanks[i / 16][i % 16]);
    StoreLe32(block + 384, Cpsr);
    for (u32 i = 0; i < 5; ++i) StoreLe32(block + 388 + i * 4, Spsr[i + 1]);
    StoreLe32(block + 408, ArmOpcode);
    StoreLe16(block + 412, ThumbOpcode);
}

bool CheckCpuState(const u8* block, std::string* why) {
    // Bits 8-23 of a status register are never written (MSR leaves the s and
    // x fields alone). Any mode bits are possible: MSR writes whatever the
    // control byte holds, and the values outside the seven modes use the
    // undefined mode's bank.
    constexpr u32 kNeverWritten = 0x00FFFF00;
    const u32 cpsr = LoadLe32(block + 384);
    if (cpsr & kNeverWritten) return RefuseState(why, "CPSR 0x%08X: reserved bits set", cpsr);
    static const char* const kSpsrModes[5] = {"FIQ", "SVC", "ABT", "IRQ", "UND"};
    for (u32 i = 0; i < 5; ++i) {
        const u32 spsr = LoadLe32(block + 388 + i * 4);
        if (spsr & kNeverWritten) return RefuseState(why, "SPSR of %s mode 0x%08X: reserved bits set", kSpsrModes[i], spsr);
    }
    // ARM code can leave low bits in r15 (see RebuildFetchPosition); THUMB
    // code cannot: every way into THUMB state refills from an aligned
    // address, and THUMB instructions that write r15 all branch.
    const u32 pc = LoadLe32(block + (BankOfMode(cpsr) * 16 + 15) * 4);
    if ((cpsr & kFlagT) && (pc & 1)) return RefuseState(why, "r15 0x%08X is odd in THUMB state", pc);
    return true;
}

bool LoadCpuState(const u8* block) {
    if (!CheckCpuState(block)) return false;
    for (u32 i = 0; i < 96; ++i) RegBanks[i / 16][i % 16] = LoadLe32(block + i * 4);
    Cpsr = LoadLe32(block + 384);
    Spsr[0] = 0;
    for (u32 i = 0; i < 5; ++i) Spsr[i + 1] = LoadLe32(block + 388 + i * 4);
    ArmOpcode = LoadLe32(block + 408);
    ThumbOpcode = LoadLe16(block + 412);
    BankIndex = BankOfMode(Cpsr);
    CurBank = RegBanks[BankIndex];
    RebuildFetchPosition();
    return true;
}
