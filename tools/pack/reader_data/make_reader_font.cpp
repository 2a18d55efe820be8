// Makes the reader's fonts (format in tools/pack/base/font_format.h) from
// two of Debian's bitmap fonts: a 6x13 character-cell font for the
// characters one cell wide (X.Org's misc-fixed, Latin, Greek, Cyrillic and
// many symbols) and WenQuanYi's 12-pixel song font for the wide ones (CJK
// and full-width forms) and for what the first lacks.
//
//   make_reader_font full NARROW WIDE OUT.fnt      every glyph, for \.shell
//   make_reader_font builtin NARROW WIDE OUT.c     Latin only, as a C array
//                                                  for the base image
//
// How wide a character is comes from glibc's wcwidth() in C.UTF-8; one that
// is one column wide but has no glyph in the narrow font takes WenQuanYi's,
// in two cells when it does not fit one.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include "tools/pack/base/font_format.h"
}

namespace {

struct Glyph {
    int width = FONT_NONE;
    uint16_t rows[FONT_CELL_H] = {};
};

// Debian's fonts come as one fixed size each.
FT_Face OpenFace(FT_Library lib, const char* path) {
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path, 0, &face) != 0 || face->num_fixed_sizes < 1 || FT_Select_Size(face, 0) != 0) {
        std::fprintf(stderr, "make_reader_font: cannot read the bitmap font %s\n", path);
        return nullptr;
    }
    return face;
}

// Draws the face's glyph for c into g's rows at column shift, the baseline
// under row `baseline - 1`; false when the face has no glyph for c.
// *inkLeft and *inkRight get the columns the ink spans before the shift.
bool Render(FT_Face face, uint32_t c, int baseline, int cellWidth, int shift, Glyph* g, int* inkLeft = nullptr,
            int* inkRight = nullptr) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    int left = 1 << 20, right = -1;
    for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x) {
            if (!(bm.buffer[y * bm.pitch + x / 8] & (0x80 >> (x % 8)))) continue;
            const int col = slot->bitmap_left + static_cast<int>(x);
            left = std::min(left, col);
            right = std::max(right, col);
            const int px = col + shift, row = baseline - slot->bitmap_top + static_cast<int>(y);
            if (px >= 0 && px < cellWidth && row >= 0 && row < FONT_CELL_H) g->rows[row] |= uint16_t(1u << px);
        }
    if (inkLeft) *inkLeft = left;
    if (inkRight) *inkRight = right;
    return true;
}

class FontMaker {
public:
    FontMaker(FT_Face narrow, FT_Face wide) : narrow_(narrow), wide_(wide) {
        // Both fonts share the narrow one's baseline: WenQuanYi's ideographs
        // then fill rows 1 to 11 and leave a line of space above and below.
        baseline_ = static_cast<int>(narrow->size->metrics.ascender >> 6);
    }

    Glyph Make(uint32_t c) {
        Glyph g;
        const int columns = wcwidth(static_cast<wchar_t>(c));
        if (columns < 0) return g;
        if (columns == 0) {
            // Accents that combine, and marks that take no room: drawn over
            // the cell before, or nothing at all.
            Render(narrow_, c, baseline_, FONT_CELL_W, 0, &g);
            g.width = FONT_ZERO;
            return g;
        }
        if (columns == 2) {
            if (Render(wide_, c, baseline_, 2 * FONT_CELL_W, 0, &g)) g.width = FONT_WIDE;
            return g;
        }
        if (Render(narrow_, c, baseline_, FONT_CELL_W, 0, &g)) {
            g.width = FONT_NARROW;
            return g;
        }
        int left = 0, right = 0;
        Glyph probe;
        if (!Render(wide_, c, baseline_, 2 * FONT_CELL_W, 0, &probe, &left, &right)) return g;
        // No ink is a space, or a glyph the font only holds a place for.
        if (right < left) {
            if (iswspace(static_cast<wint_t>(c))) g.width = FONT_NARROW;
            return g;
        }
        if (right - left + 1 <= FONT_CELL_W - 1) {
            // Fits one cell with a column to spare: shifted in when it leans out.
            const int shift = right >= FONT_CELL_W - 1 ? FONT_CELL_W - 2 - right : 0;
            Render(wide_, c, baseline_, FONT_CELL_W, shift, &g);
            g.width = FONT_NARROW;
        } else {
            g = probe;
            g.width = FONT_WIDE;
        }
        return g;
    }

private:
    FT_Face narrow_, wide_;
    int baseline_ = 0;
};

void Put16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    (*out)[at] = uint8_t(v);
    (*out)[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// The font file for the code points in [first, last] pairs.
std::vector<uint8_t> MakeFont(FontMaker* maker, const std::vector<std::pair<uint32_t, uint32_t>>& spans) {
    std::vector<Glyph> glyphs(0x10000);
    uint32_t top = 0;
    for (const auto& [first, last] : spans)
        for (uint32_t c = first; c <= last; ++c) {
            // Controls, surrogates, private characters (their glyphs mean
            // nothing here) and the replacement character are boxes.
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xF900) || c == 0xFFFD) continue;
            glyphs[c] = maker->Make(c);
            if (glyphs[c].width != FONT_NONE) top = c + 1;
        }
    const uint32_t mapChars = (top + 3) & ~3u;

    struct Range {
        uint32_t first, last, width;
    };
    std::vector<Range> ranges;
    for (uint32_t c = 0; c < mapChars; ++c) {
        const int w = glyphs[c].width;
        if (w == FONT_NONE) continue;
        if (!ranges.empty() && ranges.back().last + 1 == c && ranges.back().width == uint32_t(w))
            ranges.back().last = c;
        else
            ranges.push_back({c, c, uint32_t(w)});
    }

    std::vector<uint8_t> out(FONT_HEADER_SIZE, 0);
    std::memcpy(out.data(), FONT_MAGIC, 4);
    Put16(&out, 4, FONT_VERSION);
    out[6] = FONT_CELL_W;
    out[7] = FONT_CELL_H;
    Put32(&out, 8, mapChars);
    Put32(&out, 12, uint32_t(out.size()));
    out.resize(out.size() + mapChars / 4, 0);
    for (uint32_t c = 0; c < mapChars; ++c) out[FONT_HEADER_SIZE + c / 4] |= uint8_t(glyphs[c].width << (c % 4 * 2));
    out.resize((out.size() + 3) & ~size_t{3}, 0);
    Put32(&out, 16, uint32_t(ranges.size()));
    Put32(&out, 20, uint32_t(out.size()));
    const size_t rangeTable = out.size();
    out.resize(out.size() + ranges.size() * FONT_RANGE_SIZE, 0);
    for (size_t i = 0; i < ranges.size(); ++i) {
        const Range& r = ranges[i];
        if (out.size() & 1) out.push_back(0);
        const size_t at = rangeTable + i * FONT_RANGE_SIZE;
        Put16(&out, at, r.first);
        Put16(&out, at + 2, r.last);
        Put32(&out, at + 4, uint32_t(out.size()) | r.width << 30);
        for (uint32_t c = r.first; c <= r.last; ++c)
            for (int y = 0; y < FONT_CELL_H; ++y) {
                out.push_back(uint8_t(glyphs[c].rows[y]));
                if (r.width == FONT_WIDE) out.push_back(uint8_t(glyphs[c].rows[y] >> 8));
            }
    }
    if (out.size() & 1) out.push_back(0);
    Put32(&out, 24, uint32_t(out.size()));
    return out;
}

bool WriteFile(const char* path, const std::string& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string AsCArray(const std::vector<uint8_t>& font) {
    std::string s =
        "/* Made by make_reader_font from Debian's bitmap fonts. */\n"
        "#include \"reader.h\"\n\n"
        "const u8 kBuiltinFont[" +
        std::to_string(font.size()) + "] __attribute__((aligned(4))) = {";
    for (size_t i = 0; i < font.size(); ++i) {
        s += i % 16 ? " " : "\n   ";
        s += std::to_string(font[i]) + ",";
    }
    s += "\n};\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[1], "full") != 0 && std::strcmp(argv[1], "builtin") != 0)) {
        std::fprintf(stderr, "usage: make_reader_font full|builtin NARROW_FONT WIDE_FONT OUTPUT\n");
        return 2;
    }
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        std::fprintf(stderr, "make_reader_font: the C.UTF-8 locale is missing\n");
        return 1;
    }
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return 1;
    const FT_Face narrow = OpenFace(lib, argv[2]);
    const FT_Face wide = OpenFace(lib, argv[3]);
    if (!narrow || !wide) return 1;
    FontMaker maker(narrow, wide);

    const bool full = std::strcmp(argv[1], "full") == 0;
    // The built-in font: Latin letters, the punctuation of general texts,
    // the euro and trade mark signs.
    const std::vector<std::pair<uint32_t, uint32_t>> spans =
        full ? std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 0xFFFF}}
             : std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 0x24F}, {0x300, 0x36F}, {0x2010, 0x203A},
                                                           {0x20AC, 0x20AC}, {0x2122, 0x2122}};
    const std::vector<uint8_t> font = MakeFont(&maker, spans);
    // Every printable ASCII character must have come through.
    for (uint32_t c = 0x20; c < 0x7F; ++c)
        if (((font[FONT_HEADER_SIZE + c / 4] >> (c % 4 * 2)) & 3) != FONT_NARROW) {
            std::fprintf(stderr, "make_reader_font: %s has no one-cell glyph for '%c'\n", argv[2], char(c));
            return 1;
        }
    const std::string bytes = full ? std::string(font.begin(), font.end()) : AsCArray(font);
    FT_Done_FreeType(lib);
    return WriteFile(argv[4], bytes) ? 0 : 1;
}
