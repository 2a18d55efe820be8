// The serial EEPROM: a cartridge that drives it through DMA3 with the bit
// streams real programs send, at both sizes, saved and loaded again; and the
// protocol's corners fed stream by stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/machine/backup.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "tests/backup/backup_support.h"

namespace {

using testing_support::ReadBytes;
using testing_support::RecordedLog;

constexpr u32 kResults = 0x02000000;
constexpr u32 kStream = 0x02001000;
const std::vector<u8> kValue = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

u64 Result64(u32 offset) {
    return (static_cast<u64>(PeekMemory32(kResults + offset)) << 32) | PeekMemory32(kResults + offset + 4);
}

class EepromTest : public BackupTest {
protected:
    // The memory map serves e as the cartridge's EEPROM until DetachEeprom.
    void AttachEeprom(Eeprom* e) {
        rom_->eeprom = e;
        AttachCartridge(rom_.get());
    }
    void DetachEeprom() {
        rom_->eeprom = nullptr;
        AttachCartridge(rom_.get());
    }
    // Writes the bits (one halfword each, in bit 0) to EWRAM and returns
    // their number.
    static u32 PutStream(const std::vector<u32>& bits) {
        for (size_t i = 0; i < bits.size(); ++i) Write16(kStream + 2 * static_cast<u32>(i), static_cast<u16>(bits[i]));
        return static_cast<u32>(bits.size());
    }
    static void Append(std::vector<u32>* bits, u64 value, u32 count) {
        for (u32 i = count; i-- > 0;) bits->push_back(static_cast<u32>((value >> i) & 1));
    }
    static std::vector<u32> ReadRequest(u32 address, u32 addressBits) {
        std::vector<u32> bits = {1, 1};
        Append(&bits, address, addressBits);
        bits.push_back(0);
        return bits;
    }
    static std::vector<u32> WriteRequest(u32 address, u32 addressBits, u64 value) {
        std::vector<u32> bits = {1, 0};
        Append(&bits, address, addressBits);
        Append(&bits, value, 64);
        bits.push_back(0);
        return bits;
    }
};

TEST_F(EepromTest, CartridgeWritesAndReadsAddressFiveAtBothSizes) {
    const struct {
        const char* cart;
        u32 fileSize;
        u8 is64k;
    } rows[] = {{"eeprom_4k.gba", 512, 0}, {"eeprom_64k.gba", 8192, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cart);
        const std::string cart = CopyCart(row.cart, "game.gba");
        const std::string sav = temp_.Path("game.sav");
        std::filesystem::remove(sav);

        RomImage* rom = LoadCart(cart);
        ASSERT_NE(rom, nullptr);
        ASSERT_TRUE(RunUntilDone());
        EXPECT_EQ(Result64(0x00), 0u) << "a fresh EEPROM reads zeros";
        EXPECT_EQ(Result64(0x08), 0x0123456789ABCDEFull) << "read back through the bit stream";
        EXPECT_EQ(Result64(0x10), 0u) << "the next address is untouched";
        EXPECT_NE(PeekMemory32(kResults + 0x18), 0u) << "the chip reports ready after the write";
        EXPECT_EQ(std::vector<u8>(rom->eeprom->Data + 40, rom->eeprom->Data + 48), kValue);
        EXPECT_EQ(rom->eeprom->Is64k, row.is64k);
        EXPECT_EQ(rom->eeprom->Dirty, 1);
        EXPECT_EQ(rom->sram->Dirty, 0);
        DeleteCart();

        std::vector<u8> file = ReadBytes(sav);
        ASSERT_EQ(file.size(), row.fileSize);
        EXPECT_EQ(std::vector<u8>(file.begin() + 40, file.begin() + 48), kValue);
        EXPECT_EQ(std::count(file.begin(), file.end(), 0), static_cast<long>(row.fileSize) - 8)
            << "nothing but the eight bytes was written";

        // The next run reads what the first one left.
        rom = LoadCart(cart);
        ASSERT_NE(rom, nullptr);
        EXPECT_EQ(rom->eeprom->Is64k, row.is64k);
        EXPECT_EQ(rom->sram->OwnsFile, 0) << "the SRAM does not take an EEPROM-sized file";
        ASSERT_TRUE(RunUntilDone());
        EXPECT_EQ(Result64(0x00), 0x0123456789ABCDEFull);
        DeleteCart();
        EXPECT_TRUE(TakeBackupSaveErrors().empty());
    }
}

// A read request sets the address; a 68-halfword read then gives four zeros
// and the 64 bits of that address, most significant bit of the first byte
// first. Only write commands make the EEPROM dirty.
TEST_F(EepromTest, ReadRequestThenSixtyEightBits) {
    Eeprom e("");
    for (u32 i = 0; i < 8; ++i) e.Data[40 + i] = kValue[i];
    EXPECT_EQ(e.ReadBit(), 1) << "idle: ready";
    e.Write(PutStream(ReadRequest(5, 6)), kStream);
    EXPECT_EQ(e.Address, 5u);
    EXPECT_EQ(e.State, Eeprom::kDummyBits);
    EXPECT_EQ(e.Dirty, 0) << "a read request writes nothing";

    SelectDebugMode();
    RecordedLog().clear();
    e.Read(kResults);
    EXPECT_EQ(RecordedLog(), std::vector<std::string>{"8 bytes read from eeprom"});
    std::vector<u32> got;
    for (u32 k = 0; k < 68; ++k) got.push_back(Read16(kResults + 2 * k));
    std::vector<u32> expected = {0, 0, 0, 0};
    Append(&expected, 0x0123456789ABCDEFull, 64);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(e.State, Eeprom::kIdle);
    EXPECT_EQ(e.ReadBit(), 1);
}

TEST_F(EepromTest, WriteRequestsStoreWhereReadsFindThem) {
    const struct {
        u32 addressBits;
        u32 address;
        u32 stored;  // the address the chip uses
        const char* line;
    } rows[] = {
        {6, 5, 5, "8 bytes written to eeprom 4kb"},
        {6, 63, 63, "8 bytes written to eeprom 4kb"},
        {14, 5, 5, "8 bytes written to eeprom 64kb"},
        {14, 0x3FF, 0x3FF, "8 bytes written to eeprom 64kb"},
        // A 64-kbit chip uses the low 10 of its 14 address bits.
        {14, 0x2405, 5, "8 bytes written to eeprom 64kb"},
    };
    SelectDebugMode();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        Eeprom e("");
        RecordedLog().clear();
        e.Write(PutStream(WriteRequest(row.address, row.addressBits, 0x0123456789ABCDEFull)), kStream);
        EXPECT_EQ(std::vector<u8>(e.Data + 8 * row.stored, e.Data + 8 * row.stored + 8), kValue);
        EXPECT_EQ(e.Dirty, 1);
        EXPECT_EQ(e.Is64k, row.addressBits == 14 ? 1 : 0);
        EXPECT_EQ(RecordedLog(), std::vector<std::string>{row.line});

        e.Write(PutStream(ReadRequest(row.address, row.addressBits)), kStream);
        AttachEeprom(&e);
        u64 back = 0;
        for (u32 k = 0; k < 68; ++k) {
            const u16 bit = Read16(0x0D000000);  // the data line through the memory map
            if (k >= 4) back = (back << 1) | bit;
        }
        DetachEeprom();
        EXPECT_EQ(back, 0x0123456789ABCDEFull);
    }
}

// Streams of another length, or whose command bits do not match their
// length, are not commands: logged, and nothing changes.
TEST_F(EepromTest, UnknownCommandsChangeNothing) {
    SelectDebugMode();
    std::vector<u32> writeWithReadBits = WriteRequest(5, 6, ~0ull);
    writeWithReadBits[1] = 1;
    std::vector<u32> readWithWriteBits = ReadRequest(5, 6);
    readWithWriteBits[1] = 0;
    std::vector<u32> noStartBit = WriteRequest(5, 6, ~0ull);
    noStartBit[0] = 0;
    const std::vector<std::vector<u32>> streams = {
        {},          std::vector<u32>(8, 1), std::vector<u32>(10, 1), std::vector<u32>(72, 1),
        std::vector<u32>(100, 1), writeWithReadBits, readWithWriteBits, noStartBit,
    };
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.size());
        Eeprom e("");
        e.Address = 9;
        RecordedLog().clear();
        e.Write(PutStream(stream), kStream);
        EXPECT_EQ(e.Dirty, 0);
        EXPECT_EQ(e.State, Eeprom::kIdle);
        EXPECT_EQ(e.Address, 9u);
        EXPECT_EQ(e.Is64k, 0);
        EXPECT_EQ(std::count(e.Data, e.Data + kEepromLargeSize, 0), static_cast<long>(kEepromLargeSize));
        EXPECT_EQ(RecordedLog(), std::vector<std::string>{"unknown eeprom command"});
    }
}

// A 64-kbit command on an EEPROM loaded from a 512-byte file makes the next
// save 8192 bytes, keeping what was loaded.
TEST_F(EepromTest, WideCommandSwitchesTheSaveSize) {
    const std::string sav = temp_.Path("game.sav");
    testing_support::WriteBytes(sav, testing_support::Pattern(512, 3));
    {
        Eeprom e(sav);
        ASSERT_EQ(e.OwnsFile, 1);
        EXPECT_EQ(e.Is64k, 0);
        e.Write(PutStream(WriteRequest(700, 14, 0x0123456789ABCDEFull)), kStream);
        EXPECT_EQ(e.Is64k, 1);
    }
    const std::vector<u8> file = ReadBytes(sav);
    ASSERT_EQ(file.size(), 8192u);
    const std::vector<u8> loaded = testing_support::Pattern(512, 3);
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), file.begin()));
    EXPECT_EQ(std::vector<u8>(file.begin() + 8 * 700, file.begin() + 8 * 700 + 8), kValue);
}

// The data line is the halfword at 0x0D000000 only; the rest of the region
// reads the cartridge image.
TEST_F(EepromTest, OnlyTheFirstHalfwordIsTheDataLine) {
    Insert(testing_support::Words({0xEAFFFFFE, 0x12345678}));
    Eeprom e("");
    AttachEeprom(&e);
    EXPECT_EQ(Read16(0x0D000000), 1);
    EXPECT_EQ(Read16(0x0C000004), 0x5678);
    EXPECT_EQ(Read16(0x0C000000), 0xFFFE);
    EXPECT_EQ(Read16(0x0D000002), 0) << "beyond the image";
    EXPECT_EQ(e.State, Eeprom::kIdle);
    DetachEeprom();
}

}  // namespace
