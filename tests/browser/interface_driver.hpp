#pragma once

// For test programs that run the real start-up code in a process of their own: a timer that runs
// a script in the interface page, as a person at the keyboard would act, once the page has loaded.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace nestlane::testing {

inline WebKitWebView* find_interface_view(GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget));
        if (uri && g_str_has_prefix(uri, "nestlane://") && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(widget)))
            return WEBKIT_WEB_VIEW(widget);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto* found = find_interface_view(child))
            return found;
    return nullptr;
}

// Every `interval_ms`, runs `script` (the body of an async function; a string that outlives the
// program) in the interface page of each window.
inline void act_in_interface(guint interval_ms, const char* script)
{
    g_timeout_add(interval_ms, [](gpointer data) -> gboolean {
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            auto* window = GTK_WIDGET(g_list_model_get_item(windows, i));
            WebKitWebView* view = find_interface_view(window);
            g_object_unref(window);
            if (view)
                webkit_web_view_call_async_javascript_function(view, static_cast<const char*>(data), -1, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
        }
        return G_SOURCE_CONTINUE;
    }, const_cast<char*>(script));
}

} // namespace nestlane::testing
