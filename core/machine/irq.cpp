#include "core/machine/irq.h"

#include <cstring>

#include "core/cpu/cpu_state.h"
#include "core/machine/io.h"
#include "core/machine/log.h"

u16 IrqPending;
u16 IfCopy;
u16 LastKeyInput = 0x3FF;

void IrqUnitInit() {}

// First version: requests are recorded; delivery comes with the interrupt
// controller.
void RaiseIrq(u16 mask) { IrqPending |= mask; }
void DispatchIrq() {}
void CheckKeypadIrq() {}
void IrqEventPass() {}

void IrqName(u16 mask, char* out) {
    static constexpr const char* kNames[14] = {"VBLANK", "HBLANK", "YTRIGGER", "TIMER0", "TIMER1",
                                               "TIMER2", "TIMER3", "COMMS",    "DMA0",   "DMA1",
                                               "DMA2",   "DMA3",   "KEYPAD",   "CART"};
    out[0] = 0;
    for (u32 bit = 0; bit < 14; ++bit)
        if (mask == (1u << bit)) std::strcpy(out, kNames[bit]);
}

void WriteIf() {}
void WritePostFlg() {}
void WriteHaltCnt() {}
