// An ELF executable as a cartridge: its allocated sections laid out into an
// image, and the line tables of its compilation units.
#pragma once

#include <string>
#include <vector>

#include "core/machine/dwarf_lines.h"
#include "core/types.h"

struct Elf;

class ElfImage {
public:
    ElfImage() = default;
    ~ElfImage();
    ElfImage(const ElfImage&) = delete;
    ElfImage& operator=(const ElfImage&) = delete;

    // Takes ownership of fd. 0 ok (also without debug information, or when
    // it is damaged or could not be read: see lineTableNote), -1 no
    // descriptor, -2 libelf version refused, -3 not a linked 32-bit
    // little-endian ARM program that starts at the cartridge or external work
    // RAM, or a truncated one, -5 sections that cannot be laid out (damaged,
    // nothing to load, or an image above the cartridge limit). *error says
    // why.
    int Open(int fd, std::string* error);

    // The image the sections occupy, in bytes.
    u32 ImageSize() const { return imageSize_; }
    // Writes the image into dest (destSize bytes, at least ImageSize);
    // false when it does not fit. Gaps between sections become zeros.
    bool CopySections(u8* dest, u32 destSize) const;
    // Closes libelf and the descriptor; the line tables stay.
    void Release();

    // At most kMaxLineTables units are read.
    static constexpr size_t kMaxLineTables = 100;
    std::vector<LineTableRecord> records;
    // Why the debug information was left unread although the program
    // loaded ("" when it was read or there is none).
    std::string lineTableNote;

private:
    struct Piece {
        u32 offset;      // in the image
        const u8* data;  // owned by libelf until Release
        u32 size;
    };
    bool LayOut(std::string* error);

    int fd_ = -1;
    Elf* elf_ = nullptr;
    std::vector<Piece> pieces_;
    u32 imageSize_ = 0;
};
