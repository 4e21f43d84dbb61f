// Drives the real window through the screens a parent and a child see, with fixture sites served
// on loopback, and saves a PNG of the window for each: home (light, dark, a children's skin, and
// in Arabic), the strip over a page and over a guide page in Japanese, the blocked screen, the
// time-up screen, the parent's screens, a confirmation in Arabic, the PIN lock-out in four
// languages and the daily limit in Urdu.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "fixture_server.hpp"
#include "harness.hpp"
#include "policy/policy.hpp"

namespace {

namespace support = nestlane::testing;
using nlohmann::ordered_json;

bool save_window(GtkWindow* window, const std::filesystem::path& file)
{
    // Let the window draw what it has before taking it.
    support::run_until([] { return false; }, std::chrono::milliseconds(700));
    GtkWidget* widget = GTK_WIDGET(window);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = gdk_texture_save_to_png(texture, file.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", file.c_str());
    return saved;
}

void restart_interface(support::BrowserHarness& harness)
{
    support::run_until([] { return false; }, std::chrono::milliseconds(100));
    harness.in_interface("document.body.dataset.ready = ''; location.reload(); return null;");
    support::run_until([&] { return harness.in_interface("return document.body.dataset.ready ?? null;") == "true"; },
        std::chrono::seconds(10));
}

// Waits until the content webview has loaded `address`.
void wait_for_content(support::BrowserHarness& harness, const std::string& address)
{
    support::run_until([&] {
        const char* uri = webkit_web_view_get_uri(harness.window().content_view());
        return uri && uri == address && !webkit_web_view_is_loading(harness.window().content_view());
    }, std::chrono::seconds(10));
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "docs/screenshots";
    if (!gtk_init_check()) {
        std::fprintf(stderr, "nestlane-screenshots needs a display: run it through scripts/with-display\n");
        return 1;
    }
    std::filesystem::create_directories(folder);
    support::FixtureServer server;
    const char* page = "<!doctype html><meta charset=utf-8><title>%s</title><body style='margin:0;font:18px sans-serif;"
                       "background:%s;color:#233'><div style='padding:48px'><h1 style='font-size:40px'>%s</h1><p>%s</p></div>";
    auto html = [&](const char* title, const char* colour, const char* heading, const char* text) {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, page, title, colour, heading, text);
        return std::string(buffer);
    };
    server.add_html("http://kids.example/", html("Kids", "#fdf6e3", "Stories and games", "A saved page, shown under the strip."));
    support::BrowserHarness harness;
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.proxy_address().c_str(), nullptr);
    webkit_network_session_set_proxy_settings(
        webkit_web_view_get_network_session(harness.window().content_view()), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    GtkWindow* window = harness.window().window();

    auto& app = harness.app();
    app.dispatch("set_first_pin", { { "pin", "2468" } }, "ui");
    struct Saved {
        const char* name;
        const char* address;
        bool exact;
    };
    for (const Saved& site : { Saved { "Kids", "http://kids.example/", false }, Saved { "Wikipedia", "en.wikipedia.org", false },
             Saved { "Bitesize", "bbc.co.uk/bitesize", false }, Saved { "Nature film", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", true },
             Saved { "Khan Academy", "khanacademy.org", false }, Saved { "Ärger-Spiel", "games.example/aerger", true } })
        app.dispatch("add_site", { { "pin", "2468" }, { "name", site.name }, { "address", site.address }, { "exact", site.exact } }, "ui");

    harness.in_interface("localStorage.setItem('nestlane-intro', 'hidden'); localStorage.removeItem('nestlane-theme'); return null;");
    restart_interface(harness);
    save_window(window, folder / "home-light.png");

    harness.in_interface("localStorage.setItem('nestlane-theme', 'dark'); return null;");
    restart_interface(harness);
    save_window(window, folder / "home-dark.png");

    harness.in_interface("localStorage.setItem('nestlane-theme', 'light'); localStorage.setItem('nestlane-skin', 'sea'); return null;");
    restart_interface(harness);
    save_window(window, folder / "home-sea.png");

    harness.in_interface("localStorage.removeItem('nestlane-skin'); return null;");
    restart_interface(harness);
    harness.in_interface("window.seen = []; for (const n of ['page','blocked','request']) window.nestlane.listen(n, (p) => window.seen.push([n, p])); return null;");
    std::printf("click: %s\n", harness.in_interface("const r = []; const tile = document.querySelector('.tile'); r.push(tile ? tile.textContent : 'none'); tile.click(); r.push(document.body.dataset.screen); return r;").dump().c_str());
    support::run_until([] { return false; }, std::chrono::milliseconds(1500));
    std::printf("events: %s\n", harness.in_interface("return [window.seen, document.body.dataset.screen];").dump().c_str());
    wait_for_content(harness, "http://kids.example/");
    std::printf("screen %s, content %s\n", harness.in_interface("return document.body.dataset.screen;").dump().c_str(),
        webkit_web_view_get_uri(harness.window().content_view()));
    save_window(window, folder / "strip.png");

    harness.in_content("location.href = 'http://bad.example/'; return null;");
    support::run_until([&] { return harness.in_interface("return document.body.dataset.screen;") == "blocked"; },
        std::chrono::seconds(5));
    save_window(window, folder / "blocked.png");

    harness.in_interface("nestlaneApp.showScreen({ name: 'timeUp' }); return null;");
    save_window(window, folder / "time-up.png");
    harness.in_interface("nestlaneApp.showScreen({ name: 'records' }); return null;");
    save_window(window, folder / "records-unavailable.png");

    // The parent's way in: the welcome screen, the PIN prompt, the manage screen and the report.
    harness.in_interface("localStorage.removeItem('nestlane-intro'); return null;");
    app.dispatch("navigate", { { "action", "home" } }, "ui");
    restart_interface(harness);
    save_window(window, folder / "welcome.png");
    harness.in_interface("localStorage.setItem('nestlane-intro', 'hidden'); nestlaneApp.showScreen({ name: 'home' });"
                         " [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Parent').click(); return null;");
    support::run_until([] { return false; }, std::chrono::milliseconds(300));
    harness.in_interface("document.querySelector('#pin').value = '24'; return null;");
    save_window(window, folder / "pin.png");
    harness.in_interface("document.querySelector('#pin').value = '2468'; document.querySelector('form').requestSubmit(); return null;");
    support::run_until([&] { return harness.in_interface("return document.body.dataset.screen;") == "manage"; }, std::chrono::seconds(5));
    harness.in_interface("document.activeElement.blur(); return null;");
    save_window(window, folder / "manage.png");
    harness.in_interface("window.scrollTo(0, 900); return null;");
    save_window(window, folder / "manage-settings.png");
    harness.in_interface(R"(
        const day = (offset, seconds) => { const d = new Date(); d.setDate(d.getDate() - offset);
          return { date: d.toISOString().slice(0, 10), seconds }; };
        nestlaneApp.showScreen({ name: 'report', pin: '2468', report: {
          days: [day(6, 1500), day(5, 2400), day(4, 600), day(3, 3300), day(2, 1800), day(1, 2700), day(0, 1260)],
          sites: [['kids.example', 6420], ['en.wikipedia.org', 3900], ['bbc.co.uk', 2100], ['www.youtube.com', 1140]],
          blocked: [['games.example', 4], ['bad.example', 1]] } });
        return null;)");
    save_window(window, folder / "report.png");
    // The report of a week in which someone tried PINs, in English and Arabic, scrolled to them.
    const std::string tried_report = R"(
        const day = (offset, seconds, wrongPinTries) => { const d = new Date(); d.setDate(d.getDate() - offset);
          const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
          return wrongPinTries ? { date: key, seconds, wrongPinTries } : { date: key, seconds }; };
        nestlaneApp.showScreen({ name: 'report', pin: '2468', report: {
          days: [day(6, 1500), day(5, 2400), day(4, 600, 3), day(3, 3300), day(2, 1800), day(1, 2700, 12), day(0, 1260, 1)],
          sites: [['kids.example', 6420], ['en.wikipedia.org', 3900]],
          blocked: [['games.example', 4]] } });
        document.getElementById('report-pin-tries').scrollIntoView({ block: 'center' }); document.activeElement.blur();
        return null;)";
    harness.in_interface(tried_report);
    save_window(window, folder / "report-pin-tries.png");
    app.dispatch("set_language", { { "pin", "2468" }, { "language", "ar" } }, "ui");
    restart_interface(harness);
    harness.in_interface(tried_report);
    save_window(window, folder / "report-pin-tries-ar.png");

    app.dispatch("set_language", { { "pin", "2468" }, { "language", "ar" } }, "ui");
    app.dispatch("navigate", { { "action", "home" } }, "ui");
    restart_interface(harness);
    save_window(window, folder / "home-ar.png");

    // The manage screen in Arabic with a web address typed, and the confirmation that address
    // asks for, in the interface's own dialog.
    harness.in_interface("await nestlaneApp.openManage('2468'); const f = document.getElementById('site-address');"
                         " f.focus(); f.value = 'youtube.com'; f.dispatchEvent(new InputEvent('input', { bubbles: true })); return null;");
    save_window(window, folder / "manage-ar.png");
    harness.in_interface("document.querySelector('.add-form').requestSubmit(); return null;");
    save_window(window, folder / "confirm-ar.png");
    harness.in_interface("document.querySelector('dialog[open] button').click(); return null;");

    // The PIN lock-out as it counts down, in four languages (two of them right to left).
    for (const char* language : { "en", "de", "ar", "ur" }) {
        app.dispatch("set_language", { { "pin", "2468" }, { "language", language } }, "ui");
        restart_interface(harness);
        std::vector<int> waits { 5, 1 };
        // The longest wait (after the ninth wrong PIN) in hours, in English and Urdu.
        if (std::string_view(language) == "en" || std::string_view(language) == "ur")
            waits.push_back(14400);
        for (int seconds : waits) {
            harness.in_interface("nestlaneApp.showScreen({ name: 'pin', then: () => {} });"
                                 " const { errorText } = await import('nestlane://localhost/js/texts.js');"
                                 " document.querySelector('.error-line').textContent = await errorText('pin_locked', async () => "
                + std::to_string(seconds) + "); document.activeElement.blur(); return null;");
            const std::string wait = seconds >= 3600 ? std::to_string(seconds / 3600) + "h" : std::to_string(seconds) + "s";
            save_window(window, folder / ("pin-locked-" + std::string(language) + "-" + wait + ".png"));
        }
    }

    // The daily limit in Urdu: its menu laid open, and the extra-time buttons.
    app.dispatch("set_language", { { "pin", "2468" }, { "language", "ur" } }, "ui");
    app.dispatch("set_daily_limit", { { "pin", "2468" }, { "minutes", 90u } }, "ui");
    restart_interface(harness);
    harness.in_interface("await nestlaneApp.openManage('2468'); const menu = document.getElementById('limit');"
                         " menu.size = menu.options.length; menu.closest('section').scrollIntoView({ block: 'center' });"
                         " document.activeElement.blur(); return null;");
    save_window(window, folder / "limit-ur.png");
    // The extra-time buttons in the two right-to-left languages.
    for (const char* language : { "ur", "ar" }) {
        app.dispatch("set_language", { { "pin", "2468" }, { "language", language } }, "ui");
        restart_interface(harness);
        harness.in_interface("await nestlaneApp.openManage('2468'); document.querySelector('.extra-row').scrollIntoView({ block: 'center' });"
                             " document.activeElement.blur(); return null;");
        save_window(window, folder / ("extra-time-" + std::string(language) + ".png"));
    }
    app.dispatch("set_daily_limit", { { "pin", "2468" }, { "minutes", nullptr } }, "ui");

    // The strip over a guide page, in Japanese.
    app.dispatch("set_language", { { "pin", "2468" }, { "language", "ja" } }, "ui");
    restart_interface(harness);
    harness.in_interface("nestlaneApp.openDoc('guide'); return null;");
    wait_for_content(harness, "nestlane://localhost/docs/guide.html?theme=light");
    save_window(window, folder / "strip-guide-ja.png");
    app.dispatch("navigate", { { "action", "home" } }, "ui");

    // The week's own rules: the table in English and Arabic, school days with hours and a longer
    // weekend.
    app.dispatch("set_daily_limit", { { "pin", "2468" }, { "minutes", 60u } }, "ui");
    app.dispatch("set_weekday_limits", { { "pin", "2468" }, { "limits", { { "sat", 120u }, { "sun", 120u } } } }, "ui");
    nlohmann::json school_days = nlohmann::json::object();
    for (const char* day : { "mon", "tue", "wed", "thu", "fri" })
        school_days[day] = { { "from", "07:00" }, { "to", "20:00" } };
    school_days["sun"] = { { "from", "09:00" }, { "to", "19:30" } };
    app.dispatch("set_hours", { { "pin", "2468" }, { "hours", school_days } }, "ui");
    app.dispatch("set_site_limit", { { "pin", "2468" }, { "domain", "en.wikipedia.org" }, { "minutes", 30u } }, "ui");
    for (const char* language : { "en", "ar" }) {
        app.dispatch("set_language", { { "pin", "2468" }, { "language", language } }, "ui");
        restart_interface(harness);
        harness.in_interface("await nestlaneApp.openManage('2468'); document.querySelector('.week').scrollIntoView({ block: 'center' });"
                             " document.activeElement.blur(); return null;");
        save_window(window, folder / ("week-" + std::string(language) + ".png"));
    }
    // The resting screen: opening on another day in English, later today in Japanese. The state
    // is set here, so the pictures do not depend on the hour they are taken.
    const auto resting = [&](const char* opens) {
        harness.in_interface(std::string("const time = { ...nestlaneApp.state.time, date: '2026-12-18', opens: ") + opens
            + " }; nestlaneApp.state = { ...nestlaneApp.state, time }; nestlaneApp.showScreen({ name: 'timeUp', rule: 'hours' });"
              " document.activeElement.blur(); return null;");
    };
    app.dispatch("set_language", { { "pin", "2468" }, { "language", "en" } }, "ui");
    restart_interface(harness);
    resting("{ date: '2026-12-19', weekday: 'sat', time: '09:00' }");
    save_window(window, folder / "resting-en.png");
    app.dispatch("set_language", { { "pin", "2468" }, { "language", "ja" } }, "ui");
    restart_interface(harness);
    resting("{ date: '2026-12-18', weekday: 'fri', time: '07:00' }");
    save_window(window, folder / "resting-ja.png");
    // A capped site whose time is used: its tile, and the screen it leads to.
    app.dispatch("set_language", { { "pin", "2468" }, { "language", "en" } }, "ui");
    restart_interface(harness);
    harness.in_interface("const time = { ...nestlaneApp.state.time, sites: [['en.wikipedia.org', 0]] };"
                         " nestlaneApp.state = { ...nestlaneApp.state, time }; nestlaneApp.showScreen({ name: 'home' });"
                         " document.activeElement.blur(); return null;");
    save_window(window, folder / "capped-tile.png");
    harness.in_interface("nestlaneApp.showScreen({ name: 'timeUp', rule: 'site', site: 'en.wikipedia.org', siteName: 'Wikipedia' });"
                         " document.activeElement.blur(); return null;");
    save_window(window, folder / "site-done.png");
    app.dispatch("set_weekday_limits", { { "pin", "2468" }, { "limits", nlohmann::json::object() } }, "ui");
    app.dispatch("set_hours", { { "pin", "2468" }, { "hours", nlohmann::json::object() } }, "ui");
    app.dispatch("set_site_limit", { { "pin", "2468" }, { "domain", "en.wikipedia.org" }, { "minutes", nullptr } }, "ui");
    // The warning on the strip, in English and German.
    for (const char* language : { "en", "de" }) {
        app.dispatch("set_language", { { "pin", "2468" }, { "language", language } }, "ui");
        restart_interface(harness);
        harness.in_interface("nestlaneApp.browseTo(nestlaneApp.state.sites[0]); return null;");
        wait_for_content(harness, "http://kids.example/");
        support::run_until([] { return false; }, std::chrono::milliseconds(500));
        harness.in_interface(std::string_view(language) == "en"
                ? "nestlaneApp.showTimeNotice({ rule: 'limit', seconds: 300, site: null, hoursEnd: null }); return null;"
                : "nestlaneApp.showTimeNotice({ rule: 'hours', seconds: 300, site: null, hoursEnd: '20:00' }); return null;");
        save_window(window, folder / ("strip-notice-" + std::string(language) + ".png"));
        app.dispatch("navigate", { { "action", "home" } }, "ui");
    }
    app.dispatch("set_daily_limit", { { "pin", "2468" }, { "minutes", nullptr } }, "ui");

    // An administrator's policy: the manage screen with its card and a managed site, in English
    // and Arabic, and the refusal of a site it does not allow.
    {
        auto policy = nestlane::parse_policy(R"({"version": 1, "sites": [{"name": "School", "url": "https://school.example/"}],
            "blocked": ["games.example"], "time": {"daily_limit": 90, "hours": {"mon": {"from": "07:00", "to": "20:00"}}},
            "search": "on"})");
        app.files().set_policy(std::make_shared<const nestlane::Policy>(*policy));
        for (const char* language : { "en", "ar" }) {
            app.dispatch("set_language", { { "pin", "2468" }, { "language", language } }, "ui");
            restart_interface(harness);
            harness.in_interface("await nestlaneApp.openManage('2468'); document.activeElement.blur(); return null;");
            save_window(window, folder / ("policy-manage-" + std::string(language) + ".png"));
            harness.in_interface("document.querySelector('.admin-card').scrollIntoView({ block: 'center' }); return null;");
            save_window(window, folder / ("policy-card-" + std::string(language) + ".png"));
        }
        app.dispatch("set_language", { { "pin", "2468" }, { "language", "en" } }, "ui");
        restart_interface(harness);
        harness.in_interface("nestlaneApp.showScreen({ name: 'blocked', host: 'games.example', url: 'https://games.example/' });"
                             " document.activeElement.blur(); return null;");
        save_window(window, folder / "policy-blocked.png");
        harness.in_interface("nestlaneApp.state = { ...nestlaneApp.state, recordsUnavailable: true, policyInvalid: true };"
                             " nestlaneApp.showScreen({ name: 'policy' }); return null;");
        save_window(window, folder / "policy-invalid.png");
        // Hours that end at midnight, as the administrator set them: the strip's warning over a
        // page and the parent's grant screen, which offers only what is left before then. The
        // state is set here, so the pictures do not depend on the hour they are taken.
        for (const char* language : { "en", "es", "ar", "ja" }) {
            app.dispatch("set_language", { { "pin", "2468" }, { "language", language } }, "ui");
            restart_interface(harness);
            harness.in_interface("nestlaneApp.browseTo(nestlaneApp.state.sites.find((site) => site.name === 'Kids')); return null;");
            wait_for_content(harness, "http://kids.example/");
            support::run_until([] { return false; }, std::chrono::milliseconds(500));
            harness.in_interface("nestlaneApp.showTimeNotice({ rule: 'hours', seconds: 300, site: null, hoursEnd: '24:00' }); return null;");
            save_window(window, folder / ("midnight-strip-" + std::string(language) + ".png"));
            app.dispatch("navigate", { { "action", "home" } }, "ui");
            harness.in_interface("const time = { ...nestlaneApp.state.time, date: '2026-12-18', weekday: 'fri', rule: 'hours', opens: null,"
                                 " hoursEnd: '23:45', ceilings: { limitRoom: null, dailyCeiling: 90, hoursRoom: 10, hoursCeiling: '24:00' } };"
                                 " nestlaneApp.state = { ...nestlaneApp.state, time };"
                                 " nestlaneApp.showScreen({ name: 'grant', pin: '2468', rule: 'hours' }); document.activeElement.blur(); return null;");
            // Just after the page has gone, the window may not draw at once: a second try does.
            if (!save_window(window, folder / ("midnight-grant-" + std::string(language) + ".png")))
                save_window(window, folder / ("midnight-grant-" + std::string(language) + ".png"));
        }
        // A site's own cap ended ten minutes before the administrator's hours end: the grant screen
        // offers only those ten minutes and says whose limit it is.
        for (const char* language : { "en", "ar" }) {
            app.dispatch("set_language", { { "pin", "2468" }, { "language", language } }, "ui");
            restart_interface(harness);
            harness.in_interface("const time = { ...nestlaneApp.state.time, date: '2026-12-18', weekday: 'fri', rule: 'site', opens: null,"
                                 " hoursEnd: '20:00', hoursLeft: 600, limitLeft: 3600,"
                                 " ceilings: { limitRoom: 10, dailyCeiling: 90, hoursRoom: 0, hoursCeiling: '20:00', limitByHours: true } };"
                                 " nestlaneApp.state = { ...nestlaneApp.state, time };"
                                 " nestlaneApp.showScreen({ name: 'grant', pin: '2468', rule: 'site', site: 'kids.example', siteName: 'Kids' });"
                                 " document.activeElement.blur(); return null;");
            save_window(window, folder / ("grant-site-admin-" + std::string(language) + ".png"));
        }
        app.files().set_policy(nullptr);
        // The parent's setting for YouTube's Restricted Mode, moderate chosen, in English and Arabic.
        app.dispatch("set_youtube_restrict", { { "pin", "2468" }, { "mode", "moderate" } }, "ui");
        for (const char* language : { "en", "ar" }) {
            app.dispatch("set_language", { { "pin", "2468" }, { "language", language } }, "ui");
            restart_interface(harness);
            harness.in_interface("await nestlaneApp.openManage('2468'); document.activeElement.blur();"
                                 " document.getElementById('youtube').closest('.card').scrollIntoView({ block: 'center' }); return null;");
            save_window(window, folder / ("youtube-setting-" + std::string(language) + ".png"));
        }
        app.dispatch("set_youtube_restrict", { { "pin", "2468" }, { "mode", "strict" } }, "ui");
        app.dispatch("set_language", { { "pin", "2468" }, { "language", nullptr } }, "ui");
    }

    // The guide, as a parent opens it from the home screen: in the interface's theme, light and
    // then dark.
    app.dispatch("set_language", { { "pin", "2468" }, { "language", nullptr } }, "ui");
    for (const char* theme : { "light", "dark" }) {
        harness.in_interface(std::string("localStorage.setItem('nestlane-theme', '") + theme + "'); return null;");
        restart_interface(harness);
        harness.in_interface("nestlaneApp.openDoc('guide'); return null;");
        wait_for_content(harness, std::string("nestlane://localhost/docs/guide.html?theme=") + theme);
        save_window(window, folder / (std::string("guide-") + theme + ".png"));
    }
    return 0;
}
