/*
 * Turns the emulator's picture into image files, clipboard images and video. Screenshots and video
 * frames start from a copy of the frame buffer taken under the emulation lock, so encoding, disk
 * writes and error boxes come after its release. Pixels keep red in the low five bits; BMP and AVI
 * convert them with ToRgb555, while the PNG and clipboard code unpacks the channels itself. One
 * shared Recorder holds the video: StartAvi opens the writer and sets app.Recording, WriteAviFrame
 * adds a frame per call while that is set, and StopAvi closes the file and clears the flag.
 */
#include "frontend/app/capture.h"

#include <png.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/image.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "frontend/app/app.h"
#include "frontend/app/codec_dialog.h"
#include "frontend/app/main_window.h"
#include "platform/avi/avi_writer.h"
#include "platform/files/file_replace.h"

namespace capture {

namespace {

struct Recorder {
    std::unique_ptr<avi::Writer> writer;
    std::uint64_t limit = avi::Writer::kRiffLimit;
};
// The static object outlives single recordings, so a size limit stays in force until it is set
// again, while StopAvi drops the writer.
Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

void PutLe16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
// Low byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
void PutLe32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// The current frame, copied under the emulation lock.
std::vector<u16> CurrentFrame() {
    emu::EmulationLock lock;
    const std::span<const u16> frame = emu::FrameBuffer();
    // The vector is built before the lock's destructor runs, so the copy is complete when the lock
    // is released.
    return std::vector<u16>(frame.begin(), frame.end());
}

// libpng's write callback: appends to the vector kept as its I/O pointer.
void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

std::vector<u8> BmpBytes(std::span<const u16> frame) {
    // Header fields not written below stay zero, among them the compression field, where zero
    // means uncompressed.
    std::vector<u8> out(kBmpFileSize, 0);
    u8* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLe32(h + 2, kBmpFileSize);
    // Pixels start after the 14-byte file header and the 40-byte info header: 14 + 40 = 54.
    PutLe32(h + 10, 54);
    PutLe32(h + 14, 40);
    PutLe32(h + 18, kWidth);
    PutLe32(h + 22, static_cast<u32>(-static_cast<s32>(kHeight)));  // top row first
    PutLe16(h + 26, 1);
    PutLe16(h + 28, 16);
    // Rows follow each other without padding. BMP rows must fill a multiple of four bytes, so at
    // two bytes a pixel kWidth has to be even.
    for (u32 i = 0; i < kWidth * kHeight; ++i) PutLe16(h + 54 + 2 * i, ToRgb555(frame[i]));
    return out;
}

std::vector<u8> PngBytes(std::span<const u16> frame, std::string* why) {
    // Rows of blue, green, red; libpng is told to swap them to RGB.
    std::vector<u8> pixels(kWidth * kHeight * 3);
    std::vector<png_bytep> rows(kHeight);
    for (u32 y = 0; y < kHeight; ++y) {
        rows[y] = pixels.data() + y * kWidth * 3;
        for (u32 x = 0; x < kWidth; ++x) {
            const u16 p = frame[y * kWidth + x];
            u8* px = rows[y] + x * 3;
            // The shift alone widens five bits to eight, so the highest value 31 becomes 248.
            px[0] = static_cast<u8>(((p >> 10) & 0x1F) << 3);
            px[1] = static_cast<u8>(((p >> 5) & 0x1F) << 3);
            px[2] = static_cast<u8>((p & 0x1F) << 3);
        }
    }
    std::vector<u8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        if (why != nullptr) *why = "the PNG library could not start";
        return {};
    }
    // libpng reports an error by jumping back here, where setjmp then returns non-zero. The
    // vectors are created above this point, so the jump skips no destructor and the return frees
    // them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (why != nullptr) *why = "the PNG library failed";
        return {};
    }
    png_set_write_fn(png, &out, PngWriteData, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<u8> AviFrameBytes(std::span<const u16> frame) {
    std::vector<u8> out(kFrameBytes);
    for (u32 row = 0; row < kHeight; ++row) {
        const u16* src = frame.data() + (kHeight - 1 - row) * kWidth;
        for (u32 x = 0; x < kWidth; ++x) PutLe16(out.data() + 2 * (row * kWidth + x), ToRgb555(src[x]));
    }
    return out;
}

// ---- Screenshots --------------------------------------------------------------

bool WriteScreenshot(EmuApp& app, const std::string& path, bool png) {
    const std::vector<u16> frame = CurrentFrame();
    std::string why;
    std::vector<u8> bytes = png ? PngBytes(frame, &why) : BmpBytes(frame);
    // Empty bytes mean that PngBytes failed and left its reason in why. ReplaceFile reports
    // success by an empty string.
    if (!bytes.empty()) {
        why = ReplaceFile(path, {bytes});
        if (why.empty()) return true;
        why = path + ": " + why;
    }
    app.ErrorBox("Unable to create file !", why);
    return false;
}

void SaveScreenshot(EmuApp& app) {
    wxFileDialog dialog(app.MainWnd, "choose a file", "", "", "png file (*.png)|*.png|bmp file (*.bmp)|*.bmp",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const bool png = dialog.GetFilterIndex() != 1;
    std::string path = dialog.GetPath().utf8_string();
    const char* extension = png ? ".png" : ".bmp";
    // The comparison is case-sensitive: shot.PNG becomes shot.PNG.png.
    if (path.size() < 5 || !path.ends_with(extension)) path += extension;
    WriteScreenshot(app, path, png);
}

void CopyScreenToClipboard(EmuApp& app) {
    (void)app;
    const std::vector<u16> frame = CurrentFrame();
    wxImage image(kWidth, kHeight);
    unsigned char* rgb = image.GetData();
    for (u32 i = 0; i < kWidth * kHeight; ++i) {
        const u16 p = frame[i];
        rgb[3 * i + 0] = static_cast<unsigned char>((p & 0x1F) << 3);
        rgb[3 * i + 1] = static_cast<unsigned char>(((p >> 5) & 0x1F) << 3);
        rgb[3 * i + 2] = static_cast<unsigned char>(((p >> 10) & 0x1F) << 3);
    }
    // Clipboard failures are silent.
    if (!wxTheClipboard->Open()) return;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
    wxTheClipboard->Close();
}

// ---- Video ------------------------------------------------------------------------

void SetAviSizeLimit(std::uint64_t bytes) { TheRecorder().limit = bytes; }

void StartAviDialog(EmuApp& app) {
    wxFileDialog dialog(app.MainWnd, "choose a file", "", "", "avi file (*.avi)|*.avi",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string path = dialog.GetPath().utf8_string();
    if (path.size() < 5 || !path.ends_with(".avi")) path += ".avi";
    StartAvi(app, path);
}

bool StartAvi(EmuApp& app, const std::string& path) {
    Recorder& recorder = TheRecorder();
    // An earlier recording is closed first, because its writer is replaced below.
    if (app.Recording) StopAvi(app);
    app.AviFrame = 0;
    recorder.writer = std::make_unique<avi::Writer>();
    recorder.writer->SetSizeLimit(recorder.limit);
    avi::VideoFormat format;
    format.width = kWidth;
    format.height = kHeight;  // bottom row first
    format.bitsPerPixel = 16;
    format.rate = 60;
    format.scale = 1;
    format.frame[2] = static_cast<std::int16_t>(kWidth);
    format.frame[3] = -static_cast<std::int16_t>(kHeight);
    std::string why;
    if (!recorder.writer->Open(path, format, &why)) {
        // With the writer gone, StopAvi has nothing to close and shows no second error box; it
        // clears the flag and refreshes the menu.
        recorder.writer.reset();
        app.ErrorBox("Unable to create avi file !", why);
        StopAvi(app);
        return false;
    }
    CodecDialog codec(app.MainWnd);
    if (codec.ShowModal() != wxID_OK) {
        // The file stays, a video without frames.
        StopAvi(app);
        return false;
    }
    // Set only after the codec dialog is accepted; until then WriteAviFrame returns without
    // writing.
    app.Recording = true;
    if (app.MainWnd != nullptr) app.MainWnd->UpdateMenu();
    return true;
}

// Returns 0 when the frame was written or nothing is being recorded, and -1 when writing failed,
// which also ends the recording.
int WriteAviFrame(EmuApp& app) {
    Recorder& recorder = TheRecorder();
    if (!app.Recording || !recorder.writer) return 0;
    std::string why;
    if (!recorder.writer->WriteFrame(AviFrameBytes(CurrentFrame()), &why)) {
        StopAvi(app);
        app.ErrorBox("Unable to write video stream", why);
        return -1;
    }
    ++app.AviFrame;
    return 0;
}

void StopAvi(EmuApp& app) {
    Recorder& recorder = TheRecorder();
    std::string why;
    // A missing writer counts as closed, so calling this without a recording is harmless. A failed
    // Close is reported last, once the writer and the flag are already reset.
    const bool closed = !recorder.writer || recorder.writer->Close(&why);
    recorder.writer.reset();
    app.Recording = false;
    if (app.MainWnd != nullptr) app.MainWnd->UpdateMenu();
    if (!closed) app.ErrorBox("Unable to write video stream", why);
}

}  // namespace capture
