// ELF cartridges: the section layout, the copy, the line tables and damaged
// files. The ELF files are built from tests/carts/loaders.
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "core/machine/elf_image.h"
#include "core/machine/rom_image.h"
#include "tests/loaders/loader_test_util.h"
#include "tests/support/machine_fixture.h"

using loader_test::FixturePath;
using loader_test::Image;
using loader_test::ReadBytes;
using testing_support::CartPath;

namespace {

// The value of a symbol in an ELF file, read with libelf; 0 when absent.
u32 SymbolValue(const std::string& path, const std::string& name) {
    elf_version(EV_CURRENT);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    u32 value = 0;
    for (Elf_Scn* scn = elf ? elf_nextscn(elf, nullptr) : nullptr; scn && !value; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB) continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        for (size_t i = 0; data && i < sh.sh_size / sh.sh_entsize; ++i) {
            GElf_Sym sym;
            if (gelf_getsym(data, static_cast<int>(i), &sym) && name == elf_strptr(elf, sh.sh_link, sym.st_name)) {
                value = static_cast<u32>(sym.st_value);
                break;
            }
        }
    }
    if (elf) elf_end(elf);
    ::close(fd);
    return value;
}

// The 1-based number of the first line of a cartridge source containing text.
u32 SourceLine(const std::string& file, const std::string& text) {
    std::ifstream in(std::string(MIRELO_SOURCE_DIR) + "/tests/carts/loaders/" + file);
    std::string line;
    for (u32 n = 1; std::getline(in, line); ++n)
        if (line.find(text) != std::string::npos) return n;
    return 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const LineTableRecord* UnitNamed(const ElfImage& elf, const std::string& suffix) {
    for (const LineTableRecord& r : elf.records)
        if (EndsWith(r.file, suffix)) return &r;
    return nullptr;
}

bool HasRow(const LineTableRecord& r, u32 line, u32 address) {
    for (size_t i = 0; i < r.lines.size(); ++i)
        if (r.lines[i] == line && r.addresses[i] == address) return true;
    return false;
}

}  // namespace

// .text at 0x8000000 (0x100 bytes), .data at 0x8000200 (0x10), .iwram linked
// at 0x3000000 (0x20) without a cartridge load address: the image is 0x230
// bytes, zeros in the gap, .iwram appended at 0x210. The same layout starting
// at 0x2000000 (a program for external work RAM) gives the same image.
TEST_F(LoaderTest, ElfSectionsAreLaidOutWithGapsAndAppendedWorkRam) {
    std::vector<u8> expected(0x230, 0);
    std::fill(expected.begin(), expected.begin() + 0x100, 0x11);
    std::fill(expected.begin() + 0x200, expected.begin() + 0x210, 0x22);
    std::fill(expected.begin() + 0x210, expected.end(), 0x33);
    for (const char* name : {"layout.elf", "layout_multiboot.elf"}) {
        SCOPED_TRACE(name);
        RomImage rom;
        ASSERT_EQ(rom.Load(CartPath(name)), 0) << rom.error;
        ASSERT_EQ(rom.size, 0x230u);
        EXPECT_EQ(Image(rom), expected);
        ASSERT_NE(rom.elf, nullptr);
        EXPECT_TRUE(rom.elf->records.empty());
    }
}

// Data linked for external work RAM without a load address lies below the
// image start; it is appended instead of stretching the image to it.
TEST_F(LoaderTest, ElfSectionsOutsideTheCartridgeAreAppended) {
    RomImage rom;
    ASSERT_EQ(rom.Load(CartPath("layout_ewram.elf")), 0) << rom.error;
    ASSERT_EQ(rom.size, 0x130u);
    EXPECT_EQ(rom.data[0xFF], 0x11);
    EXPECT_EQ(rom.data[0x100], 0x22);
    EXPECT_EQ(rom.data[0x10F], 0x22);
    EXPECT_EQ(rom.data[0x110], 0x33);
    EXPECT_EQ(rom.data[0x12F], 0x33);
}

// Sections later in the header order that lie below the end of the placed
// data: .gap (0x10 bytes at 0x100) lies wholly inside it and adds nothing,
// .late (0x20 bytes at 0x220) overlaps the end at 0x230 and adds its last
// 0x10 bytes there. The end only moves forward.
TEST_F(LoaderTest, ElfSectionsReachingBackAddOnlyWhatLiesBeyondTheEnd) {
    std::vector<u8> expected(0x240, 0);
    std::fill(expected.begin(), expected.begin() + 0x100, 0x11);
    std::fill(expected.begin() + 0x200, expected.begin() + 0x210, 0x22);
    std::fill(expected.begin() + 0x210, expected.begin() + 0x230, 0x33);
    std::fill(expected.begin() + 0x230, expected.end(), 0x55);
    RomImage rom;
    ASSERT_EQ(rom.Load(CartPath("layout_overlap.elf")), 0) << rom.error;
    EXPECT_EQ(Image(rom), expected);
}

// A cartridge linked with crt0 and initialised .iwram, .data and .ewram
// stored in the cartridge (AT > rom): the image equals objcopy -O binary's,
// so crt0 finds each RAM section's bytes at its load address.
TEST_F(LoaderTest, ElfImageMatchesTheRawImageOfTheSameLink) {
    for (const char* name : {"ramdata_dwarf4", "ramdata_dwarf5", "counter"}) {
        SCOPED_TRACE(name);
        RomImage rom;
        ASSERT_EQ(rom.Load(CartPath(std::string(name) + ".elf")), 0) << rom.error;
        EXPECT_EQ(Image(rom), ReadBytes(CartPath(std::string(name) + ".gba")));
    }
    RomImage rom;
    const std::string elf = CartPath("ramdata_dwarf4.elf");
    ASSERT_EQ(rom.Load(elf), 0);
    const u32 ewramLma = SymbolValue(elf, "__ewram_lma");
    const u32 iwramLma = SymbolValue(elf, "__iwram_lma");
    ASSERT_GE(ewramLma, 0x08000000u);
    ASSERT_GE(iwramLma, 0x08000000u);
    ASSERT_LE(ewramLma - 0x08000000u + 8, rom.size);
    EXPECT_EQ(LoadLe32(rom.data + (ewramLma - 0x08000000u)), 0x01234567u);
    EXPECT_EQ(LoadLe32(rom.data + (ewramLma - 0x08000000u) + 4), 0x89ABCDEFu);
    EXPECT_EQ(SymbolValue(elf, "ewram_table") >> 24, 0x02u);
    EXPECT_EQ(SymbolValue(elf, "iwram_sum") >> 24, 0x03u);
}

TEST_F(LoaderTest, ElfImageTooLargeForTheCartridgeFails) {
    RomImage rom;
    EXPECT_EQ(rom.Load(CartPath("layout_far.elf")), -1);
    EXPECT_NE(rom.error.find("32 MB"), std::string::npos) << rom.error;
    EXPECT_EQ(rom.data, nullptr);
    EXPECT_EQ(rom.elf, nullptr);
}

// Line records from images built with -g: one per compilation unit, named
// from the unit's DIE, with rows that match the symbols.
TEST_F(LoaderTest, ElfLineTablesOfDwarf4And5) {
    const u32 markerLine = SourceLine("marker.s", "line_marker: mov");
    const u32 mainLine = SourceLine("ramdata.c", "int main(void)");
    const u32 sumLine = SourceLine("ramdata.c", "iwram_sum(const volatile");
    ASSERT_NE(markerLine, 0u);
    ASSERT_NE(mainLine, 0u);
    for (const char* name : {"ramdata_dwarf4.elf", "ramdata_dwarf5.elf"}) {
        SCOPED_TRACE(name);
        const std::string path = CartPath(name);
        RomImage rom;
        ASSERT_EQ(rom.Load(path), 0) << rom.error;
        ASSERT_NE(rom.elf, nullptr);
        const ElfImage& elf = *rom.elf;
        EXPECT_EQ(elf.records.size(), 3u);
        const LineTableRecord* crt0 = UnitNamed(elf, "crt0.s");
        const LineTableRecord* c = UnitNamed(elf, "ramdata.c");
        const LineTableRecord* marker = UnitNamed(elf, "marker.s");
        ASSERT_NE(crt0, nullptr);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(marker, nullptr);
        for (const LineTableRecord* r : {crt0, c, marker}) {
            EXPECT_FALSE(r->lines.empty()) << r->file;
            EXPECT_EQ(r->lines.size(), r->addresses.size()) << r->file;
        }
        EXPECT_TRUE(HasRow(*marker, markerLine, SymbolValue(path, "line_marker")));
        EXPECT_TRUE(HasRow(*crt0, SourceLine("../common/crt0.s", "_start:") + 1, 0x08000000u));
        EXPECT_TRUE(HasRow(*c, mainLine, SymbolValue(path, "main")));
        // A function linked for internal work RAM has rows at its RAM address.
        EXPECT_TRUE(HasRow(*c, sumLine, SymbolValue(path, "iwram_sum")));
    }
}

TEST_F(LoaderTest, ElfWithoutDebugInformationLoads) {
    RomImage rom;
    ASSERT_EQ(rom.Load(CartPath("ramdata_nodebug.elf")), 0) << rom.error;
    EXPECT_EQ(Image(rom), ReadBytes(CartPath("ramdata_dwarf4.gba")));
    ASSERT_NE(rom.elf, nullptr);
    EXPECT_TRUE(rom.elf->records.empty());
}

// Files that are no cartridge for this machine, or damaged where the image
// would come from, are refused with a reason.
TEST_F(LoaderTest, UnusableElfFilesFailWithAReason) {
    const std::pair<std::string, const char*> cases[] = {
        {FixturePath("truncated.elf"), "the file is truncated: its section table lies past its end"},
        {FixturePath("stripped_truncated.elf"), "the file is truncated: its section table lies past its end"},
        {FixturePath("bad_magic.elf"), "not an ELF file"},
        {FixturePath("machine_x86.elf"), "not an ARM executable (it is made for machine type 3)"},
        {FixturePath("relocatable.elf"), "not an ARM executable (a relocatable object file, not linked)"},
        {CartPath("layout_entry.elf"),
         "not an ARM executable for this machine: its entry point 0x03000000 is neither the start of the "
         "cartridge (0x08000000) nor of external work RAM (0x02000000)"},
        {FixturePath("no_sections.elf"), "nothing to load (the file has no sections)"},
        {FixturePath("nothing_loadable.elf"), "nothing to load (no section holds cartridge contents)"},
        {FixturePath("bad_text.elf"), "the file is truncated or damaged: section .text lies past its end"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        RomImage rom;
        EXPECT_EQ(rom.Load(path), -1);
        EXPECT_EQ(rom.error.substr(0, std::strlen(reason)), reason);
        EXPECT_EQ(rom.data, nullptr);
        EXPECT_EQ(rom.elf, nullptr);
    }
    EXPECT_TRUE(testing_support::RecordedLog().empty());
}

// Debug information never refuses a cartridge. What cannot be trusted is
// left unread: a section table that puts debug sections outside the file or
// over other sections is caught before libdwarf sees it, damage that libdwarf
// reports drops the tables read so far, and damage that makes libdwarf crash
// (range lists it frees twice) only ends the child process that reads the
// tables. The program loads whole and the log says why its line tables are
// missing.
TEST_F(LoaderTest, UntrustworthyDebugInformationLoadsWithoutLineTables) {
    const struct {
        const char* file;
        const char* image;
        const char* note;
    } cases[] = {
        {"bad_debug_info.elf", "ramdata_dwarf4.gba",
         "line tables not read: section .debug_info lies past the end of the file"},
        // Two sections named .debug_info; a unit header overwritten.
        {"bad_debug_twice.elf", "ramdata_dwarf4.gba", "line tables not read: damaged debug information: "},
        {"bad_debug_garbage.elf", "ramdata_dwarf4.gba", "line tables not read: damaged debug information: "},
        {"rnglists_moved.elf", "ramdata_dwarf5.gba",
         "line tables not read: sections .text and .debug_rnglists overlap in the file"},
        // A signal, or the exit code of a sanitizer that caught the crash.
        {"rnglists_garbage.elf", "ramdata_dwarf5.gba", "line tables not read: the debug information reader crashed ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testing_support::RecordedLog().clear();
        RomImage rom;
        ASSERT_EQ(rom.Load(FixturePath(c.file)), 0) << rom.error;
        EXPECT_EQ(Image(rom), ReadBytes(CartPath(c.image)));
        ASSERT_NE(rom.elf, nullptr);
        EXPECT_TRUE(rom.elf->records.empty());
        ASSERT_EQ(rom.notes.size(), 1u);
        EXPECT_EQ(rom.notes[0].substr(0, std::strlen(c.note)), c.note);
        EXPECT_EQ(testing_support::RecordedLog(),
                  (std::vector<std::string>{"ELF file detected", rom.notes[0], "Rom loaded : " + FixturePath(c.file)}));
    }
}

// ImageSize and CopySections come from one layout; a destination that is too
// small is refused instead of overrun.
TEST(ElfImageTest, CopyIsBoundsCheckedAgainstTheLayout) {
    const int fd = ::open(CartPath("layout.elf").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ElfImage elf;
    std::string error;
    ASSERT_EQ(elf.Open(fd, &error), 0) << error;
    ASSERT_EQ(elf.ImageSize(), 0x230u);
    std::vector<u8> dest(0x230, 0xAA);
    EXPECT_FALSE(elf.CopySections(dest.data(), 0x22F));
    EXPECT_TRUE(elf.CopySections(dest.data(), 0x230));
    EXPECT_EQ(dest[0x150], 0);  // the gap is zeroed by the copy itself
    EXPECT_EQ(dest[0x22F], 0x33);
    elf.Release();
    EXPECT_FALSE(elf.CopySections(dest.data(), 0x230));  // nothing to copy from any more

    ElfImage none;
    EXPECT_EQ(none.Open(-1, &error), -1);
}
