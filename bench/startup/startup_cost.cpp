// Start-up cost with 200 saved sites: the time from building the window to the interface page
// having loaded, to the interface ready (the state read and the home screen drawn), and to the
// content webview's document filter being in force, once with an empty cache folder (the filter
// is compiled) and once with the cache of an earlier start (the compiled filter is only loaded).
// Then the warm starts again as an installed copy: the records with the records service (the
// built one, on a bus of the bench's own; the service is ended before each start, as after a
// minute without calls, so the bus starts it for the program's first call). Each figure is the median of the runs.
//
//   scripts/with-display build/default/bench/startup/bench_startup [RUNS]   (default 7)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>

#include "records/account_folders.hpp"
#include "records_bus.hpp"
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
    double ready;
    double filter;
};

// Asks the interface page whether it has started (its state read and its first screen drawn).
void ask_ready(WebKitWebView* view, bool* ready, bool* asking)
{
    *asking = true;
    static const char script[] = "return document.body?.dataset.ready === 'true';";
    struct Answer {
        bool* ready;
        bool* asking;
    };
    webkit_web_view_call_async_javascript_function(view, script, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) {
                *answer->ready = jsc_value_to_boolean(value);
                g_object_unref(value);
            }
            *answer->asking = false;
            delete answer;
        },
        new Answer { ready, asking });
}

Times start_once(const std::filesystem::path& data, const std::filesystem::path& cache,
    nestlane::shell::RecordsPlace records = nestlane::shell::RecordsPlace::DataDirectory)
{
    nestlane::SystemClock clock;
    const auto begin = Clock::now();
    auto window = nestlane::shell::MainWindow::create({ data, cache, records }, clock);
    gtk_window_present(window->window());
    Clock::time_point home {}, ready {}, filter {};
    bool started = false, asking = false;
    run_until([&] {
        WebKitWebView* view = window->interface_view();
        if (home == Clock::time_point {} && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view))
            home = Clock::now();
        if (home != Clock::time_point {} && ready == Clock::time_point {}) {
            if (started)
                ready = Clock::now();
            else if (!asking)
                ask_ready(view, &started, &asking);
        }
        if (filter == Clock::time_point {} && window->document_filter_in_force())
            filter = Clock::now();
        return ready != Clock::time_point {} && filter != Clock::time_point {} && !asking;
    });
    window.reset();
    run_until([] { return false; }, std::chrono::seconds(0));
    return { ms(home - begin), ms(ready - begin), ms(filter - begin) };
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
    nestlane::testing::RecordsBus bus;
    const auto service_records = nestlane::account_folder(bus.records(), static_cast<uint32_t>(::getuid()));
    for (const auto& folder : { data, service_records }) {
        std::filesystem::create_directories(folder);
        auto store = nestlane::Store::load(folder / "nestlane.json");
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
    start_once(data, home / "warm-up", nestlane::shell::RecordsPlace::Service);
    std::vector<double> cold_home, cold_ready, cold_filter, warm_home, warm_ready, warm_filter, service_home, service_ready,
        service_filter;
    for (int i = 0; i < runs; ++i) {
        const auto cold = start_once(data, home / ("cold-" + std::to_string(i)));
        cold_home.push_back(cold.home);
        cold_ready.push_back(cold.ready);
        cold_filter.push_back(cold.filter);
        // The two kinds of warm start take turns at going first, so neither always follows the
        // same kind of start.
        auto warm_start = [&] {
            const auto warm = start_once(data, home / "warm-up");
            warm_home.push_back(warm.home);
            warm_ready.push_back(warm.ready);
            warm_filter.push_back(warm.filter);
        };
        auto service_start = [&] {
            // The service is not running when the program starts: the bus starts it for the first call.
            bus.stop_service();
            const auto service = start_once(data, home / "warm-up", nestlane::shell::RecordsPlace::Service);
            service_home.push_back(service.home);
            service_ready.push_back(service.ready);
            service_filter.push_back(service.filter);
        };
        if (i % 2 == 0) {
            warm_start();
            service_start();
        } else {
            service_start();
            warm_start();
        }
    }
    std::printf("200 saved sites, median of %d starts\n", runs);
    std::printf("empty cache:   page loaded %.1f ms, home screen ready %.1f ms, document filter in force %.1f ms (compiled)\n",
        median(cold_home), median(cold_ready), median(cold_filter));
    std::printf("earlier cache: page loaded %.1f ms, home screen ready %.1f ms, document filter in force %.1f ms (loaded)\n",
        median(warm_home), median(warm_ready), median(warm_filter));
    std::printf("records service (earlier cache, service started by the bus): page loaded %.1f ms, home screen ready %.1f ms, "
                "document filter in force %.1f ms\n",
        median(service_home), median(service_ready), median(service_filter));
    return 0;
}
