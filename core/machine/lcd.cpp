#include "core/machine/lcd.h"

#include "core/machine/debug_exec.h"
#include "core/machine/dma.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/renderer.h"
#include "core/machine/state_check.h"

LcdUnit Lcd;

namespace {

constexpr u16 kStatVBlank = 0x1;
constexpr u16 kStatHBlank = 0x2;
constexpr u16 kStatVMatch = 0x4;
constexpr u16 kStatVBlankIrq = 0x8;
constexpr u16 kStatHBlankIrq = 0x10;
constexpr u16 kStatVMatchIrq = 0x20;

inline u16 DispStat() { return IoGet16(kRegDispStat); }
inline void SetDispStat(u16 v) { IoSet16(kRegDispStat, v); }
inline u16 VCount() { return IoGet16(kRegVCount); }
inline void SetVCount(u16 v) { IoSet16(kRegVCount, v); }

void VCounterTest() {
    u16 stat = DispStat();
    if (VCount() == (stat >> 8)) {
        SetDispStat(stat | kStatVMatch);
        if (stat & kStatVMatchIrq) RaiseIrq(IrqVCount);
    } else {
        SetDispStat(stat & ~kStatVMatch);
    }
}

u32 NextLine(bool debug) {
    Lcd.LineStarted = 1;
    SetDispStat(DispStat() & ~kStatHBlank);
    AdvanceAffineRefs();
    SetVCount(static_cast<u16>(VCount() + 1));
    VCounterTest();
    // Equality is enough, because from this line on LcdVBlankLine does the counting.
    if (VCount() != kLcdVisibleLines) {
        DmaStart(3, kDmaTimingCapture);
        Lcd.EventFn = LcdHBlank;
        return kLcdDrawCycles;
    }
    SetDispStat(DispStat() | kStatVBlank);
    for (u32 ch = 0; ch < 4; ++ch) DmaStart(ch, kDmaTimingVBlank);
    if (DispStat() & kStatVBlankIrq) RaiseIrq(IrqVBlank);
    if (debug) LoopStatTick();
    Lcd.EventFn = LcdVBlankLine;
    return kLcdLineCycles;
}

}  // namespace

void LcdTimingInit() { ResetLcd(); }

void ResetLcd() {
    Lcd.SkipFrame = 0;
    Lcd.FrameDone = 0;
    Lcd.EventFn = LcdLastLine;
}

// Reading the flag consumes it, so a finished frame is reported once.
bool TakeFrameDone() {
    if (!Lcd.FrameDone) return false;
    Lcd.FrameDone = 0;
    return true;
}

bool TakeLineStarted() {
    if (!Lcd.LineStarted) return false;
    Lcd.LineStarted = 0;
    return true;
}

void SetSkipFrame(bool on) { Lcd.SkipFrame = on ? 1 : 0; }
bool FrameSkipped() { return Lcd.SkipFrame != 0; }

u32 LcdHBlank() {
    // DISPCNT bit 7 is tested first, so a blank line is drawn even in a skipped frame.
    if (IoGet16(kRegDispCnt) & 0x80)
        RenderBlankLine();
    else if (!Lcd.SkipFrame)
        RenderLine();
    ReArmAffineRefs();
    SetDispStat(DispStat() | kStatHBlank);
    for (u32 ch = 0; ch < 4; ++ch) DmaStart(ch, kDmaTimingHBlank);
    if (DispStat() & kStatHBlankIrq) RaiseIrq(IrqHBlank);
    Lcd.EventFn = Lcd.NextLineFn;
    return kLcdHBlankCycles;
}

u32 LcdNextLine() { return NextLine(false); }
u32 LcdNextLineDebug() { return NextLine(true); }

u32 LcdVBlankLine() {
    Lcd.LineStarted = 1;
    SetVCount(static_cast<u16>(VCount() + 1));
    VCounterTest();
    // The last line still runs its full length; LcdLastLine fires when it ends.
    if (VCount() == kLcdLines - 1) Lcd.EventFn = LcdLastLine;
    return kLcdLineCycles;
}

u32 LcdLastLine() {
    Lcd.LineStarted = 1;
    Lcd.FrameDone = 1;
    SetDispStat(DispStat() & ~kStatVBlank);
    SetVCount(0);
    VCounterTest();
    DmaStart(3, kDmaTimingCapture);
    Lcd.EventFn = LcdHBlank;
    return kLcdDrawCycles;
}

void SelectNextLineFast() { Lcd.NextLineFn = LcdNextLine; }
void SelectNextLineDebug() { Lcd.NextLineFn = LcdNextLineDebug; }

void SaveLcdState(u8* block) {
    block[0] = Lcd.SkipFrame;
    block[1] = Lcd.FrameDone;
}

// Looks at the registers passed in, not the live ones, so a bad line number can be refused before
// loading.
bool CheckLcdState(const u8*, const u8* ioRegisters, std::string* why) {
    const u32 line = LoadLe16(ioRegisters + kRegVCount);
    if (line >= kLcdLines) return RefuseState(why, "VCOUNT %u of the I/O registers (0 to %u)", line, kLcdLines - 1);
    return true;
}

void LoadLcdState(const u8* block) {
    Lcd.SkipFrame = block[0];
    Lcd.FrameDone = block[1];
    const u16 line = VCount();
    if (line < kLcdVisibleLines)
        Lcd.EventFn = (DispStat() & kStatHBlank) ? Lcd.NextLineFn : LcdHBlank;
    else if (line >= kLcdLines - 1)  // past the last line only in a damaged state: end the frame
        Lcd.EventFn = LcdLastLine;
    else
        Lcd.EventFn = LcdVBlankLine;
}
