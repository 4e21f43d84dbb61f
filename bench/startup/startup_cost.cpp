// Start-up cost with 200 saved sites: the time from building the window to the interface page
// having loaded (the home screen), and to the content webview's document filter being in force,
// once with an empty cache folder (the filter is compiled) and once with the cache of an earlier
// start (the compiled filter is only loaded). Each figure is the median of the runs.
//
//   scripts/with-display build/default/bench/startup/bench_startup [RUNS]   (default 7)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>

#include "shell/main_window.hpp"
#include "store/settings.hpp"
#include "temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end)
        g_main_context_iteration(nullptr, FALSE) || (g_usleep(200), true);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Times {
    double home;
    double filter;
};

Times start_once(const std::filesystem::path& data, const std::filesystem::path& cache)
{
    nestlane::SystemClock clock;
    const auto begin = Clock::now();
    auto window = nestlane::shell::MainWindow::create({ data, cache }, clock);
    gtk_window_present(window->window());
    Clock::time_point home {}, filter {};
    run_until([&] {
        WebKitWebView* view = window->interface_view();
        if (home == Clock::time_point {} && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view))
            home = Clock::now();
        if (filter == Clock::time_point {} && window->document_filter_in_force())
            filter = Clock::now();
        return home != Clock::time_point {} && filter != Clock::time_point {};
    });
    window.reset();
    run_until([] { return false; }, std::chrono::seconds(0));
    return { ms(home - begin), ms(filter - begin) };
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_startup needs a display: run it through scripts/with-display\n");
        return 1;
    }
    nestlane::testing::TempDir home;
    const auto data = home / "data";
    std::filesystem::create_directories(data);
    {
        auto store = nestlane::Store::load(data / "nestlane.json");
        for (int i = 0; i < 200; ++i) {
            const std::string domain = "site" + std::to_string(i) + ".example";
            store.data().sites.push_back(nestlane::Site { domain, "https://" + domain + "/", domain });
        }
        if (!store.save()) {
            std::fprintf(stderr, "cannot write the settings\n");
            return 1;
        }
    }
    // One start to warm the engine's own caches (fonts, shaders) for both kinds of run alike.
    start_once(data, home / "warm-up");
    std::vector<double> cold_home, cold_filter, warm_home, warm_filter;
    for (int i = 0; i < runs; ++i) {
        const auto cold = start_once(data, home / ("cold-" + std::to_string(i)));
        cold_home.push_back(cold.home);
        cold_filter.push_back(cold.filter);
        const auto warm = start_once(data, home / "warm-up");
        warm_home.push_back(warm.home);
        warm_filter.push_back(warm.filter);
    }
    std::printf("200 saved sites, median of %d starts\n", runs);
    std::printf("empty cache:   home screen %.1f ms, document filter in force %.1f ms (compiled)\n", median(cold_home),
        median(cold_filter));
    std::printf("earlier cache: home screen %.1f ms, document filter in force %.1f ms (loaded)\n", median(warm_home),
        median(warm_filter));
    return 0;
}
