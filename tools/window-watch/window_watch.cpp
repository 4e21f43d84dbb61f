// nestlane-window-watch: waits for the top-level window of a process to appear on the X display
// and watches its pixels until they settle, telling when they first looked as they finally do.
// It sees what a person sees, so it times any program alike (the start-up benchmark compares
// Nestlane with another browser this way) and tells a painted screen from an empty window.
//
//   nestlane-window-watch --pid PID [--settle MS] [--save FILE | --until-like FILE] [--timeout MS]
//
// Prints one JSON object on standard output. Times are milliseconds on the monotonic clock
// (the clock of Python's time.monotonic() and of CLOCK_MONOTONIC):
//   {"id": X11 window id, "window": T, "painted": T, "colours": N, "width": W, "height": H}
// "painted" is the first moment the window showed its final picture: the picture that then stayed
// unchanged for --settle milliseconds (default 1500) and is not of one colour, which --save writes
// to FILE (binary PPM); or,
// with --until-like, the first picture that looks like the one in FILE. Two starts of a program
// do not paint the very same pixels (the rasteriser's rounding differs a little), so "looks like"
// allows a few pixels that differ by more than a faint shade and any number that differ by less.
// "colours" counts the distinct colours of that picture (an empty window has one).
// Exits 1 when no window appears or nothing settles before --timeout (default 30000).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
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

// A picture as the X server keeps it: 32 bits a pixel, red, green and blue at the shifts given.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    bool operator==(const Frame&) const = default;
};
int red_shift = 16, green_shift = 8, blue_shift = 0;

int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::optional<Frame> grab(Display* display, Window window)
{
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    if (image->bits_per_pixel != 32) {
        XDestroyImage(image);
        std::fprintf(stderr, "nestlane-window-watch: the display does not keep 32 bits a pixel\n");
        std::exit(1);
    }
    red_shift = __builtin_ctzl(image->red_mask);
    green_shift = __builtin_ctzl(image->green_mask);
    blue_shift = __builtin_ctzl(image->blue_mask);
    Frame frame { image->width, image->height, {} };
    const auto width = static_cast<std::size_t>(image->width);
    frame.pixels.resize(width * static_cast<std::size_t>(image->height));
    for (int y = 0; y < image->height; ++y)
        std::memcpy(frame.pixels.data() + width * static_cast<std::size_t>(y),
            image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line, width * 4);
    XDestroyImage(image);
    return frame;
}

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xffu); }

std::size_t colours(const Frame& frame)
{
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t pixel : frame.pixels)
        seen.insert(pixel & 0xffffffu);
    return seen.size();
}

bool uniform(const Frame& frame)
{
    return std::all_of(frame.pixels.begin(), frame.pixels.end(), [&](std::uint32_t pixel) {
        return ((pixel ^ frame.pixels.front()) & 0xffffffu) == 0;
    });
}

// How many pixels differ by more than a faint shade (all of them when the sizes differ).
std::size_t different_pixels(const Frame& a, const Frame& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return std::max(a.pixels.size(), b.pixels.size());
    std::size_t different = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] == b.pixels[i])
            continue;
        for (int shift : { red_shift, green_shift, blue_shift })
            if (std::abs(channel(a.pixels[i], shift) - channel(b.pixels[i], shift)) > 32) {
                ++different;
                break;
            }
    }
    return different;
}

// At most one pixel in 500 may differ by more than a faint shade.
bool looks_like(const Frame& a, const Frame& b) { return different_pixels(a, b) * 500 <= a.pixels.size(); }

bool save(const Frame& frame, const char* path)
{
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    std::fprintf(out, "P6\n%d %d\n255\n", frame.width, frame.height);
    std::vector<unsigned char> rgb;
    rgb.reserve(frame.pixels.size() * 3);
    for (std::uint32_t pixel : frame.pixels)
        for (int shift : { red_shift, green_shift, blue_shift })
            rgb.push_back(static_cast<unsigned char>(channel(pixel, shift)));
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return std::fclose(out) == 0 && written;
}

std::optional<Frame> load(const char* path)
{
    FILE* in = std::fopen(path, "rb");
    if (!in)
        return std::nullopt;
    Frame frame;
    int depth = 0;
    std::optional<Frame> result;
    if (std::fscanf(in, "P6 %d %d %d", &frame.width, &frame.height, &depth) == 3 && depth == 255 && std::fgetc(in) == '\n'
        && frame.width > 0 && frame.height > 0) {
        std::vector<unsigned char> rgb(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
        if (std::fread(rgb.data(), 1, rgb.size(), in) == rgb.size()) {
            for (std::size_t i = 0; i < rgb.size(); i += 3)
                frame.pixels.push_back(static_cast<std::uint32_t>(rgb[i]) << red_shift | static_cast<std::uint32_t>(rgb[i + 1]) << green_shift
                    | static_cast<std::uint32_t>(rgb[i + 2]) << blue_shift);
            result = std::move(frame);
        }
    }
    std::fclose(in);
    return result;
}

int usage()
{
    std::fprintf(stderr, "usage: nestlane-window-watch --pid PID [--settle MS] [--save FILE | --until-like FILE] [--timeout MS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long pid = 0;
    double settle = 1500, timeout = 30000;
    const char* save_to = nullptr;
    const char* like = nullptr;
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
        else if (option == "--save" || option == "--until-like")
            (option == "--save" ? save_to : like) = value, end = const_cast<char*>(value) + std::strlen(value);
        else
            return usage();
        if (!end || *end)
            return usage();
    }
    if (!pid || (save_to && like))
        return usage();
    std::optional<Frame> reference;
    if (like && !(reference = load(like))) {
        std::fprintf(stderr, "nestlane-window-watch: %s is no picture this program saved\n", like);
        return 2;
    }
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
    std::optional<Frame> current;
    double current_since = appeared;
    bool like_reference = false; // only a new picture is compared, so that the watch costs little
    while (now_ms() < deadline) {
        const double taken = now_ms();
        auto frame = grab(display, window);
        if (frame && (!current || !(*frame == *current))) {
            current = std::move(frame);
            current_since = taken;
            like_reference = reference && looks_like(*current, *reference);
        }
        // An empty window (one colour) has not painted yet, however long it stays so.
        const bool done = current && (reference ? like_reference : now_ms() - current_since >= settle && !uniform(*current));
        if (done) {
            if (save_to && !save(*current, save_to)) {
                std::fprintf(stderr, "nestlane-window-watch: cannot write %s\n", save_to);
                return 1;
            }
            std::printf("{\"id\": %lu, \"window\": %.1f, \"painted\": %.1f, \"colours\": %zu, \"width\": %d, \"height\": %d}\n",
                static_cast<unsigned long>(window), appeared, current_since, colours(*current), current->width, current->height);
            XCloseDisplay(display);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::fprintf(stderr, "nestlane-window-watch: the window of process %lu did not settle\n", pid);
    if (reference && current) {
        const std::string last = std::string(like) + ".last.ppm";
        std::fprintf(stderr, "nestlane-window-watch: its last picture differs from %s in %zu of %zu pixels (saved as %s)\n", like,
            different_pixels(*current, *reference), reference->pixels.size(), last.c_str());
        save(*current, last.c_str());
    }
    XCloseDisplay(display);
    return 1;
}
