#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace nestlane::testing {

// Runs xdotool with the given actions ("WINDOW" stands for `window`'s X11 id), keeping the main
// loop running meanwhile, so that the program can answer the X server in the middle of a gesture
// such as a drag. False when that is not possible (no X11 window, xdotool failing).
bool run_xdotool(GtkWindow* window, const std::vector<std::string>& actions);

} // namespace nestlane::testing
