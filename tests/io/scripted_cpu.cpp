/*
 * Takes over instruction execution for a test: SetUp points the whole decode table at one handler,
 * which logs the instruction in Trace, calls OnEveryInstruction and then runs the action set for
 * that address. An action that jumps goes through BranchTo, which raises Branched; the handler
 * clears that flag before the action and fetches the next word if it is still clear afterwards.
 * The table is global, so TearDown has to rebuild it.
 */
#include "tests/io/scripted_cpu.h"

#include "core/cpu/cpu_state.h"
#include "core/cpu/arm_inline.h"
#include "core/cpu/arm_decode.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/bios.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/scheduler.h"

namespace scripted {

std::map<u32, Action> Actions;
std::vector<Step> Trace;
u64 Executed;
u32 CyclesPerInstruction = 2;
std::function<void()> OnEveryInstruction;

namespace {
bool Branched;

u32 ScriptedHandler() {
    const u32 pc = CurrentInstructionAddress();
    ++Executed;
    if (!Trace.empty() && Trace.back().pc == pc)
        ++Trace.back().count;
    else
        Trace.push_back({pc, IoGet16(kRegVCount), IoGet16(kRegDispStat), Cpsr & kModeMask, Scheduler.LcdCountdown, 1});
    if (OnEveryInstruction) OnEveryInstruction();
    Branched = false;
    auto it = Actions.find(pc);
    if (it != Actions.end()) it->second();
    if (!Branched) ArmFetchNext();
    return CyclesPerInstruction;
}
}  // namespace

void BranchTo(u32 target) {
    CurBank[15] = target & ~3u;
    RefillPipeline();
    Branched = true;
}

void ReturnFromIrq() {
    // lr is read before SetCpuMode, because r14 is banked and the mode change brings in another
    // one.
    const u32 target = CurBank[14] - 4;
    SetCpuMode(Spsr[BankIndex]);
    BranchTo(target);
}

void Spin() { BranchTo(CurrentInstructionAddress()); }

std::vector<u32> TracePcs() {
    std::vector<u32> pcs;
    for (const Step& s : Trace) pcs.push_back(s.pc);
    return pcs;
}

}  // namespace scripted

void ScriptedCpuTest::SetUp() {
    MachineTest::SetUp();
    scripted::Actions.clear();
    scripted::Trace.clear();
    scripted::Executed = 0;
    scripted::CyclesPerInstruction = 2;
    scripted::OnEveryInstruction = nullptr;
    for (u32 i = 0; i < 0x400; i += 4) StoreLe32(BiosImage.Image + i, scripted::kNop);
    std::vector<u32> words(256, scripted::kNop);
    std::vector<u8> bytes;
    // Words are stored low byte first: 0xE1A00000 becomes 00 00 A0 E1.
    for (u32 w : words)
        for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(w >> (8 * i)));
    Insert(bytes);
    // Every word goes to the scripted handler: no form runs inline either.
    for (auto& entry : ArmDecodeTable) entry = scripted::ScriptedHandler;
    for (auto& form : ArmDecodeForm) form = ArmForm::Unknown;
    arm_ops::BuildInlineKinds();
}

void ScriptedCpuTest::TearDown() {
    BuildArmDecodeTable();
    BiosImage.Clear();
    scripted::Actions.clear();
    scripted::OnEveryInstruction = nullptr;
    MachineTest::TearDown();
}

void ScriptedCpuTest::EnableIrqs(u16 ie) {
    IoSet16(kRegIe, ie);
    IoSet16(kRegIme, 1);
    SetCpuMode(Cpsr & ~kFlagI);
}
