/* The unpacking calls: BitUnPack and the LZ77, Huffman, run-length and
   differential decoders in the published data formats. Each stream starts
   with a 32-bit header whose bits 8-31 give the output size in bytes. A
   decoder writes inside the declared size only: a stream that claims more
   than the size is cut at the size. */
#include "bus.h"

static u32 OutputSize(u32 src) { return Rd32(src) >> 8; }

/* VRAM takes no byte writes, so the "VRAM" variants write halfwords. */

/* Stores one byte as a halfword write that keeps the other byte of the
   halfword as it is in memory. */
static void PutByteAsHalfword(u32 dst, u32 byte) {
    if (dst & 1)
        Wr16(dst - 1, Rd8(dst - 1) | (byte << 8));
    else
        Wr16(dst, (Rd16(dst) & 0xFF00) | byte);
}

/* Byte pairs written as halfwords; an odd last byte is not written, as in
   the published calls. */
struct PairWriter {
    u32 dst;
    u32 low;
    u32 have;
};

static void PairPut(struct PairWriter* w, u32 byte) {
    if (!w->have) {
        w->low = byte;
        w->have = 1;
        return;
    }
    Wr16(w->dst, w->low | (byte << 8));
    w->dst += 2;
    w->have = 0;
}

/* 0x10 BitUnPack: r0 source, r1 destination, r2 address of {u16 source
   length in bytes, u8 source unit width, u8 destination unit width, u32
   offset in bits 0-30, bit 31: zero units get the offset too}. Units are
   taken from bit 0 upwards of each source byte and packed from bit 0 upwards
   into 32-bit words; each full word is stored, a last partial word is not. */
void BitUnPack(u32 src, u32 dst, u32 info) {
    u32 length = Rd16(info);
    const u32 srcWidth = Rd8(info + 2);
    const u32 dstWidth = Rd8(info + 3);
    const u32 offsetWord = Rd32(info + 4);
    const u32 offset = offsetWord & 0x7FFFFFFF;
    const u32 zeroToo = offsetWord >> 31;
    /* Widths the call cannot pack would loop forever or shift past a word. */
    if (srcWidth == 0 || srcWidth > 8 || dstWidth == 0 || dstWidth > 32) return;
    const u32 mask = (1u << srcWidth) - 1;
    u32 out = 0;
    u32 pos = 0;
    for (; length != 0; --length) {
        const u32 byte = Rd8(src++);
        for (u32 shift = 0; shift < 8; shift += srcWidth) {
            u32 unit = (byte >> shift) & mask;
            if (unit != 0 || zeroToo) unit += offset;
            out |= unit << pos;
            pos += dstWidth;
            if (pos >= 32) {
                Wr32(dst, out);
                dst += 4;
                out = 0;
                pos = 0;
            }
        }
    }
}

/* LZ77: a flag byte for every 8 blocks, most significant bit first; a set
   flag is a back-reference of 2 bytes, (length - 3) << 12 | (distance - 1),
   high byte first, copying from output already written. */
static void LZ77UnComp(u32 src, u32 dst, int vram) {
    u32 remaining = OutputSize(src);
    src += 4;
    while (remaining != 0) {
        u32 flags = Rd8(src++);
        for (u32 block = 0; block < 8 && remaining != 0; ++block, flags <<= 1) {
            if (flags & 0x80) {
                const u32 hi = Rd8(src);
                const u32 lo = Rd8(src + 1);
                src += 2;
                u32 length = (hi >> 4) + 3;
                const u32 distance = (((hi & 0xF) << 8) | lo) + 1;
                if (length > remaining) length = remaining;
                remaining -= length;
                for (; length != 0; --length, ++dst) {
                    const u32 byte = Rd8(dst - distance);
                    if (vram)
                        PutByteAsHalfword(dst, byte);
                    else
                        Wr8(dst, byte);
                }
            } else {
                const u32 byte = Rd8(src++);
                if (vram)
                    PutByteAsHalfword(dst, byte);
                else
                    Wr8(dst, byte);
                ++dst;
                --remaining;
            }
        }
    }
}

/* 0x11 and 0x12: r0 source, r1 destination. */
void LZ77UnCompWram(u32 src, u32 dst) { LZ77UnComp(src, dst, 0); }
void LZ77UnCompVram(u32 src, u32 dst) { LZ77UnComp(src, dst, 1); }

/* 0x13 HuffUnComp: r0 source, r1 destination. Header bits 0-3 give the
   data unit width (4 or 8). A tree-size byte and the node table follow, then
   the bit stream in 32-bit words read from bit 31 down. Node: bits 0-5 the
   offset to the child pair at (node & ~1) + offset * 2 + 2, bit 7 / bit 6:
   child 0 / child 1 is a data byte. Units are packed from bit 0 upwards into
   32-bit words; the output is written in whole words, as published. */
void HuffUnComp(u32 src, u32 dst) {
    const u32 header = Rd32(src);
    const u32 width = header & 0xF;
    s32 remaining = (s32)(header >> 8);
    if (width == 0) return; /* no unit would ever fill a word */
    const u32 root = src + 5;
    u32 stream = src + 4 + (Rd8(src + 4) + 1) * 2;
    u32 node = root;
    u32 out = 0;
    u32 pos = 0;
    while (remaining > 0) {
        const u32 bits = Rd32(stream);
        stream += 4;
        for (u32 n = 32; n != 0 && remaining > 0; --n) {
            const u32 bit = (bits >> (n - 1)) & 1;
            const u32 entry = Rd8(node);
            const u32 child = (node & ~1u) + (entry & 0x3F) * 2 + 2 + bit;
            if (!(entry & (bit ? 0x40 : 0x80))) {
                node = child;
                continue;
            }
            out |= Rd8(child) << pos;
            pos += width;
            node = root;
            if (pos >= 32) {
                Wr32(dst, out);
                dst += 4;
                remaining -= 4;
                out = 0;
                pos = 0;
            }
        }
    }
}

/* Run-length: a flag byte, bit 7 clear: (bits 0-6) + 1 literal bytes
   follow; set: the next byte repeated (bits 0-6) + 3 times. */
static void RLUnComp(u32 src, u32 dst, int vram) {
    u32 remaining = OutputSize(src);
    struct PairWriter pairs = {dst, 0, 0};
    src += 4;
    while (remaining != 0) {
        const u32 flag = Rd8(src++);
        const int run = (flag & 0x80) != 0;
        u32 length = (flag & 0x7F) + (run ? 3 : 1);
        const u32 value = run ? Rd8(src++) : 0;
        if (length > remaining) length = remaining;
        remaining -= length;
        for (; length != 0; --length) {
            const u32 byte = run ? value : Rd8(src++);
            if (vram)
                PairPut(&pairs, byte);
            else
                Wr8(dst++, byte);
        }
    }
}

/* 0x14 and 0x15: r0 source, r1 destination. */
void RLUnCompWram(u32 src, u32 dst) { RLUnComp(src, dst, 0); }
void RLUnCompVram(u32 src, u32 dst) { RLUnComp(src, dst, 1); }

/* 8-bit differences: the first byte as it is, each further byte the
   previous output plus the input, modulo 256. */
static void Diff8Filter(u32 src, u32 dst, int vram) {
    u32 remaining = OutputSize(src);
    struct PairWriter pairs = {dst, 0, 0};
    u32 value = 0;
    src += 4;
    for (; remaining != 0; --remaining) {
        value = (value + Rd8(src++)) & 0xFF;
        if (vram)
            PairPut(&pairs, value);
        else
            Wr8(dst++, value);
    }
}

/* 0x16, 0x17 and 0x18: r0 source, r1 destination. */
void Diff8bitUnFilterWram(u32 src, u32 dst) { Diff8Filter(src, dst, 0); }
void Diff8bitUnFilterVram(u32 src, u32 dst) { Diff8Filter(src, dst, 1); }

void Diff16bitUnFilter(u32 src, u32 dst) {
    u32 count = OutputSize(src) >> 1; /* whole halfwords of the declared size */
    u32 value = 0;
    src += 4;
    for (; count != 0; --count, src += 2, dst += 2) {
        value = (value + Rd16(src)) & 0xFFFF;
        Wr16(dst, value);
    }
}
