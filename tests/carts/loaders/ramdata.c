/* Initialised data in every RAM section a cartridge can have: tables in
   external and internal work RAM, ordinary .data, a function that runs from
   internal work RAM, constants and a cleared .bss. crt0 copies the RAM
   sections from the cartridge, so they hold the right values only when the
   loader put their bytes at their load addresses. main returns 0x600D when
   every check holds, else the number of the first failed check. */

#define EWRAM_DATA __attribute__((section(".ewram.data")))
#define IWRAM_DATA __attribute__((section(".iwram.data")))
#define IWRAM_CODE __attribute__((section(".iwram.code"), noinline, long_call))

unsigned int ewram_table[8] EWRAM_DATA = {
    0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210,
    0x0F1E2D3C, 0x4B5A6978, 0x8796A5B4, 0xC3D2E1F0,
};
unsigned short iwram_table[6] IWRAM_DATA = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
unsigned int data_word = 0x12345678;
const unsigned int rodata_words[3] = {0xCAFEF00D, 0xDEADBEEF, 0x0BADC0DE};
unsigned int bss_words[4];

IWRAM_CODE unsigned int iwram_sum(const volatile unsigned short* p, int n) {
    unsigned int sum = 0;
    for (int i = 0; i < n; ++i) sum += p[i];
    return sum;
}

static unsigned int xor_words(const volatile unsigned int* p, int n) {
    unsigned int x = 0;
    for (int i = 0; i < n; ++i) x ^= p[i];
    return x;
}

int main(void) {
    const volatile unsigned int* ew = ewram_table;
    if ((unsigned int)ew >> 24 != 0x02) return 1;
    if (xor_words(ew, 8) != (0x01234567u ^ 0x89ABCDEFu ^ 0xFEDCBA98u ^ 0x76543210u ^ 0x0F1E2D3Cu ^
                             0x4B5A6978u ^ 0x8796A5B4u ^ 0xC3D2E1F0u))
        return 2;
    if (ew[7] != 0xC3D2E1F0u) return 3;
    const volatile unsigned short* iw = iwram_table;
    if ((unsigned int)iw >> 24 != 0x03) return 4;
    if (iwram_sum(iw, 6) != 0x16665) return 5;
    if (*(const volatile unsigned int*)&data_word != 0x12345678u) return 6;
    if (xor_words(rodata_words, 3) != (0xCAFEF00Du ^ 0xDEADBEEFu ^ 0x0BADC0DEu)) return 7;
    if (xor_words(bss_words, 4) != 0 || bss_words[3] != 0) return 8;
    return 0x600D;
}
