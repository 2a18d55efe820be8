/*
 * Clears one flag on GTK's default settings object; without one, does nothing.
 */
#include "platform/scroll_bars/scroll_bars.h"

#include <gtk/gtk.h>

void UsePagingTroughClicks() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    g_object_set(settings, "gtk-primary-button-warps-slider", FALSE, nullptr);
}
