/* The reader inside TavikPack's base image: it walks the file system that
   TavikPack writes at 0x08070000, lists folders and files, pages through
   text and shows pictures, all in video mode 3.

   Text is drawn in cells 6 pixels wide and 13 high, a character taking one
   or two (CJK): 40 cells to a line, ten lines to a page. Texts are UTF-8,
   UTF-16 with a byte-order mark, or code page 936 (GBK) when their first
   characters past ASCII are not nearly all UTF-8; names are UTF-8, else
   936. Glyphs come from \.shell\font.fnt, else from the built-in Latin
   font; a character without one is a box.

   Keys: Up/Down move, Left/Right or L/R a page, A opens, B goes back,
   START the end (again: the start), SELECT shows the help text
   (\.shell\help.txt when the image has one). */
#include "font_format.h"
#include "reader.h"

#define REG_DISPCNT (*(volatile u16 *)0x04000000)
#define REG_DISPSTAT (*(volatile u16 *)0x04000004)
#define REG_VCOUNT (*(volatile u16 *)0x04000006)
#define REG_KEYINPUT (*(volatile u16 *)0x04000130)
#define REG_IE (*(volatile u16 *)0x04000200)
#define REG_IF (*(volatile u16 *)0x04000202)
#define REG_WAITCNT (*(volatile u16 *)0x04000204)
#define REG_IME (*(volatile u16 *)0x04000208)
/* The BIOS's copy of the interrupts taken, which its wait calls check, and
   the program's interrupt handler that it calls. */
#define BIOS_IRQ_FLAGS (*(volatile u16 *)0x03007FF8)
#define BIOS_IRQ_HANDLER (*(volatile u32 *)0x03007FFC)
#define VRAM ((volatile u16 *)0x06000000)

#define SCREEN_W 240
#define SCREEN_H 160
#define CELL_W FONT_CELL_W
#define CELL_H FONT_CELL_H
#define COLS 40
#define BODY_ROWS 10 /* rows 1 to 10; row 0 is the title, row 11 the status */
#define NAME_END 32  /* a list's names end before this column, its sizes after */
#define STATUS_ROW (BODY_ROWS + 1)
/* The bars are two lines taller than a row, so that bars and rows fill the
   160 lines: title bar 0-14, rows from 15, status bar 145-159. */
#define BAR_H (CELL_H + 2)
#define BODY_Y BAR_H
#define STATUS_Y (BODY_Y + BODY_ROWS * CELL_H)

#define FS_START 0x08070000u
#define ROM_END 0x0A000000u
#define RECORD_SIZE 272u
#define NAME_FIELD 260u

#define KEY_A 0x001
#define KEY_B 0x002
#define KEY_SELECT 0x004
#define KEY_START 0x008
#define KEY_RIGHT 0x010
#define KEY_LEFT 0x020
#define KEY_UP 0x040
#define KEY_DOWN 0x080
#define KEY_R 0x100
#define KEY_L 0x200
#define KEYS_REPEATING (KEY_RIGHT | KEY_LEFT | KEY_UP | KEY_DOWN | KEY_R | KEY_L)

#define RGB(r, g, b) ((u16)((r) | ((g) << 5) | ((b) << 10)))
#define COLOR_BG RGB(2, 3, 8)
#define COLOR_TEXT RGB(27, 27, 27)
#define COLOR_FOLDER RGB(31, 27, 12)
#define COLOR_BAR_BG RGB(6, 9, 18)
#define COLOR_BAR_TEXT RGB(31, 31, 31)
#define COLOR_SELECT_BG RGB(10, 16, 28)
#define COLOR_BLACK RGB(0, 0, 0)

/* Where items start (pages of a text, entries of a folder), kept in
   external work RAM for every step-th item. Items are noted in order; when
   the table is full every other mark goes and the step doubles, so that any
   number of items fits and an item is never more than a step from a mark. */
typedef struct {
    u32 *at;
    u32 capacity, step, count;
} Marks;
static Marks PageMarks = {(u32 *)0x02000000, 16384, 1, 0};
static Marks ChildMarks = {(u32 *)0x02010000, 16384, 1, 0};

/* Lines of at most 40 characters, the width of the screen. */
static const char kBuiltinHelp[] =
    "Tavik Reader: the keys\n"
    "\n"
    "Up/Down      a file or folder\n"
    "Left/Right   a page (also L and R)\n"
    "A            open it\n"
    "B            back\n"
    "START        the end; again the start\n"
    "SELECT       this help\n"
    "\n"
    "In a text Down/Right/A turn a page on,\n"
    "Up/Left back. The pad moves a picture\n"
    "larger than the screen.\n";
static const char kHelpName[] = "\\.shell\\help.txt";
static const char kFontName[] = FONT_FILE_NAME;

enum Mode { MODE_LIST, MODE_TEXT, MODE_PICTURE };

/* Bytes to show as characters: a text, a name, a string of the reader's. */
enum Encoding { ENC_UNDECIDED, ENC_UTF8, ENC_GBK, ENC_UTF16LE, ENC_UTF16BE };
typedef struct {
    u32 addr, size, enc;
} Source;
#define BAD_CHAR 0xFFFD

/* The font in use: its first byte, the width map and the ranges. */
static struct {
    u32 addr, mapChars, map, rangeCount, ranges;
} Font;

static u32 AsciiNarrow; /* the font draws printable ASCII in one cell each */
static u32 FsEnd;       /* where the walk over the records stopped */
static u32 RecordCount;
static char Folder[NAME_FIELD]; /* record name of the listed folder; "" is the root */
static u32 FolderLen, FolderRecord;
static u32 ChildCount, Cursor, Top;
static u32 RowRecord[BODY_ROWS]; /* the records of the rows shown */
static Source Text;
static u32 KnownPages;   /* pages whose start is known */
static u32 LastKnownPos; /* where the last of them starts */
static u32 TextDone;     /* the last known page is the text's last */
static u32 Page, PagePos;
static u32 PicAddr, PicW, PicH, PicX, PicY;
static u32 TitleAddr; /* record shown in the title of the text or picture */
static u32 HeldKeys, HeldFrames;
static volatile u32 VBlanks;
/* Keys newly pressed at each VBlank, in order, noted by the interrupt
   handler: a press made while the reader is busy is acted on when it is
   done. When the queue is full a press joins the last one noted. */
#define PRESS_SLOTS 16
static volatile u16 Presses[PRESS_SLOTS];
static volatile u32 PressesTaken, PressesNoted;
static u32 IrqKeys; /* the keys down at the last VBlank */

/* GCC may turn loops into calls of these; there is no C library. */
void *memset(void *dest, int c, __SIZE_TYPE__ n) {
    u8 *d = dest;
    while (n--) *d++ = (u8)c;
    return dest;
}
void *memcpy(void *dest, const void *src, __SIZE_TYPE__ n) {
    u8 *d = dest;
    const u8 *s = src;
    while (n--) *d++ = *s++;
    return dest;
}

/* The drawing and walking loops run from internal work RAM: 32-bit and
   without wait states, where code in ROM would crawl over a 16-bit bus. */
#define FAST_CODE __attribute__((section(".iwram_code"), long_call, noinline))

/* Small helpers are inlined into the fast code, which would otherwise
   call back into ROM. */
#define INLINE static inline __attribute__((always_inline))

INLINE u32 Rom8(u32 a) { return *(const volatile u8 *)a; }
INLINE u32 Rom16(u32 a) { return *(const volatile u16 *)a; }
/* Records start on even offsets only, so their 32-bit fields and the pixels
   may sit on halfword boundaries, where a word load would rotate. */
INLINE u32 Rom32(u32 a) { return Rom16(a) | (Rom16(a + 2) << 16); }

INLINE u32 Min(u32 a, u32 b) { return a < b ? a : b; }

static u32 StrLen(const char *s) {
    u32 n = 0;
    while (s[n]) n++;
    return n;
}

/* ---- marks ---- */

static void MarksReset(Marks *m) {
    m->step = 1;
    m->count = 0;
}

/* Item n, the next in order, starts at value. */
static void MarksAdd(Marks *m, u32 n, u32 value) {
    u32 k;
    if (n & (m->step - 1)) return;
    if (m->count == m->capacity) {
        for (k = 0; k < m->capacity / 2; k++) m->at[k] = m->at[2 * k];
        m->count = m->capacity / 2;
        m->step *= 2;
        if (n & (m->step - 1)) return;
    }
    m->at[m->count++] = value;
}

/* The mark at or before item n (already noted): its value, and its item in *first. */
static u32 MarksFind(const Marks *m, u32 n, u32 *first) {
    u32 k = n / m->step;
    *first = k * m->step;
    return m->at[k];
}

/* ---- characters ---- */

#define UTF8_INVALID 0x110000u
#define UTF8_CUT 0x110001u /* cut short by the end of the bytes */

/* The UTF-8 character at a, with left bytes there; its length in *len. */
FAST_CODE static u32 Utf8At(u32 a, u32 left, u32 *len) {
    u32 b = Rom8(a), need, c, min, i;
    if (b < 0x80) {
        *len = 1;
        return b;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07;
        min = 0x10000;
    } else {
        *len = 1;
        return UTF8_INVALID;
    }
    for (i = 1; i <= need; i++) {
        u32 t;
        if (i >= left) {
            *len = i;
            return UTF8_CUT;
        }
        t = Rom8(a + i);
        if ((t & 0xC0) != 0x80) {
            *len = i;
            return UTF8_INVALID;
        }
        c = c << 6 | (t & 0x3F);
    }
    *len = need + 1;
    /* Overlong forms, surrogates and what lies past Unicode. */
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return UTF8_INVALID;
    return c;
}

/* A text without a byte-order mark is UTF-8 when its first characters past
   ASCII nearly all are: eight valid for each byte that breaks UTF-8 (a
   stray byte then shows as a box). Else it is code page 936, whose
   characters make valid UTF-8 at most about as often as not. Looks at up
   to 256 characters within 16 KB from pos, the first byte past ASCII. */
static u32 Sniff(const Source *s, u32 pos) {
    u32 end = s->size - pos > 16384 ? pos + 16384 : s->size, valid = 0, invalid = 0, len, c;
    while (pos < end && valid + invalid < 256) {
        c = Utf8At(s->addr + pos, end - pos, &len);
        if (c == UTF8_CUT) break;
        if (c == UTF8_INVALID)
            invalid++;
        else if (c >= 0x80)
            valid++;
        pos += len;
    }
    return valid >= 8 * invalid ? ENC_UTF8 : ENC_GBK;
}

/* The character at pos (below s->size); *next is where the one after it
   starts, always past pos. Bytes that make no character give BAD_CHAR. */
FAST_CODE static u32 Decode(Source *s, u32 pos, u32 *next) {
    u32 a = s->addr + pos, left = s->size - pos, b, c, t, len;
    if (s->enc >= ENC_UTF16LE) {
        u32 big = s->enc == ENC_UTF16BE;
        if (left < 2) {
            *next = s->size;
            return BAD_CHAR;
        }
        c = big ? Rom8(a) << 8 | Rom8(a + 1) : Rom8(a) | Rom8(a + 1) << 8;
        *next = pos + 2;
        if (c >= 0xD800 && c < 0xDC00 && left >= 4) {
            t = big ? Rom8(a + 2) << 8 | Rom8(a + 3) : Rom8(a + 2) | Rom8(a + 3) << 8;
            if (t >= 0xDC00 && t < 0xE000) {
                *next = pos + 4;
                return 0x10000 + ((c - 0xD800) << 10) + (t - 0xDC00);
            }
        }
        return c >= 0xD800 && c < 0xE000 ? BAD_CHAR : c;
    }
    b = Rom8(a);
    if (b < 0x80) {
        *next = pos + 1;
        return b;
    }
    if (s->enc == ENC_UNDECIDED) s->enc = Sniff(s, pos);
    /* Three bytes from 0xE1 but 0xED, as CJK characters are in UTF-8, can
       be neither overlong nor surrogates. */
    if (s->enc == ENC_UTF8 && b >= 0xE1 && b != 0xED && b <= 0xEF && left >= 3) {
        c = Rom8(a + 1);
        t = Rom8(a + 2);
        if ((c & 0xC0) == 0x80 && (t & 0xC0) == 0x80) {
            *next = pos + 3;
            return (b & 0x0F) << 12 | (c & 0x3F) << 6 | (t & 0x3F);
        }
    }
    if (s->enc == ENC_GBK) {
        *next = pos + 1;
        if (b == 0x80) return 0x20AC; /* code page 936's one single-byte addition */
        if (b == 0xFF || left < 2) return BAD_CHAR;
        t = Rom8(a + 1);
        /* A bad trail byte is left for the next character: it may be ASCII. */
        if (t < 0x40 || t == 0x7F || t == 0xFF) return BAD_CHAR;
        *next = pos + 2;
        c = kGbkToUnicode[(b - 0x81) * GBK_TRAILS + t - 0x40 - (t > 0x7F)];
        return c ? c : BAD_CHAR;
    }
    c = Utf8At(a, left, &len);
    *next = pos + len;
    return c >= UTF8_INVALID ? BAD_CHAR : c;
}

/* A name's bytes are UTF-8 when they all make UTF-8 characters, else 936. */
static Source NameSource(u32 addr, u32 len) {
    Source s = {addr, len, ENC_UTF8};
    u32 pos = 0, n;
    while (pos < len) {
        if (Utf8At(addr + pos, len - pos, &n) >= UTF8_INVALID) {
            s.enc = ENC_GBK;
            break;
        }
        pos += n;
    }
    return s;
}

/* ---- fonts ---- */

/* Characters drawn two cells wide, as East Asian scripts are, when the font
   has no glyph for them. */
static u32 IsWideCodePoint(u32 c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

/* The cells a character takes: 0 (drawn over the cell before, or not at
   all), 1 or 2. */
FAST_CODE static u32 CharCells(u32 c) {
    u32 w = c < Font.mapChars ? Rom8(Font.map + c / 4) >> (c % 4 * 2) & 3 : FONT_NONE;
    if (w == FONT_ZERO || c == 0xFEFF) return 0;
    if (w != FONT_NONE) return w;
    return IsWideCodePoint(c) ? 2 : 1;
}

/* The glyph of c and its width in *width; 0 when the font has none. */
FAST_CODE static u32 FindGlyph(u32 c, u32 *width) {
    u32 lo = 0, hi = Font.rangeCount;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2, r = Font.ranges + mid * FONT_RANGE_SIZE, first = Rom16(r), off;
        if (c < first) {
            hi = mid;
        } else if (c > Rom16(r + 2)) {
            lo = mid + 1;
        } else {
            off = Rom32(r + 4);
            *width = off >> 30;
            return Font.addr + (off & 0x3FFFFFFF) + (c - first) * FONT_GLYPH_BYTES(*width);
        }
    }
    return 0;
}

/* Takes the font file at a (size bytes) when it is whole and sound. */
static u32 UseFont(u32 a, u32 size) {
    u32 mapChars, map, count, ranges, i, last = 0;
    if (size < FONT_HEADER_SIZE || Rom8(a) != 'T' || Rom8(a + 1) != 'V' || Rom8(a + 2) != 'K' || Rom8(a + 3) != 'F' ||
        Rom16(a + 4) != FONT_VERSION || Rom8(a + 6) != CELL_W || Rom8(a + 7) != CELL_H || Rom32(a + 24) > size)
        return 0;
    size = Rom32(a + 24);
    mapChars = Rom32(a + 8);
    map = Rom32(a + 12);
    count = Rom32(a + 16);
    ranges = Rom32(a + 20);
    if (mapChars > 0x10000 || (map & 1) || map > size || mapChars / 4 > size - map) return 0;
    if ((ranges & 1) || ranges > size || count > (size - ranges) / FONT_RANGE_SIZE) return 0;
    for (i = 0; i < count; i++) {
        u32 r = a + ranges + i * FONT_RANGE_SIZE, first = Rom16(r), end = Rom16(r + 2), off = Rom32(r + 4);
        u32 width = off >> 30, bytes;
        off &= 0x3FFFFFFF;
        if (end < first || (i && first <= last) || width == FONT_NONE || (off & 1)) return 0;
        bytes = (end - first + 1) * FONT_GLYPH_BYTES(width);
        if (off > size || bytes > size - off) return 0;
        last = end;
    }
    Font.addr = a;
    Font.mapChars = mapChars;
    Font.map = a + map;
    Font.rangeCount = count;
    Font.ranges = a + ranges;
    AsciiNarrow = 1;
    for (i = '!'; i < 0x7F; i++)
        if (CharCells(i) != 1) AsciiNarrow = 0;
    return 1;
}

/* ---- screen ---- */

/* Sleeps in the BIOS until the next VBlank starts. */
static void WaitVBlank(void) {
#ifdef __thumb__
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
#else
    __asm__ volatile("swi 0x050000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
#endif
}

/* A list is drawn from the start of a VBlank, which keeps the drawing
   ahead of the display's scan: a frame shows the old list or the new one,
   not parts of both. After a key it starts there anyway; after work that
   ran on, it waits for the next VBlank. */
static void StartScreen(void) {
    u32 line = REG_VCOUNT;
    if (line < SCREEN_H || line > SCREEN_H + 16) WaitVBlank();
}

/* x and w are even: everything is drawn in 6-pixel cells. */
FAST_CODE static void FillRect(u32 x, u32 y, u32 w, u32 h, u16 color) {
    u32 i, k, pair = color | (u32)color << 16;
    for (i = 0; i < h; i++) {
        volatile u32 *p = (volatile u32 *)(VRAM + (y + i) * SCREEN_W + x);
        for (k = 0; k < w / 2; k++) p[k] = pair;
    }
}

static u32 RowY(u32 row) { return row == 0 ? 1 : row <= BODY_ROWS ? BODY_Y + (row - 1) * CELL_H : STATUS_Y + 1; }

/* One or two cells from pixel x of line y: the glyph (a byte or a u16 a
   row), or a box when glyph is 0. A cell starts on an even pixel, so each
   row is words of two pixels. */
FAST_CODE static void DrawCells(u32 x, u32 y, u32 glyph, u32 wide, u32 cells, u16 fg, u16 bg) {
    volatile u32 *p = (volatile u32 *)(VRAM + y * SCREEN_W + x);
    u32 pairs[4], row, k, bits;
    u32 boxTop = cells == 2 ? 1 : 2, boxBottom = cells == 2 ? 11 : 10, boxRight = cells * CELL_W - 2;
    pairs[0] = bg | (u32)bg << 16;
    pairs[1] = fg | (u32)bg << 16;
    pairs[2] = bg | (u32)fg << 16;
    pairs[3] = fg | (u32)fg << 16;
    for (row = 0; row < CELL_H; row++, p += SCREEN_W / 2) {
        if (glyph)
            bits = wide ? Rom16(glyph + 2 * row) : Rom8(glyph + row);
        else if (row == boxTop || row == boxBottom)
            bits = (2u << boxRight) - 1;
        else if (row > boxTop && row < boxBottom)
            bits = 1 | 1u << boxRight;
        else
            bits = 0;
        for (k = 0; k < cells * CELL_W / 2; k++, bits >>= 2) p[k] = pairs[bits & 3];
    }
}

/* A glyph that takes no cell, drawn over the one at x. */
FAST_CODE static void DrawOver(u32 x, u32 y, u32 glyph, u16 fg) {
    u32 row, k, bits;
    for (row = 0; row < CELL_H; row++)
        for (bits = Rom8(glyph + row), k = 0; bits; k++, bits >>= 1)
            if (bits & 1) VRAM[(y + row) * SCREEN_W + x + k] = fg;
}

static void ClearCols(u32 col, u32 row, u32 maxCol, u16 bg) {
    if (col < maxCol) FillRect(col * CELL_W, RowY(row), (maxCol - col) * CELL_W, CELL_H, bg);
}

/* Draws the characters of s from pos to end from column col, as many as
   fit before maxCol; returns the column after them. Tabs stop every four
   columns. */
static u32 DrawRun(Source *s, u32 pos, u32 end, u32 col, u32 row, u32 maxCol, u16 fg, u16 bg) {
    u32 y = RowY(row), lastX = 0, any = 0, next, c, cells, glyph, width;
    while (pos < end && col < maxCol) {
        c = Decode(s, pos, &next);
        pos = next;
        if (c == '\t') {
            cells = Min(4 - (col & 3), maxCol - col);
            ClearCols(col, row, col + cells, bg);
            col += cells;
            continue;
        }
        cells = CharCells(c);
        glyph = FindGlyph(c, &width);
        if (cells == 0) {
            if (glyph && width == FONT_ZERO && any) DrawOver(lastX, y, glyph, fg);
            continue;
        }
        if (col + cells > maxCol) break;
        /* A font whose map and ranges disagree gets a box. */
        if (glyph && (width == FONT_ZERO || (width == FONT_WIDE) != (cells == 2))) glyph = 0;
        lastX = col * CELL_W;
        any = 1;
        DrawCells(lastX, y, glyph, width == FONT_WIDE, cells, fg, bg);
        col += cells;
    }
    return col;
}

/* The column after the characters of s from pos to end, drawn from col
   on a row without end. */
static u32 RunEnd(Source *s, u32 pos, u32 end, u32 col) {
    u32 next, c;
    while (pos < end) {
        c = Decode(s, pos, &next);
        pos = next;
        col += c == '\t' ? 4 - (col & 3) : CharCells(c);
    }
    return col;
}

static u32 DrawString(u32 col, u32 row, const char *str, u32 maxCol, u16 fg, u16 bg) {
    Source s = {(u32)str, StrLen(str), ENC_UTF8};
    return DrawRun(&s, 0, s.size, col, row, maxCol, fg, bg);
}

static void FormatNumber(u32 v, char *out) {
    char tmp[12];
    u32 n = 0;
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *out++ = tmp[--n];
    *out = 0;
}

/* Title bar: a name from addr, cut on the left when it is too long. */
static void DrawTitle(u32 addr, u32 len) {
    Source s = NameSource(addr, len);
    u32 pos = 0, next, cells = 0, col = 0;
    FillRect(0, 0, SCREEN_W, BAR_H, COLOR_BAR_BG);
    while (pos < len) {
        cells += CharCells(Decode(&s, pos, &next));
        pos = next;
    }
    pos = 0;
    if (cells > COLS) {
        col = DrawString(0, 0, "~", COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
        while (pos < len && cells > COLS - 1) {
            cells -= CharCells(Decode(&s, pos, &next));
            pos = next;
        }
    }
    DrawRun(&s, pos, len, col, 0, COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
}

/* Status bar: right ending a cell before its end, as the sizes in the list
   do, and before it the items of left (ASCII, two blanks apart) that fit. */
static void DrawStatus(const char *left, const char *right) {
    u32 width = StrLen(right) + 1, room = COLS - width - 1, len = StrLen(left);
    Source s = {(u32)left, len, ENC_UTF8};
    while (len > room)
        for (len--; len > 0 && !(left[len] == ' ' && left[len - 1] == ' ');) len--;
    FillRect(0, STATUS_Y, SCREEN_W, BAR_H, COLOR_BAR_BG);
    DrawString(COLS - width, STATUS_ROW, right, COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
    DrawRun(&s, 0, len, 0, STATUS_ROW, COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
}

/* "number/total", or "number  percent%" when the total is not known yet. */
static void FormatPosition(u32 number, u32 total, u32 percent, char *out) {
    u32 n;
    FormatNumber(number, out);
    n = StrLen(out);
    if (total) {
        out[n] = '/';
        FormatNumber(total, out + n + 1);
        return;
    }
    out[n] = out[n + 1] = ' ';
    FormatNumber(percent, out + n + 2);
    n = StrLen(out);
    out[n] = '%';
    out[n + 1] = 0;
}

/* ---- file system ---- */

static u32 NameLen(u32 addr) {
    u32 n = 0;
    while (n < NAME_FIELD - 1 && Rom8(addr + n)) n++;
    return n;
}

INLINE u32 IsDirRecord(u32 a) { return Rom32(a + 260) == 1; }
INLINE u32 RecordSize(u32 a) { return Rom32(a + 264); }
INLINE u32 NextRecord(u32 a) {
    u32 size = RecordSize(a);
    return a + RECORD_SIZE + size + (size & 1);
}

/* Finds where the records end: at the end record, or at the first that is
   not sound, as a file system cut short or none at all. */
FAST_CODE static void WalkRecords(void) {
    u32 a = FS_START;
    RecordCount = 0;
    while (ROM_END - a >= RECORD_SIZE) {
        u32 isDir, size, room;
        if (Rom8(a) != '\\') break;
        isDir = Rom32(a + 260);
        size = Rom32(a + 264);
        room = ROM_END - a - RECORD_SIZE;
        if (isDir > 1 || (isDir && size) || Rom32(a + 268) != (size & 1) || Rom8(a + NAME_FIELD - 1) != 0) break;
        if (size > room || (size & 1) > room - size) break;
        RecordCount++;
        a += RECORD_SIZE + size + (size & 1);
    }
    FsEnd = a;
}

/* A record directly inside Folder: its name is Folder, a backslash and one
   more part. Names start on even addresses and are read two bytes a load;
   a name's last byte is 0 (WalkRecords checked). */
FAST_CODE static u32 IsChild(u32 a) {
    u32 i, c;
    for (i = 0; i + 1 < FolderLen; i += 2)
        if (Rom16(a + i) != ((u8)Folder[i] | (u32)(u8)Folder[i + 1] << 8)) return 0;
    if (i < FolderLen && Rom8(a + i) != (u8)Folder[i]) return 0;
    i = FolderLen;
    if (Rom8(a + i) != '\\' || Rom8(a + i + 1) == 0) return 0;
    for (i++; i < NAME_FIELD; i++) {
        c = (i & 1) ? Rom8(a + i) : Rom16(a + i);
        if ((c & 0xFF) == 0) return 1;
        if ((c & 0xFF) == '\\') return 0;
        if (c > 0xFF) {
            c >>= 8;
            i++;
            if (c == '\\') return 0;
        }
    }
    return 0;
}

/* Counts Folder's entries and marks where they are; the cursor goes to
   the record select when it is one of them. */
FAST_CODE static void ListChildren(u32 select) {
    u32 a;
    MarksReset(&ChildMarks);
    ChildCount = Cursor = Top = 0;
    for (a = FS_START; a < FsEnd; a = NextRecord(a)) {
        if (!IsChild(a)) continue;
        if (a == select) Cursor = ChildCount;
        MarksAdd(&ChildMarks, ChildCount++, a);
    }
    if (Cursor >= BODY_ROWS) Top = Cursor - (BODY_ROWS - 1);
}

/* The entry after the one at a; FsEnd after the last. */
FAST_CODE static u32 NextChild(u32 a) {
    for (a = NextRecord(a); a < FsEnd && !IsChild(a);) a = NextRecord(a);
    return a;
}

static u32 ChildAt(u32 i) {
    u32 first, a = MarksFind(&ChildMarks, i, &first);
    while (first++ < i) a = NextChild(a);
    return a;
}

FAST_CODE static u32 FindRecord(const char *name, u32 len) {
    u32 a, i;
    for (a = FS_START; a < FsEnd; a = NextRecord(a)) {
        for (i = 0; i < len && Rom8(a + i) == (u8)name[i]; i++) {
        }
        if (i == len && Rom8(a + len) == 0) return a;
    }
    return 0;
}

/* The same picture extensions TavikPack converts: BMP, and the first three
   letters of the others. */
static u32 HasPictureName(u32 a) {
    static const char kKinds[] = "BMPGIFJPGICOJPELWFPICPCXPSDTIFPNG";
    u32 len = NameLen(a), dot = len, i, k;
    char ext[3];
    for (i = len; i > 0 && Rom8(a + i - 1) != '\\'; i--)
        if (dot == len && Rom8(a + i - 1) == '.') dot = i - 1;
    if (dot == len || len - dot - 1 < 3) return 0;
    for (k = 0; k < 3; k++) {
        u32 c = Rom8(a + dot + 1 + k);
        ext[k] = (char)(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    }
    for (k = 0; k < sizeof kKinds - 1; k += 3)
        if (ext[0] == kKinds[k] && ext[1] == kKinds[k + 1] && ext[2] == kKinds[k + 2]) return 1;
    return 0;
}

/* ---- list ---- */

static void FormatSize(u32 size, char *out) {
    u32 n;
    if (size < 100000) {
        FormatNumber(size, out);
        return;
    }
    if (size < 10000u * 1024) {
        FormatNumber(size >> 10, out);
    } else {
        FormatNumber(size >> 20, out);
    }
    n = StrLen(out);
    out[n] = size < 10000u * 1024 ? 'K' : 'M';
    out[n + 1] = 0;
}

static void DrawListRow(u32 i) {
    u32 row = 1 + i - Top, a, nameStart, col;
    u16 bg = i == Cursor ? COLOR_SELECT_BG : COLOR_BG, fg;
    char size[12];
    Source name;
    if (i >= ChildCount) {
        ClearCols(0, row, COLS, COLOR_BG);
        return;
    }
    a = RowRecord[i - Top];
    nameStart = FolderLen + 1;
    fg = IsDirRecord(a) ? COLOR_FOLDER : COLOR_TEXT;
    name = NameSource(a + nameStart, NameLen(a) - nameStart);
    ClearCols(0, row, 1, bg);
    if (RunEnd(&name, 0, name.size, 1) > NAME_END) {
        /* Cut short: a "~" after what fits. */
        col = DrawRun(&name, 0, name.size, 1, row, NAME_END - 1, fg, bg);
        col = DrawString(col, row, "~", NAME_END, fg, bg);
    } else {
        col = DrawRun(&name, 0, name.size, 1, row, NAME_END, fg, bg);
    }
    ClearCols(col, row, NAME_END, bg);
    if (IsDirRecord(a)) {
        ClearCols(NAME_END, row, 34, bg);
        col = DrawString(34, row, "<DIR>", COLS, fg, bg);
    } else {
        FormatSize(RecordSize(a), size);
        ClearCols(NAME_END, row, COLS - 1 - StrLen(size), bg);
        col = DrawString(COLS - 1 - StrLen(size), row, size, COLS, fg, bg);
    }
    ClearCols(col, row, COLS, bg);
}

static void DrawListStatus(void) {
    char position[24];
    FormatPosition(ChildCount ? Cursor + 1 : 0, ChildCount, 0, position);
    DrawStatus(" A open  B back  SELECT help", ChildCount ? position : "");
}

/* The rows' records are found before anything is drawn: finding them may
   take frames, over which the screen keeps the old list whole. */
static void DrawList(void) {
    u32 i, a = ChildCount ? ChildAt(Top) : FsEnd;
    for (i = 0; i < BODY_ROWS; i++) {
        RowRecord[i] = a;
        if (Top + i < ChildCount) a = NextChild(a);
    }
    StartScreen();
    if (FolderLen == 0)
        DrawTitle((u32)"\\", 1);
    else
        DrawTitle((u32)Folder, FolderLen);
    for (i = Top; i < Top + BODY_ROWS; i++) DrawListRow(i);
    if (ChildCount == 0)
        DrawString(1, 2, RecordCount ? "(empty folder)" : "No files in this image.", COLS, COLOR_TEXT, COLOR_BG);
    DrawListStatus();
}

static void MoveCursor(u32 to) {
    u32 old = Cursor;
    if (ChildCount == 0) return;
    if (to >= ChildCount) to = ChildCount - 1;
    Cursor = to;
    if (Cursor < Top || Cursor >= Top + BODY_ROWS) {
        Top = Cursor < Top ? Cursor : Cursor - (BODY_ROWS - 1);
        DrawList();
        return;
    }
    DrawListRow(old);
    DrawListRow(Cursor);
    DrawListStatus();
}

/* Shown while a folder is read: the list on the screen stays as it is. */
static void DrawBusy(void) { DrawStatus(" Reading...", ""); }

static void EnterFolder(u32 a) {
    u32 len = NameLen(a), i;
    DrawBusy();
    for (i = 0; i < len; i++) Folder[i] = (char)Rom8(a + i);
    Folder[len] = 0;
    FolderLen = len;
    FolderRecord = a;
    ListChildren(0);
    DrawList();
}

static void LeaveFolder(void) {
    u32 left = FolderRecord;
    if (FolderLen == 0) return;
    DrawBusy();
    while (FolderLen > 0 && Folder[FolderLen - 1] != '\\') FolderLen--;
    if (FolderLen > 0) FolderLen--;
    Folder[FolderLen] = 0;
    FolderRecord = FolderLen ? FindRecord(Folder, FolderLen) : 0;
    /* Come back to the folder we left. */
    ListChildren(left);
    DrawList();
}

/* ---- text ---- */

/* Lines do not start with closing punctuation nor end with opening. */
INLINE u32 IsClosing(u32 c) {
    if (c >= 0x3400 && c < 0xFF00) return 0; /* ideographs and syllables: the common case */
    switch (c) {
    case ',': case '.': case ';': case ':': case '!': case '?': case ')': case ']': case '}':
    case 0x2019: case 0x201D: case 0x2026: case 0x3001: case 0x3002: case 0x3009: case 0x300B: case 0x300D:
    case 0x300F: case 0x3011: case 0xFF01: case 0xFF09: case 0xFF0C: case 0xFF1A: case 0xFF1B: case 0xFF1F:
        return 1;
    }
    return 0;
}
INLINE u32 IsOpening(u32 c) {
    if (c >= 0x3400 && c < 0xFF00) return 0;
    switch (c) {
    case '(': case '[': case '{': case 0x2018: case 0x201C: case 0x3008: case 0x300A: case 0x300C: case 0x300E:
    case 0x3010: case 0xFF08:
        return 1;
    }
    return 0;
}

/* Lays out one screen line of Text from pos: *end is where its shown
   characters end, the result where the next line begins. A line breaks
   after a blank, or next to a wide character when that leaves the
   punctuation with its word; else where it is full. */
FAST_CODE static u32 LayoutLine(u32 pos, u32 *end) {
    u32 col = 0, i = pos, brk = pos, brkNext = pos, prev = 0, prevCells = 0, next, c, w, stop;
    const u32 addr = Text.addr, size = Text.size, bytes = Text.enc < ENC_UTF16LE;
    while (i < size) {
        c = Rom8(addr + i);
        if (bytes && c > ' ' && c < 0x7F && AsciiNarrow && prevCells != 2 && col < COLS) {
            /* Most of most texts: a run of printable ASCII, one cell each,
               with nowhere to break inside it. */
            stop = Min(size, i + COLS - col);
            do {
                prev = c;
                i++;
                col++;
            } while (i < stop && (c = Rom8(addr + i)) > ' ' && c < 0x7F);
            prevCells = 1;
            continue;
        }
        if (bytes && c == '\n') {
            *end = i;
            return i + 1;
        }
        c = Decode(&Text, i, &next);
        if (c == '\n') {
            *end = i;
            return next;
        }
        if (c == '\r') {
            u32 after;
            *end = i;
            return next < size && Decode(&Text, next, &after) == '\n' ? after : next;
        }
        w = c == '\t' ? 4 - (col & 3) : CharCells(c);
        if (i > pos && (w == 2 || prevCells == 2) && !IsClosing(c) && !IsOpening(prev)) brk = brkNext = i;
        if (col + w > COLS) {
            if (brk > pos) {
                *end = brk;
                return brkNext;
            }
            *end = i;
            return i;
        }
        if (c == ' ' || c == '\t' || c == 0x3000) {
            brk = i;
            brkNext = next;
        }
        col += w;
        prev = c;
        if (w) prevCells = w;
        i = next;
    }
    *end = i;
    return i;
}

/* Where the page after the one starting at pos starts. */
FAST_CODE static u32 PageEnd(u32 pos) {
    u32 row, end;
    for (row = 0; row < BODY_ROWS && pos < Text.size; row++) pos = LayoutLine(pos, &end);
    return pos;
}

/* Learns where one more page starts; 0 when the last is known. */
static u32 ExtendPages(void) {
    u32 next;
    if (TextDone) return 0;
    next = PageEnd(LastKnownPos);
    if (next >= Text.size) {
        TextDone = 1;
        return 0;
    }
    MarksAdd(&PageMarks, KnownPages++, next);
    LastKnownPos = next;
    return 1;
}

static void DrawPageStatus(void) {
    char position[24];
    FormatPosition(Page + 1, TextDone ? KnownPages : 0, Text.size ? PagePos * 100 / Text.size : 0,
                   position);
    DrawStatus(" B back  page", position);
}

static void DrawPage(void) {
    u32 pos = PagePos, row, end;
    if (TitleAddr)
        DrawTitle(TitleAddr, NameLen(TitleAddr));
    else
        DrawTitle((u32)"Help", 4);
    for (row = 1; row <= BODY_ROWS; row++) {
        u32 col = 0;
        if (pos < Text.size) {
            u32 next = LayoutLine(pos, &end);
            col = DrawRun(&Text, pos, end, 0, row, COLS, COLOR_TEXT, COLOR_BG);
            pos = next;
        }
        ClearCols(col, row, COLS, COLOR_BG);
    }
    DrawPageStatus();
}

/* Shows page p, one whose start is known. */
static void GoToPage(u32 p) {
    u32 first, pos;
    if (p == Page + 1) {
        pos = PageEnd(PagePos);
    } else {
        pos = MarksFind(&PageMarks, p, &first);
        while (first++ < p) pos = PageEnd(pos);
    }
    Page = p;
    PagePos = pos;
    DrawPage();
}

static void OpenText(u32 titleAddr, u32 addr, u32 size) {
    u32 start = 0;
    TitleAddr = titleAddr;
    Text.addr = addr;
    Text.size = size;
    Text.enc = ENC_UNDECIDED;
    if (size >= 3 && Rom8(addr) == 0xEF && Rom8(addr + 1) == 0xBB && Rom8(addr + 2) == 0xBF) {
        Text.enc = ENC_UTF8;
        start = 3;
    } else if (size >= 2 && Rom8(addr) == 0xFF && Rom8(addr + 1) == 0xFE) {
        Text.enc = ENC_UTF16LE;
        start = 2;
    } else if (size >= 2 && Rom8(addr) == 0xFE && Rom8(addr + 1) == 0xFF) {
        Text.enc = ENC_UTF16BE;
        start = 2;
    }
    MarksReset(&PageMarks);
    MarksAdd(&PageMarks, 0, start);
    KnownPages = 1;
    LastKnownPos = start;
    TextDone = 0;
    Page = 0;
    PagePos = start;
    DrawPage();
}

/* ---- pictures ---- */

FAST_CODE static void DrawPicture(void) {
    u32 w = Min(PicW, SCREEN_W), h = Min(PicH, SCREEN_H), x, y;
    u32 dx = (SCREEN_W - w) / 2, dy = (SCREEN_H - h) / 2;
    for (y = 0; y < h; y++) {
        u32 src = PicAddr + 8 + 2 * ((PicY + y) * PicW + PicX);
        volatile u16 *dst = VRAM + (dy + y) * SCREEN_W + dx;
        for (x = 0; x < w; x++) dst[x] = (u16)Rom16(src + 2 * x);
    }
}

/* A TransPicture: "BM", 16 bits per pixel, padded width, height, pixels. */
static u32 OpenPicture(u32 r) {
    u32 a = r + RECORD_SIZE, size = RecordSize(r), w, h;
    if (size < 8 || Rom8(a) != 'B' || Rom8(a + 1) != 'M' || Rom16(a + 2) != 16) return 0;
    w = Rom16(a + 4);
    h = Rom16(a + 6);
    if (w == 0 || h == 0 || (size - 8) / 2 != w * h) return 0;
    PicAddr = a;
    PicW = w;
    PicH = h;
    PicX = PicY = 0;
    FillRect(0, 0, SCREEN_W, SCREEN_H, COLOR_BLACK);
    DrawPicture();
    return 1;
}

static u32 Pan(u32 pos, u32 size, u32 view, u32 forward) {
    u32 limit = size > view ? size - view : 0;
    if (forward) return pos + 16 < limit ? pos + 16 : limit;
    return pos > 16 ? pos - 16 : 0;
}

/* ---- main loop ---- */

/* The VBlank interrupt, the only one enabled: acknowledged, counted, and
   marked in the BIOS's flags, which ends VBlankIntrWait; the keys pressed
   since the last one join the queue. The BIOS calls the handler in ARM
   state. */
__attribute__((target("arm"))) static void VBlankIrq(void) {
    u32 now = ~REG_KEYINPUT & 0x3FF, pressed = now & ~IrqKeys, noted = PressesNoted;
    REG_IF = 1;
    BIOS_IRQ_FLAGS |= 1;
    VBlanks++;
    IrqKeys = now;
    if (!pressed) return;
    if (noted - PressesTaken < PRESS_SLOTS) {
        Presses[noted % PRESS_SLOTS] = (u16)pressed;
        PressesNoted = noted + 1;
    } else {
        Presses[(noted - 1) % PRESS_SLOTS] |= (u16)pressed;
    }
}

static void EnableVBlankIrq(void) {
    BIOS_IRQ_HANDLER = (u32)VBlankIrq;
    REG_DISPSTAT = 0x0008;
    REG_IE = 1;
    REG_IME = 1;
}

static u32 KeysDown(void) { return ~REG_KEYINPUT & 0x3FF; }

/* The oldest press not yet taken; 0 when there is none. */
static u32 TakePress(void) {
    u32 keys = 0;
    while (!keys && PressesTaken != PressesNoted) {
        keys = Presses[PressesTaken % PRESS_SLOTS];
        PressesTaken++;
    }
    return keys;
}

/* Takes out of the queue the oldest press of key among those noted since
   PressesNoted was from (none taken since): 1 when there was one. */
static u32 TakeBackPress(u32 key, u32 from) {
    u32 k, found = 0;
    REG_IME = 0;
    for (k = from; k != PressesNoted && !found; k++) {
        found = Presses[k % PRESS_SLOTS] & key;
        Presses[k % PRESS_SLOTS] &= (u16)~key;
    }
    REG_IME = 1;
    return found != 0;
}

/* The next press, one a frame, those made while the reader was busy first;
   held direction keys repeat. While a text is open and its pages are not
   all counted, the time until the frame counts them. */
static u32 NextKeys(u32 counting) {
    u32 now, pressed, frame = VBlanks;
    if (counting) {
        while (VBlanks == frame && ExtendPages()) {
        }
        if (TextDone) DrawPageStatus();
    }
    if (VBlanks == frame) WaitVBlank();
    now = KeysDown();
    pressed = TakePress();
    HeldFrames = now == HeldKeys ? HeldFrames + 1 : 0;
    HeldKeys = now;
    if (HeldFrames >= 20 && ((HeldFrames - 20) & 3) == 0) pressed |= now & KEYS_REPEATING;
    return pressed;
}

/* Counts the pages to the end, the position shown as it goes; B stops. */
static void CountAllPages(void) {
    u32 frame = VBlanks, from = PressesNoted;
    char position[24];
    while (ExtendPages()) {
        if (VBlanks == frame) continue;
        frame = VBlanks;
        if (TakeBackPress(KEY_B, from)) return;
        FormatPosition(KnownPages, 0, LastKnownPos * 100 / Text.size, position);
        DrawStatus(" B stop  page", position);
    }
    /* A B that came as the count ended was meant to stop it, not to leave. */
    TakeBackPress(KEY_B, from);
}

static void ShowHelp(void) {
    u32 a = FindRecord(kHelpName, sizeof kHelpName - 1);
    if (a && !IsDirRecord(a))
        OpenText(a, a + RECORD_SIZE, RecordSize(a));
    else
        OpenText(0, (u32)kBuiltinHelp, sizeof kBuiltinHelp - 1);
}

int main(void) {
    enum Mode mode = MODE_LIST;
    u32 font;
    REG_WAITCNT = 0x4317; /* ROM 3/1 wait states with the prefetch buffer */
    REG_DISPCNT = 0x0403; /* mode 3, background 2 */
    EnableVBlankIrq();
    WalkRecords();
    font = FindRecord(kFontName, sizeof kFontName - 1);
    if (!font || IsDirRecord(font) || !UseFont(font + RECORD_SIZE, RecordSize(font)))
        UseFont((u32)kBuiltinFont, Rom32((u32)kBuiltinFont + 24));
    FolderLen = 0;
    Folder[0] = 0;
    ListChildren(0);
    DrawList();

    for (;;) {
        u32 keys = NextKeys(mode == MODE_TEXT && !TextDone);
        if (!keys) continue;
        if (mode == MODE_LIST) {
            if (keys & KEY_DOWN) MoveCursor(Cursor + 1 < ChildCount ? Cursor + 1 : Cursor);
            if (keys & KEY_UP) MoveCursor(Cursor > 0 ? Cursor - 1 : 0);
            if (keys & (KEY_RIGHT | KEY_R)) MoveCursor(Cursor + BODY_ROWS);
            if (keys & (KEY_LEFT | KEY_L)) MoveCursor(Cursor > BODY_ROWS ? Cursor - BODY_ROWS : 0);
            if (keys & KEY_START) MoveCursor(Cursor + 1 == ChildCount ? 0 : ChildCount - 1);
            if (keys & KEY_B) LeaveFolder();
            if (keys & KEY_SELECT) {
                ShowHelp();
                mode = MODE_TEXT;
            } else if ((keys & KEY_A) && ChildCount) {
                u32 a = RowRecord[Cursor - Top];
                if (IsDirRecord(a)) {
                    EnterFolder(a);
                } else if (HasPictureName(a) && OpenPicture(a)) {
                    mode = MODE_PICTURE;
                } else {
                    OpenText(a, a + RECORD_SIZE, RecordSize(a));
                    mode = MODE_TEXT;
                }
            }
        } else if (mode == MODE_TEXT) {
            if (keys & KEY_B) {
                mode = MODE_LIST;
                DrawList();
            } else if (keys & KEY_START) {
                if (TextDone && Page + 1 == KnownPages) {
                    GoToPage(0);
                } else {
                    CountAllPages();
                    GoToPage(TextDone ? KnownPages - 1 : Page);
                }
            } else if ((keys & (KEY_DOWN | KEY_RIGHT | KEY_A | KEY_R)) && (Page + 1 < KnownPages || ExtendPages())) {
                GoToPage(Page + 1);
            } else if ((keys & (KEY_UP | KEY_LEFT | KEY_L)) && Page > 0) {
                GoToPage(Page - 1);
            }
        } else {
            u32 x = PicX, y = PicY;
            if (keys & KEY_B) {
                mode = MODE_LIST;
                DrawList();
                continue;
            }
            if (keys & KEY_RIGHT) x = Pan(x, PicW, SCREEN_W, 1);
            if (keys & KEY_LEFT) x = Pan(x, PicW, SCREEN_W, 0);
            if (keys & KEY_DOWN) y = Pan(y, PicH, SCREEN_H, 1);
            if (keys & KEY_UP) y = Pan(y, PicH, SCREEN_H, 0);
            if (x != PicX || y != PicY) {
                PicX = x;
                PicY = y;
                DrawPicture();
            }
        }
    }
}
