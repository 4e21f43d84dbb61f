#pragma once

#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace nestlane::testing {

// The X window id of a shown window as text (for xdotool), or none when GTK does not run on X11.
// Kept apart because the X11 headers define macros (None, Bool, Status) that clash with others.
std::optional<std::string> x11_window_id(GtkWindow* window);

} // namespace nestlane::testing
