/* Shared pieces of the rendering benchmark cartridges: registers, a VBlank
   interrupt handler that calls the scene's per-frame update, and the main
   loop that sleeps in VBlankIntrWait, so a frame's time goes to drawing it.
   The game-like scenes (THUMB code, as compilers build games) do their
   frame's work in the main loop after each wait instead (RunGameLoop). */
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef signed char s8;
typedef signed short s16;
typedef signed int s32;

#define REG16(a) (*(volatile u16*)(a))
#define REG32(a) (*(volatile u32*)(a))
#define DISPCNT REG16(0x04000000)
#define DISPSTAT REG16(0x04000004)
#define BGCNT(n) REG16(0x04000008 + 2 * (n))
#define BGHOFS(n) REG16(0x04000010 + 4 * (n))
#define BGVOFS(n) REG16(0x04000012 + 4 * (n))
#define BGPA(n) REG16(0x04000020 + 0x10 * ((n)-2))
#define BGPB(n) REG16(0x04000022 + 0x10 * ((n)-2))
#define BGPC(n) REG16(0x04000024 + 0x10 * ((n)-2))
#define BGPD(n) REG16(0x04000026 + 0x10 * ((n)-2))
#define BGX(n) REG32(0x04000028 + 0x10 * ((n)-2))
#define BGY(n) REG32(0x0400002C + 0x10 * ((n)-2))
#define BLDCNT REG16(0x04000050)
#define BLDALPHA REG16(0x04000052)
#define BLDY REG16(0x04000054)
#define MOSAIC REG16(0x0400004C)
#define DMA3SAD REG32(0x040000D4)
#define DMA3DAD REG32(0x040000D8)
#define DMA3CNT REG32(0x040000DC)
#define WAITCNT REG16(0x04000204)
#define IE REG16(0x04000200)
#define IF REG16(0x04000202)
#define IME REG16(0x04000208)
#define BIOS_IF REG16(0x03007FF8)
#define IRQ_VECTOR REG32(0x03007FFC)

#define PALETTE ((volatile u16*)0x05000000)
#define OBJ_PALETTE ((volatile u16*)0x05000200)
#define VRAM ((volatile u16*)0x06000000)
#define OAM ((volatile u16*)0x07000000)

/* The scene's update, run in the VBlank interrupt of every frame. */
void SceneFrame(u32 frame);

static u32 FrameCount;

/* The BIOS jumps to the handler in ARM state. */
__attribute__((target("arm"))) static inline void VBlankIrq(void) {
    IF = 1;
    BIOS_IF |= 1;
    SceneFrame(++FrameCount);
}

/* Only acknowledges the interrupt, which ends VBlankIntrWait. */
__attribute__((target("arm"))) static inline void VBlankAck(void) {
    IF = 1;
    BIOS_IF |= 1;
}

static inline void VBlankIntrWait(void) {
#ifdef __thumb__
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
#else
    __asm__ volatile("swi 0x050000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
#endif
}

static inline void RunScene(void) {
    IRQ_VECTOR = (u32)VBlankIrq;
    DISPSTAT = 0x0008;
    IE = 1;
    IME = 1;
    for (;;) VBlankIntrWait();
}

/* The game loop: wait for VBlank, then the frame's work (sprite copies,
   scrolling, the next frame's logic) in the main program. */
static inline void RunGameLoop(void) {
    IRQ_VECTOR = (u32)VBlankAck;
    DISPSTAT = 0x0008;
    IE = 1;
    IME = 1;
    for (;;) {
        VBlankIntrWait();
        SceneFrame(++FrameCount);
    }
}

/* Copies words with DMA channel 3, as games copy their sprite table in
   VBlank. */
static inline void DmaCopy32(volatile void* dest, const void* src, u32 words) {
    DMA3SAD = (u32)src;
    DMA3DAD = (u32)dest;
    DMA3CNT = words | 0x84000000u;
}

#define RGB15(r, g, b) ((u16)((r) | ((g) << 5) | ((b) << 10)))
/* A repeatable pseudo-random sequence for the scene data. */
static u32 Seed = 0x12345678;
static inline u32 Random(void) {
    Seed = Seed * 1664525u + 1013904223u;
    return Seed >> 16;
}

/* A 256-step sine table in 1.14 fixed point, from the rotation recurrence
   (the circle algorithm keeps its amplitude). */
static s16 Sine[256];
static inline void BuildSine(void) {
    s32 c = 16384, s = 0;
    for (u32 i = 0; i < 256; ++i) {
        Sine[i] = (s16)s;
        /* one step of 2 pi / 256, about 1608 / 65536 */
        c -= (s * 1608) >> 16;
        s += (c * 1608) >> 16;
    }
}
static inline s32 Sin(u32 a) { return Sine[a & 255]; }
static inline s32 Cos(u32 a) { return Sine[(a + 64) & 255]; }
