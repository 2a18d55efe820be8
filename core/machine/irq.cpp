#include "core/machine/irq.h"

#include <cstring>

#include "core/cpu/cpu_state.h"
#include "core/machine/callbacks.h"
#include "core/machine/io.h"
#include "core/machine/log.h"
#include "core/machine/scheduler.h"

IrqUnitState Irq;

namespace {

// Only these requests end the stop state.
constexpr u16 kStopWakeSources = IrqKeypad | IrqCart;

bool EndsSleep(u32 state, u16 pending) {
    if (state == PowerHalt) return pending != 0;
    if (state == PowerStop) return (pending & kStopWakeSources) != 0;
    return false;
}

// Wakes a halted or stopped CPU that the pending requests end. During a DMA
// transfer the CPU is stalled: the wake shows when the last channel ends.
void WakeOnRequest(u16 pending) {
    if (CpuPowerState() == PowerDma) {
        if (EndsSleep(PowerStateAfterDma(), pending)) WakeAfterDma();
    } else if (EndsSleep(CpuPowerState(), pending)) {
        SetPowerState(PowerNormal);
    }
}

inline bool IrqUnmasked() { return (IoGet16(kRegIme) & 1) && !CpuIrqsMasked(); }

}  // namespace

void IrqUnitInit() { ResetIrq(); }

void ResetIrq() { Irq = IrqUnitState{}; }

void RaiseIrq(u16 mask) {
    const u16 flags = static_cast<u16>(IoGet16(kRegIf) | mask);
    IoSet16(kRegIf, flags);
    Irq.IfCopy = flags;
    if (LogWanted(LogIrq)) {
        char name[16];
        IrqName(mask, name);
        EmitLogLine("%s IRQ occured", name);
    }
    DispatchIrq();
}

void DispatchIrq() {
    Irq.Pending = IoGet16(kRegIe) & Irq.IfCopy & kIrqSources;
    if (Irq.Pending == 0) return;
    // Waking here, inside the event that raised the request, lets the pass
    // that runs the event charge no sleeping time after it.
    if (CpuPowerState() != PowerNormal) WakeOnRequest(Irq.Pending);
    if (CpuPowerState() == PowerNormal && IrqUnmasked()) RequestEventPass();
}

void IrqEventPass() {
    Irq.IfCopy = IoGet16(kRegIf);
    Irq.Pending = EnabledIrqRequests();
    if (Irq.Pending == 0) return;
    if (CpuPowerState() != PowerNormal) {
        WakeOnRequest(Irq.Pending);
        if (CpuPowerState() != PowerNormal) return;
    }
    if (IrqUnmasked()) EnterIrq();
}

void CheckKeypadIrq() {
    if (!(IoGet16(kRegIe) & IrqKeypad)) return;
    if (EmuCallbacks.ReadKeys) EmuCallbacks.ReadKeys();
    const u16 keys = IoGet16(kRegKeyInput);
    // One request per change of the key state, not one while a combination
    // is held.
    if (keys == Irq.LastKeyInput) return;
    Irq.LastKeyInput = keys;
    const u16 control = IoGet16(kRegKeyCnt);
    if (!(control & 0x4000) || keys == 0x3FF) return;
    const u16 pressed = static_cast<u16>(~keys & 0x3FF);
    const u16 selected = control & 0x3FF;
    const bool all = (control & 0x8000) != 0;
    if (all ? (pressed & selected) == selected : (pressed & selected) != 0) RaiseIrq(IrqKeypad);
}

void IrqName(u16 mask, char* out) {
    static constexpr const char* kNames[14] = {"VBLANK", "HBLANK", "YTRIGGER", "TIMER0", "TIMER1",
                                               "TIMER2", "TIMER3", "COMMS",    "DMA0",   "DMA1",
                                               "DMA2",   "DMA3",   "KEYPAD",   "CART"};
    out[0] = 0;
    for (u32 bit = 0; bit < 14; ++bit)
        if (mask == (1u << bit)) std::strcpy(out, kNames[bit]);
}

void WriteIe() { DispatchIrq(); }
void WriteIme() { DispatchIrq(); }

namespace {
// Writing 1 to an IF bit acknowledges it. Each byte has its own hook so that
// a byte write acknowledges only its own bits; a halfword or word write runs
// both. An acknowledge only removes requests, so nothing can become
// deliverable here.
template <u32 Byte>
void AcknowledgeIfByte() {
    constexpr u32 shift = 8 * Byte;
    const u8 written = IoGet8(kRegIf + Byte);
    const u8 kept = static_cast<u8>((Irq.IfCopy >> shift) & ~written);
    IoSet8(kRegIf + Byte, kept);
    Irq.IfCopy = static_cast<u16>((Irq.IfCopy & ~(0xFFu << shift)) | (u32{kept} << shift));
    Irq.Pending = IoGet16(kRegIe) & Irq.IfCopy & kIrqSources;
}
}  // namespace

void WriteIfLow() { AcknowledgeIfByte<0>(); }
void WriteIfHigh() { AcknowledgeIfByte<1>(); }

void WritePostFlg() {
    CoreLog(LogPwr, "Code is playing with REG_PAUSE");
    IoSet8(kRegPostFlg, 0);
}

void WriteHaltCnt() {
    CoreLog(LogPwr, "Code is playing with REG_PAUSE+1");
    // Only exactly 0x80 stops; every other value halts.
    const u32 state = IoGet8(kRegHaltCnt) == 0x80 ? PowerStop : PowerHalt;
    // A request that would end the sleep is already waiting: it ends at
    // once, and the CPU goes on with the next instruction.
    if (EndsSleep(state, EnabledIrqRequests())) return;
    SetPowerState(state);
}

void SaveIrqState(u8* block) {
    StoreLe16(block + 0, Irq.Pending);
    StoreLe16(block + 2, Irq.IfCopy);
}

void LoadIrqState(const u8* block) {
    Irq.Pending = LoadLe16(block + 0);
    Irq.IfCopy = LoadLe16(block + 2);
}
