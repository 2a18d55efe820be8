/* Sound as a widely used sound library streams it: timer 0 clocks FIFO A
   (period 1056 cycles, 266 samples a frame), DMA1 feeds it from a buffer of
   four frames of samples, and every fourth vertical blank the library
   restarts the DMA at the buffer's start by clearing the channel's enable
   bit and setting it again, without writing its source address. The buffer
   holds a square wave (8 samples of 0x40, 8 of 0xC0) with room for the DMA's
   read-ahead; the rest of work RAM is zero, silence. */
#define REG16(a) (*(volatile unsigned short *)(a))
#define REG32(a) (*(volatile unsigned int *)(a))
#define SOUNDCNT_H REG16(0x04000082)
#define SOUNDCNT_X REG16(0x04000084)
#define DMA1SAD REG32(0x040000BC)
#define DMA1DAD REG32(0x040000C0)
#define DMA1CNT_L REG16(0x040000C4)
#define DMA1CNT_H REG16(0x040000C6)
#define TM0CNT_L REG16(0x04000100)
#define TM0CNT_H REG16(0x04000102)
#define IE REG16(0x04000200)
#define IF REG16(0x04000202)
#define IME REG16(0x04000208)
#define DISPSTAT REG16(0x04000004)
#define IRQ_VECTOR REG32(0x03007FFC)
#define BUFFER ((volatile unsigned char *)0x02010000)

enum {
    FRAME_SAMPLES = 266,
    FRAMES = 4,
    SLACK = 64,
    DMA_SOUND = 0xB640,  /* enable, sound timing, repeat, 32-bit, fixed destination */
    DMA_STOPPED = 0x3640 /* the same without the enable bit */
};

static unsigned Vblanks;

static void Irq(void) {
    const unsigned short taken = IF;
    IF = taken;
    if (taken & 1) {
        if (++Vblanks % FRAMES == 0) {
            DMA1CNT_H = DMA_STOPPED;
            DMA1CNT_H = DMA_SOUND;
        }
    }
}

int main(void) {
    for (unsigned i = 0; i < FRAMES * FRAME_SAMPLES + SLACK; ++i) BUFFER[i] = (i & 8) ? 0xC0 : 0x40;
    SOUNDCNT_X = 0x80;   /* master enable */
    SOUNDCNT_H = 0x0B04; /* FIFO A at full volume to both sides, reset */
    DMA1SAD = (unsigned)BUFFER;
    DMA1DAD = 0x040000A0;
    DMA1CNT_L = 4;
    DMA1CNT_H = DMA_SOUND;
    IRQ_VECTOR = (unsigned)Irq;
    DISPSTAT = 0x0008; /* VBlank interrupt */
    IE = 1;
    IME = 1;
    /* Started at a vertical blank, so that the restarts come every four
       frames of samples. */
    while ((REG16(0x04000006)) != 160) {
    }
    TM0CNT_L = 0x10000 - 1056;
    TM0CNT_H = 0x80;
    for (;;) {
    }
}
