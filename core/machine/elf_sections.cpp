/*
 * Examines an ELF file's headers with plain reads, so that ElfImage::Open can turn a file down
 * before libelf or libdwarf sees it. CheckElfSections goes from the identification bytes to the
 * header, the program header table and the section table, each step relying on the bounds the
 * earlier ones proved. Trouble in what the image needs becomes a refusal, which ends the check at
 * once. Trouble found afterwards by DebugSectionProblem is reported apart and costs only the line
 * tables.
 */
#include "core/machine/elf_sections.h"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr u32 kCartStart = 0x08000000;
constexpr u32 kEwramStart = 0x02000000;
// More than a cartridge and its debug information ever need unpacked; zlib
// cannot expand data by much more than 1032 times.
constexpr u64 kMaxUnpackedSection = 64u << 20;
constexpr u64 kMaxUnpackRatio = 1100;

// Reads exactly n bytes or fails; a file that ends early is a failure, while n = 0 succeeds. pread
// leaves the descriptor's file position alone.
bool ReadAt(int fd, u64 offset, void* dest, size_t n) {
    u8* out = static_cast<u8*>(dest);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// The text is 10 characters and a terminator, for example 0x08000000.
std::string Hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// The section headers with their names. Unreadable names do not make the table unusable: the
// headers stay available and Name falls back to the section's number.
class SectionTable {
public:
    SectionTable(int fd, u64 fileSize, std::vector<Elf32_Shdr> headers, u32 namesIndex)
        : headers_(std::move(headers)) {
        // Index 0 is the reserved null section and means that the file has no names section.
        if (namesIndex == 0 || namesIndex >= headers_.size()) return;
        const Elf32_Shdr& sh = headers_[namesIndex];
        // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010, where 32
        // bits would wrap to 0x10 and pass. The test also limits the resize below to the file's
        // size.
        if (sh.sh_type == SHT_NOBITS || u64{sh.sh_offset} + sh.sh_size > fileSize) return;
        names_.resize(sh.sh_size);
        if (!ReadAt(fd, sh.sh_offset, names_.data(), names_.size())) names_.clear();
        namesRead_ = !names_.empty();
    }

    size_t Count() const { return headers_.size(); }
    const Elf32_Shdr& operator[](size_t i) const { return headers_[i]; }
    bool NamesRead() const { return namesRead_; }

    // The section's name for a message: printable, short, or its number.
    std::string Name(size_t i) const {
        const u32 at = headers_[i].sh_name;
        std::string name;
        if (at < names_.size()) {
            // The bound on k matters because the last name may lack its terminator.
            for (size_t k = at; k < names_.size() && names_[k] != 0 && name.size() < 40; ++k)
                name += (names_[k] >= 0x20 && names_[k] < 0x7F) ? static_cast<char>(names_[k]) : '?';
        }
        return name.empty() ? "number " + std::to_string(i) : name;
    }

private:
    std::vector<Elf32_Shdr> headers_;
    std::vector<u8> names_;
    bool namesRead_ = false;
};

// SHT_NOBITS sections such as .bss have a size but no bytes in the file, so their offsets must not
// be held against the file's end.
bool HasContents(const Elf32_Shdr& sh) { return sh.sh_type != SHT_NOBITS && sh.sh_type != SHT_NULL && sh.sh_size > 0; }

// A section the layout copies into the image.
bool IsLoaded(const Elf32_Shdr& sh) { return (sh.sh_flags & SHF_ALLOC) && sh.sh_addr != 0 && HasContents(sh); }

// The size a compressed section claims once unpacked, or 0.
u64 UnpackedSize(int fd, const Elf32_Shdr& sh, const std::string& name) {
    // A header that cannot be read yields the largest u64, which is above any limit, so the caller
    // reports the section instead of taking it for an uncompressed one.
    if (sh.sh_flags & SHF_COMPRESSED) {
        Elf32_Chdr ch;
        if (sh.sh_size < sizeof ch || !ReadAt(fd, sh.sh_offset, &ch, sizeof ch)) return ~u64{0};
        return ch.ch_size;
    }
    if (name.rfind(".zdebug", 0) == 0) {
        u8 head[12];
        if (sh.sh_size < sizeof head || !ReadAt(fd, sh.sh_offset, head, sizeof head)) return ~u64{0};
        if (std::memcmp(head, "ZLIB", 4) != 0) return 0;
        u64 size = 0;
        // The size after the "ZLIB" mark is big-endian whatever the file's byte order: 00 00 00 00
        // 00 01 00 00 gives 65536.
        for (int k = 4; k < 12; ++k) size = (size << 8) | head[k];
        return size;
    }
    return 0;
}

// Problems of the sections that are not loaded; "" when there are none.
std::string DebugSectionProblem(int fd, u64 fileSize, const SectionTable& table) {
    // Without names, the older .zdebug compression could not be recognised, as no section flag
    // marks it.
    if (!table.NamesRead()) return "the section names cannot be read";
    struct Range {
        u64 start, end;
        size_t index;
    };
    std::vector<Range> ranges;
    for (size_t i = 1; i < table.Count(); ++i) {
        const Elf32_Shdr& sh = table[i];
        // Loaded sections take part too, so a debug section that shares file bytes with program
        // data is found by the overlap test.
        if (!HasContents(sh)) continue;
        const u64 end = u64{sh.sh_offset} + sh.sh_size;
        if (end > fileSize) return "section " + table.Name(i) + " lies past the end of the file";
        ranges.push_back({sh.sh_offset, end, i});
        if (!(sh.sh_flags & SHF_ALLOC)) {
            const u64 unpacked = UnpackedSize(fd, sh, table.Name(i));
            // The division rounds down, so a section of 1000 bytes may claim up to 1101099 bytes
            // and is reported from 1101100 on. Uncompressed sections come with 0 and pass.
            if (unpacked > kMaxUnpackedSection || unpacked / kMaxUnpackRatio > sh.sh_size)
                return "section " + table.Name(i) + " claims an unpacked size it cannot have";
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    size_t furthest = 0;
    for (size_t k = 1; k < ranges.size(); ++k) {
        // Ends are exclusive: a section at 0x100 to 0x200 and one starting at 0x200 only touch,
        // while a start at 0x1FC is an overlap.
        if (ranges[k].start < ranges[furthest].end)
            return "sections " + table.Name(ranges[furthest].index) + " and " + table.Name(ranges[k].index) +
                   " overlap in the file";
        if (ranges[k].end > ranges[furthest].end) furthest = k;
    }
    return "";
}

}  // namespace

ElfSectionCheck CheckElfSections(int fd, u64 fileSize) {
    ElfSectionCheck result;
    auto refuse = [&](const std::string& why) {
        result.refusal = why;
        return result;
    };
    Elf32_Ehdr eh{};
    // Only the bytes that exist are read, so that a tiny file is judged by its first bytes. Three
    // bytes, or none, give "not an ELF file"; twenty bytes with the right mark give the truncation
    // message.
    const size_t identBytes = static_cast<size_t>(std::min<u64>(fileSize, EI_NIDENT));
    if (!ReadAt(fd, 0, eh.e_ident, identBytes)) return refuse("the file cannot be read");
    if (identBytes < SELFMAG || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return refuse("not an ELF file");
    if (fileSize < sizeof eh) return refuse("the file is truncated (it ends inside the ELF header)");
    if (eh.e_ident[EI_CLASS] != ELFCLASS32) return refuse("not a 32-bit ELF file");
    // The section bytes are copied as they are; a big-endian program would
    // reach the little-endian machine with every word reversed.
    if (eh.e_ident[EI_DATA] != ELFDATA2LSB) return refuse("not a little-endian ELF file");
    // The fields after the identification have this layout and byte order only in 32-bit
    // little-endian files, so the whole header is read after those two tests.
    if (!ReadAt(fd, 0, &eh, sizeof eh)) return refuse("the file cannot be read");

    if (eh.e_machine != EM_ARM)
        return refuse("not an ARM executable (it is made for machine type " + std::to_string(eh.e_machine) + ")");
    if (eh.e_type == ET_REL) return refuse("not an ARM executable (a relocatable object file, not linked)");
    if (eh.e_type != ET_EXEC)
        return refuse("not an ARM executable (ELF file type " + std::to_string(eh.e_type) + ")");
    // LayOut takes the entry point as the address of the image's first byte, so any other value
    // would shift the whole image.
    if (eh.e_entry != kCartStart && eh.e_entry != kEwramStart)
        return refuse("not an ARM executable for this machine: its entry point " + Hex(eh.e_entry) +
                      " is neither the start of the cartridge (0x08000000) nor of external work RAM (0x02000000)");
    // A file without program headers is accepted; the layout then uses the sections' own
    // addresses.
    if (eh.e_phnum > 0 &&
        (eh.e_phentsize != sizeof(Elf32_Phdr) || u64{eh.e_phoff} + u64{eh.e_phnum} * sizeof(Elf32_Phdr) > fileSize))
        return refuse("the file is truncated or damaged: its program header table lies past its end");

    if (eh.e_shoff == 0) return refuse("nothing to load (the file has no sections)");
    if (eh.e_shentsize != sizeof(Elf32_Shdr)) return refuse("the file is damaged: its section headers have the wrong size");
    const char* truncated = "the file is truncated: its section table lies past its end";
    // Section 0 must lie inside the file before the count can be known, since the count may be
    // stored in it.
    if (u64{eh.e_shoff} + sizeof(Elf32_Shdr) > fileSize) return refuse(truncated);
    Elf32_Shdr first{};
    if (!ReadAt(fd, eh.e_shoff, &first, sizeof first)) return refuse("the file cannot be read");
    // Files with 0xFF00 sections or more keep the count and the index of the
    // names section in section 0.
    const u64 count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    const u32 namesIndex = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
    // This comes before the vector is made, so a false count cannot allocate more than the file's
    // own size.
    if (u64{eh.e_shoff} + count * sizeof(Elf32_Shdr) > fileSize) return refuse(truncated);
    if (count <= 1) return refuse("nothing to load (the file has no sections)");
    std::vector<Elf32_Shdr> headers(static_cast<size_t>(count));
    if (!ReadAt(fd, eh.e_shoff, headers.data(), headers.size() * sizeof(Elf32_Shdr)))
        return refuse("the file cannot be read");
    const SectionTable table(fd, fileSize, std::move(headers), namesIndex);

    // Only sections that end up in the image can refuse the file here; the same fault in another
    // section is left to DebugSectionProblem.
    for (size_t i = 1; i < table.Count(); ++i) {
        if (IsLoaded(table[i]) && u64{table[i].sh_offset} + table[i].sh_size > fileSize)
            return refuse("the file is truncated or damaged: section " + table.Name(i) + " lies past its end");
    }
    result.debugProblem = DebugSectionProblem(fd, fileSize, table);
    return result;
}
