#include "core/machine/renderer.h"

#include "core/machine/io.h"
#include "core/machine/memory.h"

u16 FrameBuffer[kScreenHeight][kScreenWidth];
u16 PaletteCopy[512];
u8 AffineRefRunning[4];

// First version: lines are drawn in the backdrop colour; the renderer fills
// this in.
void VideoRendererInit() {}

void RenderLine() {
    const u32 line = IoGet16(kRegVCount);
    if (line >= kScreenHeight) return;
    for (u16& px : FrameBuffer[line]) px = PaletteCopy[0];
}

void RenderBlankLine() {
    const u32 line = IoGet16(kRegVCount);
    if (line >= kScreenHeight) return;
    for (u16& px : FrameBuffer[line]) px = 0x7FFF;
}

void ReArmAffineRefs() {
    for (u8& f : AffineRefRunning) f = 1;
}
void AdvanceAffineRefs() {}

void RebuildPaletteCopy() {
    for (u32 i = 0; i < 512; ++i) PaletteCopy[i] = LoadLe16(PaletteRam + i * 2) & 0x7FFF;
}
