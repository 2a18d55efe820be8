#include "tests/support/gui/scroll_bar.h"

#include "tests/support/gui/gui_test.h"

// The X and GTK headers come after wx.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace gui_test {

namespace {

// The first scroll bar of the orientation in the widget or below it.
GtkRange* FindBar(GtkWidget* widget, GtkOrientation orientation) {
    if (GTK_IS_SCROLLBAR(widget))
        return gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == orientation ? GTK_RANGE(widget) : nullptr;
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(widget);
        GtkWidget* bar = orientation == GTK_ORIENTATION_VERTICAL ? gtk_scrolled_window_get_vscrollbar(scrolled)
                                                                 : gtk_scrolled_window_get_hscrollbar(scrolled);
        if (bar != nullptr) return GTK_RANGE(bar);
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkRange* found = nullptr;
    for (GList* c = children; c != nullptr && found == nullptr; c = c->next)
        found = FindBar(GTK_WIDGET(c->data), orientation);
    g_list_free(children);
    return found;
}

}  // namespace

bool ClickTrough(wxWindow* window, int orientation, bool afterThumb) {
    SyncWithServer();
    const GtkOrientation gtkOrientation =
        orientation == wxVERTICAL ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
    GtkRange* range = FindBar(window->GetHandle(), gtkOrientation);
    if (range == nullptr) return false;
    GtkWidget* bar = GTK_WIDGET(range);
    GtkWidget* top = gtk_widget_get_toplevel(bar);
    if (!gtk_widget_is_drawable(bar) || !gtk_widget_is_toplevel(top) || gtk_widget_get_window(top) == nullptr)
        return false;
    // Until a window manager grants the size the program gave the window,
    // the controls stand where the old size put them.
    const wxWindow* wxTop = wxGetTopLevelParent(window);
    GdkWindow* client = wxTop != nullptr ? wxTop->GTKGetDrawingWindow() : nullptr;
    if (client == nullptr ||
        wxSize(gdk_window_get_width(client), gdk_window_get_height(client)) != wxTop->GetClientSize())
        return false;

    // The trough and the thumb along the bar, in the bar's coordinates.
    GdkRectangle trough;
    gtk_range_get_range_rect(range, &trough);
    int thumbStart = 0, thumbEnd = 0;
    gtk_range_get_slider_range(range, &thumbStart, &thumbEnd);
    const bool vertical = gtkOrientation == GTK_ORIENTATION_VERTICAL;
    const int troughStart = vertical ? trough.y : trough.x;
    const int troughEnd = troughStart + (vertical ? trough.height : trough.width);
    const int along = afterThumb ? (thumbEnd + troughEnd) / 2 : (troughStart + thumbStart) / 2;
    if (afterThumb ? along <= thumbEnd : along >= thumbStart) return false;
    const int across = vertical ? trough.x + trough.width / 2 : trough.y + trough.height / 2;

    // The same point in the top-level window, whose X window the pointer
    // is placed in.
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(bar, top, vertical ? across : along, vertical ? along : across, &x, &y))
        return false;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XWarpPointer(display, 0, GDK_WINDOW_XID(gtk_widget_get_window(top)), 0, 0, 0, 0, x, y);
    SyncWithServer();
    // A scroll bar drawn over its window's content (GTK's overlay
    // indicator) opens out, and takes clicks, only once the pointer is over
    // it: the pointer goes there first, as a user's does.
    GtkStyleContext* style = gtk_widget_get_style_context(bar);
    if (gtk_style_context_has_class(style, "overlay-indicator") && !gtk_style_context_has_class(style, "hovering"))
        return false;
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    SyncWithServer();
    return true;
}

}  // namespace gui_test
