// The interrupt controller: requests from the devices, delivery to the CPU,
// acknowledgement through IF, the keypad interrupt, POSTFLG and HALTCNT.
//
// A request sets its IF bit at once, so IF shows every request that has not
// been acknowledged, taken or not. The CPU takes the IRQ exception before its
// next instruction whenever IME bit 0 is set, the CPSR I bit is clear and
// IE & IF is not 0; the entry sets I. Requests are never taken in the middle
// of an instruction: everything that can make an interrupt deliverable (a
// request, a write to IE or IME, a CPSR write that clears I, the end of a DMA
// transfer) asks the scheduler for an event pass, and IrqEventPass, which
// ends every event pass, takes it. A halted CPU wakes as soon as IE & IF is
// not 0, whatever IME and I say; a stopped CPU wakes only on an enabled
// keypad or cartridge request.
#pragma once

#include "core/machine/io.h"
#include "core/types.h"

enum : u16 {
    IrqVBlank = 0x0001,
    IrqHBlank = 0x0002,
    IrqVCount = 0x0004,
    IrqTimer0 = 0x0008,
    IrqComms = 0x0080,
    IrqDma0 = 0x0100,
    IrqKeypad = 0x1000,
    IrqCart = 0x2000,
};
constexpr u16 kIrqSources = 0x3FFF;

// The interrupt controller's own state. Other units reach it through the
// functions below; tests read and set it directly. Every event pass
// recomputes Pending and IfCopy from the registers, so a loaded state, or a
// register edited by the debugger, is taken up before the next instruction.
struct IrqUnitState {
    // The requests that IE enables among those in IF (IE & IF), as of the
    // last interrupt check; not 0 means a halted CPU wakes and, with IME and
    // the I bit allowing, an IRQ is taken before the next instruction.
    u16 Pending = 0;
    // The unit's copy of IF. It equals IF between instructions; the
    // acknowledge needs it because the write path has already stored the
    // program's value in IF when the hook runs.
    u16 IfCopy = 0;
    u16 LastKeyInput = 0x3FF;  // the key state the keypad test saw last
};
extern IrqUnitState Irq;

// The requests IE enables among those IF shows.
inline u16 EnabledIrqRequests() { return IoGet16(kRegIe) & IoGet16(kRegIf) & kIrqSources; }

void IrqUnitInit();
void ResetIrq();
// A request is waiting for the CPU (it is taken as soon as IME and the I bit
// allow).
inline bool IrqWaiting() { return Irq.Pending != 0; }
void RaiseIrq(u16 mask);
// The interrupt check after a change of IE, IF, IME or the power state: wakes
// a sleeping CPU that a request ends, and asks for an event pass when an IRQ
// can be taken. It never enters the exception itself.
void DispatchIrq();
void CheckKeypadIrq();
void IrqName(u16 mask, char* out);
// Called by the scheduler at the end of every event pass, between
// instructions: takes a deliverable IRQ.
void IrqEventPass();

// I/O write hooks.
void WriteIe();
void WriteIfLow();
void WriteIfHigh();
void WriteIme();
void WritePostFlg();
void WriteHaltCnt();

// Savestate block: Pending, then IfCopy (it follows the scheduler's block).
constexpr u32 kIrqStateSize = 4;
void SaveIrqState(u8* block);
void LoadIrqState(const u8* block);
