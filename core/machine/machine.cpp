#include "core/machine/machine.h"

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/rom_image.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/timers.h"

namespace {
bool CoreReady;
RomImage* CurrentRom;
}  // namespace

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

RomImage* CurrentCartridge() { return CurrentRom; }

void ForgetCartridge(const RomImage* rom) {
    if (CurrentRom == rom && rom) CoreShutdown();
}

// Each unit resets itself, in an order that keeps what one reset reads
// (the I/O registers, the cartridge) ready before it.
void GbaReset() {
    ClearMemory();
    DmaReset();
    ResetLcd();
    TimerReset();
    SoundReset();
    CpuReset();
    // Starting the cartridge without the BIOS leaves RCNT as the BIOS would.
    if (CartridgeInserted() && !BootsFromBios()) IoSet16(kRegRCnt, 0x8000);
    ResetDebugState();
    ResetScheduler();
    ResetIrq();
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
    SetDebugSwis(false);
    SelectRunLoops(false);
    SelectNextLineFast();
}

void SelectDebugMode() {
    SetLogEnabled(true);
    SetDebugSwis(true);
    SelectRunLoops(true);
    SelectNextLineDebug();
}

bool InDebugMode() { return DebugSwisEnabled(); }

void RaiseCartIrq() { RaiseIrq(IrqCart); }
