// Nestlane built with the end-to-end update test's origin (its loopback server, key and
// certificate authority), plus a timer that acts as the parent would: past the welcome screen
// with a PIN, then "Update now" as soon as the home screen offers it.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/application.hpp"

namespace {

WebKitWebView* find_interface_view(GtkWidget* widget)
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

} // namespace

int main(int argc, char** argv)
{
    g_timeout_add(300, [](gpointer) -> gboolean {
        static const char* act = "const body = document.body;"
                                 " if (body.dataset.ready !== 'true' || window.acting) return;"
                                 " if (body.dataset.screen === 'intro') { window.acting = true;"
                                 "   await window.nestlane.invoke('set_first_pin', { pin: '2468' }).catch(() => {});"
                                 "   localStorage.setItem('nestlane-intro', 'hidden'); location.reload(); return; }"
                                 " const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Update now');"
                                 " if (button) { window.acting = true; button.click(); }";
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            auto* window = GTK_WIDGET(g_list_model_get_item(windows, i));
            WebKitWebView* view = find_interface_view(window);
            g_object_unref(window);
            if (view)
                webkit_web_view_call_async_javascript_function(view, act, -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        return G_SOURCE_CONTINUE;
    }, nullptr);
    return nestlane::shell::run_application(argc, argv);
}
