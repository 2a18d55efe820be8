// The built-in BIOS decoders against the independent encoders: the output is
// the original data byte for byte and nothing outside it is written.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "tests/bios/bios_harness.h"
#include "tests/bios/encoders.h"

namespace {

using testing_support::Words;

constexpr u32 kSrc = 0x02000000;
constexpr u32 kWramDst = 0x02030000;
constexpr u32 kVramDst = 0x06000100;
constexpr u32 kMargin = 16;
constexpr u8 kSentinel = 0xC5;

// Test data: random bytes from a small alphabet with runs and repeats, so
// that every kind of block occurs; alphabet 256 gives plain noise.
std::vector<u8> MakeData(size_t size, u32 alphabet, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> data;
    while (data.size() < size) {
        switch (rng() % 4) {
            case 0: {  // a run
                const u8 value = static_cast<u8>(rng() % alphabet);
                for (u32 n = 1 + rng() % 140; n != 0 && data.size() < size; --n) data.push_back(value);
                break;
            }
            case 1:  // a repeat of earlier data
                if (!data.empty()) {
                    const size_t from = data.size() - 1 - rng() % std::min<size_t>(data.size(), 5000);
                    const u32 count = 1 + rng() % 30;
                    for (u32 i = 0; i < count && data.size() < size; ++i) data.push_back(data[from + i]);
                    break;
                }
                [[fallthrough]];
            default:
                for (u32 n = 1 + rng() % 20; n != 0 && data.size() < size; --n)
                    data.push_back(static_cast<u8>(rng() % alphabet));
        }
    }
    return data;
}

class BiosDecoderTest : public BiosCallTest {
protected:
    // Decodes stream with call number into dst and checks the bytes from
    // kMargin before dst to kMargin after the expected output: the output
    // where it is written, the sentinel everywhere else.
    void Check(u32 number, const std::vector<u8>& stream, u32 dst, const std::vector<u8>& expected,
               size_t written, bool thumb = false) {
        ASSERT_LE(stream.size(), 0x30000u);
        Poke(kSrc, stream);
        Fill(dst - kMargin, static_cast<u32>(expected.size()) + 2 * kMargin, kSentinel);
        ASSERT_TRUE(Call(number, thumb, kSrc, dst, 0, 0, 20));
        const std::vector<u8> out = Peek(dst - kMargin, static_cast<u32>(expected.size()) + 2 * kMargin);
        for (size_t i = 0; i < out.size(); ++i) {
            const bool inside = i >= kMargin && i - kMargin < written;
            const u8 want = inside ? expected[i - kMargin] : kSentinel;
            if (out[i] != want) {
                ADD_FAILURE() << "byte " << static_cast<long>(i) - static_cast<long>(kMargin) << " of "
                              << expected.size() << ": got " << int(out[i]) << ", want " << int(want);
                return;
            }
        }
    }
};

const size_t kSizes[] = {1, 2, 3, 4, 5, 17, 64, 333, 1000, 4097};

TEST_F(BiosDecoderTest, Lz77WramReproducesTheDataExactly) {
    u32 seed = 1;
    for (size_t size : kSizes)
        for (u32 alphabet : {3u, 256u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, alphabet " << alphabet);
            const std::vector<u8> data = MakeData(size, alphabet, ++seed);
            const auto stream = bios_test::EncodeLz77(data);
            Check(kLz77Wram, stream, kWramDst + (seed & 1), data, data.size(), (seed & 2) != 0);
        }
}

TEST_F(BiosDecoderTest, Lz77VramWritesHalfwordsWithinTheSize) {
    // Every distance, the byte just written included; odd sizes end on a
    // byte that is written without touching the one after it.
    u32 seed = 100;
    for (size_t size : kSizes)
        for (u32 alphabet : {2u, 256u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, alphabet " << alphabet);
            const std::vector<u8> data = MakeData(size, alphabet, ++seed);
            Check(kLz77Vram, bios_test::EncodeLz77(data), kVramDst, data, data.size(), (seed & 1) != 0);
            Check(kLz77Vram, bios_test::EncodeLz77(data, 2), kVramDst + 0x4000, data, data.size());
        }
}

TEST_F(BiosDecoderTest, Lz77StopsAtTheDeclaredSize) {
    // Header: 5 bytes. 'A', then a back-reference of 18 bytes at distance 1:
    // only 4 of them are wanted.
    const std::vector<u8> overlong = {0x10, 5, 0, 0, 0x40, 'A', 0xF0, 0x00};
    // Five literals: the last one lies at an even address.
    const std::vector<u8> literals = {0x10, 5, 0, 0, 0x00, 'a', 'b', 'c', 'd', 'e'};
    for (u32 number : {kLz77Wram, kLz77Vram}) {
        SCOPED_TRACE(number);
        const u32 dst = number == kLz77Wram ? kWramDst : kVramDst;
        Check(number, overlong, dst, {'A', 'A', 'A', 'A', 'A'}, 5);
        Check(number, literals, dst, {'a', 'b', 'c', 'd', 'e'}, 5);
    }
}

TEST_F(BiosDecoderTest, HuffmanDecodesFourAndEightBitUnits) {
    u32 seed = 200;
    for (size_t size : {4u, 8u, 64u, 1000u, 4096u})
        for (u32 bits : {4u, 8u})
            for (u32 alphabet : {1u, 2u, 16u, 60u}) {
                SCOPED_TRACE(testing::Message() << size << " bytes, " << bits << "-bit units, alphabet " << alphabet);
                const std::vector<u8> data = MakeData(size, alphabet, ++seed);
                const auto stream = bios_test::EncodeHuffman(data, bits);
                Check(kHuffman, stream, (seed & 1) ? kWramDst : kVramDst, data, data.size(), (seed & 2) != 0);
            }
}

TEST_F(BiosDecoderTest, RunLengthWramReproducesTheDataExactly) {
    u32 seed = 300;
    for (size_t size : kSizes)
        for (u32 alphabet : {2u, 256u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, alphabet " << alphabet);
            const std::vector<u8> data = MakeData(size, alphabet, ++seed);
            Check(kRlWram, bios_test::EncodeRunLength(data), kWramDst + (seed & 1), data, data.size(),
                  (seed & 2) != 0);
        }
}

TEST_F(BiosDecoderTest, RunLengthVramWritesWholeHalfwordsOnly) {
    u32 seed = 400;
    for (size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::vector<u8> data = MakeData(size, 4, ++seed);
        // An odd last byte has no partner and is not written.
        Check(kRlVram, bios_test::EncodeRunLength(data), kVramDst, data, data.size() & ~size_t{1});
    }
}

TEST_F(BiosDecoderTest, DifferencesReproduceTheData) {
    u32 seed = 500;
    for (size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::vector<u8> data = MakeData(size, 256, ++seed);
        const auto diff8 = bios_test::EncodeDiff8(data);
        Check(kDiff8Wram, diff8, kWramDst + (seed & 1), data, data.size(), (seed & 2) != 0);
        Check(kDiff8Vram, diff8, kVramDst, data, data.size() & ~size_t{1});
        if (size % 2 == 0) Check(kDiff16, bios_test::EncodeDiff16(data), kWramDst, data, data.size(), true);
    }
}

TEST_F(BiosDecoderTest, Diff16WritesWholeHalfwordsOfAnOddSize) {
    std::vector<u8> stream = bios_test::EncodeDiff16({1, 2, 3, 4, 5, 6});
    stream[1] = 5;  // header: 5 bytes
    Check(kDiff16, stream, kWramDst, {1, 2, 3, 4, 5}, 4);
}

TEST_F(BiosDecoderTest, EmptyStreamsWriteNothing) {
    for (u32 number : {kLz77Wram, kLz77Vram, kHuffman, kRlWram, kRlVram, kDiff8Wram, kDiff8Vram, kDiff16}) {
        SCOPED_TRACE(number);
        const u32 type = number == kHuffman ? 0x28 : 0;
        Check(number, Words({type, 0, 0, 0}), number == kLz77Vram ? kVramDst : kWramDst, {}, 0);
    }
}

}  // namespace
