// The builder's output pane shows the children's text as a terminal would:
// in a monospace font that has the Chinese characters, each character in
// the columns a terminal gives it (so that TavikPack's listing lines up,
// its names padded by those columns), and long lines wrapped to the pane's
// width (so that a failure's reason reads whole without scrolling
// sideways).
#pragma once

#include <wx/font.h>
#include <wx/textctrl.h>

// The pane's font: a monospace face with the Chinese characters when the
// system has one.
wxFont OutputPaneFont();

// Creates the pane; its text keeps `margin` pixels from its border, and the
// rest of a wrapped line is indented.
wxTextCtrl* CreateOutputPane(wxWindow* parent, wxWindowID id, const wxSize& size, int margin);
