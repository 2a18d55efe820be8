// The byte ring under the FIFOs and output rings: order, signed samples,
// full and empty, wrapping and resizing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/sound_fifo.h"
#include "tests/support/machine_fixture.h"

namespace {

using testing_support::RecordedLog;

std::vector<int> PopAll(ByteFifo& f) {
    std::vector<int> out;
    while (f.Count > 0) out.push_back(f.Pop());
    return out;
}

class ByteFifoTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        SelectDebugMode();
        SetLogFifo(1);
        RecordedLog().clear();
    }
};

TEST_F(ByteFifoTest, BytesComeOutInOrderAsSignedSamples) {
    ByteFifo f(32);
    for (u8 b : {0x00, 0x01, 0x7F, 0x80, 0xFF}) EXPECT_TRUE(f.PushByte(b));
    EXPECT_TRUE(f.PushWord(0x44332211));
    EXPECT_EQ(f.Count, 9);
    EXPECT_EQ(PopAll(f), (std::vector<int>{0, 1, 127, -128, -1, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_TRUE(RecordedLog().empty());
}

// A push never overwrites bytes not yet popped, wherever the positions are;
// what does not fit is dropped with "Fifo full".
TEST_F(ByteFifoTest, FullRingKeepsItsBytes) {
    const struct {
        const char* name;
        u32 popsBefore;  // positions moved on before filling: a full ring
                         // has its writer at, or behind, its reader
        u32 fill;        // bytes held before the word push
        u32 stored;      // bytes of the word that fit
    } rows[] = {
        {"full, positions at 0", 0, 16, 0},
        {"full, positions wrapped", 5, 16, 0},
        {"two bytes free", 0, 14, 2},
        {"two bytes free across the wrap", 7, 14, 2},
        {"three bytes free", 3, 13, 3},
        {"room for the word", 9, 12, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ByteFifo f(16);
        for (u32 i = 0; i < row.popsBefore; ++i) {
            f.PushByte(0xEE);
            f.Pop();
        }
        std::vector<int> expected;
        for (u32 i = 0; i < row.fill; ++i) {
            ASSERT_TRUE(f.PushByte(static_cast<u8>(i + 1)));
            expected.push_back(static_cast<int>(i + 1));
        }
        RecordedLog().clear();
        EXPECT_EQ(f.PushWord(0x64636261), row.stored == 4);
        for (u32 i = 0; i < row.stored; ++i) expected.push_back(0x61 + static_cast<int>(i));
        EXPECT_EQ(f.Count, expected.size());
        EXPECT_EQ(RecordedLog(), row.stored == 4 ? std::vector<std::string>{} : std::vector<std::string>{"Fifo full"});
        if (f.Count == 16) {
            EXPECT_FALSE(f.PushByte(0x99));
        }
        EXPECT_EQ(PopAll(f), expected);
    }
}

TEST_F(ByteFifoTest, EmptyRingGivesSilence) {
    ByteFifo f(16);
    EXPECT_EQ(f.Pop(), 0);
    EXPECT_EQ(f.Count, 0);
    f.PushByte(0x90);
    EXPECT_EQ(f.Pop(), -0x70);
    EXPECT_EQ(f.Pop(), 0);
    EXPECT_EQ(RecordedLog(), (std::vector<std::string>{"Fifo empty", "Fifo empty"}));

    // The ring messages follow the FIFO log switch.
    SetLogFifo(0);
    RecordedLog().clear();
    f.Pop();
    EXPECT_TRUE(RecordedLog().empty());
}

// A resize empties the ring; above the capacity it only empties it, and a
// length below the minimum keeps the minimum, so positions always wrap.
TEST_F(ByteFifoTest, ResizeEmptiesAndKeepsAUsableLength) {
    const struct {
        u16 request;
        bool result;
        u16 size;
    } rows[] = {{100, true, 100}, {0, true, kMinRingSize}, {5, true, kMinRingSize},
                {200, true, 200}, {201, false, 200},       {0xFFFF, false, 200}};
    ByteFifo f(200);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        f.PushWord(0x01020304);
        EXPECT_EQ(f.Resize(row.request), row.result);
        EXPECT_EQ(f.Size, row.size);
        EXPECT_EQ(f.Count, 0);
        for (u32 i = 0; i < row.size; ++i) ASSERT_TRUE(f.PushByte(static_cast<u8>(i)));
        EXPECT_FALSE(f.PushByte(0));
        for (u32 i = 0; i < row.size; ++i) ASSERT_EQ(f.Pop(), static_cast<s8>(i));
    }
}

}  // namespace
