// Fixed-width types and little-endian host memory helpers shared by the core.
#pragma once

#include <cstdint>
#include <cstring>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

// Host memory is accessed through memcpy so unaligned or type-punned reads
// stay defined; compilers turn these into single loads and stores. The host
// and the emulated machine are both little-endian.
inline u16 LoadLe16(const void* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline u32 LoadLe32(const void* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StoreLe16(void* p, u16 v) { std::memcpy(p, &v, 2); }
inline void StoreLe32(void* p, u32 v) { std::memcpy(p, &v, 4); }

static_assert(sizeof(void*) >= 4);
