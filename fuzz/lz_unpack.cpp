// LzUnpack on any stream; whatever unpacks must pack and unpack again to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/machine/lzpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr u32 kCapacity = 1u << 16;
    if (size > kCapacity) return 0;
    std::vector<u8> out(kCapacity);
    const u32 n = LzUnpack(data, static_cast<u32>(size), out.data(), kCapacity);
    // No output leaves nothing to pack, so the input ends here.
    if (n == 0) return 0;
    if (n > kCapacity) __builtin_trap();
    std::vector<u8> packed(LzPackBound(n));
    // The buffer has the size LzPackBound names for n bytes, so a longer result breaks that bound.
    const u32 packedLength = LzPack(out.data(), packed.data(), n, nullptr);
    if (packedLength == 0 || packedLength > packed.size()) __builtin_trap();
    std::vector<u8> again(n);
    // The room given is exactly n, so the second unpacking must fit without a byte to spare.
    if (LzUnpack(packed.data(), packedLength, again.data(), n) != n) __builtin_trap();
    if (std::memcmp(again.data(), out.data(), n) != 0) __builtin_trap();
    return 0;
}
