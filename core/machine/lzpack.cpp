#include "core/machine/lzpack.h"

#include <new>
#include <vector>

namespace {

// ---- Bit writer: pending bits sit at the top of the accumulator.
u32 PutAcc;
u32 PutCount;  // pending bits, 0-7
u8* PutOut;

// n from 1 to 24.
void PutBits(u32 value, u32 n) {
    PutAcc |= (value & ((1u << n) - 1)) << (32 - PutCount - n);
    PutCount += n;
    while (PutCount >= 8) {
        *PutOut++ = static_cast<u8>(PutAcc >> 24);
        PutAcc <<= 8;
        PutCount -= 8;
    }
}

void PutBit(u32 bit) { PutBits(bit, 1); }

void FlushBits() {
    if (PutCount != 0) *PutOut++ = static_cast<u8>(PutAcc >> 24);
    PutAcc = 0;
    PutCount = 0;
}

u32 BitLength(u32 v) {
    u32 n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Each bit below the top bit, followed by 1 when more bits follow, 0 after
// the last.
void PutGamma(u32 v) {
    const u32 k = BitLength(v);
    for (u32 i = k - 1; i-- > 0;) {
        PutBit((v >> i) & 1);
        PutBit(i > 0 ? 1 : 0);
    }
}

// ---- Bit reader.
const u8* GetIn;
const u8* GetEnd;
u32 GetByte;   // the current byte, its next bit at bit 7
u32 GetCount;  // unread bits of GetByte
bool GetOverrun;

u32 GetBit() {
    if (GetCount == 0) {
        if (GetIn == GetEnd) {
            GetOverrun = true;
            return 0;
        }
        GetByte = *GetIn++;
        GetCount = 8;
    }
    const u32 bit = (GetByte >> 7) & 1;
    GetByte <<= 1;
    GetCount -= 1;
    return bit;
}

u32 GetBits(u32 n) {
    u32 v = 0;
    for (u32 i = 0; i < n; ++i) v = (v << 1) | GetBit();
    return v;
}

// A code longer than any the packer writes is a damaged stream; the bound
// keeps the value inside 32 bits.
u32 GetGamma() {
    u32 v = 1;
    for (;;) {
        if (v >= 0x80000000u) {
            GetOverrun = true;
            return 0;
        }
        v = 2 * v + GetBit();
        if (!GetBit() || GetOverrun) return v;
    }
}

// ---- Packer.
constexpr u32 kMaxWindow = 65536;
constexpr u32 kMaxCandidates = 64;
constexpr u32 kNone = 0xFFFFFFFF;

struct Match {
    u32 length = 0;  // < 2: none
    u32 offset = 0;
    s32 gain = 0;
};

// Match chains: for each two-byte key, the positions that start with it,
// newest first. The pool holds one node per window position and is reused
// in insertion order, so the oldest position always leaves first.
struct Chains {
    std::vector<u32> head;    // per key: newest node
    std::vector<u32> oldest;  // per key: oldest node
    std::vector<u32> pos;     // per node
    std::vector<u32> older;   // per node: next older node of the chain
    std::vector<u32> newer;   // per node: next newer node of the chain
    u32 capacity = 0;
    u32 used = 0;
    u32 next = 0;  // the node the next insertion takes
};

const u8* PackSrc;
u32 PackLength;
u32 LastOffset;  // kNone: no offset yet
Chains* PackChains;

u32 KeyAt(u32 p) { return PackSrc[p] | (static_cast<u32>(PackSrc[p + 1]) << 8); }

void ChainRemove(u32 p) {
    Chains& c = *PackChains;
    const u32 key = KeyAt(p);
    const u32 node = c.oldest[key];
    const u32 up = c.newer[node];
    if (up == kNone) {
        c.head[key] = kNone;
        c.oldest[key] = kNone;
    } else {
        c.older[up] = kNone;
        c.oldest[key] = up;
    }
}

// Positions come in increasing order; the last input byte has no second
// key byte and is left out.
void ChainInsert(u32 p) {
    Chains& c = *PackChains;
    if (c.capacity == 0 || p + 1 >= PackLength) return;
    const u32 node = c.next;
    if (c.used == c.capacity)
        ChainRemove(c.pos[node]);
    else
        ++c.used;
    c.next = (node + 1 == c.capacity) ? 0 : node + 1;
    const u32 key = KeyAt(p);
    c.pos[node] = p;
    c.newer[node] = kNone;
    c.older[node] = c.head[key];
    if (c.head[key] == kNone)
        c.oldest[key] = node;
    else
        c.newer[c.head[key]] = node;
    c.head[key] = node;
}

// The gamma-coded length field: offsets in the middle ranges store more of
// the length because a short match there would not pay for its offset.
u32 AdjustedLength(u32 length, u32 offset) {
    if (offset >= 16384 || offset < 128) return length - 2;
    if (offset >= 2048) return length - 1;
    return length;
}

// Cost in bits of a match, or kNone when its length cannot be coded.
u32 MatchCost(u32 length, u32 offset) {
    if (length <= 3 && offset <= 127) return 11;
    if (length < 2) return kNone;
    const u32 l = AdjustedLength(length, offset);
    if (l < 2) return kNone;
    if (offset == LastOffset) return 4 + GammaLength(l);
    return 10 + GammaLength((offset >> 8) + 3) + GammaLength(l);
}

Match FindMatch(u32 p, u32 maxLen) {
    Match best;
    if (p + 2 > PackLength || maxLen < 2) return best;
    const Chains& c = *PackChains;
    if (c.capacity == 0) return best;
    u32 bestLength = 1;
    u32 node = c.head[KeyAt(p)];
    const u8* cur = PackSrc + p;
    for (u32 n = 0; n < kMaxCandidates && node != kNone; ++n, node = c.older[node]) {
        const u8* cand = PackSrc + c.pos[node];
        if (cand[bestLength] != cur[bestLength]) continue;
        u32 length = 2;
        while (length < maxLen && cand[length] == cur[length]) ++length;
        if (length > bestLength) {
            const u32 offset = static_cast<u32>(cur - cand);
            const u32 cost = MatchCost(length, offset);
            if (cost != kNone && cost < 8 * length) {
                const s32 gain = static_cast<s32>(8 * length - cost);
                if (gain > best.gain) {
                    best = {length, offset, gain};
                    bestLength = length;
                }
            }
        }
        if (length >= maxLen) break;
    }
    return best;
}

void PutLiteralOrNear(u32 p) {
    const u8 b = PackSrc[p];
    if (b == 0) {
        PutBits(0x7, 3);
        PutBits(0, 4);
        return;
    }
    const u32 reach = p < 15 ? p : 15;
    for (u32 d = 1; d <= reach; ++d) {
        if (PackSrc[p - d] == b) {
            PutBits(0x7, 3);
            PutBits(d, 4);
            return;
        }
    }
    PutBit(0);
    PutBits(b, 8);
}

void PutShortMatch(u32 length, u32 offset) {
    PutBits(0x6, 3);
    PutBits((offset << 1) | (length == 3 ? 1 : 0), 8);
    LastOffset = offset;
}

void PutLongMatch(u32 length, u32 offset) {
    PutBits(0x2, 2);
    if (offset == LastOffset) {
        PutGamma(2);
    } else {
        PutGamma((offset >> 8) + 3);
        PutBits(offset & 0xFF, 8);
        LastOffset = offset;
    }
    PutGamma(AdjustedLength(length, offset));
}

u32 Min(u32 a, u32 b) { return a < b ? a : b; }

}  // namespace

u32 GammaLength(u32 v) { return 2 * BitLength(v) - 2; }

u32 LzPack(const u8* src, u8* dst, u32 length, LzProgressFn progress) {
    if (length == 0) return 0;
    Chains chains;
    const u32 window = Min(length, kMaxWindow);
    try {
        chains.head.assign(65536, kNone);
        chains.oldest.assign(65536, kNone);
        chains.capacity = window - 1;
        chains.pos.assign(chains.capacity, 0);
        chains.older.assign(chains.capacity, kNone);
        chains.newer.assign(chains.capacity, kNone);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    PackSrc = src;
    PackLength = length;
    LastOffset = kNone;
    PackChains = &chains;
    PutAcc = 0;
    PutCount = 0;
    PutOut = dst;

    auto percent = [&](u32 p) { return static_cast<u32>(static_cast<u64>(p) * 100 / length); };

    *PutOut++ = src[0];
    ChainInsert(0);
    u32 p = 1;
    u32 passes = 0;
    bool carried = false;
    Match m;
    while (p < length) {
        if (!carried) m = FindMatch(p, Min(window - 1, length - p));
        carried = false;
        ChainInsert(p);
        if (m.length < 2) {
            PutLiteralOrNear(p);
            p += 1;
        } else {
            Match ahead;
            if (length - p - 1 >= 2) ahead = FindMatch(p + 1, Min(window - 1, length - p - 1));
            if (ahead.gain > m.gain) {
                PutLiteralOrNear(p);
                p += 1;
                m = ahead;
                carried = true;
            } else {
                for (u32 q = p + 1; q < p + m.length; ++q) ChainInsert(q);
                if (m.length <= 3 && m.offset <= 127)
                    PutShortMatch(m.length, m.offset);
                else
                    PutLongMatch(m.length, m.offset);
                p += m.length;
            }
        }
        if (++passes % 64 == 0 && progress && progress(percent(p), static_cast<u32>(PutOut - dst)) != 0) break;
    }
    PutBits(0x6, 3);
    PutBits(0, 8);
    FlushBits();
    const u32 packed = static_cast<u32>(PutOut - dst);
    if (progress) progress(percent(p), packed);
    PackChains = nullptr;
    PackSrc = nullptr;
    return packed;
}

u32 LzUnpack(const u8* src, u32 packedLength, u8* dst, u32 capacity, u32* consumed) {
    if (packedLength == 0 || capacity == 0) return 0;
    dst[0] = src[0];
    GetIn = src + 1;
    GetEnd = src + packedLength;
    GetByte = 0;
    GetCount = 0;
    GetOverrun = false;
    u32 out = 1;
    u32 last = 0;

    auto copy = [&](u32 offset, u64 count) {
        if (offset == 0 || offset > out || count > capacity - out) return false;
        for (u64 i = 0; i < count; ++i, ++out) dst[out] = dst[out - offset];
        return true;
    };

    for (;;) {
        if (GetBit() == 0) {
            const u32 b = GetBits(8);
            if (GetOverrun || out >= capacity) return 0;
            dst[out++] = static_cast<u8>(b);
            continue;
        }
        if (GetBit() == 0) {
            // Long match.
            const u32 g = GetGamma();
            u32 offset;
            if (g == 2) {
                offset = last;
            } else {
                const u32 lo = GetBits(8);
                if (GetOverrun) return 0;
                const u64 wide = (static_cast<u64>(g - 3) << 8) | lo;
                if (wide > 0xFFFFFFFFu) return 0;
                offset = static_cast<u32>(wide);
                last = offset;
            }
            const u32 l = GetGamma();
            if (GetOverrun) return 0;
            u64 count = l;
            if (offset >= 16384 || offset < 128)
                count += 2;
            else if (offset >= 2048)
                count += 1;
            if (!copy(offset, count)) return 0;
            continue;
        }
        if (GetBit() == 0) {
            // Short match, or the end code.
            const u32 b = GetBits(8);
            if (GetOverrun) return 0;
            const u32 offset = b >> 1;
            if (offset == 0) {
                if (consumed) *consumed = static_cast<u32>(GetIn - src);
                return out;
            }
            last = offset;
            if (!copy(offset, 2 + (b & 1))) return 0;
            continue;
        }
        // Near copy.
        const u32 d = GetBits(4);
        if (GetOverrun || out >= capacity) return 0;
        if (d == 0) {
            dst[out++] = 0;
        } else if (!copy(d, 1)) {
            return 0;
        }
    }
}
