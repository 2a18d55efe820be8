// The bytes of a WAV file of PCM samples: "RIFF"/"WAVE" with its "fmt " and
// "data" chunks, little-endian. For sounds made by the program's own tools
// and tests.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace wav {

constexpr std::size_t kHeaderSize = 44;
// The most data bytes a header can give.
constexpr std::uint64_t kMaxDataSize = 0xFFFFFFFFull - 36;

// The header of a file whose data chunk is dataSize bytes of interleaved
// samples, `channels` per frame at `rate` frames a second; 8-bit samples are
// unsigned (128 is silence), 16-bit ones signed. A dataSize past
// kMaxDataSize is given as kMaxDataSize.
inline std::array<std::uint8_t, kHeaderSize> Header(std::uint32_t rate, std::uint16_t channels,
                                                   std::uint16_t bitsPerSample, std::uint64_t dataSize) {
    if (dataSize > kMaxDataSize) dataSize = kMaxDataSize;
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::size_t at = 0;
    auto put = [&](std::uint32_t v, int size) {
        for (int k = 0; k < size; ++k) bytes[at++] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    auto tag = [&](const char* t) {
        for (int k = 0; k < 4; ++k) bytes[at++] = static_cast<std::uint8_t>(t[k]);
    };
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(channels) * (bitsPerSample / 8);
    tag("RIFF");
    put(static_cast<std::uint32_t>(36 + dataSize), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(channels, 2);
    put(rate, 4);
    put(rate * frameBytes, 4);
    put(frameBytes, 2);
    put(bitsPerSample, 2);
    tag("data");
    put(static_cast<std::uint32_t>(dataSize), 4);
    return bytes;
}

// A whole file of 16-bit samples.
inline std::vector<std::uint8_t> Pcm16(std::uint32_t rate, std::uint16_t channels,
                                       std::span<const std::int16_t> samples) {
    const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    const auto header = Header(rate, channels, 16, dataSize);
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(kHeaderSize + dataSize);
    for (std::int16_t s : samples) {
        const auto v = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

}  // namespace wav
