// Encoders for the BIOS's published compression formats, written from the
// formats alone, so that the built-in BIOS decoders are checked against an
// independent implementation.
#pragma once

#include <vector>

#include "core/types.h"

namespace bios_test {

// LZ77 (type 0x10): greedy longest match within 4096 bytes, lengths 3-18.
// minDistance 2 keeps back-references off the byte just written, as the
// published VRAM decoder needs; 1 allows every distance.
std::vector<u8> EncodeLz77(const std::vector<u8>& data, u32 minDistance = 1);

// Huffman (type 0x20) with 4- or 8-bit units; data.size() must be a multiple
// of 4 and the data may use at most 60 distinct units (the tree's 6-bit
// child offsets then always reach).
std::vector<u8> EncodeHuffman(const std::vector<u8>& data, u32 unitBits);

// Run-length (type 0x30): runs of 3-130 equal bytes, literal blocks of 1-128.
std::vector<u8> EncodeRunLength(const std::vector<u8>& data);

// Differences (type 0x81 for bytes, 0x82 for halfwords).
std::vector<u8> EncodeDiff8(const std::vector<u8>& data);
std::vector<u8> EncodeDiff16(const std::vector<u8>& data);

}  // namespace bios_test
