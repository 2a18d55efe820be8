#include "core/machine/machine.h"

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/dma.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/rom_image.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/timers.h"

RomImage* CurrentRom;

namespace {
bool CoreReady;
}

void CoreInit() {
    if (CoreReady) return;
    CoreReady = true;
    // The machine's construction order: the interrupt unit, then the CPU
    // (THUMB table before ARM table), renderer, LCD, DMA, memory map, timers
    // and sound; then the memory globals and the I/O tables.
    IrqUnitInit();
    ThumbInitTable();
    BuildArmDecodeTable();
    VideoRendererInit();
    LcdTimingInit();
    DmaUnitInit();
    InitRegionTables();
    TimerInit();
    SoundFifoInit();
    InitMemoryGlobals();
    SelectFastMode();
    ResetScheduler();
}

void CoreShutdown() {
    CurrentRom = nullptr;
    AttachCartridge(nullptr);
}

void GbaReset() {
    ClearMemory();
    DmaReset();
    ResetLcd();
    TimerReset();
    SoundReset();
    CpuReset();
    ResetDebugState();
    ResetScheduler();
    IrqPending = 0;
    IfCopy = 0;
    LastKeyInput = 0x3FF;
    CoreLog(LogInf, "GBA initialised (%s)", CurrentRom ? CurrentRom->path.c_str() : "");
}

int InsertRom(RomImage* rom) {
    CurrentRom = rom;
    AttachCartridge(rom);
    GbaReset();
    return 1;
}

void SelectFastMode() {
    SetLogEnabled(false);
    DebugSwiEnabled = 0;
    RunFrameFn = RunFrame;
    CpuStepFn = CpuStepFast;
    SelectNextLineFast();
}

void SelectDebugMode() {
    SetLogEnabled(true);
    DebugSwiEnabled = 1;
    RunFrameFn = RunFrameDebug;
    CpuStepFn = CpuStepDebug;
    SelectNextLineDebug();
}

void RaiseCartIrq() { RaiseIrq(IrqCart); }
