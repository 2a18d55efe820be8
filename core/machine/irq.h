// The interrupt controller: requests from the devices, delivery to the CPU,
// acknowledgement through IF, the keypad interrupt, POSTFLG and HALTCNT.
#pragma once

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

extern u16 IrqPending;
extern u16 IfCopy;
extern u16 LastKeyInput;

void IrqUnitInit();
void RaiseIrq(u16 mask);
void DispatchIrq();
void CheckKeypadIrq();
void IrqName(u16 mask, char* out);
// Called by the scheduler at the end of every event pass, between
// instructions.
void IrqEventPass();

// I/O write hooks.
void WriteIf();
void WritePostFlg();
void WriteHaltCnt();
