// The interface in the real engine, driven as a child would drive it: pressing tiles and buttons
// found by their visible text or role, with the core and fixture sites behind it.

#include <algorithm>
#include <optional>

#include "interface_fixture.hpp"

namespace nestlane::testing {
namespace {

TEST_F(InterfaceScreens, HomeShowsTheTilesAndATileOpensItsSite)
{
    save("Kids", "http://kids.example/");
    // A one-word host cannot be saved through the form; the record is what matters here.
    app().store().lock()->data().sites.push_back(Site { "Alphabet", "http://abc/", "abc" });
    save("Story", "http://pages.example/story", true);
    restart();
    EXPECT_EQ(screen(), "home");
    EXPECT_EQ(ui("return [...document.querySelectorAll('.tile-name')].map((n) => n.textContent);"),
        ordered_json::parse(R"(["Kids","Alphabet","Story"])"));
    EXPECT_EQ(ui("return getComputedStyle(document.querySelectorAll('.badge')[1]).backgroundColor;"), "rgb(64, 81, 138)");
    EXPECT_EQ(ui("return document.querySelectorAll('.tile-domain')[2].textContent;"), "pages.example · this page");

    press_tile("Kids");
    ASSERT_TRUE(wait_for_screen("browsing"));
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
    EXPECT_TRUE(run_until([&] { return ui("return document.querySelector('.where-host')?.textContent ?? null;") == "kids.example"; }, 5s));
    EXPECT_FALSE(app().interface_full());
    EXPECT_EQ(ui("return innerHeight;"), 56);

    press("Home");
    ASSERT_TRUE(wait_for_screen("home"));
    EXPECT_TRUE(app().interface_full());
    EXPECT_TRUE(run_until([&] { return content_shows("about:blank"); }, 5s));
}

// Pictures cross the bridge once and are named by number afterwards; what the page reads must
// still be every saved picture, whole, after a change and after the page is loaded again.
TEST_F(InterfaceScreens, SitePicturesReachThePageWholeOnEveryRead)
{
    save("Kids", "http://kids.example/");
    save("Story", "http://pages.example/story", true);
    auto picture = [](char fill) { return "data:image/png;base64," + std::string(3000, fill); };
    auto set_picture = [&](const std::string& key, const std::optional<std::string>& image) {
        ordered_json value = image ? ordered_json(*image) : ordered_json();
        ASSERT_TRUE(app().dispatch("set_site_image", { { "pin", pin }, { "domain", key }, { "image", value } }, "ui").has_value());
    };
    set_picture("kids.example", picture('A'));
    set_picture("http://pages.example/story", picture('B'));
    const std::string read = "const state = await window.nestlane.invoke('get_state');"
                             " return state.sites.map((s) => s.image ? s.image[22] + s.image.length : null);";
    const ordered_json both = ordered_json::parse(R"(["A3022","B3022"])");
    EXPECT_EQ(ui(read), both);
    EXPECT_EQ(ui(read), both);
    set_picture("http://pages.example/story", picture('C'));
    EXPECT_EQ(ui(read), ordered_json::parse(R"(["A3022","C3022"])"));
    set_picture("kids.example", std::nullopt);
    EXPECT_EQ(ui(read), ordered_json::parse(R"([null,"C3022"])"));
    set_picture("kids.example", picture('A'));
    restart();
    EXPECT_EQ(ui(read), ordered_json::parse(R"(["A3022","C3022"])"));
    // The tiles show them.
    EXPECT_EQ(ui("return [...document.querySelectorAll('.tile img.badge-picture')].map((i) => i.src.length);"),
        ordered_json::parse("[3022,3022]"));
}

// The system's languages reach a web process when it starts, so each case starts a window of
// its own.
TEST(InterfaceLanguage, FollowsTheSavedChoiceThenTheSystem)
{
    const char* before = g_getenv("LANGUAGE");
    struct Restore {
        std::string language;
        bool had;
        ~Restore()
        {
            if (had)
                g_setenv("LANGUAGE", language.c_str(), TRUE);
            else
                g_unsetenv("LANGUAGE");
        }
    } restore { before ? before : "", before != nullptr };
    struct Case {
        std::vector<const char*> system;
        const char* saved; // nullptr: follow the computer
        const char* lang;
        const char* dir;
    };
    const std::vector<Case> cases = {
        { { "pt-BR", "de-AT" }, nullptr, "de", "ltr" },
        { { "ur-PK" }, nullptr, "ur", "rtl" },
        { { "sv-SE" }, nullptr, "en", "ltr" },
        { { "de-DE" }, "fr", "fr", "ltr" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.system[0]);
        std::string list;
        for (const char* tag : each.system)
            list += (list.empty() ? "" : ":") + std::string(tag);
        std::replace(list.begin(), list.end(), '-', '_');
        g_setenv("LANGUAGE", list.c_str(), TRUE);
        BrowserHarness harness;
        App& app = harness.app();
        app.dispatch("set_first_pin", { { "pin", pin } }, "ui");
        app.dispatch("set_language", { { "pin", pin }, { "language", each.saved ? ordered_json(each.saved) : ordered_json(nullptr) } }, "ui");
        app.dispatch("add_site", { { "pin", pin }, { "name", "Kids" }, { "address", "http://kids.example/" } }, "ui");
        harness.in_interface("localStorage.setItem('nestlane-intro', 'hidden'); document.body.dataset.ready = ''; location.reload(); return null;");
        ASSERT_TRUE(run_until([&] { return harness.in_interface("return document.body.dataset.ready ?? null;") == "true"; }, 10s));
        EXPECT_EQ(harness.in_interface("return [document.documentElement.lang, document.documentElement.dir];"),
            ordered_json::array({ each.lang, each.dir }));
        // Right to left, the back and forward arrows point the other way.
        harness.in_interface("nestlaneApp.currentPage = { url: 'http://kids.example/', host: 'kids.example', loading: false };"
                             " nestlaneApp.showScreen({ name: 'browsing' }); return null;");
        EXPECT_EQ(harness.in_interface("return getComputedStyle(document.querySelector('.icon-back')).transform;"),
            std::string(each.dir) == "rtl" ? "matrix(-1, 0, 0, 1, 0, 0)" : "none");
    }
}

TEST_F(InterfaceScreens, RefusalsShowTheCalmBlockedScreen)
{
    save("Kids", "http://kids.example/");
    restart();
    press_tile("Kids");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
    webkit_web_view_evaluate_javascript(m_harness.window().content_view(), "location.href = 'http://bad.example/'", -1, nullptr, nullptr,
        nullptr, nullptr, nullptr);
    ASSERT_TRUE(wait_for_screen("blocked"));
    EXPECT_EQ(ui("return document.querySelector('.host').textContent;"), "bad.example");
    EXPECT_EQ(ui("return [...document.querySelectorAll('.button-row button')].map((b) => [b.textContent.trim(), b.className]);"),
        ordered_json::parse(R"([["Back to the page","primary"],["Home","secondary"]])"));
    press("Back to the page");
    ASSERT_TRUE(wait_for_screen("browsing"));
    EXPECT_TRUE(content_shows("http://kids.example/"));

    // From a tile, with no page open, Home is the only button, and the primary one.
    app().dispatch("remove_site", { { "pin", pin }, { "domain", "kids.example" } }, "ui");
    press("Home");
    ASSERT_TRUE(wait_for_screen("home"));
    ui("nestlaneApp.state.sites = [{ name: 'Gone', url: 'http://kids.example/', domain: 'kids.example' }];"
       " nestlaneApp.render(); document.querySelector('.tile').click(); return null;");
    ASSERT_TRUE(wait_for_screen("blocked"));
    EXPECT_EQ(ui("return [...document.querySelectorAll('.button-row button')].map((b) => [b.textContent.trim(), b.className]);"),
        ordered_json::parse(R"([["Home","primary"]])"));
}

TEST_F(InterfaceScreens, TimePillWarnsAtFiveMinutesAndTimeUpShowsFromAnyScreen)
{
    save("Kids", "http://kids.example/");
    app().dispatch("set_daily_limit", { { "pin", pin }, { "minutes", 30 } }, "ui");
    restart();
    press_tile("Kids");
    ASSERT_TRUE(wait_for_screen("browsing"));
    const auto pill = [&](int seconds) {
        // The event the time keeper sends.
        m_harness.window().send_event("time_left", seconds);
        run_until([&] { return false; }, 200ms);
        return ui("const p = document.querySelector('[role=timer]'); return [p.textContent, p.classList.contains('warning')];");
    };
    EXPECT_EQ(pill(360), ordered_json::parse(R"(["6 min left",false])"));
    EXPECT_EQ(pill(300), ordered_json::parse(R"(["5 min left",true])"));
    for (const char* from : { "browsing", "home", "pin" }) {
        ui(std::string("nestlaneApp.showScreen({ name: '") + from + "' }); return null;");
        m_harness.window().send_event("time_up", nullptr);
        EXPECT_TRUE(wait_for_screen("timeUp")) << from;
    }
}

TEST_F(InterfaceScreens, SavedFilmPlaysInThePlayerPageAndBadIdsRequestNothing)
{
    save("Film", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", true);
    restart();
    press_tile("Film");
    const std::string player = "nestlane://localhost/player.html?v=dQw4w9WgXcQ";
    ASSERT_TRUE(run_until([&] { return content_shows(player); }, 10s))
        << webkit_web_view_get_uri(m_harness.window().content_view()) << " loading " << webkit_web_view_is_loading(m_harness.window().content_view())
        << " " << ui("return document.body.dataset.screen;").dump();
    // The view names the address as soon as it is asked for; the page's own script adds the frame.
    const auto frame = [&] { return m_harness.in_content("return document.querySelector('iframe')?.src ?? null;"); };
    EXPECT_TRUE(run_until([&] { return frame().is_string(); }, 10s));
    EXPECT_EQ(frame(), "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?rel=0&playsinline=1&modestbranding=1");
    // The page's policy lets the frame go to the embed host (the proxy sees the tunnel asked for),
    // and nothing else leaves the page.
    EXPECT_TRUE(run_until([&] { return !m_server.requests_to("www.youtube-nocookie.com").empty(); }, 5s));
    for (const auto& request : m_server.requests())
        EXPECT_NE(request.find("youtube-nocookie.com"), std::string::npos) << request;
    // The core never sends an unacceptable id to the player page (it refuses the address), so the
    // page itself is tried in the interface's webview, which shows the own origin as it stands.
    WebKitWebView* own = m_harness.window().interface_view();
    app().dispatch("navigate", { { "action", "home" } }, "ui");
    run_until([&] { return content_shows("about:blank"); }, 5s);
    run_until([&] { return false; }, 500ms);
    for (const char* id : { "abcde", "abcdefghijklmnopqrstu", "abc.defghij" }) {
        const auto before = m_server.requests().size();
        ASSERT_TRUE(m_harness.load_and_wait(own, std::string("nestlane://localhost/player.html?v=") + id));
        EXPECT_EQ(evaluate(own, "return document.querySelectorAll('#player *').length;"), 0) << id;
        run_until([&] { return false; }, 300ms);
        const auto requests = m_server.requests();
        EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
            std::vector<std::string>()) << id;
    }
}

// Screens drawn from given states, as a table of what each must show.
TEST_F(InterfaceScreens, ScreensDrawnFromGivenStates)
{
    save("Story", "http://pages.example/story", true);
    restart();
    struct Case {
        const char* name;
        std::string arrange; // script that puts the app in the state
        std::string look; // script returning what is checked
        ordered_json expected;
    };
    const std::string blocked_at = "nestlaneApp.currentPage = null; nestlaneApp.showScreen({ name: 'blocked', host: ";
    const std::vector<Case> cases = {
        { "page variant for a page-only site's host", blocked_at + "'pages.example', url: 'http://pages.example/x' }); ",
            "return document.querySelector('h1').textContent;", "This page isn't in your list" },
        { "page variant for its subdomain", blocked_at + "'www.pages.example', url: '' }); ",
            "return document.querySelector('h1').textContent;", "This page isn't in your list" },
        { "site variant elsewhere", blocked_at + "'bad.example', url: '' }); ", "return document.querySelector('h1').textContent;",
            "This site isn't in your list" },
        { "add link with a PIN", blocked_at + "'bad.example', url: '' }); ",
            "return [...document.querySelectorAll('button.link')].map((b) => b.textContent);", ordered_json::array({ "Parent: add this site" }) },
        { "no add link without a PIN", "nestlaneApp.state = { ...nestlaneApp.state, hasPin: false }; " + blocked_at + "'bad.example', url: '' }); ",
            "return document.querySelectorAll('button.link').length;", 0 },
        { "toolbar search box keeps the query", "nestlaneApp.currentPage = { url: 'https://html.duckduckgo.com/html/?q=cats&kp=1',"
                                                " host: 'html.duckduckgo.com', loading: false }; nestlaneApp.showScreen({ name: 'browsing' }); ",
            "return document.querySelector('.where input').value;", "cats" },
        { "loading state", "nestlaneApp.currentPage = { url: 'http://pages.example/story', host: 'pages.example', loading: true };"
                           " nestlaneApp.showScreen({ name: 'browsing' }); ",
            "return document.querySelector('.where').textContent;", "Loading…" },
        { "no time pill without a limit", "nestlaneApp.shownTimeLeft = null; nestlaneApp.showScreen({ name: 'browsing' }); ",
            "return document.querySelectorAll('[role=timer]').length;", 0 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ui("nestlaneApp.state = await window.nestlane.invoke('get_state'); " + each.arrange + "return null;");
        EXPECT_EQ(ui(each.look), each.expected);
    }

    // A home search of only spaces sends nothing and keeps the focus in the field.
    app().dispatch("set_search_enabled", { { "pin", pin }, { "enabled", true } }, "ui");
    restart();
    ui("const f = document.querySelector('.search-bar input'); f.value = '   ';"
       " document.querySelector('.search-bar button').click(); return null;");
    EXPECT_EQ(screen(), "home");
    EXPECT_EQ(ui("return document.activeElement === document.querySelector('.search-bar input');"), true);
}

// Every screen of the child's side, in light, dark and right to left: axe-core finds nothing,
// and the interface never asks the network for anything.
TEST_F(InterfaceScreens, ScreensPassAxeInEveryVariantAndSendNoRequest)
{
    save("Kids", "http://kids.example/");
    save("Story", "http://pages.example/story", true);
    app().dispatch("set_search_enabled", { { "pin", pin }, { "enabled", true } }, "ui");
    struct Variant {
        const char* name;
        const char* theme;
        const char* language;
    };
    for (const Variant& variant : { Variant { "light", "light", "en" }, Variant { "dark", "dark", "en" }, Variant { "right to left", "light", "ar" } }) {
        SCOPED_TRACE(variant.name);
        app().dispatch("set_language", { { "pin", pin }, { "language", variant.language } }, "ui");
        ui(std::string("localStorage.setItem('nestlane-theme', '") + variant.theme + "'); return null;");
        restart();
        ui("nestlaneApp.updateNotice = { version: '9.9.9', status: 'ready' }; nestlaneApp.render(); return null;");
        for (const char* name : { "home", "blocked", "timeUp", "records", "intro", "browsing" }) {
            SCOPED_TRACE(name);
            if (std::string(name) == "blocked")
                ui("nestlaneApp.currentPage = { url: 'http://kids.example/', host: 'kids.example', loading: false };"
                   " nestlaneApp.showScreen({ name: 'blocked', host: 'bad.example', url: 'http://bad.example/' }); return null;");
            else
                ui(std::string("nestlaneApp.showScreen({ name: '") + name + "' }); return null;");
            EXPECT_EQ(violations(), ordered_json::array());
        }
        ui("nestlaneApp.currentPage = null; nestlaneApp.showScreen({ name: 'home' }); return null;");
    }
    for (const auto& request : m_server.requests())
        ADD_FAILURE() << "a request left: " << request;
}

} // namespace
} // namespace nestlane::testing
