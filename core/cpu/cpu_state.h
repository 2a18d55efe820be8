// ARM7TDMI register file, modes, prefetch state and power state. The CPU is
// plain global state; instruction handlers read and write it directly.
#pragma once

#include <string>

#include "core/machine/memory.h"
#include "core/types.h"

// Six full copies of r0-r15: USR/SYS, FIQ, SVC, ABT, IRQ, UND. Only the
// current bank is up to date; SetCpuMode copies shared registers across.
extern u32 RegBanks[6][16];
extern u32 BankIndex;
extern u32* CurBank;
extern u32 Cpsr;
// Saved status of banks 1-5, indexed by BankIndex. Slot 0 (user/system) has
// no SPSR of its own but exists so Spsr[BankIndex] is always valid.
extern u32 Spsr[6];

// Prefetch: the instruction after the executing one comes from element
// FetchIndex of CodeBlock (words in ARM state, halfwords in THUMB state),
// the host memory of the last refill target. The element is kept as a
// pointer, FetchPtr, so the sequential fetch is one load and one add.
extern const u8* CodeBlock;
extern const u8* FetchPtr;
inline u32 FetchIndex() {
    return static_cast<u32>(FetchPtr - CodeBlock) >> ((Cpsr & (1u << 5)) ? 1 : 2);
}
// Cost of a sequential fetch in the state and region of the last refill.
// Sequential execution never leaves the region it was refilled in (past its
// end lies the guard tail), so this is ArmFetchCost / ThumbFetchCost of r15.
extern u32 SeqFetchCost;
extern u32 ArmOpcode;
extern u16 ThumbOpcode;

// Set when booting through the BIOS at reset (copied from the front end's
// setting).
extern u8 BootFromBIOS;
inline bool BootsFromBios() { return BootFromBIOS != 0; }
inline void SetBootFromBios(bool on) { BootFromBIOS = on ? 1 : 0; }
// Set by the BL handlers (ARM BL, the second half of THUMB BL); the debugger's
// step over clears and tests it.
extern u8 BranchLinkSeen;
inline void ClearBranchLinkSeen() { BranchLinkSeen = 0; }
inline bool BranchLinkWasSeen() { return BranchLinkSeen != 0; }

constexpr u32 kFlagN = 1u << 31;
constexpr u32 kFlagZ = 1u << 30;
constexpr u32 kFlagC = 1u << 29;
constexpr u32 kFlagV = 1u << 28;
constexpr u32 kFlagI = 1u << 7;
constexpr u32 kFlagF = 1u << 6;
constexpr u32 kFlagT = 1u << 5;
constexpr u32 kModeMask = 0x1F;

enum : u32 {
    ModeUser = 0x10,
    ModeFiq = 0x11,
    ModeIrq = 0x12,
    ModeSupervisor = 0x13,
    ModeAbort = 0x17,
    ModeUndefined = 0x1B,
    ModeSystem = 0x1F,
};

enum : u32 { BankUser = 0, BankFiq = 1, BankSupervisor = 2, BankAbort = 3, BankIrq = 4, BankUndefined = 5 };

u32 BankOfMode(u32 mode);

inline bool InThumbState() { return (Cpsr & kFlagT) != 0; }
// What other units read of the register file: r15 as the prefetch keeps it
// (the executing instruction + 8 in ARM state, + 4 in THUMB state), the
// mode bits, and the instruction held for execution next.
inline u32 CpuPc() { return CurBank[15]; }
inline u32 CpuMode() { return Cpsr & kModeMask; }
inline u32 HeldOpcode() { return InThumbState() ? ThumbOpcode : ArmOpcode; }
// The debugger's view and edits: registers of the current bank, the CPSR,
// the current bank's SPSR (none in user and system modes). The writes run no
// bank switch and no refill.
inline u32 CurrentRegister(u32 index) { return CurBank[index & 15]; }
inline u32 CpuCpsr() { return Cpsr; }
inline bool CurrentSpsr(u32* out) {
    if (BankIndex == BankUser) return false;
    *out = Spsr[BankIndex];
    return true;
}
inline void SetCurrentRegister(u32 index, u32 value) { CurBank[index & 15] = value; }
// A change of the state bit T keeps the held instruction, aligns r15 to the
// new state and goes on fetching from there (RebuildFetchPosition).
void SetCpsrBits(u32 mask, u32 value);
inline bool CpuIrqsMasked() { return (Cpsr & kFlagI) != 0; }

// The sequential fetch that ends every instruction which does not branch. An
// instruction that names r15 as an ordinary destination (a halfword or byte
// load, a multiply, MRS, a base written back) leaves the value there and goes
// on with the sequential fetch: r15 may then hold low bits until the next
// branch, whose refill ignores them.
inline void ArmFetchNext() {
    ArmOpcode = LoadLe32(FetchPtr);
    FetchPtr += 4;
    CurBank[15] += 4;
}
inline void ThumbFetchNext() {
    ThumbOpcode = LoadLe16(FetchPtr);
    FetchPtr += 2;
    CurBank[15] += 2;
}

// After r15 has been set to a new target, refill the prefetch from the
// target's host memory. The processor ignores the low bits of an instruction
// address: the target is aligned to the state first (to 4 in ARM state, 2 in
// THUMB state), so no fetch can straddle the end of a host array. A target
// without host memory restarts at BIOS address 0.
void RefillPipeline();

// Drops the refill's memory of the last code region; called whenever the
// host memory behind a region may have moved (a cartridge attached).
void ForgetRefillRegion();

// The host memory of the region of the last refill: a branch inside it (most
// branches) finds its block without the region table. Offsets below
// RefillExtent map linearly onto RefillBase; mirrors take the slow path.
// While the region is known, SeqFetchCost is its cost in the current state.
extern u32 RefillRegion;
extern const u8* RefillBase;
extern u32 RefillExtent;

// The refill after a branch that keeps the instruction set (B, BL and the
// THUMB branches) to target, returning the branch's cycles: a target in the
// region of the last refill is read directly and keeps the sequential cost;
// any other takes RefillPipeline. The target is aligned as RefillPipeline
// does it (r15 may hold low bits written by an instruction that did not
// branch).
u32 RefillPipelineTo(u32 target, u32 cycles);
// The host bytes of an aligned target in the region of the last refill, or
// null when the target lies elsewhere.
inline const u8* RefillRegionBlock(u32 target) {
    const u32 offset = target & 0x00FFFFFF;
    if ((target >> 24) != RefillRegion || offset >= RefillExtent) [[unlikely]]
        return nullptr;
    return RefillBase + offset;
}
template <bool thumb>
inline u32 BranchRefill(u32 target, u32 cycles) {
    target &= thumb ? ~1u : ~3u;
    const u8* block = RefillRegionBlock(target);
    if (!block) [[unlikely]]
        return RefillPipelineTo(target, cycles);
    CodeBlock = block;
    if constexpr (thumb) {
        ThumbOpcode = LoadLe16(block);
        FetchPtr = block + 2;
        CurBank[15] = target + 4;
    } else {
        ArmOpcode = LoadLe32(block);
        FetchPtr = block + 4;
        CurBank[15] = target + 8;
    }
    return cycles;
}

void SetCpuMode(u32 newCpsr);
u32 EnterIrq();
void EnterSwi();
void CpuReset();
void JumpTo(u32 value);
u32 CurrentInstructionAddress();
// Memory was written from outside the machine (the debugger): when the
// bytes cover the instruction held in the opcode register, it is read again.
void RefreshHeldInstruction(u32 address, u32 count);
// The host memory in [begin, end) goes away (a cartridge is deleted): a
// prefetch that reads from it is pointed at the BIOS area instead, so nothing
// reads freed memory. The machine is reset before it runs again.
void ForgetCodeIn(const u8* begin, const u8* end);
void CpuModeName(char* out);  // at least 4 bytes
// Points the sequential fetch at the instruction after the held one, as r15
// gives it in the current state (without the low bits a fetch ignores; r15
// keeps them); after a state load or a change of T from outside the machine.
void RebuildFetchPosition();

// The register banks, CPSR, the five SPSRs and the two opcode registers.
constexpr u32 kCpuStateSize = 414;
void SaveCpuState(u8* block);
// False when the block holds what no running machine can: reserved status
// bits set, an odd r15 in THUMB state.
bool CheckCpuState(const u8* block, std::string* why = nullptr);
// Validates the block first and changes nothing when it fails; rebuilds the
// fetch position from r15.
bool LoadCpuState(const u8* block);
