/* The reader inside TavikPack's base image: it walks the file system that
   TavikPack writes at 0x08070000, lists folders and files, pages through
   text with its own font and shows pictures, all in video mode 3.

   Keys: Up/Down move, Left/Right or L/R a page, A opens, B goes back,
   SELECT shows the help text (\.shell\help.txt when the image has one). */
#include "reader.h"

#define REG_DISPCNT (*(volatile u16 *)0x04000000)
#define REG_DISPSTAT (*(volatile u16 *)0x04000004)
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
#define COLS 40
#define ROWS 20
#define BODY_ROWS 18 /* rows 1 to 18; row 0 is the title, row 19 the status */

#define FS_START 0x08070000u
#define ROM_END 0x0A000000u
#define RECORD_SIZE 272u
#define NAME_FIELD 260u

#define KEY_A 0x001
#define KEY_B 0x002
#define KEY_SELECT 0x004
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

/* The tables sized by the image live in external work RAM. */
#define MAX_RECORDS 16384u
#define MAX_PAGES 16384u
static u32 *const RecordAddr = (u32 *)0x02000000; /* record addresses, in image order */
static u32 *const Child = (u32 *)0x02010000;      /* record numbers listed in the folder */
static u32 *const PageStart = (u32 *)0x02020000;  /* text offsets of the pages */

static const char kBuiltinHelp[] =
    "Tavik Reader\n"
    "\n"
    "Up/Down      choose a file or folder\n"
    "Left/Right   a page of the list\n"
    "A            open\n"
    "B            back\n"
    "SELECT       this help\n"
    "\n"
    "In a text: Down/Right/A the next page, Up/Left the page before.\n"
    "In a picture larger than the screen: the pad moves it.\n";
static const char kHelpName[] = "\\.shell\\help.txt";

enum Mode { MODE_LIST, MODE_TEXT, MODE_PICTURE };

static u8 GlyphRows[FONT_GLYPHS][8];
static u32 RecordCount;
static char Folder[NAME_FIELD]; /* record name of the listed folder; "" is the root */
static u32 FolderLen;
static u32 ChildCount, Cursor, Top;
static u32 TextAddr, TextSize, PageCount, Page;
static u32 PicAddr, PicW, PicH, PicX, PicY;
static u32 TitleAddr; /* record shown in the title of the text or picture */
static u32 HeldKeys, HeldFrames;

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

/* The drawing loops run from internal work RAM: 32-bit and without wait
   states, where code in ROM would crawl over a 16-bit bus. */
#define FAST_CODE __attribute__((section(".iwram_code"), long_call, noinline))

static u32 Rom8(u32 a) { return *(const volatile u8 *)a; }
static u32 Rom16(u32 a) { return *(const volatile u16 *)a; }
/* Records start on even offsets only, so their 32-bit fields and the pixels
   may sit on halfword boundaries, where a word load would rotate. */
static u32 Rom32(u32 a) { return Rom16(a) | (Rom16(a + 2) << 16); }

/* ---- screen ---- */

static void FontInit(void) {
    u32 g, r, c;
    for (g = 0; g < FONT_GLYPHS; g++)
        for (r = 0; r < 8 && kGlyphs[g][r * 5]; r++) {
            u32 bits = 0;
            for (c = 0; c < 5; c++)
                if (kGlyphs[g][r * 5 + c] == '#') bits |= 1u << c;
            GlyphRows[g][r] = (u8)bits;
        }
}

/* x and w are even: everything is drawn in 6-pixel cells. */
FAST_CODE static void FillRect(u32 x, u32 y, u32 w, u32 h, u16 color) {
    u32 i, k, pair = color | (u32)color << 16;
    for (i = 0; i < h; i++) {
        volatile u32 *p = (volatile u32 *)(VRAM + (y + i) * SCREEN_W + x);
        for (k = 0; k < w / 2; k++) p[k] = pair;
    }
}

/* Bytes the font has no glyph for show as '?'. A cell starts on an even
   pixel, so each row is three words of two pixels. */
FAST_CODE static void DrawGlyph(u32 col, u32 row, u32 ch, u16 fg, u16 bg) {
    const u8 *glyph = GlyphRows[(ch >= FONT_FIRST && ch < FONT_FIRST + FONT_GLYPHS ? ch : '?') - FONT_FIRST];
    volatile u32 *p = (volatile u32 *)(VRAM + row * 8 * SCREEN_W + col * 6);
    u32 pairs[4], y;
    pairs[0] = bg | (u32)bg << 16;
    pairs[1] = fg | (u32)bg << 16;
    pairs[2] = bg | (u32)fg << 16;
    pairs[3] = fg | (u32)fg << 16;
    for (y = 0; y < 8; y++, p += SCREEN_W / 2) {
        u32 bits = glyph[y];
        p[0] = pairs[bits & 3];
        p[1] = pairs[(bits >> 2) & 3];
        p[2] = pairs[(bits >> 4) & 3];
    }
}

/* Draws len bytes from addr (ROM or RAM) from column col; returns the next column. */
static u32 DrawBytes(u32 col, u32 row, u32 addr, u32 len, u32 maxCol, u16 fg, u16 bg) {
    u32 i;
    for (i = 0; i < len && col < maxCol; i++) DrawGlyph(col++, row, Rom8(addr + i), fg, bg);
    return col;
}

static u32 DrawString(u32 col, u32 row, const char *s, u32 maxCol, u16 fg, u16 bg) {
    while (*s && col < maxCol) DrawGlyph(col++, row, (u8)*s++, fg, bg);
    return col;
}

static void ClearCols(u32 col, u32 row, u32 maxCol, u16 bg) {
    if (col < maxCol) FillRect(col * 6, row * 8, (maxCol - col) * 6, 8, bg);
}

static u32 StrLen(const char *s) {
    u32 n = 0;
    while (s[n]) n++;
    return n;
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
    u32 col = 0;
    if (len > COLS - 1) {
        col = DrawString(0, 0, "~", COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
        addr += len - (COLS - 2);
        len = COLS - 2;
    }
    col = DrawBytes(col, 0, addr, len, COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
    ClearCols(col, 0, COLS, COLOR_BAR_BG);
}

static void DrawStatus(const char *left, u32 number, u32 total) {
    char a[12], b[12];
    u32 col = DrawString(0, ROWS - 1, left, COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
    u32 width = 0, right;
    if (total) {
        FormatNumber(number, a);
        FormatNumber(total, b);
        width = StrLen(a) + 1 + StrLen(b);
    }
    right = COLS - width;
    ClearCols(col, ROWS - 1, right > col ? right : col, COLOR_BAR_BG);
    if (total && right >= col) {
        col = DrawString(right, ROWS - 1, a, COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
        col = DrawString(col, ROWS - 1, "/", COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
        DrawString(col, ROWS - 1, b, COLS, COLOR_BAR_TEXT, COLOR_BAR_BG);
    }
}

/* ---- file system ---- */

static u32 NameLen(u32 addr) {
    u32 n = 0;
    while (n < NAME_FIELD - 1 && Rom8(addr + n)) n++;
    return n;
}

static void IndexRecords(void) {
    u32 a = FS_START;
    RecordCount = 0;
    while (RecordCount < MAX_RECORDS && ROM_END - a >= RECORD_SIZE) {
        u32 isDir, size, room;
        /* The end record (all zero) or no file system at all. */
        if (Rom8(a) != '\\') break;
        isDir = Rom32(a + 260);
        size = Rom32(a + 264);
        room = ROM_END - a - RECORD_SIZE;
        if (isDir > 1 || (isDir && size) || Rom32(a + 268) != (size & 1) || Rom8(a + NAME_FIELD - 1) != 0) break;
        if (size > room || (size & 1) > room - size) break;
        RecordAddr[RecordCount++] = a;
        a += RECORD_SIZE + size + (size & 1);
    }
}

static u32 IsDirRecord(u32 r) { return Rom32(RecordAddr[r] + 260) == 1; }
static u32 RecordSize(u32 r) { return Rom32(RecordAddr[r] + 264); }

/* A record directly inside Folder: its name is Folder, a backslash and one more part. */
static u32 IsChild(u32 a) {
    u32 i, c;
    for (i = 0; i < FolderLen; i++)
        if (Rom8(a + i) != (u8)Folder[i]) return 0;
    if (Rom8(a + i) != '\\' || Rom8(a + i + 1) == 0) return 0;
    for (i++; i < NAME_FIELD; i++) {
        c = Rom8(a + i);
        if (c == 0) return 1;
        if (c == '\\') return 0;
    }
    return 0;
}

static void ListChildren(void) {
    u32 r;
    ChildCount = 0;
    for (r = 0; r < RecordCount; r++)
        if (IsChild(RecordAddr[r])) Child[ChildCount++] = r;
}

static u32 FindRecord(const char *name, u32 len) {
    u32 r, i;
    for (r = 0; r < RecordCount; r++) {
        u32 a = RecordAddr[r];
        for (i = 0; i < len && Rom8(a + i) == (u8)name[i]; i++) {
        }
        if (i == len && Rom8(a + len) == 0) return r;
    }
    return RecordCount;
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
    u32 row = 1 + i - Top, r, a, nameStart, col;
    u16 bg = i == Cursor ? COLOR_SELECT_BG : COLOR_BG, fg;
    char size[12];
    if (i >= ChildCount) {
        ClearCols(0, row, COLS, COLOR_BG);
        return;
    }
    r = Child[i];
    a = RecordAddr[r];
    nameStart = FolderLen + 1;
    fg = IsDirRecord(r) ? COLOR_FOLDER : COLOR_TEXT;
    col = DrawString(0, row, " ", COLS, fg, bg);
    col = DrawBytes(col, row, a + nameStart, NameLen(a) - nameStart, 32, fg, bg);
    ClearCols(col, row, 32, bg);
    if (IsDirRecord(r)) {
        ClearCols(32, row, 34, bg);
        col = DrawString(34, row, "<DIR>", COLS, fg, bg);
    } else {
        FormatSize(RecordSize(r), size);
        ClearCols(32, row, COLS - 1 - StrLen(size), bg);
        col = DrawString(COLS - 1 - StrLen(size), row, size, COLS, fg, bg);
    }
    ClearCols(col, row, COLS, bg);
}

static void DrawListStatus(void) { DrawStatus(" A open  B back  SELECT help", ChildCount ? Cursor + 1 : 0, ChildCount); }

static void DrawList(void) {
    u32 i;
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

static void EnterFolder(u32 r) {
    u32 a = RecordAddr[r], len = NameLen(a), i;
    for (i = 0; i < len; i++) Folder[i] = (char)Rom8(a + i);
    Folder[len] = 0;
    FolderLen = len;
    ListChildren();
    Cursor = Top = 0;
    DrawList();
}

static void LeaveFolder(void) {
    u32 left = FolderLen, i;
    if (FolderLen == 0) return;
    while (FolderLen > 0 && Folder[FolderLen - 1] != '\\') FolderLen--;
    if (FolderLen > 0) FolderLen--;
    ListChildren();
    Cursor = Top = 0;
    /* Come back to the folder we left (Folder still holds its name). */
    for (i = 0; i < ChildCount && Cursor == 0; i++) {
        u32 a = RecordAddr[Child[i]], k;
        if (NameLen(a) != left) continue;
        for (k = 0; k < left && Rom8(a + k) == (u8)Folder[k]; k++) {
        }
        if (k == left) Cursor = i;
    }
    Folder[FolderLen] = 0;
    if (Cursor >= BODY_ROWS) Top = Cursor - (BODY_ROWS - 1);
    DrawList();
}

/* ---- text ---- */

static u32 IsContinuation(u32 c) { return c >= 0x80 && c < 0xC0; }

/* Lays out one screen line from pos: *end is where its shown bytes end, the
   result where the next line begins. Long lines wrap after a blank when
   there is one; a UTF-8 character takes one column. */
static u32 LayoutLine(u32 pos, u32 *end) {
    u32 col = 0, i = pos, brk = 0, brkNext = 0, prev = 0;
    while (i < TextSize) {
        u32 c = Rom8(TextAddr + i), w;
        if (c == '\n') {
            *end = i;
            return i + 1;
        }
        if (c == '\r') {
            *end = i;
            return i + 1 < TextSize && Rom8(TextAddr + i + 1) == '\n' ? i + 2 : i + 1;
        }
        w = c == '\t' ? 4 - (col & 3) : IsContinuation(c) && prev >= 0x80 ? 0 : 1;
        if (col + w > COLS) {
            if (brk > pos) {
                *end = brk;
                return brkNext;
            }
            *end = i;
            return i;
        }
        if (c == ' ' || c == '\t') {
            brk = i;
            brkNext = i + 1;
        }
        col += w;
        prev = c;
        i++;
    }
    *end = i;
    return i;
}

static void DrawTextLine(u32 row, u32 start, u32 end) {
    u32 col = 0, prev = 0, i;
    for (i = start; i < end && col < COLS; i++) {
        u32 c = Rom8(TextAddr + i);
        if (c == '\t') {
            u32 n = 4 - (col & 3);
            while (n-- && col < COLS) DrawGlyph(col++, row, ' ', COLOR_TEXT, COLOR_BG);
        } else if (!(IsContinuation(c) && prev >= 0x80)) {
            DrawGlyph(col++, row, c, COLOR_TEXT, COLOR_BG);
        }
        prev = c;
    }
    ClearCols(col, row, COLS, COLOR_BG);
}

static void Paginate(void) {
    u32 pos = 0, lines = 0, end;
    PageCount = 1;
    PageStart[0] = 0;
    while (pos < TextSize) {
        pos = LayoutLine(pos, &end);
        if (++lines == BODY_ROWS && pos < TextSize) {
            if (PageCount == MAX_PAGES) break;
            PageStart[PageCount++] = pos;
            lines = 0;
        }
    }
}

static void DrawPage(void) {
    u32 pos = PageStart[Page], row, end;
    if (TitleAddr)
        DrawTitle(TitleAddr, NameLen(TitleAddr));
    else
        DrawTitle((u32)"Help", 4);
    for (row = 1; row <= BODY_ROWS; row++) {
        if (pos < TextSize) {
            u32 next = LayoutLine(pos, &end);
            DrawTextLine(row, pos, end);
            pos = next;
        } else {
            ClearCols(0, row, COLS, COLOR_BG);
        }
    }
    DrawStatus(" B back  page", Page + 1, PageCount);
}

static void OpenText(u32 titleAddr, u32 addr, u32 size) {
    TitleAddr = titleAddr;
    TextAddr = addr;
    TextSize = size;
    Paginate();
    Page = 0;
    DrawPage();
}

/* ---- pictures ---- */

static u32 Min(u32 a, u32 b) { return a < b ? a : b; }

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
    u32 a = RecordAddr[r] + RECORD_SIZE, size = RecordSize(r), w, h;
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

/* The VBlank interrupt, the only one enabled: acknowledged, and marked in
   the BIOS's flags, which ends VBlankIntrWait. The BIOS calls the handler in
   ARM state. */
__attribute__((target("arm"))) static void VBlankIrq(void) {
    REG_IF = 1;
    BIOS_IRQ_FLAGS |= 1;
}

static void EnableVBlankIrq(void) {
    BIOS_IRQ_HANDLER = (u32)VBlankIrq;
    REG_DISPSTAT = 0x0008;
    REG_IE = 1;
    REG_IME = 1;
}

/* Sleeps in the BIOS until the next VBlank starts. */
static void WaitVBlank(void) {
#ifdef __thumb__
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
#else
    __asm__ volatile("swi 0x050000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
#endif
}

/* Keys newly pressed this frame; held direction keys repeat. */
static u32 NextKeys(void) {
    u32 now, pressed;
    WaitVBlank();
    now = ~REG_KEYINPUT & 0x3FF;
    pressed = now & ~HeldKeys;
    HeldFrames = now == HeldKeys ? HeldFrames + 1 : 0;
    HeldKeys = now;
    if (HeldFrames >= 20 && ((HeldFrames - 20) & 3) == 0) pressed |= now & KEYS_REPEATING;
    return pressed;
}

static void ShowHelp(void) {
    u32 r = FindRecord(kHelpName, sizeof kHelpName - 1);
    if (r < RecordCount && !IsDirRecord(r))
        OpenText(RecordAddr[r], RecordAddr[r] + RECORD_SIZE, RecordSize(r));
    else
        OpenText(0, (u32)kBuiltinHelp, sizeof kBuiltinHelp - 1);
}

int main(void) {
    enum Mode mode = MODE_LIST;
    REG_WAITCNT = 0x4317; /* ROM 3/1 wait states with the prefetch buffer */
    FontInit();
    REG_DISPCNT = 0x0403; /* mode 3, background 2 */
    EnableVBlankIrq();
    IndexRecords();
    FolderLen = 0;
    Folder[0] = 0;
    ListChildren();
    DrawList();

    for (;;) {
        u32 keys = NextKeys();
        if (!keys) continue;
        if (mode == MODE_LIST) {
            if (keys & KEY_DOWN) MoveCursor(Cursor + 1 < ChildCount ? Cursor + 1 : Cursor);
            if (keys & KEY_UP) MoveCursor(Cursor > 0 ? Cursor - 1 : 0);
            if (keys & (KEY_RIGHT | KEY_R)) MoveCursor(Cursor + BODY_ROWS);
            if (keys & (KEY_LEFT | KEY_L)) MoveCursor(Cursor > BODY_ROWS ? Cursor - BODY_ROWS : 0);
            if (keys & KEY_B) LeaveFolder();
            if (keys & KEY_SELECT) {
                ShowHelp();
                mode = MODE_TEXT;
            } else if ((keys & KEY_A) && ChildCount) {
                u32 r = Child[Cursor];
                if (IsDirRecord(r)) {
                    EnterFolder(r);
                } else if (HasPictureName(RecordAddr[r]) && OpenPicture(r)) {
                    mode = MODE_PICTURE;
                } else {
                    OpenText(RecordAddr[r], RecordAddr[r] + RECORD_SIZE, RecordSize(r));
                    mode = MODE_TEXT;
                }
            }
        } else if (mode == MODE_TEXT) {
            if (keys & KEY_B) {
                mode = MODE_LIST;
                DrawList();
            } else if ((keys & (KEY_DOWN | KEY_RIGHT | KEY_A | KEY_R)) && Page + 1 < PageCount) {
                Page++;
                DrawPage();
            } else if ((keys & (KEY_UP | KEY_LEFT | KEY_L)) && Page > 0) {
                Page--;
                DrawPage();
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
