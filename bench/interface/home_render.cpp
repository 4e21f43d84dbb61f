// With 200 saved sites each carrying its own picture of about 20 KB: the time from asking get_state
// through the bridge to the home screen painted, for the first call after the page loads and the
// median of 15 later calls; and the median time from a parent's PIN accepted to the manage
// screen's list painted.

#include <cstdio>
#include <random>

#include <glib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include "harness.hpp"

int main()
{
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_home needs a display: run it through scripts/with-display\n");
        return 1;
    }
    // A noisy 60 × 60 picture does not compress: about 20 KB as PNG. Every site has its own.
    std::mt19937 random(7);
    auto make_picture = [&random] {
        std::vector<guchar> pixels(60 * 60 * 4);
        for (auto& byte : pixels)
            byte = static_cast<guchar>(random());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, 60, 60, 60 * 4, nullptr, nullptr);
        gchar* buffer = nullptr;
        gsize size = 0;
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
        gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(buffer), size);
        std::string image = std::string("data:image/png;base64,") + base64;
        g_free(base64);
        g_free(buffer);
        g_object_unref(pixbuf);
        return image;
    };

    nestlane::testing::BrowserHarness harness;
    {
        auto store = harness.app().store().lock();
        store->data().pin_hash = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
        for (int i = 0; i < 200; ++i) {
            const std::string domain = "site" + std::to_string(i) + ".example";
            store->data().sites.push_back(nestlane::Site { "Site " + std::to_string(i), "https://" + domain + "/", domain, make_picture() });
        }
    }
    harness.in_interface("localStorage.setItem('nestlane-intro', 'hidden'); return null;");
    {
        const auto start = std::chrono::steady_clock::now();
        auto state = harness.app().dispatch("get_state", nlohmann::json::object(), "ui");
        const auto built = std::chrono::steady_clock::now();
        const std::string text = nlohmann::ordered_json { { "ok", *state } }.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        const auto written = std::chrono::steady_clock::now();
        auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::printf("core: get_state %.1f ms, written whole as %zu bytes in %.1f ms\n", ms(built - start), text.size(), ms(written - built));
    }
    // The first call after the page is loaded carries every picture; later calls name the pictures
    // the page already holds. Each run is timed until the frame after the render is painted.
    auto result = harness.in_interface(R"(
        const painted = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
        const run = async () => {
          await painted();
          const start = performance.now();
          nestlaneApp.state = await window.nestlane.invoke('get_state');
          const read = performance.now();
          nestlaneApp.showScreen({ name: 'home' });
          const drawn = performance.now();
          await painted();
          return { total: performance.now() - start, getState: read - start, render: drawn - read, paint: performance.now() - drawn };
        };
        const first = await run();
        const times = [];
        for (let i = 0; i < 15; i++)
          times.push(await run());
        times.sort((a, b) => a.total - b.total);
        // The manage screen once the PIN is accepted on the prompt that the home screen's Parent
        // button opened: the state read again and the list drawn.
        const manage = [];
        for (let i = 0; i < 15; i++) {
          nestlaneApp.showScreen({ name: 'home' });
          await painted();
          nestlaneApp.showScreen({ name: 'pin', then: () => {} });
          await painted();
          const start = performance.now();
          const opened = nestlaneApp.openManage('0000');
          await painted();
          manage.push(performance.now() - start);
          await opened;
        }
        manage.sort((a, b) => a - b);
        const round = (t) => Object.fromEntries(Object.entries(t).map(([k, v]) => [k, Math.round(v)]));
        const rows = document.querySelectorAll('.site-row').length;
        nestlaneApp.showScreen({ name: 'home' });
        return { first: round(first), median: round(times[7]), tiles: document.querySelectorAll('.tile').length,
          manage: Math.round(manage[7]), rows };)");
    std::printf("200 sites with pictures of about 20 KB each, in ms: get_state and a full home render, the first time and the "
                "median after (total, get_state, render, paint); the manage screen from the PIN accepted to its list painted: %s\n",
        result.dump().c_str());
    return 0;
}
