#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace nestlane::shell {

// What a child at the keyboard could otherwise reach around the pages: the engine's context
// menu (open in a new window, download, save, inspect), the system's file chooser, files dragged
// onto a page, and the developer tools of GTK and of the engine.

enum class MenuOwner {
    Interface, // the program's own pages: a menu only inside a field
    Content, // outside sites
};

// Keeps only the editing items of a context menu (cut, copy, paste, select all, and inside a
// field the spelling suggestions). Returns whether anything is left to show.
bool keep_editing_items(WebKitContextMenu* menu, WebKitHitTestResult* hit, MenuOwner owner);

// Connects the context-menu guard to a webview.
void guard_context_menu(WebKitWebView* view, MenuOwner owner);

// The content webview never opens the system's file chooser: a site's upload field sees the
// choice cancelled.
void refuse_file_chooser(WebKitWebView* view);

// The content webview takes no drop that carries files: neither a file nor its address reaches the
// page, in any of the drop's types. Text and web links dropped on a page go to the engine as before.
void refuse_dropped_files(WebKitWebView* view);

// The engine's developer extras (the web inspector) stay off, whoever turns them on.
void keep_developer_extras_off(WebKitWebView* view);

// The GTK inspector cannot be opened on the window by its key bindings (Ctrl+Shift+I or D).
void shut_gtk_inspector(GtkWindow* window);

// Environment variables that would open an inspector at start (GTK's interactive debugging, the
// engine's remote inspector); removed before GTK and the engine read them.
void forget_inspector_environment();

} // namespace nestlane::shell
