// nestlane-window-watch: waits for the top-level window of a process to appear on the X display
// and watches its pixels until they settle, telling when they first looked as they finally do.
// It sees what a person sees, so it times any program alike (the start-up benchmark compares
// Nestlane with another browser this way) and tells a painted screen from an empty window.
//
//   nestlane-window-watch --pid PID [--settle MS] [--until-hash HASH] [--timeout MS]
//
// Prints one JSON object on standard output. Times are milliseconds on the monotonic clock
// (the clock of Python's time.monotonic() and of CLOCK_MONOTONIC):
//   {"id": X11 window id, "window": T, "painted": T, "hash": "…", "colours": N, "width": W, "height": H}
// "painted" is the first moment the window showed its final picture: the picture that then stayed
// unchanged for --settle milliseconds (default 1500), or the first picture whose hash is
// --until-hash. "colours" counts the distinct colours of that picture (an empty window has one).
// Exits 1 when no window appears or nothing settles before --timeout (default 30000).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

double now_ms()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::optional<unsigned long> window_pid(Display* display, Window window, Atom pid_atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> pid;
    if (data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// The largest mapped top-level window of the process (toolkits also map small helper windows).
Window find_window(Display* display, unsigned long pid)
{
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    if (pid_atom == None)
        return 0;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    Window best = 0;
    long best_area = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (window_pid(display, children[i], pid_atom) != pid)
            continue;
        const long area = static_cast<long>(attributes.width) * attributes.height;
        if (area > best_area) {
            best = children[i];
            best_area = area;
        }
    }
    if (children)
        XFree(children);
    return best;
}

struct Frame {
    std::uint64_t hash = 0;
    std::size_t colours = 0;
    int width = 0, height = 0;
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::optional<Frame> grab(Display* display, Window window, bool count_colours)
{
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    Frame frame { 1469598103934665603ull, 0, attributes.width, attributes.height };
    const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
    const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    for (std::size_t i = 0; i < size; ++i)
        frame.hash = (frame.hash ^ bytes[i]) * 1099511628211ull;
    if (count_colours && image->bits_per_pixel == 32) {
        std::unordered_set<std::uint32_t> seen;
        for (int y = 0; y < image->height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::size_t>(y) * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x)
                seen.insert(row[x] & 0xffffffu);
        }
        frame.colours = seen.size();
    }
    XDestroyImage(image);
    return frame;
}

std::string hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

int usage()
{
    std::fprintf(stderr, "usage: nestlane-window-watch --pid PID [--settle MS] [--until-hash HASH] [--timeout MS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long pid = 0;
    double settle = 1500, timeout = 30000;
    std::string until_hash;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        char* end = nullptr;
        if (option == "--pid")
            pid = std::strtoul(value, &end, 10);
        else if (option == "--settle")
            settle = std::strtod(value, &end);
        else if (option == "--timeout")
            timeout = std::strtod(value, &end);
        else if (option == "--until-hash")
            until_hash = value, end = const_cast<char*>(value) + std::strlen(value);
        else
            return usage();
        if (!end || *end)
            return usage();
    }
    if (!pid)
        return usage();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "nestlane-window-watch: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors); // the window may go away between two calls
    const double deadline = now_ms() + timeout;
    Window window = 0;
    while (!(window = find_window(display, pid))) {
        if (now_ms() > deadline) {
            std::fprintf(stderr, "nestlane-window-watch: no window of process %lu appeared\n", pid);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double appeared = now_ms();
    // The picture changes; remember when the current one was first seen.
    Frame current {};
    double current_since = appeared;
    bool have = false;
    while (now_ms() < deadline) {
        const double taken = now_ms();
        const auto frame = grab(display, window, false);
        if (frame && (!have || frame->hash != current.hash || frame->width != current.width || frame->height != current.height)) {
            current = *frame;
            current_since = taken;
            have = true;
        }
        const bool done = have && (until_hash.empty() ? now_ms() - current_since >= settle : hex(current.hash) == until_hash);
        if (done) {
            const auto last = grab(display, window, true);
            std::printf("{\"id\": %lu, \"window\": %.1f, \"painted\": %.1f, \"hash\": \"%s\", \"colours\": %zu, \"width\": %d, \"height\": %d}\n",
                static_cast<unsigned long>(window), appeared, current_since, hex(current.hash).c_str(), last ? last->colours : 0, current.width, current.height);
            XCloseDisplay(display);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    std::fprintf(stderr, "nestlane-window-watch: the window of process %lu did not settle\n", pid);
    XCloseDisplay(display);
    return 1;
}
