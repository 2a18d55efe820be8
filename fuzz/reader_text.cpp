// The reader in TavikPack's base image (ARM code, run in the emulator) over
// a file it is given: the input's first byte is the length of the file's
// name (up to 63), that many bytes are the name, the rest the file. The
// image holds the kit's font and that file; the reader opens it, pages on,
// to the end, back and to the start, and returns to the list. When the
// list does not come back, the reader hung or went astray.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_machine.h"

namespace {

std::vector<uint8_t> ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "reader_text: cannot read %s\n", path);
        std::abort();
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void AddRecord(std::vector<uint8_t>* image, const std::string& name, const uint8_t* data, size_t size) {
    std::vector<uint8_t> record(272, 0);
    std::copy(name.begin(), name.end(), record.begin());
    const uint32_t fields[3] = {0, static_cast<uint32_t>(size), static_cast<uint32_t>(size & 1)};
    for (int f = 0; f < 3; ++f)
        for (int b = 0; b < 4; ++b) record[260 + 4 * f + b] = static_cast<uint8_t>(fields[f] >> (8 * b));
    image->insert(image->end(), record.begin(), record.end());
    image->insert(image->end(), data, data + size);
    if (size & 1) image->push_back(0x21);
}

uint16_t HeldKeys;
void ReadKeys() { emu::SetKeyInput(static_cast<uint16_t>(~HeldKeys & emu::kNoKeysPressed)); }

void RunFrames(int n) {
    for (int i = 0; i < n; ++i) emu::RunFrameFn();
}

// Holds keys two frames, then waits two and as many more as the reader
// may need.
void Press(uint16_t keys, int more = 0) {
    HeldKeys = keys;
    RunFrames(2);
    HeldKeys = 0;
    RunFrames(2 + more);
}

std::vector<uint16_t> Screen() {
    const auto frame = emu::FrameBuffer();
    return std::vector<uint16_t>(frame.begin(), frame.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> base = ReadAll(READER_BASE_IMAGE);
    static const std::vector<uint8_t> font = ReadAll(READER_FONT_FILE);
    static FuzzInputFile input("input.gba");
    if (size == 0) return 0;
    const size_t nameLen = std::min<size_t>(data[0] % 64, size - 1);
    // A name as TavikPack stores one: no NUL, no backslash inside.
    std::string name = "\\";
    for (size_t i = 0; i < nameLen; ++i) name += data[1 + i] == 0 || data[1 + i] == '\\' ? '_' : char(data[1 + i]);
    if (name.size() == 1) name += 'a';

    std::vector<uint8_t> image = base;
    image.resize(0x70000, 0);
    AddRecord(&image, "\\.shell\\font.fnt", font.data(), font.size());
    AddRecord(&image, name, data + 1 + nameLen, size - 1 - nameLen);
    image.resize(image.size() + 272, 0);

    StartFuzzMachine();
    EmuCallbacks.ReadKeys = ReadKeys;
    HeldKeys = 0;
    std::string why;
    emu::RomPtr rom = emu::LoadCartridge(input.Write(image.data(), image.size()), &why);
    if (!rom) {
        std::fprintf(stderr, "reader_text: the image does not load: %s\n", why.c_str());
        std::abort();
    }
    emu::InsertRom(rom.get());
    RunFrames(4);
    const std::vector<uint16_t> list = Screen();
    // START counts every page of the text: a frame is at least 2 KB of it.
    const int counting = static_cast<int>(size / 2048);
    Press(0x001);
    Press(0x080);
    Press(0x080);
    Press(0x008, counting);
    Press(0x040);
    Press(0x008, counting);
    Press(0x002);
    RunFrames(2);
    const bool back = Screen() == list;
    emu::RemoveRom();
    if (!back) {
        std::fprintf(stderr, "reader_text: the reader did not come back to the list\n");
        std::abort();
    }
    return 0;
}
