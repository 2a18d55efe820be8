// Makes the reader's table from code page 936 (GBK) to Unicode, with glibc's
// iconv, as a C array for the base image: one u16 for each lead byte 0x81 to
// 0xFE and trail byte 0x40 to 0xFE but 0x7F, 0 where the pair means nothing.
//
//   make_gbk_table OUT.c
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_gbk_table OUTPUT.c\n");
        return 2;
    }
    const iconv_t cd = iconv_open("UTF-32LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("make_gbk_table: iconv from CP936");
        return 1;
    }
    std::string s =
        "/* Made by make_gbk_table with glibc's iconv: code page 936 to Unicode. */\n"
        "#include \"reader.h\"\n\n"
        "const u16 kGbkToUnicode[GBK_LEADS * GBK_TRAILS] = {";
    int n = 0, mapped = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            uint8_t out[8] = {};
            char* inp = in;
            char* outp = reinterpret_cast<char*>(out);
            size_t inLeft = 2, outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            uint32_t code = 0;
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 &&
                outLeft == sizeof out - 4) {
                code = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
                if (code > 0xFFFF) code = 0;
            }
            if (code) ++mapped;
            s += n++ % 12 ? " " : "\n   ";
            s += std::to_string(code) + ",";
        }
    s += "\n};\n";
    iconv_close(cd);
    // GBK holds some 21,900 characters; far fewer means iconv is not the one expected.
    if (mapped < 21000) {
        std::fprintf(stderr, "make_gbk_table: iconv mapped only %d pairs of CP936\n", mapped);
        return 1;
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
