// The bytes of a WAV file of 16-bit PCM samples: "RIFF"/"WAVE" with its
// "fmt " and "data" chunks, little-endian. For sounds made by the program's
// own tools and tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace wav {

// Interleaved samples, `channels` per frame, at `rate` frames a second.
inline std::vector<std::uint8_t> Pcm16(std::uint32_t rate, std::uint16_t channels,
                                       std::span<const std::int16_t> samples) {
    const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + dataSize);
    auto put = [&](std::uint32_t v, int size) {
        for (int k = 0; k < size; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    auto tag = [&](const char* t) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(t[k]));
    };
    const std::uint32_t frameBytes = 2u * channels;
    tag("RIFF");
    put(36 + dataSize, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(channels, 2);
    put(rate, 4);
    put(rate * frameBytes, 4);
    put(frameBytes, 2);
    put(16, 2);
    tag("data");
    put(dataSize, 4);
    for (std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
    return bytes;
}

}  // namespace wav
