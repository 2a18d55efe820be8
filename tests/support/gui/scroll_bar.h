// Scroll bars as a user meets them: a click of the primary button in a
// bar's trough beside its thumb, found from the bar's own geometry.
#pragma once

#include <wx/window.h>

namespace gui_test {

// Clicks the primary button in the trough of a scroll bar, halfway between
// its thumb and the trough's end (afterThumb: below or right of the thumb,
// else above or left), through the X server as a user's click. The bar is
// window itself (a wxScrollBar), or the one of that orientation
// (wxVERTICAL, wxHORIZONTAL) that the window (a list, a tree, a text)
// scrolls with. The pointer is put there relative to the bar's top-level
// window, so a window manager still placing that window does not make the
// click miss. A bar drawn over the content (GTK's overlay indicator) is
// clicked only once the pointer over it has opened it out. False, with
// nothing clicked, when there is no such bar, it is not on the screen, its
// window does not have its size yet, an overlay bar has not opened out yet,
// or no trough lies on that side of the thumb: pump and ask again.
bool ClickTrough(wxWindow* window, int orientation, bool afterThumb);

}  // namespace gui_test
