/* What a program sees of a timer as it starts and while it runs, checked by
   polling with interrupts off; each result is a word at RESULTS and a row of
   32 blocks on the mode 3 screen (white for a set bit), so that a picture
   compares the run with another emulator's.

   0  IF's timer 0 bit read right after timer 0 starts: 0 (no overflow at
      the start)
   1  timer 0's count read right after the start is its reload (within a
      few cycles): 1
   2  IF's timer 0 bit a while after the start: 1
   3  timer 1, counting up behind timer 0, read right after both start: 0
   4  a reload written to a running timer leaves the count going on: 1
   5  ... and applies from the next overflow on: 1
   6  a new prescaler for a running timer leaves the count where it is: 1
   7  a seconds clock (timer 2 counting 1024-cycle units, timer 3 its
      overflows) read at frame 30: 0, and at frame 90 (row 8): 1 */
#define REG16(a) (*(volatile unsigned short *)(a))
#define REG32(a) (*(volatile unsigned int *)(a))
#define DISPCNT REG16(0x04000000)
#define VCOUNT REG16(0x04000006)
#define TMCNT_L(n) REG16(0x04000100 + 4 * (n))
#define TMCNT_H(n) REG16(0x04000102 + 4 * (n))
#define IF REG16(0x04000202)
#define IME REG16(0x04000208)
#define VRAM ((volatile unsigned short *)0x06000000)
#define RESULTS ((volatile unsigned int *)0x02000000)

enum { ENABLE = 0x80, COUNT_UP = 0x04, IRQ = 0x40, TIMER0 = 0x08 };

static void Delay(unsigned n) {
    for (volatile unsigned i = 0; i < n; ++i) {
    }
}

static void Show(unsigned row, unsigned value) {
    RESULTS[row] = value;
    for (unsigned bit = 0; bit < 32; ++bit) {
        const unsigned short colour = (value >> (31 - bit)) & 1 ? 0x7FFF : 0x2108;
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 6; ++x) VRAM[(8 + 12 * row + y) * 240 + 8 + 7 * bit + x] = colour;
    }
}

static void WaitFrame(unsigned frame, unsigned *count) {
    while (*count < frame) {
        while (VCOUNT != 160) {
        }
        while (VCOUNT == 160) {
        }
        ++*count;
    }
}

static void Stop(unsigned n) { TMCNT_H(n) = 0; }

int main(void) {
    IME = 0;
    DISPCNT = 0x0403;
    unsigned frames = 0;
    /* The clock: timer 2 overflows once a second (16384 units of 1024
       cycles), timer 3 counts the seconds. */
    TMCNT_L(3) = 0;
    TMCNT_H(3) = ENABLE | COUNT_UP;
    TMCNT_L(2) = 0x10000 - 16384;
    TMCNT_H(2) = ENABLE | 3;

    IF = 0xFFFF;
    TMCNT_L(0) = 0xFF00;
    TMCNT_H(0) = ENABLE | IRQ;
    const unsigned ifAtStart = IF & TIMER0;
    const unsigned short countAtStart = TMCNT_L(0);
    Show(0, ifAtStart != 0);
    Show(1, countAtStart >= 0xFF00 && countAtStart < 0xFF40);
    Delay(200);
    Show(2, (IF & TIMER0) != 0);
    Stop(0);

    TMCNT_L(1) = 0;
    TMCNT_H(1) = ENABLE | COUNT_UP;
    TMCNT_L(0) = 0;
    TMCNT_H(0) = ENABLE | 3;
    Show(3, TMCNT_L(1));
    Stop(0);
    Stop(1);

    /* Period 65536 cycles; about 9000 cycles in, the reload becomes 0xFF00. */
    TMCNT_L(0) = 0;
    TMCNT_H(0) = ENABLE | IRQ;
    Delay(300);
    IF = TIMER0;
    TMCNT_L(0) = 0xFF00;
    const unsigned short goingOn = TMCNT_L(0);
    Show(4, goingOn > 0x100 && goingOn < 0x8000);
    while (!(IF & TIMER0)) {
    }
    /* Past the overflow the count is within the 256 of the new period. */
    Show(5, TMCNT_L(0) >= 0xFF00);
    Stop(0);

    TMCNT_L(0) = 0;
    TMCNT_H(0) = ENABLE;
    Delay(1000);
    const unsigned short fast = TMCNT_L(0);
    TMCNT_H(0) = ENABLE | 3;
    const unsigned short slow = TMCNT_L(0);
    Delay(100);
    const unsigned short later = TMCNT_L(0);
    Show(6, fast > 0x1000 && slow >= fast && slow - fast < 0x100 && later - slow < 0x10);
    Stop(0);

    WaitFrame(30, &frames);
    Show(7, TMCNT_L(3));
    WaitFrame(90, &frames);
    Show(8, TMCNT_L(3));
    for (;;) {
    }
}
