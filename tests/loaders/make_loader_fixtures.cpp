// Writes the loader tests' fixture files at build time: ZIP archives made
// with minizip's writer, and damaged copies of an ELF cartridge.
//
//   make_loader_fixtures OUTDIR CART.gba CART.elf CART5.elf STRIPPED.elf [ARM.gba]
//
// CART.gba is the game placed in the archives; CART.elf and CART5.elf are
// the same program with DWARF 4 and DWARF 5 debug information, STRIPPED.elf
// without any. ARM.gba, when given, is also zipped for the end-to-end test.
#include <elf.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Entry {
    std::string name;
    Bytes data;
    bool stored = false;        // no compression
    bool flipCrc = false;       // record a CRC that does not match the data
    unsigned long claim = 0;    // uncompressed size recorded instead of the real one (stored only)
};

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void WriteZip(const std::string& path, const std::vector<Entry>& entries, const char* comment = nullptr) {
    std::remove(path.c_str());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("cannot create " + path);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        const bool raw = e.stored && (e.flipCrc || e.claim);
        const int method = e.stored ? 0 : Z_DEFLATED;
        const int level = e.stored ? 0 : Z_BEST_COMPRESSION;
        if (zipOpenNewFileInZip2(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level,
                                 raw ? 1 : 0) != ZIP_OK)
            throw std::runtime_error("cannot add " + e.name + " to " + path);
        size_t done = 0;
        while (done < e.data.size()) {
            const unsigned chunk = static_cast<unsigned>(std::min<size_t>(e.data.size() - done, 1u << 20));
            if (zipWriteInFileInZip(zip, e.data.data() + done, chunk) != ZIP_OK)
                throw std::runtime_error("cannot write " + e.name);
            done += chunk;
        }
        int rc;
        if (raw) {
            unsigned long crc = crc32(0, e.data.data(), static_cast<uInt>(e.data.size()));
            if (e.flipCrc) crc ^= 1;
            rc = zipCloseFileInZipRaw(zip, e.claim ? e.claim : e.data.size(), crc);
        } else {
            rc = zipCloseFileInZip(zip);
        }
        if (rc != ZIP_OK) throw std::runtime_error("cannot finish " + e.name);
    }
    if (zipClose(zip, comment) != ZIP_OK) throw std::runtime_error("cannot finish " + path);
}

// Section header i of a 32-bit little-endian ELF held in bytes.
Elf32_Shdr* Section(Bytes& elf, unsigned i) {
    Elf32_Ehdr eh;
    std::memcpy(&eh, elf.data(), sizeof eh);
    return reinterpret_cast<Elf32_Shdr*>(elf.data() + eh.e_shoff + i * eh.e_shentsize);
}

// Index of the named section, or 0.
unsigned FindSection(Bytes& elf, const char* name) {
    Elf32_Ehdr eh;
    std::memcpy(&eh, elf.data(), sizeof eh);
    Elf32_Shdr names;
    std::memcpy(&names, Section(elf, eh.e_shstrndx), sizeof names);
    for (unsigned i = 1; i < eh.e_shnum; ++i) {
        Elf32_Shdr sh;
        std::memcpy(&sh, Section(elf, i), sizeof sh);
        if (std::strcmp(reinterpret_cast<const char*>(elf.data() + names.sh_offset + sh.sh_name), name) == 0)
            return i;
    }
    throw std::runtime_error(std::string("no section ") + name);
}

// A copy whose named section claims data past the end of the file.
Bytes WithSectionBeyondEnd(Bytes elf, const char* name) {
    Elf32_Shdr sh;
    Elf32_Shdr* target = Section(elf, FindSection(elf, name));
    std::memcpy(&sh, target, sizeof sh);
    sh.sh_offset = static_cast<Elf32_Word>(elf.size() + 0x1000);
    std::memcpy(target, &sh, sizeof sh);
    return elf;
}

// A copy in which section `changed` takes one header field of section
// `source`: its name (two sections of one name) or its offset (a section
// that lies over another).
Bytes WithSectionFieldOf(Bytes elf, const char* changed, const char* source, Elf32_Word Elf32_Shdr::*field) {
    Elf32_Shdr from, sh;
    std::memcpy(&from, Section(elf, FindSection(elf, source)), sizeof from);
    Elf32_Shdr* header = Section(elf, FindSection(elf, changed));
    std::memcpy(&sh, header, sizeof sh);
    sh.*field = from.*field;
    std::memcpy(header, &sh, sizeof sh);
    return elf;
}

// A copy whose named section starts with `count` bytes of 0xFF.
Bytes WithSectionGarbage(Bytes elf, const char* name, unsigned count = 16) {
    Elf32_Shdr sh;
    std::memcpy(&sh, Section(elf, FindSection(elf, name)), sizeof sh);
    for (unsigned i = 0; i < count && i < sh.sh_size; ++i) elf.at(sh.sh_offset + i) = 0xFF;
    return elf;
}

// A copy with one ELF header field changed.
template <typename Field>
Bytes WithHeaderField(Bytes elf, Field Elf32_Ehdr::*field, Field value) {
    Elf32_Ehdr eh;
    std::memcpy(&eh, elf.data(), sizeof eh);
    eh.*field = value;
    std::memcpy(elf.data(), &eh, sizeof eh);
    return elf;
}

// A copy in which no section is allocated: linked, but nothing to load.
Bytes WithoutAllocatedSections(Bytes elf) {
    Elf32_Ehdr eh;
    std::memcpy(&eh, elf.data(), sizeof eh);
    for (unsigned i = 1; i < eh.e_shnum; ++i) {
        Elf32_Shdr sh;
        std::memcpy(&sh, Section(elf, i), sizeof sh);
        sh.sh_flags &= ~static_cast<Elf32_Word>(SHF_ALLOC);
        std::memcpy(Section(elf, i), &sh, sizeof sh);
    }
    return elf;
}

// The file cut just before its section table.
Bytes CutBeforeSectionTable(const Bytes& elf) {
    Elf32_Ehdr eh;
    std::memcpy(&eh, elf.data(), sizeof eh);
    return Bytes(elf.begin(), elf.begin() + eh.e_shoff);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: make_loader_fixtures OUTDIR CART.gba CART.elf CART5.elf STRIPPED.elf [ARM.gba]\n";
        return 2;
    }
    try {
        const std::string out = argv[1];
        const Bytes game = ReadFile(argv[2]);
        const Bytes elf = ReadFile(argv[3]);
        const Bytes elf5 = ReadFile(argv[4]);
        const Bytes stripped = ReadFile(argv[5]);
        const Bytes readme = Text("This archive holds a cartridge image.\n");
        auto zip = [&](const std::string& name, const std::vector<Entry>& entries, const char* comment = nullptr) {
            WriteZip(out + "/" + name, entries, comment);
        };

        zip("text_then_game.zip", {{"readme.txt", readme}, {"game.GBA", game}});
        zip("game_stored.zip", {{"game.agb", game, true}});
        zip("bad_crc.zip", {{"game.gba", game, true, true}});
        zip("claims_more.zip", {{"game.gba", game, true, false, game.size() + 64}});
        zip("duplicates_only.zip", {{"notes.txt", readme}, {"notes.txt", readme}, {"notes.txt", readme}});
        zip("duplicates_then_game.zip", {{"notes.txt", readme}, {"notes.txt", readme}, {"game.rom", game}});
        zip("no_cartridge.zip", {{"readme.txt", readme}, {"game.gba.txt", game}, {"folder.gba/", {}}});
        zip("empty.zip", {});
        zip("empty_commented.zip", {}, "an archive with nothing in it");
        zip("name_127.zip", {{std::string(123, 'n') + ".bin", game}});
        zip("name_128.zip", {{std::string(124, 'n') + ".bin", game}});
        zip("size_191.zip", {{"game.gba", Bytes(game.begin(), game.begin() + 191)}});
        zip("size_192.zip", {{"game.gba", Bytes(game.begin(), game.begin() + 192)}});
        Bytes big(32u << 20, 0);
        std::copy(game.begin(), game.end(), big.begin());
        zip("size_32m.zip", {{"big.gba", big}});
        big.push_back(0);
        zip("size_32m_plus1.zip", {{"big.gba", big}});

        const Bytes whole = ReadFile(out + "/text_then_game.zip");
        WriteFile(out + "/truncated.zip", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
        if (argc > 6) zip("arm.zip", {{"arm.gba", ReadFile(argv[6])}});

        WriteFile(out + "/truncated.elf", Bytes(elf.begin(), elf.begin() + elf.size() / 2));
        Bytes badMagic = elf;
        badMagic[1] = 'X';
        WriteFile(out + "/bad_magic.elf", badMagic);
        WriteFile(out + "/bad_text.elf", WithSectionBeyondEnd(elf, ".text"));
        WriteFile(out + "/bad_debug_info.elf", WithSectionBeyondEnd(elf, ".debug_info"));
        WriteFile(out + "/bad_debug_twice.elf", WithSectionFieldOf(elf, ".debug_line", ".debug_info", &Elf32_Shdr::sh_name));
        WriteFile(out + "/bad_debug_garbage.elf", WithSectionGarbage(elf, ".debug_info"));
        // Damaged range lists make libdwarf free memory twice; moved into
        // another section they are caught before libdwarf sees them.
        WriteFile(out + "/rnglists_garbage.elf", WithSectionGarbage(elf5, ".debug_rnglists", ~0u));
        WriteFile(out + "/rnglists_moved.elf", WithSectionFieldOf(elf5, ".debug_rnglists", ".text", &Elf32_Shdr::sh_offset));

        WriteFile(out + "/machine_x86.elf", WithHeaderField<Elf32_Half>(elf, &Elf32_Ehdr::e_machine, EM_386));
        WriteFile(out + "/relocatable.elf", WithHeaderField<Elf32_Half>(elf, &Elf32_Ehdr::e_type, ET_REL));
        WriteFile(out + "/no_sections.elf",
                  WithHeaderField<Elf32_Half>(WithHeaderField<Elf32_Off>(elf, &Elf32_Ehdr::e_shoff, 0),
                                              &Elf32_Ehdr::e_shnum, 0));
        WriteFile(out + "/nothing_loadable.elf", WithoutAllocatedSections(elf));
        WriteFile(out + "/stripped_truncated.elf", CutBeforeSectionTable(stripped));
    } catch (const std::exception& e) {
        std::cerr << "make_loader_fixtures: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
