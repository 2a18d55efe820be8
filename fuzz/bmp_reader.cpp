// TavikPack's BMP reader: the input as a BMP file, read in each output form;
// a 16-bit result becomes the stored picture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/pack/bmp_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports short pixel data on stdout.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input("input.bmp");
    const std::string& path = input.Write(data, size);
    const struct {
        int outBits, altEncoding, leadBytes;
    } forms[] = {{16, 0, 0}, {16, 1, 0}, {24, 0, 0}, {8, 0, 3}};
    for (const auto& form : forms) {
        std::vector<u8> pixels;
        int width = 0, height = 0;
        std::string why;
        if (LoadBmpFile(path.c_str(), &pixels, form.outBits, &width, &height, form.altEncoding, form.leadBytes,
                        &why) != 0) {
            // Every picture left out says why.
            if (why.empty()) __builtin_trap();
            continue;
        }
        if (!why.empty()) __builtin_trap();
        const size_t expected = static_cast<size_t>(form.leadBytes) +
                                static_cast<size_t>(form.outBits / 8) * static_cast<size_t>(width) *
                                    static_cast<size_t>(height);
        if (pixels.size() != expected || width % 4 != 0) __builtin_trap();
        if (form.outBits == 16 && form.leadBytes == 0) {
            std::vector<u8> trans;
            if (MakeTransPicture(pixels, width, height, &trans) && trans.size() != 8 + pixels.size())
                __builtin_trap();
        }
    }
    return 0;
}
