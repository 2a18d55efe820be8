/* Calls every BIOS call that the built-in image serves, from ARM and from
   THUMB code, with known inputs, and checks the results and the register
   protocol: only r0, r1 and r3 change; r2, r4-r12, SP, LR, the flags, the
   mode and the state come back.

   The verdict stays in EWRAM at 0x0203FF00 (it survives SoftReset):
     [0] 0x600DC0DE once every check has run
     [1] failed checks, [2] the first failure: source line << 1 | THUMB
     [3] checks run, [4] phase: 0 first start, 1 after the ARM SoftReset,
         2 after the THUMB SoftReset
   The program ends in Stop, called from THUMB. */
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int16_t s16;
typedef int32_t s32;

#include "streams.h"

typedef struct {
    u32 r[16]; /* r[15]: the calling stub, which r12 holds */
    u32 cpsr;
    u32 sp_before;
} SwiRegs;

void SwiCall(u32 number, int thumb, const SwiRegs* in, SwiRegs* out);
void IrqHandler(void);
extern volatile u32 IrqCount;

#define STATE ((volatile u32*)0x0203FF00)
#define IO16(offset) (*(volatile u16*)(0x04000000 + (offset)))
#define BIOS_FLAGS (*(volatile u16*)0x03007FF8)
#define IRQ_VECTOR (*(volatile u32*)0x03007FFC)
#define BUF ((volatile u8*)0x02001000)
#define VBUF ((volatile u8*)0x06000000)

enum { kMagic = 0x600DC0DE };

static u32 thumbNow;
static SwiRegs out;

static void CheckAt(int ok, u32 line) {
    const u32 id = (line << 1) | thumbNow;
    ++STATE[3];
    if (ok) return;
    if (STATE[1] == 0) STATE[2] = id;
    ++STATE[1];
}
#define CHECK(ok) CheckAt((ok) != 0, __LINE__)

static u32 Cpsr(void) {
    u32 value;
    __asm__ volatile("mrs %0, cpsr" : "=r"(value));
    return value;
}

/* Makes the call and checks the protocol; the results are in out. */
static void CallAt(u32 number, u32 r0, u32 r1, u32 r2, u32 r3, u32 line) {
    static u32 serial;
    SwiRegs in;
    ++serial;
    for (u32 i = 0; i < 16; ++i) in.r[i] = 0x5A000000u | (serial << 8) | i;
    in.r[0] = r0;
    in.r[1] = r1;
    in.r[2] = r2;
    in.r[3] = r3;
    in.cpsr = (serial * 0x30000000u) & 0xF0000000u; /* every NZCV pattern in turn */
    SwiCall(number, (int)thumbNow, &in, &out);
    int ok = out.r[2] == in.r[2];
    for (u32 i = 4; i <= 11; ++i) ok = ok && out.r[i] == in.r[i];
    ok = ok && out.r[12] == out.r[15];
    ok = ok && out.r[13] == out.sp_before;
    ok = ok && out.r[14] == in.r[14];
    ok = ok && out.cpsr == (in.cpsr | (Cpsr() & 0xFF));
    CheckAt(ok, line);
}
#define CALL(number, r0, r1, r2, r3) CallAt((number), (r0), (r1), (r2), (r3), __LINE__)

static void Fill8(volatile u8* p, u32 n, u8 v) {
    for (u32 i = 0; i < n; ++i) p[i] = v;
}
static void Fill16(volatile u8* p, u32 n, u16 v) {
    for (u32 i = 0; i < n; i += 2) *(volatile u16*)(p + i) = v;
}
static int Same(volatile const u8* p, const char* text, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (p[i] != (u8)text[i]) return 0;
    return 1;
}
static u32 Rd32(volatile const u8* p) { return *(volatile const u32*)p; }
static s32 Rd16s(volatile const u8* p) { return *(volatile const s16*)p; }

static const char kText[] = "ABRACADABRA ABRACADABRA ABRACADABRA! aaaaaaaaaaaaaaaaaaaaaaaaa zzz..";
enum { kTextSize = 68 };

static void Arithmetic(void) {
    CALL(0x06, (u32)-7, 2, 0, 0); /* Div */
    CHECK(out.r[0] == (u32)-3 && out.r[1] == (u32)-1 && out.r[3] == 3);
    CALL(0x07, 2, (u32)-7, 0, 0); /* DivARM */
    CHECK(out.r[0] == (u32)-3 && out.r[1] == (u32)-1 && out.r[3] == 3);
    CALL(0x06, 0x7FFFFFFF, (u32)-16, 0, 0);
    CHECK(out.r[0] == (u32)-0x7FFFFFF && out.r[1] == 15 && out.r[3] == 0x7FFFFFF);
    CALL(0x08, 0xFFFFFFFF, 0, 0, 0); /* Sqrt */
    CHECK(out.r[0] == 0xFFFF);
    CALL(0x08, 0, 0, 0, 0);
    CHECK(out.r[0] == 0);
    CALL(0x08, 999999, 0, 0, 0);
    CHECK(out.r[0] == 999);
    CALL(0x09, 0x4000, 0, 0, 0); /* ArcTan */
    CHECK(out.r[0] == 0x2000);
    CALL(0x0A, 0, (u32)-5, 0, 0); /* ArcTan2 */
    CHECK(out.r[0] == 0xC000);
    CALL(0x0A, (u32)-5, 0, 0, 0);
    CHECK(out.r[0] == 0x8000);
    CALL(0x0A, 32767, (u32)-1, 0, 0);
    CHECK(out.r[0] == 0x10000);
    CALL(0x0A, 5, 5, 0, 0);
    CHECK(out.r[0] == 0x2000);
}

static void Copies(void) {
    static const u16 halves[6] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
    static const u32 words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    volatile u16* h = (volatile u16*)BUF;
    volatile u32* w = (volatile u32*)BUF;

    Fill8(BUF, 64, 0xEE);
    CALL(0x0B, (u32)halves, (u32)BUF, 3, 0); /* CPUSet, 16-bit copy */
    CHECK(h[0] == 0x1111 && h[1] == 0x2222 && h[2] == 0x3333 && h[3] == 0xEEEE);
    Fill8(BUF, 64, 0xEE);
    CALL(0x0B, (u32)&words[4], (u32)BUF, 0x05000004, 0); /* 32-bit fill */
    CHECK(w[0] == 5 && w[1] == 5 && w[2] == 5 && w[3] == 5 && w[4] == 0xEEEEEEEE);
    Fill8(BUF, 128, 0xEE);
    CALL(0x0C, (u32)words, (u32)BUF, 9, 0); /* CPUFastSet: 9 rounds up to 16 */
    CHECK(w[0] == 1 && w[8] == 9 && w[9] == 10 && w[16] == 0xEEEEEEEE);
    Fill8(BUF, 128, 0xEE);
    CALL(0x0C, (u32)&words[6], (u32)BUF, 0x01000008, 0);
    CHECK(w[0] == 7 && w[7] == 7 && w[8] == 0xEEEEEEEE);
}

static void Affine(void) {
    /* A quarter turn at scale 1.0: PA 0, PB -1.0, PC 1.0, PD 0. */
    static const struct {
        s32 cx, cy;
        s16 dx, dy, sx, sy;
        u16 angle, pad;
    } bg = {0x1000, 0x2000, 10, 20, 0x100, 0x100, 0x4000, 0};
    static const s16 obj[4] = {0x100, 0x100, 0x4000, 0};
    Fill8(BUF, 32, 0xEE);
    CALL(0x0E, (u32)&bg, (u32)BUF, 1, 0); /* BgAffineSet */
    CHECK(Rd16s(BUF) == 0 && Rd16s(BUF + 2) == -0x100 && Rd16s(BUF + 4) == 0x100 && Rd16s(BUF + 6) == 0);
    CHECK(Rd32(BUF + 8) == 0x1000 + 0x100 * 20 && Rd32(BUF + 12) == 0x2000 - 0x100 * 10);
    CHECK(Rd32(BUF + 16) == 0xEEEEEEEE);
    Fill8(BUF, 32, 0xEE);
    CALL(0x0F, (u32)obj, (u32)BUF, 1, 8); /* ObjAffineSet, OAM stride */
    CHECK(Rd16s(BUF) == 0 && Rd16s(BUF + 8) == -0x100 && Rd16s(BUF + 16) == 0x100 && Rd16s(BUF + 24) == 0);
    CHECK(*(volatile u16*)(BUF + 2) == 0xEEEE);
}

static void Unpacking(void) {
    static const u32 info[2] __attribute__((aligned(4))) = {0x04010001, 1}; /* 1 byte, 1 -> 4 bits, +1 */
    static const u8 bits[4] __attribute__((aligned(4))) = {0xA5};
    Fill8(BUF, 16, 0xEE);
    CALL(0x10, (u32)bits, (u32)BUF, (u32)info, 0); /* BitUnPack */
    CHECK(Rd32(BUF) == 0x20200202 && Rd32(BUF + 4) == 0xEEEEEEEE);

    Fill8(BUF, 80, 0xEE);
    CALL(0x11, (u32)kLz77Stream, (u32)BUF, 0, 0); /* LZ77UnCompWRAM */
    CHECK(Same(BUF, kText, kTextSize) && BUF[kTextSize] == 0xEE);
    Fill16(VBUF, 80, 0xEEEE);
    CALL(0x12, (u32)kLz77Stream, (u32)VBUF, 0, 0); /* LZ77UnCompVRAM */
    CHECK(Same(VBUF, kText, kTextSize) && VBUF[kTextSize] == 0xEE);
    Fill8(BUF, 80, 0xEE);
    CALL(0x13, (u32)kHuffStream, (u32)BUF, 0, 0); /* HuffUnComp, 8-bit units */
    CHECK(Same(BUF, kText, kTextSize) && BUF[kTextSize] == 0xEE);
    Fill16(VBUF, 80, 0xEEEE);
    CALL(0x13, (u32)kHuff4Stream, (u32)VBUF, 0, 0); /* 4-bit units */
    CHECK(Same(VBUF, kText, kTextSize) && VBUF[kTextSize] == 0xEE);
    Fill8(BUF, 80, 0xEE);
    CALL(0x14, (u32)kRlStream, (u32)BUF, 0, 0); /* RLUnCompWRAM */
    CHECK(Same(BUF, kText, kTextSize) && BUF[kTextSize] == 0xEE);
    Fill16(VBUF, 80, 0xEEEE);
    CALL(0x15, (u32)kRlStream, (u32)VBUF, 0, 0); /* RLUnCompVRAM */
    CHECK(Same(VBUF, kText, kTextSize) && VBUF[kTextSize] == 0xEE);
    Fill8(BUF, 80, 0xEE);
    CALL(0x16, (u32)kDiff8Stream, (u32)BUF, 0, 0); /* Diff8bitUnFilterWRAM */
    CHECK(Same(BUF, kText, kTextSize) && BUF[kTextSize] == 0xEE);
    Fill16(VBUF, 80, 0xEEEE);
    CALL(0x17, (u32)kDiff8Stream, (u32)VBUF, 0, 0); /* Diff8bitUnFilterVRAM */
    CHECK(Same(VBUF, kText, kTextSize) && VBUF[kTextSize] == 0xEE);
    Fill8(BUF, 80, 0xEE);
    CALL(0x18, (u32)kDiff16Stream, (u32)BUF, 0, 0); /* Diff16bitUnFilter */
    CHECK(Same(BUF, kText, kTextSize) && BUF[kTextSize] == 0xEE);
}

static void RamReset(void) {
    volatile u32* ewram = (volatile u32*)0x0203FE00;
    ewram[0] = 0x12345678;
    *(volatile u32*)0x05000000 = 0x7FFF7FFF;
    *(volatile u32*)0x06010000 = 0x11111111;
    *(volatile u32*)0x07000000 = 0x22222222;
    IO16(0x00) = 0x0403;
    CALL(0x01, 0x00, 0, 0, 0); /* RegisterRAMReset: DISPCNT only */
    CHECK(IO16(0x00) == 0x0080 && *(volatile u32*)0x05000000 == 0x7FFF7FFF);
    CHECK(*(volatile u32*)0x06010000 == 0x11111111 && *(volatile u32*)0x07000000 == 0x22222222);
    CALL(0x01, 0x1C, 0, 0, 0); /* VRAM, OAM, palette */
    CHECK(*(volatile u32*)0x05000000 == 0 && *(volatile u32*)0x06010000 == 0 && *(volatile u32*)0x07000000 == 0);
    CHECK(ewram[0] == 0x12345678);
}

static void Waits(void) {
    IRQ_VECTOR = (u32)IrqHandler;
    IO16(0x04) = 0x0008; /* VBlank interrupt */
    IO16(0x200) = 0x0001;
    IO16(0x208) = 1;

    u32 before = IrqCount;
    CALL(0x05, 0, 0, 0, 0); /* VBlankIntrWait */
    CHECK(IrqCount == before + 1 && (BIOS_FLAGS & 1) == 0);
    /* Right after a VBlank the next one is a frame away: a flag that is
       already set returns at once. */
    BIOS_FLAGS = 0x0001;
    before = IrqCount;
    CALL(0x04, 0, 1, 0, 0); /* IntrWait, old flags kept */
    CHECK(IrqCount == before && BIOS_FLAGS == 0);
    BIOS_FLAGS = 0x0001;
    CALL(0x04, 1, 1, 0, 0); /* old flags discarded: waits for a new one */
    CHECK(IrqCount == before + 1 && BIOS_FLAGS == 0);
    CALL(0x02, 0, 0, 0, 0); /* Halt: until the next interrupt */
    CHECK(IrqCount == before + 2);

    IO16(0x208) = 0;
    IO16(0x200) = 0;
    IO16(0x04) = 0;
}

/* After a SoftReset: system mode with interrupts on, fresh stacks of the
   other modes and the top of IWRAM cleared. */
static void AfterSoftReset(void) {
    u32 svc, irq;
    __asm__ volatile(
        "mrs r3, cpsr\n"
        "msr cpsr_c, #0xD3\n"
        "mov %0, sp\n"
        "msr cpsr_c, #0xD2\n"
        "mov %1, sp\n"
        "msr cpsr_c, r3\n"
        : "=r"(svc), "=r"(irq)
        :
        : "r3");
    CHECK((Cpsr() & 0xFF) == 0x1F);
    CHECK(svc == 0x03007FE0 && irq == 0x03007FA0);
    CHECK(*(volatile u32*)0x03007FF0 == 0 && IRQ_VECTOR == 0);
}

static void SoftReset(void) {
    SwiRegs in;
    for (u32 i = 0; i < 16; ++i) in.r[i] = 0xFFFFFFFF;
    in.cpsr = 0xF0000000;
    *(volatile u32*)0x03007FF0 = 0x5555AAAA;
    *(volatile u8*)0x03007FFA = 0; /* restart in the cartridge */
    SwiCall(0x00, (int)thumbNow, &in, &out);
    CHECK(0); /* never returns */
}

int main(void) {
    switch (STATE[4]) {
        case 0:
            for (u32 i = 0; i < 5; ++i) STATE[i] = 0;
            for (thumbNow = 0; thumbNow < 2; ++thumbNow) {
                Arithmetic();
                Copies();
                Affine();
                Unpacking();
                RamReset();
                Waits();
            }
            STATE[4] = 1;
            thumbNow = 0;
            SoftReset();
            break;
        case 1:
            thumbNow = 0;
            AfterSoftReset();
            STATE[4] = 2;
            thumbNow = 1;
            SoftReset();
            break;
        default:
            thumbNow = 1;
            AfterSoftReset();
            STATE[0] = kMagic;
            {
                SwiRegs in;
                for (u32 i = 0; i < 16; ++i) in.r[i] = 0;
                in.cpsr = 0;
                SwiCall(0x03, 1, &in, &out); /* Stop, for good */
            }
            STATE[0] = 0; /* Stop came back */
            break;
    }
    return 0;
}
