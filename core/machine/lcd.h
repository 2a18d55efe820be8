// LCD line timing: 228 lines of 1232 cycles. Visible lines 0-159 draw for
// 960 cycles and then have 272 cycles of horizontal blank; lines 160-227 are
// the vertical blank. Each handler returns the cycles to the next LCD event
// and sets LcdEventFn to its successor.
#pragma once

#include "core/types.h"

constexpr u32 kLcdDrawCycles = 960;
constexpr u32 kLcdHBlankCycles = 272;
constexpr u32 kLcdLineCycles = 1232;
constexpr u32 kLcdLines = 228;
constexpr u32 kLcdVisibleLines = 160;
constexpr u32 kFrameCycles = kLcdLineCycles * kLcdLines;  // 280896

extern u32 (*NextLineFn)();
extern u8 LineStarted;

void LcdTimingInit();
void ResetLcd();
u32 LcdHBlank();
u32 LcdNextLine();
u32 LcdNextLineDebug();
u32 LcdVBlankLine();
u32 LcdLastLine();
void SelectNextLineFast();
void SelectNextLineDebug();

constexpr u32 kLcdStateSize = 2;
void SaveLcdState(u8* block);
// The LCD position of a state: VCOUNT (in the I/O registers of the memory
// block) must name one of the 228 lines.
bool CheckLcdState(const u8* block, const u8* ioRegisters);
void LoadLcdState(const u8* block);
