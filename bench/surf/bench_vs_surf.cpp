// Nestlane side by side with surf, the leanest WebKit browser Debian has, on this machine in one
// run: the time from starting the program to its home screen painted, to a loopback page's load
// event and to that page painted, and the proportional memory (PSS) of the whole process tree with
// that page open.
//
//   scripts/with-display build/default/bench/surf/bench_vs_surf PROGRAM [RUNS] [--warm]   (default 5)
//
// PROGRAM is the nestlane program to measure (build the release preset for figures that mean
// something). Two kinds of start:
//   cold (the default): a fresh home folder with empty caches for every start of either program;
//   --warm: as on a desktop, one home folder that both programs keep from start to start, filled
//     by an uncounted first start of each, and the one session bus both programs are started on
//     (scripts/with-display gives the bench one).
// Nestlane gets a prepared data folder (a PIN, the loopback page saved, the welcome screen hidden),
// as a parent's computer has it. Its home screen counts as painted when the window first shows the
// picture it then keeps (nestlane-window-watch reads the pixels); the bench then clicks the saved
// site's tile at once, and takes the wait between the two off the page's times. The page calls
// back to the loopback server at its load event ("loaded") and two animation frames later
// ("painted"). surf is started on the page's address.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include "harness.hpp"
#include "x11_window.hpp"
#include "xdotool.hpp"
#include "store/pin.hpp"
#include "store/settings.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace {

using nestlane::testing::evaluate;
using nestlane::testing::run_until;
namespace fs = std::filesystem;

double now_ms()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "bench_vs_surf: %s\n", message.c_str());
    std::exit(1);
}

constexpr const char* page_html = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>A loopback page</title>
<style>body { font: 18px/1.5 sans-serif; margin: 40px auto; max-width: 40em; background: #fbf7ef; color: #222; }
h1 { color: #2f3d6b; } .box { display: inline-block; width: 120px; height: 80px; margin: 6px; border-radius: 12px; background: #c9d3ee; }</style>
</head><body>
<h1>A page on the loopback</h1>
<p>This page stands for a child's saved site: a heading, a few paragraphs and some coloured boxes, served from this machine so that nothing else is measured.</p>
<p>It tells the bench when it has loaded and painted by calling back once, two animation frames after its load event.</p>
<div><span class="box"></span><span class="box"></span><span class="box"></span><span class="box"></span></div>
<script>
addEventListener('load', () => {
  fetch('/loaded', { method: 'POST' });
  requestAnimationFrame(() => requestAnimationFrame(() => fetch('/painted', { method: 'POST' })));
});
</script>
</body></html>
)";

// A loopback HTTP server: the page at "/", and "/loaded" and "/painted", whose arrival times it
// notes.
class PageServer {
public:
    PageServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 16) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            fail("cannot listen on the loopback");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~PageServer()
    {
        m_stopping = true;
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    void expect_page()
    {
        std::lock_guard lock(m_mutex);
        m_loaded.reset();
        m_painted.reset();
    }
    std::optional<double> loaded()
    {
        std::lock_guard lock(m_mutex);
        return m_loaded;
    }
    std::optional<double> wait_painted(std::chrono::seconds limit)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_painted.has_value(); });
        return m_painted;
    }

private:
    void serve()
    {
        while (!m_stopping) {
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            std::string status = "404 Not Found", type = "text/plain", body;
            if (request.rfind("GET / ", 0) == 0) {
                status = "200 OK";
                type = "text/html; charset=utf-8";
                body = page_html;
            } else if (request.rfind("POST /painted ", 0) == 0 || request.rfind("POST /loaded ", 0) == 0) {
                const double at = now_ms();
                status = "204 No Content";
                std::lock_guard lock(m_mutex);
                auto& noted = request.rfind("POST /painted ", 0) == 0 ? m_painted : m_loaded;
                if (!noted)
                    noted = at;
                m_changed.notify_all();
            }
            const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
            (void)!send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(connection);
        }
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<double> m_loaded, m_painted;
};

std::string run_output(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string output;
    char buffer[512];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    return pclose(pipe) == 0 ? output : std::string();
}

// Starts a program with a fresh home folder: its own XDG folders, and GTK settings that stop the
// text caret from blinking, so that a screen with a focused field stops changing.
pid_t start(const std::vector<std::string>& argv, const fs::path& home)
{
    for (const char* toolkit : { "gtk-3.0", "gtk-4.0" }) {
        fs::create_directories(home / "config" / toolkit);
        std::ofstream(home / "config" / toolkit / "settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("HOME=") && !text.starts_with("XDG_DATA_HOME=") && !text.starts_with("XDG_CONFIG_HOME=")
            && !text.starts_with("XDG_CACHE_HOME="))
            environment.emplace_back(text);
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    std::vector<char*> args, env;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // What the program says goes to "output" in its home folder, for when a start goes wrong.
        const int output = open((home / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execvpe(args[0], args.data(), env.data());
        _exit(127);
    }
    return pid;
}

// Every process below `root` (the web and network processes, and any sandbox helpers), and root.
std::vector<pid_t> process_tree(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children.emplace(parent, static_cast<pid_t>(std::stoi(name)));
    }
    std::vector<pid_t> tree { root };
    for (size_t i = 0; i < tree.size(); ++i) {
        auto [from, to] = children.equal_range(tree[i]);
        for (auto it = from; it != to; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

std::string process_name(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

double pss_mib(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double kib = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> kib;
            break;
        }
        rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return kib / 1024.0;
}

struct Memory {
    double total = 0;
    std::map<std::string, double> by_process;
};

Memory tree_memory(pid_t root)
{
    Memory memory;
    for (pid_t pid : process_tree(root)) {
        const double mib = pss_mib(pid);
        memory.total += mib;
        memory.by_process[process_name(pid)] += mib;
    }
    return memory;
}

void stop(pid_t pid)
{
    const auto tree = process_tree(pid);
    kill(pid, SIGTERM);
    const double end = now_ms() + 5000;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0 && now_ms() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (pid_t each : tree)
        kill(each, SIGKILL);
    waitpid(pid, &status, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

struct Watched {
    unsigned long id = 0;
    double window = 0, painted = 0;
};

// Waits for the window of `pid` to settle (saving its picture to `save`), or to look like the
// picture in `like`.
std::optional<Watched> watch(pid_t pid, const std::string& option, const fs::path& picture)
{
    const std::string command = std::string(WINDOW_WATCH) + " --pid " + std::to_string(pid) + " --timeout 30000 " + option + " "
        + picture.string();
    const auto seen = nlohmann::json::parse(run_output(command), nullptr, false);
    if (!seen.is_object())
        return std::nullopt;
    return Watched { seen["id"].get<unsigned long>(), seen["window"].get<double>(), seen["painted"].get<double>() };
}

struct Tile {
    int x = 0, y = 0;
};

// The parent's computer: a PIN, the loopback page saved, the welcome screen hidden. The interface
// keeps that last choice in its own storage, so the window is opened here once to make it; the
// first tile's place in the window comes back for the click.
Tile prepare(const fs::path& data, const std::string& page)
{
    fs::create_directories(data);
    {
        auto store = nestlane::Store::load(data / "nestlane.json");
        store.data().sites.push_back(nestlane::Site { "Loopback", page, "127.0.0.1" });
        store.data().pin_hash = nestlane::hash_pin("2468").value();
        if (!store.save())
            fail("cannot write the settings");
    }
    nestlane::SystemClock clock;
    auto window = nestlane::shell::MainWindow::create({ data, data.parent_path() / "prepare-cache" }, clock);
    gtk_window_present(window->window());
    WebKitWebView* view = window->interface_view();
    if (!run_until([&] { return evaluate(view, "return document.body.dataset.ready ?? null;").is_string(); }))
        fail("the interface did not start");
    evaluate(view, "localStorage.setItem('nestlane-intro', 'hidden'); location.reload(); return null;");
    run_until([&] { return false; }, std::chrono::milliseconds(500));
    if (!run_until([&] { return evaluate(view, "return document.querySelector('.tile') ? 1 : null;").is_number(); }))
        fail("the home screen did not come after hiding the welcome screen");
    const auto rect = evaluate(view, "const r = document.querySelector('.tile').getBoundingClientRect();"
                                     " return [r.x + r.width / 2, r.y + r.height / 2];");
    graphene_point_t in_view { rect[0].get<float>(), rect[1].get<float>() }, in_window {};
    if (!gtk_widget_compute_point(GTK_WIDGET(view), GTK_WIDGET(window->window()), &in_view, &in_window))
        fail("cannot place the tile in the window");
    double surface_x = 0, surface_y = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window->window()), &surface_x, &surface_y);
    const Tile tile { static_cast<int>(in_window.x + surface_x), static_cast<int>(in_window.y + surface_y) };
    // The same click the timed starts make must open the page.
    const auto id = nestlane::testing::x11_window_id(window->window());
    if (!id)
        fail("the window is not on an X11 display");
    nestlane::testing::run_xdotool(window->window(), { "mousemove", "--window", "WINDOW", std::to_string(tile.x),
        std::to_string(tile.y), "click", "1" });
    auto shown = [&] {
        const char* uri = webkit_web_view_get_uri(window->content_view());
        return std::string(uri ? uri : "");
    };
    if (!run_until([&] { return shown() == page; }, std::chrono::seconds(10)))
        fail("clicking the tile at " + std::to_string(tile.x) + "," + std::to_string(tile.y) + " opened \"" + shown() + "\", not the page");
    window.reset();
    // Let the network process write the interface's storage before the folder is copied.
    run_until([] { return false; }, std::chrono::seconds(2));
    fs::remove_all(data.parent_path() / "prepare-cache");
    return tile;
}

struct Run {
    double window = 0, home = 0, loaded = 0, page = 0;
    Memory memory;
};

// The first start saves the picture of the home screen to `picture`; later ones wait for it.
// A warm start keeps the home folder of the start before; the first of them gets the prepared data.
std::optional<Run> run_nestlane(const std::string& program, const fs::path& prepared, const fs::path& home, const Tile& tile,
    PageServer& server, const fs::path& picture, bool warm)
{
    if (!warm || !fs::exists(home / "data" / "app.nestlane.Nestlane")) {
        fs::remove_all(home / "data" / "app.nestlane.Nestlane");
        if (!warm)
            fs::remove_all(home);
        fs::create_directories(home / "data");
        fs::copy(prepared, home / "data" / "app.nestlane.Nestlane", fs::copy_options::recursive);
    }
    server.expect_page();
    // The pointer waits outside the window, so that no tile starts under it, lit as if hovered.
    run_output("xdotool mousemove 1279 1023");
    const double begin = now_ms();
    const pid_t pid = start({ program }, home);
    const auto seen = watch(pid, fs::exists(picture) ? "--until-like" : "--save", picture);
    if (!seen) {
        std::fprintf(stderr, "bench_vs_surf: Nestlane's window did not show the home screen\n");
        stop(pid);
        return std::nullopt;
    }
    const double clicked = now_ms();
    run_output("xdotool mousemove --window " + std::to_string(seen->id) + " " + std::to_string(tile.x) + " " + std::to_string(tile.y)
        + " click 1");
    const auto painted = server.wait_painted(std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The two calls of the page may arrive in either order.
    const auto loaded = server.loaded();
    Run run { seen->window - begin, seen->painted - begin, 0, 0, tree_memory(pid) };
    stop(pid);
    if (!painted) {
        std::fprintf(stderr, "bench_vs_surf: the page did not load in Nestlane; it said:\n");
        std::fflush(stderr);
        std::system(("cat " + (home / "output").string() + " >&2").c_str());
        return std::nullopt;
    }
    // The wait between the painted home screen and the click is the bench's, not the program's.
    run.page = *painted - begin - (clicked - seen->painted);
    run.loaded = loaded.value_or(*painted) - begin - (clicked - seen->painted);
    return run;
}

std::optional<Run> run_surf(const std::string& address, const fs::path& home, PageServer& server, bool warm)
{
    if (!warm)
        fs::remove_all(home);
    server.expect_page();
    const double begin = now_ms();
    const pid_t pid = start({ "surf", address }, home);
    // The window is watched as Nestlane's is, so that both programs start beside the same load.
    std::optional<Watched> seen;
    std::thread watcher([&] { seen = watch(pid, "--save", home.parent_path() / "surf.ppm"); });
    const auto painted = server.wait_painted(std::chrono::seconds(30));
    watcher.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto loaded = server.loaded();
    Run run { seen ? seen->window - begin : 0, 0, loaded ? *loaded - begin : 0, painted ? *painted - begin : 0, tree_memory(pid) };
    stop(pid);
    if (!painted)
        return std::nullopt;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void print_memory(const char* name, const std::vector<Run>& runs)
{
    std::map<std::string, std::vector<double>> parts;
    for (const auto& run : runs)
        for (const auto& [process, mib] : run.memory.by_process)
            parts[process].push_back(mib);
    std::printf("  %s:", name);
    for (const auto& [process, values] : parts)
        std::printf("  %s %.1f", process.c_str(), median(values));
    std::printf("  (MiB)\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    bool warm = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--warm")
            warm = true;
        else
            arguments.emplace_back(argv[i]);
    }
    if (arguments.empty() || arguments.size() > 2)
        fail("usage: bench_vs_surf PROGRAM [RUNS] [--warm]");
    const std::string program = fs::absolute(arguments[0]).string();
    const int runs = arguments.size() > 1 ? std::atoi(arguments[1].c_str()) : 5;
    if (runs < 1)
        fail("RUNS must be a whole number of at least 1");
    if (warm && !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        fail("--warm starts both programs on the desktop's session bus, and there is none: run it through scripts/with-display");
    if (!gtk_init_check())
        fail("needs a display: run it through scripts/with-display");
    if (run_output("command -v surf").empty())
        fail("surf is not installed (apt-get install surf)");
    if (run_output("command -v xdotool").empty())
        fail("xdotool is not installed");

    PageServer server;
    nestlane::testing::TempDir work;
    const fs::path prepared = work / "prepared" / "app.nestlane.Nestlane";
    const Tile tile = prepare(prepared, server.address());

    // One start of each first, untimed: it fills the system's file cache for both alike (and in
    // warm mode the home folder), and gives the picture of Nestlane's home screen that the timed
    // starts wait for.
    const fs::path home_picture = work / "home.ppm";
    const fs::path home = work / "run";
    if (!run_nestlane(program, prepared, home, tile, server, home_picture, warm))
        fail("Nestlane's first start did not reach the page (is " + program + " a nestlane program?)");
    if (!run_surf(server.address(), home, server, warm))
        fail("surf did not load the page");

    std::vector<Run> nestlane, surf;
    for (int i = 0; i < runs; ++i) {
        auto ours = run_nestlane(program, prepared, home, tile, server, home_picture, warm);
        if (!ours)
            fail("a start of Nestlane did not reach the page");
        nestlane.push_back(*ours);
        auto theirs = run_surf(server.address(), home, server, warm);
        if (!theirs)
            fail("a start of surf did not load the page");
        surf.push_back(*theirs);
    }
    auto pick = [](const std::vector<Run>& from, double Run::*field) {
        std::vector<double> values;
        for (const auto& run : from)
            values.push_back(run.*field);
        return median(values);
    };
    std::vector<double> our_memory, their_memory;
    for (const auto& run : nestlane)
        our_memory.push_back(run.memory.total);
    for (const auto& run : surf)
        their_memory.push_back(run.memory.total);
    const double home_painted = pick(nestlane, &Run::home), page = pick(nestlane, &Run::page), surf_page = pick(surf, &Run::page);
    const double loaded = pick(nestlane, &Run::loaded), surf_loaded = pick(surf, &Run::loaded);
    const double window = pick(nestlane, &Run::window), surf_window = pick(surf, &Run::window);
    const double pss = median(our_memory), surf_pss = median(their_memory);
    std::printf("median of %d %s starts each\n", runs, warm ? "warm" : "cold");
    std::printf("Nestlane: window %.0f ms, home screen painted %.0f ms, page loaded %.0f ms, painted %.0f ms, PSS %.1f MiB\n", window,
        home_painted, loaded, page, pss);
    std::printf("surf:     window %.0f ms, page loaded %.0f ms, painted %.0f ms, PSS %.1f MiB\n", surf_window, surf_loaded, surf_page,
        surf_pss);
    std::printf("ratio:    page loaded %.2f x, page painted %.2f x, home screen painted to surf's page painted %.2f x, memory %.2f x\n",
        loaded / surf_loaded, page / surf_page, home_painted / surf_page, pss / surf_pss);
    std::printf("memory by process (median):\n");
    print_memory("Nestlane", nestlane);
    print_memory("surf", surf);
    return 0;
}
