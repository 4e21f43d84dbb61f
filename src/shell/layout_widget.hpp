#pragma once

#include <gtk/gtk.h>

#include "browser/layout.hpp"

G_BEGIN_DECLS

// The window's one child: it places the interface webview and the content webview where the core's
// layout decision puts them, at every allocation, so a resize or a change of scale re-applies it.
#define NESTLANE_TYPE_LAYOUT (nestlane_layout_get_type())
G_DECLARE_FINAL_TYPE(NestlaneLayout, nestlane_layout, NESTLANE, LAYOUT, GtkWidget)

G_END_DECLS

namespace nestlane::shell {

GtkWidget* layout_new(GtkWidget* interface_view, GtkWidget* content_view);
// Switches the arrangement: the content webview's visibility now, the places at the next allocation.
void layout_set_arrangement(NestlaneLayout* layout, Arrangement arrangement);

} // namespace nestlane::shell
