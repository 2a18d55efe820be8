/* BgAffineSet and ObjAffineSet: rotation and scaling parameters from an
   angle in 1/65536 turns, through a 256-entry sine table. */
#include "bus.h"

/* sin(2 pi i / 256) * 16384, truncated towards zero like the published
   table. */
static const s16 kSine[256] = {
    0, 402, 803, 1205, 1605, 2005, 2404, 2801,
    3196, 3589, 3980, 4369, 4756, 5139, 5519, 5896,
    6269, 6639, 7005, 7366, 7723, 8075, 8423, 8765,
    9102, 9434, 9759, 10079, 10393, 10701, 11002, 11297,
    11585, 11866, 12139, 12406, 12665, 12916, 13159, 13395,
    13622, 13842, 14053, 14255, 14449, 14634, 14810, 14978,
    15136, 15286, 15426, 15557, 15678, 15790, 15892, 15985,
    16069, 16142, 16206, 16260, 16305, 16339, 16364, 16379,
    16384, 16379, 16364, 16339, 16305, 16260, 16206, 16142,
    16069, 15985, 15892, 15790, 15678, 15557, 15426, 15286,
    15136, 14978, 14810, 14634, 14449, 14255, 14053, 13842,
    13622, 13395, 13159, 12916, 12665, 12406, 12139, 11866,
    11585, 11297, 11002, 10701, 10393, 10079, 9759, 9434,
    9102, 8765, 8423, 8075, 7723, 7366, 7005, 6639,
    6269, 5896, 5519, 5139, 4756, 4369, 3980, 3589,
    3196, 2801, 2404, 2005, 1605, 1205, 803, 402,
    0, -402, -803, -1205, -1605, -2005, -2404, -2801,
    -3196, -3589, -3980, -4369, -4756, -5139, -5519, -5896,
    -6269, -6639, -7005, -7366, -7723, -8075, -8423, -8765,
    -9102, -9434, -9759, -10079, -10393, -10701, -11002, -11297,
    -11585, -11866, -12139, -12406, -12665, -12916, -13159, -13395,
    -13622, -13842, -14053, -14255, -14449, -14634, -14810, -14978,
    -15136, -15286, -15426, -15557, -15678, -15790, -15892, -15985,
    -16069, -16142, -16206, -16260, -16305, -16339, -16364, -16379,
    -16384, -16379, -16364, -16339, -16305, -16260, -16206, -16142,
    -16069, -15985, -15892, -15790, -15678, -15557, -15426, -15286,
    -15136, -14978, -14810, -14634, -14449, -14255, -14053, -13842,
    -13622, -13395, -13159, -12916, -12665, -12406, -12139, -11866,
    -11585, -11297, -11002, -10701, -10393, -10079, -9759, -9434,
    -9102, -8765, -8423, -8075, -7723, -7366, -7005, -6639,
    -6269, -5896, -5519, -5139, -4756, -4369, -3980, -3589,
    -3196, -2801, -2404, -2005, -1605, -1205, -803, -402
};

/* PA, PB, PC, PD of one rotation and scaling; products are 32-bit and the
   shifts arithmetic. */
struct Affine {
    s32 pa, pb, pc, pd;
};

static struct Affine MakeAffine(s32 sx, s32 sy, u32 angle) {
    const u32 i = angle >> 8;
    const s32 s = kSine[i];
    const s32 c = kSine[(i + 64) & 255];
    struct Affine m;
    m.pa = (c * sx) >> 14;
    m.pb = -((s * sx) >> 14);
    m.pc = (s * sy) >> 14;
    m.pd = (c * sy) >> 14;
    return m;
}

/* 0x0E: r0 source of 20-byte records {s32 centre x, s32 centre y, s16
   display x, s16 display y, s16 scale x, s16 scale y, u16 angle}, r1
   destination of 16-byte records {s16 PA, PB, PC, PD, s32 X, s32 Y}, r2 the
   record count. */
void BgAffineSet(u32 src, u32 dst, u32 count) {
    for (; count != 0; --count, src += 20, dst += 16) {
        const s32 cx = (s32)Rd32(src);
        const s32 cy = (s32)Rd32(src + 4);
        const s32 dx = Rd16s(src + 8);
        const s32 dy = Rd16s(src + 10);
        const struct Affine m = MakeAffine(Rd16s(src + 12), Rd16s(src + 14), Rd16(src + 16));
        Wr16(dst, (u32)m.pa);
        Wr16(dst + 2, (u32)m.pb);
        Wr16(dst + 4, (u32)m.pc);
        Wr16(dst + 6, (u32)m.pd);
        Wr32(dst + 8, (u32)(cx - m.pa * dx - m.pb * dy));
        Wr32(dst + 12, (u32)(cy - m.pc * dx - m.pd * dy));
    }
}

/* 0x0F: r0 source of 8-byte records {s16 scale x, s16 scale y, u16 angle},
   r1 destination, r2 record count, r3 the distance in bytes between the four
   parameters (2 for a packed table, 8 for OAM). */
void ObjAffineSet(u32 src, u32 dst, u32 count, u32 stride) {
    for (; count != 0; --count, src += 8) {
        const struct Affine m = MakeAffine(Rd16s(src), Rd16s(src + 2), Rd16(src + 4));
        Wr16(dst, (u32)m.pa);
        dst += stride;
        Wr16(dst, (u32)m.pb);
        dst += stride;
        Wr16(dst, (u32)m.pc);
        dst += stride;
        Wr16(dst, (u32)m.pd);
        dst += stride;
    }
}
