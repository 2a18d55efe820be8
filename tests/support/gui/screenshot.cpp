#include "tests/support/gui/screenshot.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/gui/gui_test.h"

namespace gui_test {

std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    const char* dir = std::getenv("MIRELO_SHOT_DIR");
    if (dir == nullptr || *dir == '\0') return "";
    std::filesystem::create_directories(dir);
    window->Refresh();
    window->Update();
    SyncWithServer();
    const wxRect rect = window->GetScreenRect();
    wxBitmap shot(rect.GetSize());
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    const std::string path = (std::filesystem::path(dir) / name).string();
    return shot.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) ? path : "";
}

}  // namespace gui_test
