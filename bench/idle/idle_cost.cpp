// Idle cost: opens a saved page in the real window, lets the program sit for a while with
// nothing happening (the time keeper and the address watcher keep running), and prints the CPU
// time of the program's own process (not the engine's web processes) as a share of one core.
//
//   scripts/with-display build/default/bench/idle/bench_idle [SECONDS]   (default 60)

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "fixture_server.hpp"
#include "harness.hpp"

namespace {

double cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_idle needs a display: run it through scripts/with-display\n");
        return 1;
    }
    namespace support = nestlane::testing;
    using nestlane::Site;
    support::FixtureServer server;
    server.add_html("http://kids.example/", "<!doctype html><title>Kids</title><h1>A quiet saved page</h1>");
    support::BrowserHarness harness;
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.proxy_address().c_str(), nullptr);
    webkit_network_session_set_proxy_settings(
        webkit_web_view_get_network_session(harness.window().content_view()), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    harness.app().store().lock()->data().sites.push_back(Site { "Kids", "http://kids.example/", "kids.example" });
    harness.window().set_document_filter(harness.app().document_filter());

    auto opened = harness.app().dispatch("open_site", { { "url", "http://kids.example/" } }, "ui");
    bool shown = opened && support::run_until([&] {
        const char* uri = webkit_web_view_get_uri(harness.window().content_view());
        return uri && std::string(uri) == "http://kids.example/" && !webkit_web_view_is_loading(harness.window().content_view());
    });
    if (!shown) {
        std::fprintf(stderr, "the saved page did not open\n");
        return 1;
    }
    // Let the page settle before measuring.
    support::run_until([] { return false; }, std::chrono::seconds(3));

    // Redraws of the window while nothing happens point at whatever keeps the program busy.
    int redraws = 0;
    GdkFrameClock* frame_clock = gtk_widget_get_frame_clock(GTK_WIDGET(harness.window().window()));
    const gulong counting = g_signal_connect(frame_clock, "paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer count) { *static_cast<int*>(count) += 1; }), &redraws);
    const double before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    support::run_until([] { return false; }, std::chrono::seconds(seconds));
    const double used = cpu_seconds() - before;
    g_signal_handler_disconnect(frame_clock, counting);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("idle with a saved page on screen: %.3f s CPU in %.1f s = %.2f %% of one core\n", used, elapsed,
        100.0 * used / elapsed);
    std::printf("window redraws meanwhile: %d\n", redraws);
    return 0;
}
