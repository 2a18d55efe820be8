// The savestate compressor: exact code streams, damaged streams, round trips
// and the packing of a mostly empty machine image.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/machine/lzpack.h"

namespace {

using Bytes = std::vector<u8>;

// A stream from its first byte and the bits that follow, padded with zeros.
Bytes Stream(u8 first, const std::string& bits) {
    Bytes out{first};
    u32 acc = 0, n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;  // blanks group the codes
        acc = (acc << 1) | (c == '1');
        if (++n == 8) {
            out.push_back(static_cast<u8>(acc));
            acc = n = 0;
        }
    }
    if (n != 0) out.push_back(static_cast<u8>(acc << (8 - n)));
    return out;
}

std::string Literal(u8 b) {
    std::string s = "0";
    for (int i = 7; i >= 0; --i) s += ((b >> i) & 1) ? '1' : '0';
    return s + " ";
}

struct VectorCase {
    const char* what;
    Bytes input;
    Bytes expected;
};

// The gamma code of v >= 2: each bit below the top one, followed by 1 when
// more follow and 0 after the last.
std::string Gamma(u32 v) {
    int top = 31;
    while (!((v >> top) & 1)) --top;
    std::string s;
    for (int i = top - 1; i >= 0; --i) s += std::string(((v >> i) & 1) ? "1" : "0") + (i > 0 ? "1" : "0");
    return s + " ";
}

std::string Bits8(u8 b) { return Literal(b).substr(1); }

const std::string kEnd = "110 00000000";

// Four bytes, zeros up to `offset`, and the four bytes again: the zeros are
// a near copy and one match of offset 1, and the repeat one long match of
// length 4 at `offset`, with a length field of 4 (near), 3 (middle range,
// 2048 to 16383) or 2 (far, from 16384).
VectorCase FarRepeat(const char* what, u32 offset, u32 lengthField) {
    const Bytes four = {0x11, 0x22, 0x33, 0x44};
    Bytes in(offset + 4, 0);
    std::copy(four.begin(), four.end(), in.begin());
    std::copy(four.begin(), four.end(), in.begin() + offset);
    const std::string zeros = "111 0000 10 " + Gamma(3) + Bits8(1) + " " + Gamma(offset - 7);
    const std::string repeat = "10 " + Gamma((offset >> 8) + 3) + Bits8(offset & 0xFF) + " " + Gamma(lengthField);
    return {what, in, Stream(0x11, Literal(0x22) + Literal(0x33) + Literal(0x44) + zeros + repeat + kEnd)};
}

Bytes Pack(const Bytes& in, LzProgressFn progress = nullptr) {
    Bytes out(LzPackBound(static_cast<u32>(in.size())) + 16, 0xA5);
    const u32 n = LzPack(in.data(), out.data(), static_cast<u32>(in.size()), progress);
    for (size_t i = LzPackBound(static_cast<u32>(in.size())); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xA5) << "the packer wrote past its bound";
    out.resize(n);
    return out;
}

// 0 on failure.
u32 Unpack(const Bytes& packed, Bytes* out, u32 capacity) {
    out->assign(capacity + 16, 0x5A);
    const u32 n = LzUnpack(packed.data(), static_cast<u32>(packed.size()), out->data(), capacity);
    for (size_t i = capacity; i < out->size(); ++i) EXPECT_EQ((*out)[i], 0x5A) << "the unpacker wrote past capacity";
    out->resize(n);
    return n;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Lcg {
    u32 state;
    u8 Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<u8>(state >> 24);
    }
};

TEST(LzPack, ExactStreams) {
    const VectorCase cases[] = {
        {"one byte: the byte, then the end code", {0x41}, {0x41, 0xC0, 0x00}},
        {"eight equal bytes: one match of offset 1, length 7", Bytes(8, 0x41), {0x41, 0xA0, 0x16, 0xC0, 0x00}},
        {"a byte seen 3 positions back is a near copy", {1, 2, 3, 1},
         Stream(1, Literal(2) + Literal(3) + "111 0011 " + kEnd)},
        {"a zero byte is always the near form with d = 0", {5, 0, 0x80},
         Stream(5, "111 0000 " + Literal(0x80) + kEnd)},
        // The second "abcdefgh" is a long match (offset 9, length 8: gamma 3,
        // the low byte 9, gamma 6); the third reuses offset 9 and costs the
        // 4 bits "10 00" plus the length's gamma code.
        {"a long match at the last offset", Text("abcdefgh1abcdefgh2abcdefgh"),
         Stream('a', Literal('b') + Literal('c') + Literal('d') + Literal('e') + Literal('f') + Literal('g') +
                         Literal('h') + Literal('1') + "10 10 00001001 1100 " + Literal('2') + "10 00 1100 " +
                         kEnd)},
        {"a short match: offset 3, length 2", Text("xyzxy"),
         Stream('x', Literal('y') + Literal('z') + "110 0000011 0 " + kEnd)},
        // The length field of a long match by its offset, on both sides of
        // the middle range's bounds.
        FarRepeat("offset 2047 stores the length", 2047, 4),
        FarRepeat("offset 2048 stores the length - 1", 2048, 3),
        FarRepeat("offset 16383 stores the length - 1", 16383, 3),
        FarRepeat("offset 16384 stores the length - 2", 16384, 2),
        // At the second "a", "ab" (offset 9, a short match worth 5 bits)
        // loses to the match one position on, "bcdefg" (offset 8, worth 32
        // bits): the "a" goes out as a near copy 9 back.
        {"the match one position on wins", Text("abbcdefg-abcdefg"),
         Stream('a', Literal('b') + "111 0001 " + Literal('c') + Literal('d') + Literal('e') + Literal('f') +
                         Literal('g') + Literal('-') + "111 1001 " + "10 10 00001000 0100 " + kEnd)},
        // At the last "ABCDEFG", six bytes at the last offset 8 (4 bits and
        // gamma 4: worth 40 bits) and all seven at offset 24 (10 bits, gamma
        // 3 and gamma 5: worth 40 bits too) tie: the nearer is kept.
        {"equal gains keep the nearer match", Text("ABCDEFG1ABCDEFx2ABCDEFx3ABCDEFG"),
         Stream('A', Literal('B') + Literal('C') + Literal('D') + Literal('E') + Literal('F') + Literal('G') +
                         Literal('1') + "10 10 00001000 0100 " + Literal('x') + Literal('2') + "10 00 0110 " +
                         Literal('3') + "10 00 0100 " + Literal('G') + kEnd)},
    };
    for (const VectorCase& c : cases) {
        EXPECT_EQ(Pack(c.input), c.expected) << c.what;
        Bytes back;
        EXPECT_EQ(Unpack(c.expected, &back, static_cast<u32>(c.input.size())), c.input.size()) << c.what;
        EXPECT_EQ(back, c.input) << c.what;
    }
}

TEST(LzPack, RoundTrips) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    Lcg rng{12345};
    for (u32 size : {1u, 2u, 3u, 4u, 17u, 255u, 4096u, 70000u}) {
        Bytes random(size), sparse(size), words(size);
        for (u32 i = 0; i < size; ++i) {
            random[i] = rng.Next();
            sparse[i] = (rng.Next() < 16) ? rng.Next() : 0;
            words[i] = static_cast<u8>(i % 4 == 0 ? (i / 4) & 0xFF : (i % 4 == 1 ? 0x30 : 0));
        }
        inputs.emplace_back("random " + std::to_string(size), random);
        inputs.emplace_back("sparse " + std::to_string(size), sparse);
        inputs.emplace_back("counting words " + std::to_string(size), words);
    }
    // Repeats farther apart than the match window, and text-like data with
    // every offset range (short, middle and far matches).
    Bytes far(200000);
    for (u32 i = 0; i < far.size(); ++i) far[i] = static_cast<u8>((i % 70001) * 7 + (i % 70001) / 3);
    inputs.emplace_back("repeats beyond the window", far);
    Bytes text;
    const char* words[] = {"frame ", "line ", "sprite ", "palette ", "window ", "blend ", "timer ", "carry "};
    for (u32 i = 0; i < 60000; ++i) {
        const std::string w = words[rng.Next() % 8];
        text.insert(text.end(), w.begin(), w.end());
        if (rng.Next() < 20) text.push_back(rng.Next());
    }
    inputs.emplace_back("text", text);

    for (const auto& [what, in] : inputs) {
        const Bytes packed = Pack(in);
        ASSERT_GE(packed.size(), 1u) << what;
        EXPECT_LE(packed.size(), LzPackBound(static_cast<u32>(in.size()))) << what;
        Bytes back;
        ASSERT_EQ(Unpack(packed, &back, static_cast<u32>(in.size())), in.size()) << what;
        EXPECT_TRUE(back == in) << what;
    }
}

TEST(LzPack, MostlyEmptyMachineImagePacksSmall) {
    Bytes image(430666, 0);
    Lcg rng{7};
    // A handful of live words: registers, a few I/O values, some palette.
    for (u32 i = 0; i < 40; ++i) image[rng.Next() * 1600u + rng.Next()] = rng.Next() | 1;
    for (u32 i = 0; i < 96; ++i) image[i * 4] = static_cast<u8>(i);
    const Bytes packed = Pack(image);
    EXPECT_LE(packed.size(), 520u) << "about 3.5 bytes per isolated live byte";
    Bytes back;
    ASSERT_EQ(Unpack(packed, &back, 430666), 430666u);
    EXPECT_TRUE(back == image);
}

std::vector<std::pair<u32, u32>> ProgressCalls;
u32 StopAtOnce(u32 percent, u32 packed) {
    ProgressCalls.emplace_back(percent, packed);
    return 1;
}
u32 NeverStop(u32 percent, u32 packed) {
    ProgressCalls.emplace_back(percent, packed);
    return 0;
}

TEST(LzPack, ProgressCallbackStopsAfter64Codes) {
    Bytes in(1000);
    Lcg rng{99};
    for (u8& b : in) b = rng.Next();
    ProgressCalls.clear();
    const Bytes packed = Pack(in, StopAtOnce);
    ASSERT_EQ(ProgressCalls.size(), 2u) << "one stopping call and the final one";
    EXPECT_EQ(ProgressCalls[1].second, packed.size());
    Bytes back;
    const u32 n = Unpack(packed, &back, 1000);
    ASSERT_GE(n, 65u) << "the first byte and at least 64 codes";
    EXPECT_LT(n, 1000u);
    EXPECT_EQ(ProgressCalls[0].first, n * 100 / 1000);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), in.begin())) << "a prefix of the input";

    ProgressCalls.clear();
    const Bytes full = Pack(in, NeverStop);
    EXPECT_EQ(ProgressCalls.back(), std::make_pair(100u, static_cast<u32>(full.size())));
    for (size_t i = 1; i < ProgressCalls.size(); ++i) EXPECT_GE(ProgressCalls[i].first, ProgressCalls[i - 1].first);
}

TEST(LzUnpack, RejectsDamagedStreams) {
    struct Case {
        const char* what;
        Bytes stream;
        u32 capacity;
    };
    std::string manyPairs;
    for (int i = 0; i < 40; ++i) manyPairs += "11";
    const Case cases[] = {
        {"empty input", {}, 16},
        {"no end code", Stream(0x41, Literal(1) + Literal(2)), 16},
        {"last-offset form before any offset", Stream(0x41, "10 00 10 " + kEnd), 16},
        {"short match reaching before the output", Stream(0x41, "110 0000101 0 " + kEnd), 16},
        {"long match reaching before the output", Stream(0x41, Literal(2) + "10 10 00000011 10 " + kEnd), 16},
        {"long match with offset 0", Stream(0x41, Literal(2) + "10 10 00000000 10 " + kEnd), 16},
        {"near copy reaching before the output", Stream(0x41, "111 0010 " + kEnd), 16},
        {"oversized gamma code", Stream(0x41, Literal(2) + "10 " + manyPairs + "0 00000001 10" + kEnd), 1u << 30},
        {"huge length", Stream(0x41, Literal(2) + "10 10 00000001 " + manyPairs.substr(0, 60) + "0 " + kEnd),
         1u << 30},
        // L = 0xFFFFFFFE, the largest gamma code accepted; with the offset's
        // + 2 the length is 2^32, which 32-bit arithmetic would take for 0.
        {"length wrapping 32 bits",
         Stream(0x41, Literal(2) + "10 10 00000001 " + manyPairs.substr(0, 60) + "00 " + kEnd), 16},
        {"output past the capacity", Stream(0x41, Literal(2) + Literal(3) + kEnd), 2},
        {"match past the capacity", Stream(0x41, "10 10 00000001 0110 " + kEnd), 7},
        {"nothing fits", {0x41, 0xC0, 0x00}, 0},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(Unpack(c.stream, &out, c.capacity == (1u << 30) ? 4096 : c.capacity), 0u) << c.what;
    }

    // Every truncation of a real stream fails.
    Bytes in(3000);
    Lcg rng{5};
    for (u32 i = 0; i < in.size(); ++i) in[i] = (i % 50 < 20) ? rng.Next() : static_cast<u8>(i % 7);
    const Bytes packed = Pack(in);
    for (size_t cut = 1; cut < packed.size(); cut += (cut < 40 ? 1 : 37)) {
        Bytes shorter(packed.begin(), packed.end() - static_cast<long>(cut));
        Bytes out;
        EXPECT_EQ(Unpack(shorter, &out, static_cast<u32>(in.size())), 0u) << "cut " << cut;
    }
    // The complete stream needs its full capacity.
    Bytes out;
    EXPECT_EQ(Unpack(packed, &out, static_cast<u32>(in.size()) - 1), 0u);
    EXPECT_EQ(Unpack(packed, &out, static_cast<u32>(in.size())), in.size());
}

}  // namespace
