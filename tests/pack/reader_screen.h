// Test support for the reader inside TavikPack's images: images packed by
// the kit's TavikPack, run in mirelo-headless with keys pressed, and the
// screen read back and compared with the glyphs of the kit's font.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pack/pack_fixture.h"

namespace pack_test {

struct Screen {
    std::vector<u8> rgb;  // 240 x 160 x 3
    u64 hash = 0;         // FNV-1a of rgb
    u32 At(int x, int y) const;
    // The 5-bit red, green and blue of a pixel, as the reader wrote it.
    u32 At555(int x, int y) const;
    // True when the pixels of rows [y0, y1) are the same in both.
    bool SameLines(const Screen& other, int y0, int y1) const;
};
Screen ReadScreen(const std::string& path);

constexpr u32 Channels(u32 r, u32 g, u32 b) { return r << 10 | g << 5 | b; }
// The reader's colours.
constexpr u32 kBackground = Channels(2, 3, 8);
constexpr u32 kInk = Channels(27, 27, 27);
constexpr u32 kBar = Channels(6, 9, 18);
constexpr u32 kBarInk = Channels(31, 31, 31);
constexpr u32 kSelected = Channels(10, 16, 28);
constexpr u32 kFolderInk = Channels(31, 27, 12);

// The reader's layout: cells of 6 x 13 pixels, 40 to a row; row 0 is the
// title bar, rows 1 to 10 the page or list, row 11 the status bar.
constexpr int kCellW = 6, kCellH = 13, kCols = 40, kBodyRows = 10, kStatusRow = 11;
int RowY(int row);

// The kit's font (res/.shell/font.fnt) as the reader reads it.
class ReaderFont {
public:
    explicit ReaderFont(const std::string& path);
    // Cells the reader gives c: 1 or 2 (a box when the font has no glyph).
    int Cells(char32_t c) const;
    bool HasGlyph(char32_t c) const;
    // c's pixels, a row of bits (bit 0 leftmost) for each of the 13 lines;
    // a box when the font has no glyph.
    std::array<u32, kCellH> Ink(char32_t c) const;

private:
    u32 MapWidth(char32_t c) const;
    std::vector<u8> bytes_;
};
const ReaderFont& KitFont();

std::u32string Ascii(const std::string& s);

// Checks that the cells from col in row hold text's glyphs in ink: ink
// where a glyph has it, no ink elsewhere.
::testing::AssertionResult ShowsText(const Screen& s, int row, int col, const std::u32string& text, u32 ink);

// The same with the cells that follow empty up to the end of the row.
::testing::AssertionResult ShowsLine(const Screen& s, int row, const std::u32string& text, u32 ink);

// Keys for mirelo-headless: each press (a KEYINPUT mask) held two frames,
// after the given number of frames since the last one.
struct Press {
    u32 keys;
    int after = 10;
};
constexpr u32 kKeyA = 0x001, kKeyB = 0x002, kKeySelect = 0x004, kKeyStart = 0x008, kKeyRight = 0x010,
              kKeyLeft = 0x020, kKeyUp = 0x040, kKeyDown = 0x080;

// Packs a source folder with a private copy of the kit's programs and shoots
// the screens of the reader in the image.
class ReaderImage : public ::testing::Test {
protected:
    void SetUp() override;
    // Packs source into the image; the TavikPack listing comes back.
    std::string Pack(const std::string& source);
    // The screen after the presses, frames after the last one; starts at
    // frame 30 unless the first press says later.
    Screen Shoot(const std::vector<Press>& presses, int frames = 20);

    TempDir tmp_;
    const std::string image_ = tmp_.Path("image.gba");
    int shots_ = 0;
};

}  // namespace pack_test
