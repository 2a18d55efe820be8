#include "core/machine/elf_image.h"

#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/machine/elf_sections.h"
#include "core/machine/rom_image.h"

namespace {

// Where a section's bytes go in memory at load time. A section linked to run
// from work RAM but stored in the cartridge (linker "AT > rom") has its
// cartridge address only in the program header of its segment; like
// objcopy -O binary, take it from there.
u32 LoadAddress(const Elf32_Shdr& sh, const Elf32_Phdr* ph, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Elf32_Phdr& p = ph[i];
        if (p.p_type != PT_LOAD || p.p_filesz == 0) continue;
        const bool inFile = sh.sh_offset >= p.p_offset &&
                            u64{sh.sh_offset} + sh.sh_size <= u64{p.p_offset} + p.p_filesz;
        const bool inMemory = sh.sh_addr >= p.p_vaddr &&
                              u64{sh.sh_addr} + sh.sh_size <= u64{p.p_vaddr} + p.p_memsz;
        if (inFile && inMemory) return p.p_paddr + (sh.sh_offset - p.p_offset);
    }
    return sh.sh_addr;
}

}  // namespace

ElfImage::~ElfImage() { Release(); }

int ElfImage::Open(int fd, std::string* error) {
    Release();
    records.clear();
    lineTableNote.clear();
    imageSize_ = 0;
    if (fd < 0) {
        *error = "no file to read";
        return -1;
    }
    fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = "the file cannot be examined";
        return -3;
    }
    const ElfSectionCheck check = CheckElfSections(fd, static_cast<u64>(st.st_size));
    if (!check.refusal.empty()) {
        *error = check.refusal;
        return -3;
    }
    if (elf_version(EV_CURRENT) == EV_NONE) {
        *error = "libelf refuses its own version";
        return -2;
    }
    elf_ = elf_begin(fd, ELF_C_READ, nullptr);
    if (!elf_ || elf_kind(elf_) != ELF_K_ELF || !elf32_getehdr(elf_)) {
        *error = std::string("not a readable ELF file (") + elf_errmsg(-1) + ")";
        return -3;
    }
    if (!LayOut(error)) return -5;
    if (imageSize_ == 0) {
        *error = "nothing to load (no section holds cartridge contents)";
        return -5;
    }

    if (!check.debugProblem.empty()) {
        lineTableNote = "line tables not read: " + check.debugProblem;
        return 0;
    }
    // Debug information never refuses a cartridge: damaged, it only leaves
    // the program without line tables, and the note says why.
    std::string dwarfError;
    switch (ReadLineTables(elf_, kMaxLineTables, &records, &dwarfError)) {
        case DwarfLinesResult::Failed:
        case DwarfLinesResult::NotRead:
            records.clear();
            lineTableNote = "line tables not read: " + dwarfError;
            break;
        default:
            break;
    }
    return 0;
}

// The layout is made once and serves both ImageSize and CopySections. The
// image starts at the entry point. Sections go to their load address when it
// lies in the image's 32 MB; sections outside it, and those linked for
// internal work RAM (addresses 0x03xxxxxx), are appended behind what is
// already placed. Sections in section-header order; the end never moves
// backwards, and bytes already placed win over a later overlapping section.
bool ElfImage::LayOut(std::string* error) {
    const Elf32_Ehdr* eh = elf32_getehdr(elf_);
    const u32 entry = eh->e_entry;  // the cartridge or work RAM start (checked)

    size_t phCount = 0;
    const Elf32_Phdr* ph = nullptr;
    if (elf_getphdrnum(elf_, &phCount) == 0 && phCount > 0) ph = elf32_getphdr(elf_);
    if (!ph) phCount = 0;

    struct Placed {
        Elf_Scn* scn;
        u32 sectionSize;
        u32 offset;
        u32 skip;
        u32 size;
    };
    std::vector<Placed> placed;
    u64 end = 0;
    for (Elf_Scn* scn = elf_nextscn(elf_, nullptr); scn; scn = elf_nextscn(elf_, scn)) {
        const Elf32_Shdr* sh = elf32_getshdr(scn);
        if (!sh) {
            *error = "damaged section header";
            return false;
        }
        if (sh->sh_size == 0 || sh->sh_addr == 0 || sh->sh_type == SHT_NOBITS || !(sh->sh_flags & SHF_ALLOC))
            continue;
        if (sh->sh_size > kMaxRomSize) {
            *error = "a section is larger than 32 MB";
            return false;
        }
        const u32 load = LoadAddress(*sh, ph, phCount);
        const bool internalRam = ((load >> 24) & 0xF) == 3;
        const u64 offset = !internalRam && load >= entry && load - entry < kMaxRomSize ? load - entry : end;
        const u64 sectionEnd = offset + sh->sh_size;
        if (sectionEnd <= end) continue;  // wholly inside placed data
        const u64 skip = offset < end ? end - offset : 0;
        end = sectionEnd;
        if (end > kMaxRomSize) {
            *error = "the sections need more than 32 MB";
            return false;
        }
        placed.push_back({scn, static_cast<u32>(sh->sh_size), static_cast<u32>(offset + skip),
                          static_cast<u32>(skip), static_cast<u32>(sh->sh_size - skip)});
    }

    pieces_.clear();
    for (const Placed& p : placed) {
        Elf_Data* d = elf_rawdata(p.scn, nullptr);
        if (!d || !d->d_buf || d->d_size != p.sectionSize) {
            *error = "a section's data cannot be read (damaged or truncated file)";
            pieces_.clear();
            return false;
        }
        pieces_.push_back({p.offset, static_cast<const u8*>(d->d_buf) + p.skip, p.size});
    }
    imageSize_ = static_cast<u32>(end);
    return true;
}

bool ElfImage::CopySections(u8* dest, u32 destSize) const {
    if (imageSize_ > destSize || (imageSize_ > 0 && !dest)) return false;
    u32 cursor = 0;
    for (const Piece& p : pieces_) {
        if (p.offset < cursor || p.offset > imageSize_ || p.size > imageSize_ - p.offset) return false;
        std::memset(dest + cursor, 0, p.offset - cursor);
        std::memcpy(dest + p.offset, p.data, p.size);
        cursor = p.offset + p.size;
    }
    if (cursor != imageSize_) return false;
    return true;
}

void ElfImage::Release() {
    pieces_.clear();
    if (elf_) {
        elf_end(elf_);
        elf_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
