#include "shell/rendering.hpp"

#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <glib.h>
#include <gtk/gtk.h>

namespace nestlane::shell {

namespace {

bool look_for_graphics_processor()
{
    const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::strcmp(forced, "0") != 0 && g_ascii_strcasecmp(forced, "false") != 0)
        return false;
    DIR* folder = opendir("/dev/dri");
    if (!folder)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, "renderD", 7) != 0)
            continue;
        const int node = open(("/dev/dri/" + std::string(entry->d_name)).c_str(), O_RDWR | O_CLOEXEC);
        if (node >= 0) {
            close(node);
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

} // namespace

// Asked by the window's renderer choice and by each webview; the machine does not change meanwhile.
bool has_graphics_processor()
{
    static const bool found = look_for_graphics_processor();
    return found;
}

void choose_window_renderer()
{
    if (has_graphics_processor())
        return;
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    // Up to GTK 4.14 the switch is a debug flag; from 4.16 on it has its own variable, and the old
    // flag would be reported as unknown on standard error.
    if (gtk_get_minor_version() >= 16)
        g_setenv("GDK_DISABLE", "gl", FALSE);
    else
        g_setenv("GDK_DEBUG", "gl-disable", FALSE);
}

} // namespace nestlane::shell
