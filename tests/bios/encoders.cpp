/*
 * Compresses test data into the stream formats of the GBA BIOS decoders. Each encoder starts its
 * output with Header and appends its payload behind it. EncodeLz77 and EncodeRunLength scan
 * greedily, and the difference encoders store each unit minus the one before. EncodeHuffman builds
 * a tree, takes the codes from it with CollectCodes, and writes the tree as a table ahead of the
 * code bits.
 */
#include "tests/bios/encoders.h"

#include <algorithm>
#include <array>
#include <deque>
#include <queue>
#include <stdexcept>

namespace bios_test {

namespace {

// Little-endian word with the type in the low byte and the unpacked size in the upper 24 bits, so
// sizes must stay below 16 MiB. Type 0x10 with 333 bytes (0x14D) gives 10 4D 01 00.
std::vector<u8> Header(u32 type, size_t size) {
    const u32 word = type | static_cast<u32>(size << 8);
    return {static_cast<u8>(word), static_cast<u8>(word >> 8), static_cast<u8>(word >> 16),
            static_cast<u8>(word >> 24)};
}

}  // namespace

// minDistance is the nearest back-reference allowed and must be at least 1: distance 0 would
// compare the data with itself and match every time.
std::vector<u8> EncodeLz77(const std::vector<u8>& data, u32 minDistance) {
    std::vector<u8> out = Header(0x10, data.size());
    size_t pos = 0;
    while (pos < data.size()) {
        // The flag byte is reserved now and filled in block by block. It is kept as an index
        // because push_back may move the buffer.
        const size_t flagIndex = out.size();
        out.push_back(0);
        for (u32 block = 0; block < 8 && pos < data.size(); ++block) {
            size_t bestLength = 0, bestDistance = 0;
            const size_t maxLength = std::min<size_t>(18, data.size() - pos);
            for (size_t distance = minDistance; distance <= 4096 && distance <= pos; ++distance) {
                size_t length = 0;
                // Overlapping copies repeat the bytes just produced.
                while (length < maxLength && data[pos + length] == data[pos + length - distance]) ++length;
                // Only a strictly longer match replaces the best one, so ties keep the nearest
                // distance.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
            if (bestLength >= 3) {
                out[flagIndex] |= static_cast<u8>(0x80 >> block);
                // Length - 3 takes the top 4 bits (3 to 18) and distance - 1 the low 12 (1 to
                // 4096). Five bytes at distance 1 give 0x2000, stored as 20 00.
                const u32 code = static_cast<u32>(((bestLength - 3) << 12) | (bestDistance - 1));
                out.push_back(static_cast<u8>(code >> 8));
                out.push_back(static_cast<u8>(code));
                pos += bestLength;
            } else {
                out.push_back(data[pos++]);
            }
        }
    }
    return out;
}

namespace {

// Nodes live in one pool and refer to each other by index.
struct HuffNode {
    u32 weight = 0;
    int symbol = -1;  // a leaf when >= 0
    size_t child[2] = {0, 0};
};

// Walks depth first with the path from the root in prefix; each bit is popped after its subtree,
// so prefix returns unchanged. codes is indexed by symbol and must be large enough for the highest
// one.
void CollectCodes(const std::vector<HuffNode>& pool, size_t node, std::vector<bool>* prefix,
                  std::vector<std::vector<bool>>* codes) {
    if (pool[node].symbol >= 0) {
        (*codes)[pool[node].symbol] = *prefix;
        return;
    }
    for (int bit = 0; bit < 2; ++bit) {
        prefix->push_back(bit != 0);
        CollectCodes(pool, pool[node].child[bit], prefix, codes);
        prefix->pop_back();
    }
}

}  // namespace

std::vector<u8> EncodeHuffman(const std::vector<u8>& data, u32 unitBits) {
    if (unitBits != 4 && unitBits != 8) throw std::invalid_argument("unit width");
    if (data.size() % 4 != 0) throw std::invalid_argument("size must be a multiple of 4");
    std::vector<u32> units;
    for (u8 byte : data) {
        if (unitBits == 8) {
            units.push_back(byte);
        } else {
            units.push_back(byte & 0xF);  // low nibble first
            units.push_back(byte >> 4);
        }
    }
    std::array<u32, 256> weight{};
    for (u32 u : units) ++weight[u];

    std::vector<HuffNode> pool;
    for (u32 s = 0; s < (1u << unitBits); ++s)
        if (weight[s] != 0) pool.push_back({weight[s], static_cast<int>(s), {0, 0}});
    // A tree needs two leaves: a lone unit gets a partner that never occurs.
    for (u32 s = 0; pool.size() < 2; ++s)
        if (weight[s] == 0) pool.push_back({0, static_cast<int>(s), {0, 0}});
    // 60 leaves make at most 59 child pairs, the last at table byte 118. Child offsets therefore
    // stay at 57 or less and fit their 6 bits.
    if (pool.size() > 60) throw std::invalid_argument("too many distinct units");

    // priority_queue puts its greatest element on top, so ordering by "heavier" yields the
    // lightest node first. Equal weights go by index, which keeps the tree the same on every run.
    auto heavier = [&pool](size_t a, size_t b) {
        return pool[a].weight != pool[b].weight ? pool[a].weight > pool[b].weight : a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(heavier)> queue(heavier);
    for (size_t i = 0; i < pool.size(); ++i) queue.push(i);
    while (queue.size() > 1) {
        const size_t a = queue.top();
        queue.pop();
        const size_t b = queue.top();
        queue.pop();
        pool.push_back({pool[a].weight + pool[b].weight, -1, {a, b}});
        queue.push(pool.size() - 1);
    }
    const size_t root = queue.top();

    std::vector<std::vector<bool>> codes(256);
    std::vector<bool> prefix;
    CollectCodes(pool, root, &prefix, &codes);

    // Node table: byte 0 is the size byte, the root at 1, child pairs from 2
    // on in breadth-first order. A node at byte t reaches its pair at byte
    // (t & ~1) + offset * 2 + 2.
    std::vector<u8> table(2, 0);
    std::deque<std::pair<size_t, size_t>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [node, at] = pending.front();
        pending.pop_front();
        const size_t pair = table.size();
        table.resize(table.size() + 2);
        // Solves the address rule above for the offset: a node at byte 3 with its pair at byte 6
        // gets (6 - 2 - 2) / 2 = 1.
        const size_t offset = (pair - (at & ~size_t{1}) - 2) / 2;
        if (offset > 63) throw std::logic_error("child offset out of reach");
        u8 entry = static_cast<u8>(offset);
        for (int bit = 0; bit < 2; ++bit) {
            const HuffNode& child = pool[pool[node].child[bit]];
            if (child.symbol >= 0) {
                // The two top bits mark child 0 (0x80) and child 1 (0x40) as leaves, above the
                // 6-bit offset.
                entry |= static_cast<u8>(bit ? 0x40 : 0x80);
                table[pair + bit] = static_cast<u8>(child.symbol);
            } else {
                pending.emplace_back(pool[node].child[bit], pair + bit);
            }
        }
        table[at] = entry;
    }
    // The bit stream must start on a word: the table (with its size byte)
    // is padded to a multiple of 4 bytes.
    while (table.size() % 4 != 0) table.push_back(0);
    // Halfwords in the table minus one: a table of 8 bytes stores 3.
    table[0] = static_cast<u8>(table.size() / 2 - 1);

    std::vector<u8> out = Header(0x20 | unitBits, data.size());
    out.insert(out.end(), table.begin(), table.end());
    u32 word = 0, bits = 0;
    auto flush = [&] {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(word >> (8 * i)));
        word = 0;
        bits = 0;
    };
    for (u32 u : units)
        for (bool bit : codes[u]) {
            // Codes fill each word from bit 31 down, while flush stores the word low byte first,
            // so the first code bit lands in the fourth byte.
            word |= static_cast<u32>(bit) << (31 - bits);
            if (++bits == 32) flush();
        }
    // The last word is written whole, its unused low bits zero.
    if (bits != 0) flush();
    return out;
}

// Runs of 3 to 130 bytes become a control byte and the value; shorter ones join the literals,
// stored in groups of up to 128 behind their count - 1. After the header, {7, 7, 7, 7, 9} gives 81
// 07 00 09.
std::vector<u8> EncodeRunLength(const std::vector<u8>& data) {
    std::vector<u8> out = Header(0x30, data.size());
    size_t pos = 0;
    std::vector<u8> literals;
    auto flushLiterals = [&] {
        if (literals.empty()) return;
        out.push_back(static_cast<u8>(literals.size() - 1));
        out.insert(out.end(), literals.begin(), literals.end());
        literals.clear();
    };
    while (pos < data.size()) {
        size_t run = 1;
        while (pos + run < data.size() && run < 130 && data[pos + run] == data[pos]) ++run;
        if (run >= 3) {
            // Pending literals precede the run in the data, so they must go out first.
            flushLiterals();
            out.push_back(static_cast<u8>(0x80 | (run - 3)));
            out.push_back(data[pos]);
            pos += run;
        } else {
            literals.push_back(data[pos++]);
            if (literals.size() == 128) flushLiterals();
        }
    }
    flushLiterals();
    return out;
}

// Differences wrap modulo 256: {5, 3} is stored as 05 FE.
std::vector<u8> EncodeDiff8(const std::vector<u8>& data) {
    std::vector<u8> out = Header(0x81, data.size());
    u8 previous = 0;
    for (u8 byte : data) {
        out.push_back(static_cast<u8>(byte - previous));
        previous = byte;
    }
    return out;
}

// As EncodeDiff8, but on little-endian halfwords: {1, 2, 3, 4} is 0x0201 and 0x0403, stored as 01
// 02 02 02.
std::vector<u8> EncodeDiff16(const std::vector<u8>& data) {
    if (data.size() % 2 != 0) throw std::invalid_argument("size must be even");
    std::vector<u8> out = Header(0x82, data.size());
    u16 previous = 0;
    for (size_t i = 0; i < data.size(); i += 2) {
        const u16 value = static_cast<u16>(data[i] | (data[i + 1] << 8));
        const u16 delta = static_cast<u16>(value - previous);
        out.push_back(static_cast<u8>(delta));
        out.push_back(static_cast<u8>(delta >> 8));
        previous = value;
    }
    return out;
}

}  // namespace bios_test
