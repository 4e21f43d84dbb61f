// Another program's window that a test drags from, as a child drags from a file manager or a text
// editor. It offers a file the way GTK's file managers do (a file list, which GTK hands over as a
// URI list and as the file's path in text), or the given data as one type:
//
//   nestlane-test-drag-source file PATH
//   nestlane-test-drag-source MIME-TYPE DATA
//
// Once shown it writes its X11 window id on a line of its own. It leaves by itself after a minute,
// so that a test which fails on the way cannot leave it behind.

#include <cstdio>
#include <cstring>

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace {

GdkContentProvider* offer(const char* kind, const char* data)
{
    if (std::strcmp(kind, "file") == 0) {
        GSList* files = g_slist_append(nullptr, g_file_new_for_path(data));
        GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
        g_slist_free_full(files, g_object_unref);
        return provider;
    }
    GBytes* bytes = g_bytes_new(data, std::strlen(data));
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes(kind, bytes);
    g_bytes_unref(bytes);
    return provider;
}

void stop(GtkWidget*, gpointer done) { *static_cast<bool*>(done) = true; }

gboolean time_out(gpointer done)
{
    *static_cast<bool*>(done) = true;
    return G_SOURCE_REMOVE;
}

void tell_window_id(GtkWidget* widget, gpointer)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    // Deprecated in GTK 4.18 with the whole X11 backend; the tests run on Xvfb.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const unsigned long xid = GDK_IS_X11_SURFACE(surface) ? static_cast<unsigned long>(gdk_x11_surface_get_xid(surface)) : 0;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (xid)
        std::printf("%lu\n", xid);
    else
        std::printf("not on X11\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s file PATH | %s MIME-TYPE DATA\n", argv[0], argv[0]);
        return 2;
    }
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    GtkWidget* label = gtk_label_new("drag me");
    gtk_widget_set_size_request(label, 200, 100);
    GtkDragSource* drag = gtk_drag_source_new();
    GdkContentProvider* provider = offer(argv[1], argv[2]);
    gtk_drag_source_set_content(drag, provider);
    g_object_unref(provider);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(drag));

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, "drag source");
    gtk_window_set_child(window, label);
    bool done = false;
    g_signal_connect(window, "destroy", G_CALLBACK(stop), &done);
    g_signal_connect(window, "map", G_CALLBACK(tell_window_id), nullptr);
    g_timeout_add_seconds(60, time_out, &done);
    gtk_window_present(window);
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    return 0;
}
