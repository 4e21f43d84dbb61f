#include <thread>

#include <gtest/gtest.h>

#include "common/config.hpp"
#include "harness.hpp"

namespace nestlane::testing {
namespace {

using nlohmann::ordered_json;

// Posts a raw message to the handler, the way a script that does not know the token would.
constexpr const char* post_without_token
    = "try { return JSON.parse(await window.webkit.messageHandlers.invoke.postMessage({ name: 'get_state', args: {} })); }"
      " catch (e) { return { thrown: String(e) }; }";

TEST(Bridge, InterfaceReadsTheStateThroughTheBridge)
{
    BrowserHarness harness;
    // The interface made the round trip at start.
    EXPECT_EQ(harness.in_interface("return document.body.dataset.ready;"), "true");

    auto state = harness.in_interface("return await window.nestlane.invoke('get_state');");
    std::vector<std::string> members;
    for (const auto& [name, value] : state.items())
        members.push_back(name);
    EXPECT_EQ(members,
        (std::vector<std::string> { "sites", "hasPin", "language", "lockedSeconds", "dailyLimit", "timeLeft", "searchEnabled", "youtubeRestrict",
            "mobile" }));
    EXPECT_EQ(state["sites"], ordered_json::array());
    EXPECT_EQ(state["hasPin"], false);
    EXPECT_EQ(state["searchEnabled"], true);

    // What the core holds is what the interface reads.
    harness.app().store().lock()->data().sites.push_back(Site { "Kids", "https://kids.example/", "kids.example" });
    state = harness.in_interface("return await window.nestlane.invoke('get_state', {});");
    EXPECT_EQ(state["sites"], ordered_json::parse(R"([{"name":"Kids","url":"https://kids.example/","domain":"kids.example"}])"));
}

TEST(Bridge, RefusalsReachTheInterfaceAsRejectedPromises)
{
    BrowserHarness harness;
    const auto call = [&](const std::string& expression) {
        return harness.in_interface("try { await " + expression + "; return 'resolved'; } catch (e) { return e; }");
    };
    EXPECT_EQ(call("window.nestlane.invoke('format_disk')"), "unknown command: format_disk");
    EXPECT_EQ(call("window.nestlane.invoke('get_state', 5)"), "command get_state: the arguments must be an object");
    EXPECT_EQ(call("window.nestlane.setTheme('purple')"), "unknown theme: purple");
    EXPECT_EQ(call("window.nestlane.setTheme('dark')"), "resolved");
    // A message without the token, as a frame of another origin would send it.
    EXPECT_EQ(harness.in_interface(post_without_token), ordered_json::parse(R"({"err":"not_allowed"})"));
}

TEST(Bridge, ContentPagesCannotCallAnything)
{
    BrowserHarness harness;
    EXPECT_EQ(harness.in_content("return [typeof window.nestlane, typeof (window.webkit && window.webkit.messageHandlers"
                                 " && window.webkit.messageHandlers.invoke)];"),
        ordered_json::parse(R"(["undefined","undefined"])"));
    // The core's own caller check holds as well, whatever the shell let through.
    EXPECT_EQ(harness.app().dispatch("get_state", nlohmann::json::object(), config::content_label),
        Reply(tl::unexpect, "not_allowed"));
}

TEST(Interface, StaysOnTheOwnOrigin)
{
    BrowserHarness harness;
    WebKitWebView* view = harness.window().interface_view();
    harness.in_interface("location.href = 'https://example.invalid/'; return true;");
    harness.in_interface("return window.open('nestlane://localhost/index.html') === null;");
    run_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_STREQ(webkit_web_view_get_uri(view), "nestlane://localhost/index.html");
    EXPECT_EQ(harness.in_interface("return window.open('nestlane://localhost/index.html') === null;"), true);
    EXPECT_EQ(harness.in_interface("return document.body.dataset.ready;"), "true");
}

TEST(Interface, PagesCarryTheContentSecurityPolicy)
{
    BrowserHarness harness;
    // The page has no policy of its own; only the response header can forbid fetching. Scripts
    // reach the own origin's files (the language tables are JSON modules) and nothing else.
    auto result = harness.in_interface("const seen = [];"
                                       " document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));"
                                       " try { await fetch('http://127.0.0.1:9/'); return 'fetched'; }"
                                       " catch (e) { await new Promise((done) => setTimeout(done, 100)); return seen.join(); }");
    EXPECT_EQ(result, "connect-src");
    EXPECT_EQ(harness.in_interface("return (await fetch('nestlane://localhost/locales/en.json')).ok;"), true);
    EXPECT_EQ(harness.in_interface("return document.querySelectorAll('meta[http-equiv]').length;"), 0);
    // Inline script is not allowed by the policy either.
    EXPECT_EQ(harness.in_interface("const s = document.createElement('script'); s.textContent = 'window.ran = 1';"
                                   " document.body.append(s); return typeof window.ran;"),
        "undefined");
}

TEST(Window, StartsAsTheInterfaceOverTheWholeWindow)
{
    BrowserHarness harness;
    GtkWindow* window = harness.window().window();
    EXPECT_STREQ(gtk_window_get_title(window), "Nestlane");
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 1100);
    EXPECT_EQ(height, 760);
    gtk_widget_get_size_request(GTK_WIDGET(window), &width, &height);
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 520);
    EXPECT_TRUE(harness.app().interface_full());
    EXPECT_STREQ(webkit_web_view_get_uri(harness.window().content_view()), "about:blank");
    // A fresh account gets no settings file until the first change.
    EXPECT_FALSE(std::filesystem::exists(harness.data_directory() / "nestlane.json"));
}

graphene_rect_t bounds_of(WebKitWebView* view, GtkWindow* window)
{
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(view), GTK_WIDGET(window), &bounds))
        graphene_rect_init(&bounds, -1, -1, -1, -1);
    return bounds;
}

TEST(Window, LayoutSwitchesBetweenFullAndStrip)
{
    BrowserHarness harness;
    shell::MainWindow& main = harness.window();
    GtkWidget* content = GTK_WIDGET(main.content_view());
    run_until([&] { return gtk_widget_get_width(GTK_WIDGET(main.interface_view())) > 0; });
    const int width = gtk_widget_get_width(GTK_WIDGET(main.window()));
    const int height = gtk_widget_get_height(GTK_WIDGET(main.window()));

    auto ui = bounds_of(main.interface_view(), main.window());
    EXPECT_EQ(ui.size.width, width);
    EXPECT_EQ(ui.size.height, height);
    EXPECT_FALSE(gtk_widget_get_visible(content));

    ASSERT_TRUE(harness.app().dispatch("show_interface", { { "full", false } }, "ui"));
    run_until([&] { return gtk_widget_get_height(GTK_WIDGET(main.interface_view())) == 56; });
    ui = bounds_of(main.interface_view(), main.window());
    auto shown = bounds_of(main.content_view(), main.window());
    EXPECT_EQ(ui.size.height, 56);
    EXPECT_TRUE(gtk_widget_get_visible(content));
    EXPECT_EQ(shown.origin.y, 56);
    EXPECT_EQ(shown.size.width, width);
    EXPECT_EQ(shown.size.height, height - 56);
    // The strip never scrolls: a scroll bar there would keep redrawing the window as it fades.
    EXPECT_TRUE(run_until([&] { return harness.in_interface("return innerHeight;") == 56; }, std::chrono::seconds(5)));
    EXPECT_EQ(harness.in_interface("return getComputedStyle(document.documentElement).overflowY;"), "hidden");

    ASSERT_TRUE(harness.app().dispatch("show_interface", { { "full", true } }, "ui"));
    run_until([&] { return gtk_widget_get_height(GTK_WIDGET(main.interface_view())) == height; });
    EXPECT_FALSE(gtk_widget_get_visible(content));
    // The hidden content webview keeps its page.
    EXPECT_STREQ(webkit_web_view_get_uri(main.content_view()), "about:blank");
}

} // namespace
} // namespace nestlane::testing

namespace nestlane::testing {
namespace {

// A layout asked for by a background thread (the time keeper going home) that the main thread
// only gets to after a command has switched the arrangement again applies the latest arrangement.
TEST(Window, ALateLayoutAppliesTheLatestArrangement)
{
    BrowserHarness harness;
    shell::MainWindow& main = harness.window();
    ASSERT_TRUE(harness.app().dispatch("show_interface", { { "full", false } }, "ui"));
    std::thread keeper([&] {
        harness.app().browsing().interface_full.store(true);
        main.apply_layout(true); // waits for the main thread
    });
    // The keeper's layout is queued for the main thread, which first runs a command.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(harness.app().dispatch("show_interface", { { "full", false } }, "ui"));
    run_until([&] { return false; }, std::chrono::milliseconds(300));
    keeper.join();
    EXPECT_FALSE(harness.app().interface_full());
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main.content_view())));
}

TEST(Bridge, InterfaceSetsAPinAndAddsASiteThatReachesTheFile)
{
    BrowserHarness harness;
    auto result = harness.in_interface(R"(
        const n = window.nestlane;
        await n.invoke('set_first_pin', { pin: '2468' });
        const added = await n.invoke('add_site', { pin: '2468', name: '', address: ' Kids.Example/Play ' });
        let wrong;
        try { await n.invoke('check_pin', { pin: '0000' }); } catch (e) { wrong = e; }
        const state = await n.invoke('get_state');
        return { added, wrong, hasPin: state.hasPin, sites: state.sites };)");
    EXPECT_EQ(result, nlohmann::ordered_json::parse(R"({
        "added": {"name": "Kids", "url": "https://kids.example/Play", "domain": "kids.example"},
        "wrong": "pin_wrong",
        "hasPin": true,
        "sites": [{"name": "Kids", "url": "https://kids.example/Play", "domain": "kids.example"}]})"));

    const std::string file = read_file(harness.data_directory() / "nestlane.json");
    const auto hash_start = file.find("$argon2id$v=19$m=19456,t=2,p=1$");
    ASSERT_NE(hash_start, std::string::npos) << file;
    const std::string hash = file.substr(hash_start, file.find('"', hash_start) - hash_start);
    EXPECT_EQ(file,
        "{\n  \"sites\": [\n    {\n      \"name\": \"Kids\",\n      \"url\": \"https://kids.example/Play\",\n"
        "      \"domain\": \"kids.example\"\n    }\n  ],\n  \"pin_hash\": \""
            + hash + "\",\n  \"language\": null,\n  \"daily_limit\": null,\n  \"extra\": null,\n  \"search_off\": false\n}");
}

TEST(Bridge, EventsReachTheInterfaceListeners)
{
    BrowserHarness harness;
    harness.in_interface("window.seen = []; window.nestlane.listen('time_left', (p) => window.seen.push(p)); return null;");
    harness.window().send_event("time_left", 42);
    harness.window().send_event("other", "ignored");
    harness.window().send_event("time_left", nullptr);
    EXPECT_TRUE(run_until([&] { return harness.in_interface("return window.seen.length;") == 2; }));
    EXPECT_EQ(harness.in_interface("return window.seen;"), nlohmann::ordered_json::parse("[42, null]"));
}

} // namespace
} // namespace nestlane::testing
