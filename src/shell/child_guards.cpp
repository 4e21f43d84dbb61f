#include "shell/child_guards.hpp"

#include <initializer_list>

namespace nestlane::shell {

namespace {

bool is_editing_action(WebKitContextMenuAction action, bool in_field)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return true;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        return in_field;
    default:
        return false;
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer owner)
{
    // TRUE keeps the engine from showing a menu at all.
    return !keep_editing_items(menu, hit, static_cast<MenuOwner>(GPOINTER_TO_INT(owner)));
}

gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer)
{
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

void on_developer_extras(WebKitSettings* settings, GParamSpec*, gpointer)
{
    if (webkit_settings_get_enable_developer_extras(settings))
        webkit_settings_set_enable_developer_extras(settings, FALSE);
}

} // namespace

// Threat: a child who right-clicks a link, an image or a film. The engine's menu would open it in
// a new window, download it (the request leaves before anything refuses it), save it, copy its
// address or open the web inspector. Only the items that edit text stay; on the program's own
// pages, and only inside a field.
bool keep_editing_items(WebKitContextMenu* menu, WebKitHitTestResult* hit, MenuOwner owner)
{
    const bool in_field = hit && webkit_hit_test_result_context_is_editable(hit);
    if (owner == MenuOwner::Interface && !in_field) {
        webkit_context_menu_remove_all(menu);
        return false;
    }
    // Walks from the end so that removing an item does not move the ones still to be looked at.
    for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        if (webkit_context_menu_item_is_separator(item))
            continue;
        if (webkit_context_menu_item_get_submenu(item) || !is_editing_action(webkit_context_menu_item_get_stock_action(item), in_field))
            webkit_context_menu_remove(menu, item);
    }
    // Separators only between two groups: none at either end, never two in a row.
    bool last_was_separator = true;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && last_was_separator) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        last_was_separator = separator;
        ++i;
    }
    if (guint count = webkit_context_menu_get_n_items(menu);
        count > 0 && webkit_context_menu_item_is_separator(webkit_context_menu_get_item_at_position(menu, count - 1)))
        webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, count - 1));
    return webkit_context_menu_get_n_items(menu) > 0;
}

void guard_context_menu(WebKitWebView* view, MenuOwner owner)
{
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), GINT_TO_POINTER(static_cast<int>(owner)));
}

// Threat: the system's file chooser browses the whole file system, the program's own data folder
// included, and may offer to open a file manager. A saved site has no need of the child's files.
void refuse_file_chooser(WebKitWebView* view) { g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), nullptr); }

void keep_developer_extras_off(WebKitWebView* view)
{
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(settings, "notify::enable-developer-extras", G_CALLBACK(on_developer_extras), nullptr);
}

// Threat: GTK's inspector edits any widget and property of the window (the layout that covers the
// page, for one). Its key bindings (Ctrl+Shift+I and D) are on unless the user's settings turn
// them off, which the child's own account can do either way. They are bindings of the window's
// "enable-debugging" signal, stopped here before GTK's own handler runs; the keys themselves are
// also taken in the capture phase, before any other handler of the window sees them.
void shut_gtk_inspector(GtkWindow* window)
{
    g_signal_connect(window, "enable-debugging", G_CALLBACK(+[](GtkWindow* self, gboolean, gpointer) -> gboolean {
        g_signal_stop_emission_by_name(self, "enable-debugging");
        return TRUE;
    }), nullptr);
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType state, gpointer) -> gboolean {
        const auto modifiers = state & gtk_accelerator_get_default_mod_mask();
        if (modifiers != (GDK_CONTROL_MASK | GDK_SHIFT_MASK))
            return FALSE;
        const guint lower = gdk_keyval_to_lower(key);
        return lower == GDK_KEY_i || lower == GDK_KEY_d;
    }), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

void forget_inspector_environment()
{
    for (const char* name : { "GTK_DEBUG", "WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER" })
        g_unsetenv(name);
}

} // namespace nestlane::shell
