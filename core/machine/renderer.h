// The scanline renderer and the emulated screen.
#pragma once

#include "core/types.h"

constexpr u32 kScreenWidth = 240;
constexpr u32 kScreenHeight = 160;
// Bit 15 of a frame-buffer pixel marks a second blend target; every reader
// masks it off.
constexpr u16 kSecondTargetMark = 0x8000;

extern u16 FrameBuffer[kScreenHeight][kScreenWidth];
extern u16 PaletteCopy[512];
extern u8 AffineRefRunning[4];  // BG2X, BG3X, BG2Y, BG3Y

void VideoRendererInit();
void RenderLine();
void RenderBlankLine();
void ReArmAffineRefs();
void AdvanceAffineRefs();
void RebuildPaletteCopy();
