// Capture of the emulated screen: AVI video, PNG and BMP screenshots and the
// clipboard.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/types.h"

class EmuApp;

namespace capture {

constexpr u32 kWidth = 240, kHeight = 160;
constexpr u32 kBmpFileSize = 76854;
constexpr u32 kFrameBytes = kWidth * kHeight * 2;  // 76800

// A frame-buffer pixel (BGR555, bit 15 the renderer's mark) as RGB555: red
// and blue swapped, bit 15 clear.
inline u16 ToRgb555(u16 p) { return static_cast<u16>(((p >> 10) & 0x1F) | (p & 0x3E0) | ((p & 0x1F) << 10)); }

// The files' bytes, from a whole frame (240 x 160 pixels, top row first).
std::vector<u8> BmpBytes(std::span<const u16> frame);
// Empty with the reason in *why when the library fails.
std::vector<u8> PngBytes(std::span<const u16> frame, std::string* why);
// One video frame: RGB555, the bottom row first.
std::vector<u8> AviFrameBytes(std::span<const u16> frame);

// The commands. Each reports its failures in a box titled "MIRELO ERROR".
void SaveScreenshot(EmuApp& app);
// Writes the current frame to path as PNG (png) or BMP (!png): the whole
// file or, on a failure (shown with its reason), no new file.
bool WriteScreenshot(EmuApp& app, const std::string& path, bool png);
void CopyScreenToClipboard(EmuApp& app);
// Asks for a file and starts recording (sets app.Recording).
void StartAviDialog(EmuApp& app);
// Starts recording into path after the codec choice; false when it did not.
bool StartAvi(EmuApp& app, const std::string& path);
// Ends a recording (clears app.Recording); the file gets its index.
void StopAvi(EmuApp& app);
// Appends the current picture to the recording; after every presented frame.
int WriteAviFrame(EmuApp& app);
// The largest video file written (tests make it small).
void SetAviSizeLimit(std::uint64_t bytes);

}  // namespace capture
