// TavikBuilder's pictures, drawn in code: the program's icon and the banner
// at the top of its window.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// The icon at 16, 32 and 48 pixels.
wxIconBundle BuilderIcons();

// The banner, of the given size in pixels.
wxBitmap BuilderBanner(const wxSize& size);
