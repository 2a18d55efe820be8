/*
 * Runs the reader's image in a headless program and judges the PNG it saves by comparing pixels
 * with glyphs decoded from the font file. A test calls Pack once its source files are written,
 * then Shoot as often as it needs; each Shoot is a new run from frame 0, so shots share the image
 * but no reader state. ShowsText and ShowsLine then look for text on the Screen that ReadScreen
 * decoded.
 */
#include "tests/pack/reader_screen.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace pack_test {

u32 Screen::At(int x, int y) const {
    const u8* p = &rgb[static_cast<size_t>((y * 240 + x) * 3)];
    return (u32{p[0]} << 16) | (u32{p[1]} << 8) | p[2];
}

// Drops each channel's low three bits, so it doesn't matter how the five bits were widened to
// eight: 0x30 and 0x37 both give 6.
u32 Screen::At555(int x, int y) const {
    const u32 rgb = At(x, y);
    return ((rgb >> 19) & 0x1F) << 10 | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F);
}

// An empty screen equals nothing, not even another empty one, so two failed reads can't pass as a
// match.
bool Screen::SameLines(const Screen& other, int y0, int y1) const {
    if (rgb.size() != other.rgb.size() || rgb.empty()) return false;
    return std::equal(rgb.begin() + y0 * 240 * 3, rgb.begin() + y1 * 240 * 3, other.rgb.begin() + y0 * 240 * 3);
}

// A failed read records a test failure and leaves rgb empty, which ShowsText and SameLines refuse.
Screen ReadScreen(const std::string& path) {
    Screen s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return s;
    }
    // Must be set before PNG_IMAGE_SIZE, which derives the buffer from it: 240 x 160 x 3 = 115,200
    // bytes.
    image.format = PNG_FORMAT_RGB;
    EXPECT_EQ(image.width, 240u);
    EXPECT_EQ(image.height, 160u);
    s.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, s.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path;
        s.rgb.clear();
        return s;
    }
    s.hash = 0xCBF29CE484222325ull;
    for (u8 b : s.rgb) s.hash = (s.hash ^ b) * 0x100000001B3ull;
    return s;
}

// The bars are two lines taller than a row: title 0-14, rows from 15,
// status bar from 145; text sits a line below a bar's top.
int RowY(int row) {
    if (row == 0) return 1;
    // Row 10 starts at 15 + 9 * 13 = 132 and ends at 144, just above the status bar.
    if (row <= kBodyRows) return 15 + (row - 1) * kCellH;
    return 146;
}

ReaderFont::ReaderFont(const std::string& path) : bytes_(ReadBytes(path)) {
    if (bytes_.size() < 28 || std::string(bytes_.begin(), bytes_.begin() + 4) != "TVKF")
        ADD_FAILURE() << path << " is no reader font";
}

// The map packs two bits a character, lowest first: U+4E2D (20013) is in byte 5003, shifted by 2.
// Characters past the map's count give 0, no glyph.
u32 ReaderFont::MapWidth(char32_t c) const {
    if (bytes_.size() < 28 || c >= LoadLe32(&bytes_[8])) return 0;
    return bytes_[LoadLe32(&bytes_[12]) + c / 4] >> (c % 4 * 2) & 3;
}

bool ReaderFont::HasGlyph(char32_t c) const { return MapWidth(c) != 0; }

int ReaderFont::Cells(char32_t c) const {
    const u32 w = MapWidth(c);
    if (w == 1 || w == 2) return static_cast<int>(w);
    // Boxes of East Asian characters are two cells wide.
    const bool wide = (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

std::array<u32, kCellH> ReaderFont::Ink(char32_t c) const {
    std::array<u32, kCellH> rows{};
    const u32 w = MapWidth(c);
    if (w == 1 || w == 2) {
        const u32 ranges = LoadLe32(&bytes_[20]);
        for (u32 i = 0; i < LoadLe32(&bytes_[16]); ++i) {
            const u8* r = &bytes_[ranges + i * 8];
            // A range is eight bytes: first and last character, both inclusive, then the glyphs'
            // offset in the low 30 bits.
            const u32 first = r[0] | r[1] << 8, last = r[2] | r[3] << 8, off = LoadLe32(r + 4) & 0x3FFFFFFF;
            if (c < first || c > last) continue;
            const u32 bytes = w == 2 ? 2 * kCellH : kCellH;
            // Glyphs of a range lie back to back, 13 bytes each or 26 when wide, so a wide range's
            // third starts 52 bytes in.
            const u8* g = &bytes_[off + (c - first) * bytes];
            for (int y = 0; y < kCellH; ++y) rows[y] = w == 2 ? (g[2 * y] | g[2 * y + 1] << 8) : g[y];
            return rows;
        }
        ADD_FAILURE() << "no glyph in the ranges for U+" << std::hex << static_cast<u32>(c);
        return rows;
    }
    // A box: one pixel short of the cells on the right, over the letters'
    // height (a line more above and below for two cells).
    const int cells = Cells(c), right = cells * kCellW - 2, top = cells == 2 ? 1 : 2, bottom = cells == 2 ? 11 : 10;
    // One cell gives right = 4: the edges are 31 (bits 0 to 4), the lines between 17 (bits 0 and
    // 4).
    for (int y = top; y <= bottom; ++y)
        rows[y] = y == top || y == bottom ? (2u << right) - 1 : 1u | 1u << right;
    return rows;
}

// Loaded once, from the kit itself and not a test's private copy, so a test can delete the copy's
// font and still compare glyphs.
const ReaderFont& KitFont() {
    static const ReaderFont font(std::string(PACK_KIT_DIR) + "/res/.shell/font.fnt");
    return font;
}

namespace {

std::string Where(int row, int col, char32_t c) {
    std::ostringstream s;
    s << "row " << row << ", cell " << col << " (U+" << std::hex << static_cast<u32>(c) << ")";
    return s.str();
}

}  // namespace

std::u32string Ascii(const std::string& s) { return std::u32string(s.begin(), s.end()); }

::testing::AssertionResult ShowsText(const Screen& s, int row, int col, const std::u32string& text, u32 ink) {
    if (s.rgb.empty()) return ::testing::AssertionFailure() << "no screen";
    const int y0 = RowY(row);
    for (const char32_t c : text) {
        const int cells = KitFont().Cells(c);
        // Checked before any pixel is read, as At would run on into the next line's pixels.
        if (col + cells > kCols) return ::testing::AssertionFailure() << Where(row, col, c) << " is past the row's end";
        const std::array<u32, kCellH> glyph = KitFont().Ink(c);
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < cells * kCellW; ++x) {
                const bool want = (glyph[y] >> x) & 1;
                // Only the ink colour is compared, so the same check works on bars, selected rows
                // and plain background.
                const bool got = s.At555(col * kCellW + x, y0 + y) == ink;
                if (want != got)
                    return ::testing::AssertionFailure() << Where(row, col, c) << ": pixel " << x << "," << y
                                                         << (want ? " lacks ink" : " has ink");
            }
        col += cells;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsLine(const Screen& s, int row, const std::u32string& text, u32 ink) {
    int cells = 0;
    for (const char32_t c : text) cells += KitFont().Cells(c);
    if (cells > kCols) return ::testing::AssertionFailure() << "the expected line is wider than a row";
    // Padding counts cells, not characters: seven narrow letters get 33 spaces, whose blank glyphs
    // demand no ink.
    return ShowsText(s, row, 0, text + std::u32string(static_cast<size_t>(kCols - cells), U' '), ink);
}

void ReaderImage::SetUp() {
    // A private copy of the kit's program folder: TavikPack keeps its
    // temporary files beside itself.
    fs::copy(fs::path(PACK_KIT_DIR) / "res", tmp_.Path("res"), fs::copy_options::recursive);
}

std::string ReaderImage::Pack(const std::string& source) {
    const RunResult r = RunProgram({tmp_.Path("res/TavikPack"), source, image_});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
}

Screen ReaderImage::Shoot(const std::vector<Press>& presses, int frames) {
    // A new name for each shot keeps a failed run from passing off an earlier screen as its own.
    const std::string png = tmp_.Path("screen" + std::to_string(++shots_) + ".png");
    std::string keys;
    int t = 30;
    for (const Press& p : presses) {
        t += p.after;
        char step[48];
        // Presses {A}, {START, 4} become 0x1@40,0@42,0x8@44,0@46. The gap runs from press to
        // press, so it must exceed 2 for the release to come first.
        std::snprintf(step, sizeof step, "%s0x%x@%d,0@%d", keys.empty() ? "" : ",", p.keys, t, t + 2);
        keys += step;
    }
    std::vector<std::string> argv = {testing_support::HeadlessProgram(), image_, "--frames", std::to_string(t + frames),
                                     "--png", png};
    if (!keys.empty()) argv.insert(argv.end(), {"--keys", keys});
    const RunResult r = RunProgram(argv);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return ReadScreen(png);
}

}  // namespace pack_test
