// LCD line timing: 228 lines of 1232 cycles. Visible lines 0-159 draw for
// 960 cycles and then have 272 cycles of horizontal blank; lines 160-227 are
// the vertical blank. Each handler returns the cycles to the next LCD event
// and sets LcdEventFn to its successor.
#pragma once

#include <string>

#include "core/types.h"

constexpr u32 kLcdDrawCycles = 960;
constexpr u32 kLcdHBlankCycles = 272;
constexpr u32 kLcdLineCycles = 1232;
constexpr u32 kLcdLines = 228;
constexpr u32 kLcdVisibleLines = 160;
constexpr u32 kFrameCycles = kLcdLineCycles * kLcdLines;  // 280896

u32 LcdHBlank();
u32 LcdNextLine();
u32 LcdNextLineDebug();
u32 LcdVBlankLine();
u32 LcdLastLine();

// The LCD's own state. Other units reach it through the functions below;
// tests read and set it directly.
struct LcdUnit {
    u32 (*EventFn)() = LcdLastLine;       // the handler of the next LCD event
    u32 (*NextLineFn)() = LcdNextLine;    // the next-line handler of the mode
    u8 LineStarted = 0;  // a line began since the line step last looked
    u8 FrameDone = 0;    // the last line ended the frame
    u8 SkipFrame = 0;    // the front end's switch: the frame renders no lines
};
extern LcdUnit Lcd;

void LcdTimingInit();
void ResetLcd();
void SelectNextLineFast();
void SelectNextLineDebug();

// The due LCD event; returns the cycles to the next one.
inline u32 RunLcdEvent() { return Lcd.EventFn(); }
// True once after the last line ended a frame.
bool TakeFrameDone();
// True once after a line began.
bool TakeLineStarted();
void SetSkipFrame(bool on);
bool FrameSkipped();

// SkipFrame and FrameDone.
constexpr u32 kLcdStateSize = 2;
void SaveLcdState(u8* block);
// The LCD position of a state: VCOUNT (in the state's I/O registers) must
// name one of the 228 lines.
bool CheckLcdState(const u8* block, const u8* ioRegisters, std::string* why = nullptr);
// Reads the block and picks the next event's handler from VCOUNT and
// DISPSTAT, so the I/O registers must be loaded first.
void LoadLcdState(const u8* block);
