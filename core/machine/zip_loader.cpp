#include "core/machine/zip_loader.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/machine/rom_image.h"

namespace {

// Names are read into a buffer of this size; longer names fail the load.
constexpr size_t kNameBuffer = 128;
constexpr u32 kReadChunk = 1u << 20;
constexpr const char* kEmptyArchive = "the archive is empty: it holds no cartridge";

// minizip opens archives by name; this open function hands it the stream we
// opened and checked ourselves, so the file read is the file checked.
voidpf ZCALLBACK OpenGivenStream(voidpf, const void* stream, int) { return const_cast<void*>(stream); }

bool EndsWithIgnoringCase(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char a = s[s.size() - n + i];
        const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
        if (lower != suffix[i]) return false;
    }
    return true;
}

bool IsCartridgeName(const std::string& name) {
    return EndsWithIgnoringCase(name, ".gba") || EndsWithIgnoringCase(name, ".bin") ||
           EndsWithIgnoringCase(name, ".agb") || EndsWithIgnoringCase(name, ".rom");
}

// An archive without entries is only its end record (22 bytes and a
// comment of up to 65535); minizip refuses to open it.
bool IsEmptyArchive(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 22) return false;
    const off_t tailSize = std::min<off_t>(st.st_size, 22 + 65535);
    std::vector<u8> tail(static_cast<size_t>(tailSize));
    if (::pread(fd, tail.data(), tail.size(), st.st_size - tailSize) != tailSize) return false;
    for (size_t at = tail.size() - 22 + 1; at-- > 0;) {
        if (LoadLe32(tail.data() + at) != 0x06054B50) continue;
        const u16 commentSize = LoadLe16(tail.data() + at + 20);
        if (at + 22 + commentSize != tail.size()) continue;
        return LoadLe16(tail.data() + at + 8) == 0 && LoadLe16(tail.data() + at + 10) == 0;
    }
    return false;
}

// Reads the current entry (already found by the walk) into rom.
int TakeEntry(unzFile zip, const unz_file_info64& info, const std::string& name, RomImage* rom,
              std::string* error) {
    if (info.uncompressed_size > kMaxRomSize) {
        *error = "entry " + name + " is larger than 32 MB";
        return -1;
    }
    if (info.uncompressed_size < kRomHeaderSize) {
        *error = "entry " + name + " is too short for a cartridge (under 192 bytes)";
        return -1;
    }
    if (info.flag & 1) {
        *error = "entry " + name + " is encrypted";
        return -1;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        *error = "entry " + name + " cannot be opened (damaged archive or unknown compression)";
        return -1;
    }
    const u32 size = static_cast<u32>(info.uncompressed_size);
    if (!rom->AllocateData(size)) {
        unzCloseCurrentFile(zip);
        *error = "out of memory for the image";
        return -1;
    }
    u32 got = 0;
    while (got < size) {
        const int n = unzReadCurrentFile(zip, rom->data + got, std::min(size - got, kReadChunk));
        if (n <= 0) {
            unzCloseCurrentFile(zip);
            *error = n == 0 ? "entry " + name + " ends early" : "entry " + name + " cannot be read (damaged data)";
            return -1;
        }
        got += static_cast<u32>(n);
    }
    const int rc = unzCloseCurrentFile(zip);
    if (rc == UNZ_CRCERROR) {
        *error = "entry " + name + " fails its CRC check";
        return -1;
    }
    if (rc != UNZ_OK) {
        *error = "entry " + name + " cannot be read (damaged data)";
        return -1;
    }
    return 0;
}

}  // namespace

int LoadZipCartridge(int fd, RomImage* rom, std::string* error) {
    if (IsEmptyArchive(fd)) {
        ::close(fd);
        *error = kEmptyArchive;
        return -1;
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        *error = "the file cannot be read";
        return -1;
    }
    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    io.zopen64_file = OpenGivenStream;
    // On failure minizip closes the stream it was given.
    unzFile zip = unzOpen2_64(stream, &io);
    if (!zip) {
        *error = "not a ZIP archive (or a damaged one)";
        return -1;
    }

    // The walk goes strictly forward from entry to entry. Locating an entry
    // again by its name would jump back to the first entry of that name, and
    // an archive with two entries of one name would never end.
    int result = -1;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry == 0) {
        *error = kEmptyArchive;
        unzClose(zip);
        return -1;
    }
    int rc = unzGoToFirstFile(zip);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char nameBuffer[kNameBuffer];
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            *error = "damaged archive directory";
            break;
        }
        if (info.size_filename >= kNameBuffer) {
            *error = "an entry name is 128 characters or longer";
            break;
        }
        const std::string name(nameBuffer, info.size_filename);
        if (IsCartridgeName(name)) {
            result = TakeEntry(zip, info, name, rom, error);
            break;
        }
        rc = unzGoToNextFile(zip);
    }
    if (rc == UNZ_END_OF_LIST_OF_FILE)
        *error = "the archive holds no cartridge (no entry ending in .gba, .bin, .agb or .rom)";
    else if (rc != UNZ_OK)
        *error = "damaged archive directory";
    unzClose(zip);
    return result;
}
