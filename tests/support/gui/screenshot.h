// What the screen shows, read back from the X server: for tests that check
// what a user sees (a window's shape, say), and screenshots for a person to
// look at, saved only when the environment names a folder for them
// (MIRELO_SHOT_DIR), so normal runs write nothing.
#pragma once

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/window.h>

#include <string>

namespace gui_test {

// The screen's pixels in rect (screen coordinates), once everything sent to
// the X server so far has been drawn.
wxImage CaptureScreen(const wxRect& rect);
wxColour ScreenPixel(const wxPoint& at);

// Saves what the screen shows in the window's rectangle as a PNG file named
// name in $MIRELO_SHOT_DIR. Returns the path written, or "" when no folder
// is named or the picture cannot be saved.
std::string SaveScreenshot(wxWindow* window, const std::string& name);
// The same for a rectangle of the screen (several windows together).
std::string SaveScreenshot(const wxRect& rect, const std::string& name);

}  // namespace gui_test
