#include "x11_window.hpp"

#include <gdk/x11/gdkx.h>

namespace nestlane::testing {

std::optional<std::string> x11_window_id(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // GTK 4.18 marks the X11 backend's calls deprecated (the backend is on its way out); the tests
    // still drive the window on Xvfb through them.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    return std::to_string(gdk_x11_surface_get_xid(surface));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

} // namespace nestlane::testing
