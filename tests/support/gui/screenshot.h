// Screenshots of windows under test, for a person to look at: saved only
// when the environment names a folder for them (MIRELO_SHOT_DIR), so normal
// runs write nothing.
#pragma once

#include <wx/window.h>

#include <string>

namespace gui_test {

// Once the window has been drawn, saves what the screen shows in its
// rectangle as a PNG file named name in $MIRELO_SHOT_DIR. Returns the path
// written, or "" when no folder is named or the picture cannot be saved.
std::string SaveScreenshot(wxWindow* window, const std::string& name);

}  // namespace gui_test
