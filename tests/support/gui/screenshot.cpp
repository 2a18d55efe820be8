/*
 * Reads pixels of the X root window through GDK into a wxImage, and builds both the one-pixel
 * probe and the PNG savers on that single capture. The window overload of the saver repaints the
 * window, then hands its screen rectangle to the rectangle overload, which writes the file. A
 * failed capture travels up as an invalid image, then as an invalid colour or an empty path.
 */
#include "tests/support/gui/screenshot.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/gui/gui_test.h"

// GDK reads the root window with its children (a toolkit screen DC may
// leave some windows out), so it comes last, after wx.
#include <gdk/gdk.h>

namespace gui_test {

wxImage CaptureScreen(const wxRect& rect) {
    SyncWithServer();
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y, rect.width, rect.height);
    if (pixbuf == nullptr) return {};
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    wxImage image(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows lie stride bytes apart, padding included, and a fourth (alpha) channel is
            // stepped over: with stride 12 and 3 channels, pixel (1, 2) starts at byte 2 * 12 + 1
            // * 3 = 27.
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pixbuf);
    return image;
}

wxColour ScreenPixel(const wxPoint& at) {
    const wxImage image = CaptureScreen(wxRect(at, wxSize(1, 1)));
    if (!image.IsOk()) return {};
    return {image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0)};
}

std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    const char* dir = std::getenv("MIRELO_SHOT_DIR");
    if (dir == nullptr || *dir == '\0') return "";
    window->Refresh();
    window->Update();
    return SaveScreenshot(window->GetScreenRect(), name);
}

std::string SaveScreenshot(const wxRect& rect, const std::string& name) {
    const char* dir = std::getenv("MIRELO_SHOT_DIR");
    if (dir == nullptr || *dir == '\0') return "";
    std::filesystem::create_directories(dir);
    const wxImage shot = CaptureScreen(rect);
    if (!shot.IsOk()) return "";
    // wx takes ownership of the handler; the lookup keeps later saves from adding another.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    const std::string path = (std::filesystem::path(dir) / name).string();
    return shot.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) ? path : "";
}

}  // namespace gui_test
