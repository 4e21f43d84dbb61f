#include "shell/child_guards.hpp"

#include <array>
#include <initializer_list>
#include <memory>
#include <string_view>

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

// Formats that carry nothing but files: the file transfer portal's (which the engine hands the page
// as files) and a file manager's copied files.
constexpr std::array<const char*, 3> file_formats = { "application/vnd.portal.filetransfer",
    "application/vnd.portal.files", "x-special/gnome-copied-files" };

// Formats the engine reads addresses from for the page. A file: address in a URI list reaches it
// as the file itself, and in any of them as the address.
constexpr std::array<const char*, 3> address_formats = { "text/uri-list", "_NETSCAPE_URL", "text/html" };

bool is_scheme_character(char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; }

// The schemes of places on this computer or its network that a file manager offers its files by
// (GIO's own and its virtual file systems'): a page must not learn of them any more than of a
// file: address.
constexpr std::array<std::string_view, 21> file_schemes = { "file", "trash", "recent", "computer", "network", "burn",
    "admin", "archive", "smb", "sftp", "ftp", "ftps", "nfs", "afp", "afc", "dav", "davs", "mtp", "gphoto2", "google-drive",
    "onedrive" };

// Whether `data` holds a file's address anywhere, in any case: a line of a URI list, a link in a
// piece of a page. Such an address always goes on with a slash after its scheme, so neither
// "profile:/" nor the words "the file: here" of a dragged sentence count as one.
bool names_a_file(std::string_view data)
{
    for (size_t colon = data.find(":/"); colon != std::string_view::npos; colon = data.find(":/", colon + 1)) {
        size_t start = colon;
        while (start > 0 && is_scheme_character(data[start - 1]))
            --start;
        const std::string_view scheme = data.substr(start, colon - start);
        for (std::string_view known : file_schemes) {
            if (scheme.size() == known.size() && g_ascii_strncasecmp(scheme.data(), known.data(), known.size()) == 0)
                return true;
        }
    }
    return false;
}

enum class DropVerdict {
    Reading, // its addresses are being read
    Refused,
    Allowed,
};

// The drop over the content webview that the guard follows: one that carries files or may carry
// their addresses. Other drops are the engine's alone.
struct DropGuard {
    GtkEventController* controller = nullptr;
    GdkDrop* drop = nullptr;
    DropVerdict verdict = DropVerdict::Allowed;
    GCancellable* reading = nullptr;
    int reads_left = 0;
    bool engine_told = false;

    ~DropGuard() { forget(); }

    void forget()
    {
        if (reading) {
            g_cancellable_cancel(reading);
            g_clear_object(&reading);
        }
        g_clear_object(&drop);
        verdict = DropVerdict::Allowed;
        reads_left = 0;
        engine_told = false;
    }

    // The engine's own drop target on the view reads a drop's data as soon as the pointer enters
    // and hands the page what it found with the drag's events and the drop. Told to reject the
    // drop, it takes no further part in it. Only called once the pointer is over the view, when
    // the engine's target follows the same drop.
    void refuse_for_engine()
    {
        if (engine_told)
            return;
        engine_told = true;
        GListModel* controllers = gtk_widget_observe_controllers(gtk_event_controller_get_widget(controller));
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* other = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
            if (other != controller && GTK_IS_DROP_TARGET_ASYNC(other))
                gtk_drop_target_async_reject_drop(GTK_DROP_TARGET_ASYNC(other), drop);
            g_object_unref(other);
        }
        g_object_unref(controllers);
    }

    // One format read: a file's address in it refuses the drop; so does data that cannot be read,
    // which cannot be shown to be free of one.
    void read_done(bool names_a_file_or_unreadable)
    {
        if (names_a_file_or_unreadable && verdict != DropVerdict::Refused) {
            verdict = DropVerdict::Refused;
            refuse_for_engine();
        }
        if (--reads_left == 0 && verdict == DropVerdict::Reading)
            verdict = DropVerdict::Allowed;
    }
};

// One format of the drop being read for the guard. The cancellable is the drop's: once the drop is
// gone (or the guard), nothing of the guard is touched.
struct DropRead {
    DropGuard* guard;
    GCancellable* cancellable;
    ~DropRead() { g_object_unref(cancellable); }
};

void on_drop_data_read(GObject* sink, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<DropRead> read(static_cast<DropRead*>(data));
    GError* error = nullptr;
    const gssize size = g_output_stream_splice_finish(G_OUTPUT_STREAM(sink), result, &error);
    g_clear_error(&error);
    if (!g_cancellable_is_cancelled(read->cancellable)) {
        auto* memory = G_MEMORY_OUTPUT_STREAM(sink);
        read->guard->read_done(size < 0
            || names_a_file(
                std::string_view(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                    g_memory_output_stream_get_data_size(memory))));
    }
    g_object_unref(sink);
}

void on_drop_stream_opened(GObject* drop, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<DropRead> read(static_cast<DropRead*>(data));
    GInputStream* stream = gdk_drop_read_finish(GDK_DROP(drop), result, nullptr, nullptr);
    if (g_cancellable_is_cancelled(read->cancellable)) {
        g_clear_object(&stream);
        return;
    }
    if (!stream) {
        read->guard->read_done(true);
        return;
    }
    GOutputStream* sink = g_memory_output_stream_new_resizable();
    GCancellable* cancellable = read->cancellable;
    g_output_stream_splice_async(sink, stream,
        static_cast<GOutputStreamSpliceFlags>(
            G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, cancellable, on_drop_data_read, read.release());
    g_object_unref(stream);
}

gboolean on_drop_accept(GtkDropTargetAsync*, GdkDrop* drop, gpointer data)
{
    auto* guard = static_cast<DropGuard*>(data);
    guard->forget();
    GdkContentFormats* formats = gdk_drop_get_formats(drop);
    bool carries_files = false;
    for (const char* format : file_formats)
        carries_files = carries_files || gdk_content_formats_contain_mime_type(formats, format);
    bool carries_addresses = false;
    for (const char* format : address_formats)
        carries_addresses = carries_addresses || gdk_content_formats_contain_mime_type(formats, format);
    // The file list and file types GTK lists for a drop say nothing by themselves: it derives them
    // from any URI list, a web link's as well. The addresses in the list decide. Text alone, a
    // picture: nothing of the guard's.
    if (!carries_files && !carries_addresses)
        return FALSE;
    guard->drop = GDK_DROP(g_object_ref(drop));
    if (carries_files) {
        guard->verdict = DropVerdict::Refused;
        return TRUE;
    }
    guard->verdict = DropVerdict::Reading;
    guard->reading = g_cancellable_new();
    for (const char* format : address_formats) {
        if (!gdk_content_formats_contain_mime_type(formats, format))
            continue;
        const char* types[] = { format, nullptr };
        ++guard->reads_left;
        gdk_drop_read_async(drop, types, G_PRIORITY_DEFAULT, guard->reading, on_drop_stream_opened,
            new DropRead { guard, G_CANCELLABLE(g_object_ref(guard->reading)) });
    }
    return TRUE;
}

// The guard never answers the source itself: a drop the engine keeps is answered by the engine's
// target, and a refused one by nobody, which GTK tells the source as a refusal.
GdkDragAction on_drop_enter(GtkDropTargetAsync*, GdkDrop*, double, double, gpointer)
{
    return static_cast<GdkDragAction>(0);
}

GdkDragAction on_drop_motion(GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer data)
{
    auto* guard = static_cast<DropGuard*>(data);
    if (guard->drop == drop && guard->verdict == DropVerdict::Refused)
        guard->refuse_for_engine();
    return static_cast<GdkDragAction>(0);
}

void on_drop_leave(GtkDropTargetAsync*, GdkDrop* drop, gpointer data)
{
    auto* guard = static_cast<DropGuard*>(data);
    if (guard->drop == drop)
        guard->forget();
}

// A drop still being read when it is let go is refused as well: the engine takes a drop at once
// or never.
gboolean on_drop(GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer data)
{
    auto* guard = static_cast<DropGuard*>(data);
    if (guard->drop != drop || guard->verdict == DropVerdict::Allowed)
        return FALSE;
    guard->refuse_for_engine();
    gdk_drop_finish(drop, static_cast<GdkDragAction>(0));
    return TRUE;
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

// Threat: a file dragged onto a site's page from a file manager. The engine hands the page what
// the drop carries: the file's address among its types (a file: address, the path as text) and,
// where the drop carries the file itself, the file to read. A page must not receive the child's
// files. A guard on the view, ahead of the engine's own drop target, looks at what each drop
// offers: one that carries files, or a file's address in any format the engine reads addresses
// from, is refused whole, and the engine's target lets it go.
void refuse_dropped_files(WebKitWebView* view)
{
    GtkDropTargetAsync* target = gtk_drop_target_async_new(
        nullptr, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    // In the capture phase the guard sees the drop itself before the engine's target, which takes
    // it in the bubble phase; a drop the guard claims never reaches the engine.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    auto* guard = new DropGuard();
    guard->controller = GTK_EVENT_CONTROLLER(target);
    g_object_set_data_full(G_OBJECT(target), "nestlane-drop-guard", guard,
        [](gpointer data) { delete static_cast<DropGuard*>(data); });
    g_signal_connect(target, "accept", G_CALLBACK(on_drop_accept), guard);
    g_signal_connect(target, "drag-enter", G_CALLBACK(on_drop_enter), guard);
    g_signal_connect(target, "drag-motion", G_CALLBACK(on_drop_motion), guard);
    g_signal_connect(target, "drag-leave", G_CALLBACK(on_drop_leave), guard);
    g_signal_connect(target, "drop", G_CALLBACK(on_drop), guard);
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(target));
}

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
