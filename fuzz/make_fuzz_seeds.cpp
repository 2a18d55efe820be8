// Writes the fuzz targets' first inputs at build time, one folder per
// target, from our own cartridges, states, pictures and pages:
//
//   make_fuzz_seeds OUTDIR CARTDIR PAGE.html...
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/machine/backup.h"
#include "core/machine/bios.h"
#include "core/machine/callbacks.h"
#include "core/machine/lzpack.h"
#include "core/machine/machine.h"
#include "core/machine/rom_image.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "frontend/debugger/io_reg_doc.h"

namespace {

using Bytes = std::vector<u8>;
namespace fs = std::filesystem;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One test after the write covers a failed open too, since a stream that never opened stays failed
// through the write.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct ZipEntry {
    std::string name;
    Bytes data;
    bool stored;
};

void WriteZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    fs::remove(path);
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("cannot create " + path.string());
    for (const ZipEntry& e : entries) {
        // All zero, so no clock time gets into the entry.
        zip_fileinfo info{};
        if (zipOpenNewFileInZip(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_BEST_COMPRESSION) != ZIP_OK ||
            zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK)
            throw std::runtime_error("cannot write " + path.string());
    }
    // Closing writes the central directory, which readers need to find the entries; an archive
    // with no entries still comes out as a valid ZIP.
    if (zipClose(zip, nullptr) != ZIP_OK) throw std::runtime_error("cannot finish " + path.string());
}

// Low byte first, bits above 16 dropped: 0x1234 is pushed as 0x34, 0x12. Put32 builds on this, low
// half first.
void Put16(Bytes* b, u32 v) {
    b->push_back(static_cast<u8>(v));
    b->push_back(static_cast<u8>(v >> 8));
}
void Put32(Bytes* b, u32 v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// An uncompressed BMP; pixels are palette indexes (8 bits) or blue, green,
// red bytes (24 bits), bottom row first, rows padded to four bytes.
Bytes Bmp(int width, int height, int bits) {
    // Rounded up to a multiple of four: 3 pixels of 24 bits take 9 bytes and get 12, 5 of 8 bits
    // get 8, and 4 of 24 bits stay at 12.
    const u32 rowBytes = (static_cast<u32>(width * bits / 8) + 3) & ~3u;
    const u32 paletteBytes = bits == 8 ? 1024 : 0;
    // 54 is the 14-byte file header and the 40-byte information header; with 256 palette entries
    // of 4 bytes the pixels start at 1078.
    const u32 dataOffset = 54 + paletteBytes;
    Bytes b = {'B', 'M'};
    Put32(&b, dataOffset + rowBytes * height);
    Put32(&b, 0);
    Put32(&b, dataOffset);
    Put32(&b, 40);
    Put32(&b, width);
    Put32(&b, height);
    Put16(&b, 1);
    Put16(&b, bits);
    Put32(&b, 0);
    Put32(&b, rowBytes * height);
    for (int i = 0; i < 4; ++i) Put32(&b, 0);
    // The mask keeps each entry's fourth byte 0: entry 255 would be 0x010203F9 and becomes
    // 0x0203F9.
    for (u32 i = 0; i < paletteBytes / 4; ++i) Put32(&b, (i * 0x010307) & 0xFFFFFF);
    for (int y = 0; y < height; ++y) {
        // The cast wraps the pattern to a byte. At 3 x 2 and 24 bits the rows start 0, 37, 74 and
        // 1, 38, 75, each with 9 pixel bytes and 3 zeros.
        for (u32 x = 0; x < rowBytes; ++x) b.push_back(static_cast<u8>(x < static_cast<u32>(width * bits / 8) ? x * 37 + y : 0));
    }
    return b;
}

// A state of the cartridge after some frames.
Bytes StateOf(const std::string& cart, u32 frames, const fs::path& file) {
    RomImage rom;
    if (rom.Load(cart) != 0) throw std::runtime_error("cannot load " + cart + ": " + rom.error);
    InsertRom(&rom);
    for (u32 i = 0; i < frames; ++i) RunModeFrame();
    // SaveState reports success as 1, where Load above reports it as 0.
    if (SaveState(file.c_str()) != 1) throw std::runtime_error("cannot save a state to " + file.string());
    if (rom.sram) rom.sram->Dirty = 0;
    if (rom.eeprom) rom.eeprom->Dirty = 0;
    return ReadFile(file);
}

// The buffer starts at LzPackBound's size for the input and is cut to the length LzPack returns.
Bytes Packed(const Bytes& input) {
    Bytes out(LzPackBound(static_cast<u32>(input.size())));
    out.resize(LzPack(input.data(), out.data(), static_cast<u32>(input.size()), nullptr));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_fuzz_seeds OUTDIR CARTDIR PAGE.html...\n";
        return 2;
    }
    try {
        const fs::path out = argv[1];
        const std::string carts = argv[2];
        auto dir = [&](const char* target) {
            const fs::path d = out / target;
            fs::create_directories(d);
            return d;
        };
        auto cart = [&](const std::string& name) { return ReadFile(carts + "/" + name); };

        const fs::path raw = dir("cart_raw");
        for (const char* name : {"counter.gba", "ramdata_dwarf4.gba", "lcd_timing.gba"}) WriteFile(raw / name, cart(name));

        const fs::path run = dir("cart_run");
        for (const char* name : {"counter.gba", "irq_wait.gba", "lcd_timing.gba", "pc_alignment.gba"})
            WriteFile(run / name, cart(name));

        const fs::path zip = dir("cart_zip");
        WriteZip(zip / "deflated.zip", {{"game.gba", cart("counter.gba"), false}});
        // The cartridge is the second entry here, stored and with an upper-case name, so a loader
        // that looks only at the first entry, or only for lower-case names, misses it.
        WriteZip(zip / "text_then_stored.zip",
                 {{"readme.txt", Text("A cartridge follows.\n"), false}, {"GAME.AGB", cart("irq_wait.gba"), true}});
        WriteZip(zip / "empty.zip", {});

        const fs::path elf = dir("cart_elf");
        for (const char* name : {"counter.elf", "ramdata_dwarf4.elf", "ramdata_dwarf5.elf", "ramdata_nodebug.elf",
                                 "layout_overlap.elf", "layout_ewram.elf"})
            WriteFile(elf / name, cart(name));

        // The same four calls in the same order as StartFuzzMachine, so the states come from a
        // machine set up as the fuzz targets set theirs up.
        CoreInit();
        EmuCallbacks = {};
        BiosImage.InstallBuiltinBios();
        SelectFastMode();
        const fs::path state = dir("state_load");
        StateOf(carts + "/counter.gba", 3, state / "counter.sta");
        StateOf(carts + "/lcd_timing.gba", 2, state / "lcd_timing.sta");
        // Mode bits 0, and an odd r15 in ARM state: states only programs reach.
        StateOf(carts + "/state_mode_zero.gba", 2, state / "mode_zero.sta");
        StateOf(carts + "/state_pc_low_bits.gba", 2, state / "pc_low_bits.sta");
        // Patches to a good image: r0 of the CPU block, then VCOUNT.
        WriteFile(state / "patches.bin", {0, 0, 0, 4, 1, 2, 3, 4, 6, 6, 0, 2, 100, 0});
        CoreShutdown();

        const fs::path bios = dir("bios_file");
        WriteFile(bios / "builtin.bin", Bytes(BuiltinBiosImage, BuiltinBiosImage + BuiltinBiosSize));
        WriteFile(bios / "small.bin", {0xFE, 0xFF, 0xFF, 0xEA});

        const fs::path lz = dir("lz_unpack");
        WriteFile(lz / "cartridge.lz", Packed(cart("counter.gba")));
        WriteFile(lz / "text.lz", Packed(Text("the quick brown fox jumps over the lazy dog; the lazy dog sleeps")));
        // Parentheses give 3000 zero bytes, one long run; the braces in the seed below give a
        // single byte.
        WriteFile(lz / "zeros.lz", Packed(Bytes(3000, 0)));
        WriteFile(lz / "one.lz", Packed({0x42}));

        const fs::path bmp = dir("bmp_reader");
        // Widths 3 and 5 are not multiples of four, though the bmp_reader target wants that of
        // every width the reader returns; the 4 x 1 picture has a row without padding.
        WriteFile(bmp / "rgb_3x2.bmp", Bmp(3, 2, 24));
        WriteFile(bmp / "rgb_4x1.bmp", Bmp(4, 1, 24));
        WriteFile(bmp / "indexed_5x3.bmp", Bmp(5, 3, 8));

        const fs::path html = dir("html_text");
        // Only the file name is kept, so of two pages with one name in different folders the later
        // replaces the earlier.
        for (int i = 3; i < argc; ++i) WriteFile(html / fs::path(argv[i]).filename(), ReadFile(argv[i]));
        WriteFile(html / "structure.html",
                  Text("<!DOCTYPE html><html><head><title>t</title><style>p{}</style></head><body>"
                       "<h1>Head</h1><p>One &amp; two<br>three</p><ul><li>a</li><li>b</li></ul>"
                       "<pre>a  b\n c</pre><table><tr><td>x</td><td>y</td></tr></table>"
                       "<img alt=\"pic\"><!-- note --><p>caf&eacute; &#x41;</p></body></html>"));
        // The encodings a page comes in, and entities for characters.
        const std::u16string page16 = u"<html><body><p>caf\u00E9 \u4E2D\u6587 &#20013; &nbsp;</p></body></html>";
        auto utf16 = [&](bool little, bool mark) {
            Bytes b;
            auto put = [&](char16_t u) {
                b.push_back(static_cast<u8>(little ? u : u >> 8));
                b.push_back(static_cast<u8>(little ? u >> 8 : u));
            };
            // The mark passes through put like the text, so its bytes, FF FE for little-endian and
            // FE FF for big-endian, show the order.
            if (mark) put(0xFEFF);
            for (const char16_t u : page16) put(u);
            return b;
        };
        WriteFile(html / "utf16le_mark.html", utf16(true, true));
        WriteFile(html / "utf16be_mark.html", utf16(false, true));
        WriteFile(html / "utf16le.html", utf16(true, false));
        WriteFile(html / "utf8_mark.html", Text("\xEF\xBB\xBF<p>\xE4\xB8\xAD\xE6\x96\x87 &eacute;</p>"));
        WriteFile(html / "meta_gbk.html", Text("<html><head><meta charset=\"gbk\"></head><body><p>\xD6\xD0\xCE\xC4"
                                               " &#x6587;</p></body></html>"));
        // The utf-8 charset sits inside an HTML comment, so ISO-8859-1 is the one that counts.
        // Browsers read that label as windows-1252, where 0x93 and 0x94 are quotation marks.
        WriteFile(html / "http_equiv_latin1.html",
                  Text("<!-- <meta charset=utf-8> --><meta http-equiv=\"Content-Type\" "
                       "content=\"text/html; charset=ISO-8859-1\"><p>caf\xE9 \x93q\x94</p>"));
        WriteFile(html / "xml_gb2312.html",
                  Text("<?xml version=\"1.0\" encoding=\"GB2312\"?><html><body><p>\xD6\xD0</p></body></html>"));
        WriteFile(html / "undeclared_gbk.html", Text("<p>\xD6\xD0\xCE\xC4</p><p>\x81\x30\x81\x30</p>"));
        // The html_text target traps on a NUL or invalid UTF-8 in the output, so the numbers 0,
        // 0xD800 and 0x110000 cannot simply be turned into characters.
        WriteFile(html / "entities.html",
                  Text("<p>&eacute;&nbsp;&#20013;&#x1F600;&#0;&#xD800;&#x110000;&copy;&unknown;&amp</p>"));

        // The reader: a name's length, the name, the text.
        const fs::path reader = dir("reader_text");
        // The length takes one byte, so a name may have at most 255 bytes; "x.txt" gives 5 and
        // then the name. file names the seed only.
        auto readerSeed = [&](const char* file, const std::string& name, const std::string& text) {
            WriteFile(reader / file, Text(std::string(1, static_cast<char>(name.size())) + name + text));
        };
        readerSeed("utf8.txt", "\xE7\x81\xAF\xE5\xA1\x94.txt",
                   "\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0 The Lighthouse\n\n\xE5\xA4\xA9\xE5\x9C\xB0, caf\xC3\xA9.\n");
        readerSeed("gbk.txt", "\xB5\xC6\xCB\xFE.txt", "\xB5\xDA\xD2\xBB\xD5\xC2\r\n\xCC\xEC\xB5\xD8\xA1\xA3\r\n\x80");
        // The explicit length 14 keeps the NUL bytes, at which a plain literal would end. The
        // literal is split so that the a is not read as a further hex digit of the escape before
        // it.
        readerSeed("utf16.txt", "u16.txt", std::string("\xFF\xFE" "a\0\x3D\xD8\x00\xDE\n\0\t\0b\0", 14));
        // In turn: a character cut short, an overlong slash, a surrogate, a value past U+10FFFF, a
        // byte UTF-8 never uses, and a lead byte at the very end.
        readerSeed("broken.txt", "x.txt", "ok \xE4\xB8 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xFF\xE4");
        readerSeed("picture.bmp", "p.bmp", std::string("BM\x10\0\x02\0\x01\0\x1F\0\xE0\x03", 12));

        const fs::path doc = dir("io_reg_doc");
        const std::string_view builtIn = IoRegText();
        WriteFile(doc / "builtin.txt", Bytes(builtIn.begin(), builtIn.end()));
        // The text holds CR, so the io_reg_doc target checks only the limits on it and skips the
        // CR LF comparison. $12345 lies past the 0x400 that every kept address must stay below.
        WriteFile(doc / "edges.txt",
                  Text("0:before any record\r\nreg=A\r\naddr=$12345\r\nmode=R\r\nname=long\r\n15:top\r\n"
                       "16:out of range\r\n-1:negative\r\nx:\r\n\r\nreg=B\naddr=\n3:no final line end"));

        // Mirelo's settings: a section, a key and a value to set, then the
        // file.
        const fs::path profile = dir("profile_ini");
        // Sets a key the file already has: FrameSkip is 31 under [EMULATION], and the new value
        // has blanks around it. 99999999999 does not fit in 32 bits.
        WriteFile(profile / "settings.ini",
                  Text("EMULATION\nFrameSkip\n 3 \n"
                       "; Mirelo\r\n[ROMS]\r\nRomPath=/home/u/roms\r\nRecent0=\"/home/u/a b.gba\"\r\n\r\n"
                       "[SCREEN]\nMainWindowXpos=-12\nMainWindowWidth=99999999999\nDebugMemoryViewer=1\n"
                       "[EMULATION]\nSoundLatency=16\nFrameSkip=31\nPriority=7x\n[Other]\nkept = yes\n"
                       "[KEYS]\nKey_A=PAD 3\nKey_B=PAD RIGHTWARDS\nKey_UP=UP\nKey_START=RETURN\n"));
        // The section to set stands only in the last line, with blanks around and inside its
        // brackets and no line end; key=value comes before any section.
        WriteFile(profile / "new_section.ini", Text("Fresh\nName\n'quoted'\nkey=value\n#x=1\n  [ Fresh ]"));

        // TavikBuilder's settings.
        const fs::path builder = dir("builder_settings");
        WriteFile(builder / "kit.ini", Text("; The kit's file.\nSrcFolder=\nDestRom=\n"));
        // Each line that ParseIniLine takes for a key must read back as the new value in the
        // builder_settings target, so a repeated SrcFolder matters; xSrcFolder only ends in the
        // key's name.
        WriteFile(builder / "comments.ini",
                  Text("# c\n  SrcFolder = /home/u/C#/x ; note\r\n\tDestRom\t=\tD:\\\xE6\xB8\xB8\xE6\x88\x8F\n"
                       "xSrcFolder=no\nSrcFolder=second"));
    } catch (const std::exception& e) {
        std::cerr << "make_fuzz_seeds: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
