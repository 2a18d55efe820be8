// LzPack: the byte-stream compressor of the savestate file. A Lempel-Ziv
// scheme with a bit-granular code stream (most significant bit first):
//
//   0   bbbbbbbb            literal byte b
//   111 dddd                d = 0: a zero byte; else copy the byte d back
//   110 bbbbbbbb            offset b >> 1, length 2 + (b & 1); offset 0 ends
//   10  gamma G [lo] gamma L  G = 2: the last offset again; else offset
//                           ((G - 3) << 8) | lo. The length is L plus 2, 1
//                           or 0 depending on the offset's range.
//
// Byte 0 of a stream is the first input byte, stored as it is.
#pragma once

#include "core/types.h"

// Called every 64 codes and once at the end with the percentage of the
// input consumed and the packed bytes written so far; a non-zero answer stops
// the packer early (the stream then unpacks to a prefix of the input).
using LzProgressFn = u32 (*)(u32 percent, u32 packedBytes);

// Size of a stream of literals only: the most LzPack can write for `length`
// input bytes.
constexpr u32 LzPackBound(u32 length) { return static_cast<u32>((9ull * length + 10 + 7) / 8); }

// Packs length (>= 1) bytes of src into dst, which must hold
// LzPackBound(length) bytes. Returns the packed length, or 0 when the input
// is empty or the match tables cannot be allocated.
u32 LzPack(const u8* src, u8* dst, u32 length, LzProgressFn progress);

// Unpacks a stream of packedLength bytes into dst (capacity bytes). Returns
// the unpacked length, or 0 when the stream is damaged: a code that reads
// past the packed bytes, writes past the capacity, copies from before dst or
// from the byte being written, or an oversized gamma code. *consumed (when
// given) receives the packed bytes up to the end code, so that bytes after
// the stream can be told apart.
u32 LzUnpack(const u8* src, u32 packedLength, u8* dst, u32 capacity, u32* consumed = nullptr);

// Exposed for tests: bit length of a gamma code for v >= 2.
u32 GammaLength(u32 v);
