#include "x11_window.hpp"

#include <gdk/x11/gdkx.h>

namespace nestlane::testing {

std::optional<std::string> x11_window_id(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

} // namespace nestlane::testing
