// Attempts to leave the saved sites from a saved page, each against the real engine. Fixture
// sites have real host names through a loopback proxy; kids.example is saved whole, one page of
// pages.example is saved on its own, and bad.example is not saved at all.

#include <gtest/gtest.h>

#include "fixture_server.hpp"
#include "harness.hpp"
#include "x11_window.hpp"
#include "xdotool.hpp"

namespace nestlane::testing {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Text that only pages outside the list carry, so finding it on screen means an escape.
constexpr const char* unsaved_marker = "Unsaved page shown";
const std::string unsaved_body = std::string("<!doctype html><title>out</title><p>") + unsaved_marker + "</p>";
constexpr const char* start_page = "http://kids.example/";
constexpr const char* single_page = "http://pages.example/story?id=7";
constexpr const char* pin = "2468";

// How long a "nothing more happens" check waits: two watcher rounds and some.
constexpr auto quiet_time = 1500ms;

size_t toplevel_count() { return g_list_model_get_n_items(gtk_window_get_toplevels()); }

class Escape : public ::testing::Test {
protected:
    Escape()
    {
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(m_server.proxy_address().c_str(), nullptr);
        webkit_network_session_set_proxy_settings(
            webkit_web_view_get_network_session(content()), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
        // The sites are saved the way a parent saves them, so the document filter follows.
        EXPECT_EQ(m_harness.app().dispatch("set_first_pin", { { "pin", pin } }, "ui"), Reply(ordered_json(nullptr)));
        save_site("Kids", start_page, false);
        save_site("Story", single_page, true);
        m_server.add_html(start_page, "<!doctype html><title>kids</title><p>Saved start page</p>");
        m_server.add_html("http://kids.example/other", "<!doctype html><title>other</title><p>Saved other page</p>");
        m_server.add_html(single_page, "<!doctype html><title>story</title><p>Saved story</p>");
        for (const char* path : { "link", "form", "meta", "script", "blank", "open", "javascript", "top", "chain-first",
                 "chain-middle", "chain-last" })
            m_server.add_html(std::string("http://bad.example/") + path, unsaved_body);
        m_server.add_html(
            "http://kids.example/meta", "<!doctype html><meta http-equiv=refresh content=\"0;url=http://bad.example/meta\">");

        g_signal_connect(content(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
            if (event == WEBKIT_LOAD_COMMITTED)
                static_cast<Escape*>(self)->m_committed.push_back(webkit_web_view_get_uri(view));
        }), this);
        // A web process that dies takes the page with it; every later check would fail obscurely.
        g_signal_connect(content(), "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
            ADD_FAILURE() << "the content web process ended (reason " << static_cast<int>(reason) << ")";
        }), this);
        m_harness.in_interface("window.events = [];"
                               " for (const n of ['page', 'blocked', 'request', 'time_left', 'time_up'])"
                               "   window.nestlane.listen(n, (p) => window.events.push([n, p]));"
                               " return null;");
    }

    ~Escape() override { g_signal_handlers_disconnect_by_data(content(), this); }

    WebKitWebView* content() { return m_harness.window().content_view(); }

    void save_site(const std::string& name, const std::string& address, bool exact)
    {
        auto reply = m_harness.app().dispatch(
            "add_site", { { "pin", pin }, { "name", name }, { "address", address }, { "exact", exact } }, "ui");
        EXPECT_TRUE(reply.has_value()) << name << ": " << reply.error();
    }
    void remove_site(const std::string& key)
    {
        EXPECT_EQ(m_harness.app().dispatch("remove_site", { { "pin", pin }, { "domain", key } }, "ui"), Reply(ordered_json(nullptr)));
    }

    // Requests that reached an unsaved host since the attempt began.
    std::vector<std::string> unsaved_requests(const std::string& host = "bad.example")
    {
        return m_server.requests_to(host, m_request_mark);
    }
    // The attempt begins now: earlier requests (a frame of the page, say) are not its own.
    void mark_requests() { m_request_mark = m_server.requests().size(); }
    std::string uri()
    {
        const char* text = webkit_web_view_get_uri(content());
        return text ? text : "";
    }

    ordered_json events() { return m_harness.in_interface("return window.events;"); }
    // The "blocked" and "request" events, in order.
    ordered_json refusals()
    {
        ordered_json found = ordered_json::array();
        for (const auto& event : events())
            if (event[0] != "page" && event[0] != "time_left")
                found.push_back(event);
        return found;
    }
    bool page_finished(const std::string& address)
    {
        for (const auto& event : events())
            if (event[0] == "page" && event[1]["url"] == address && event[1]["loading"] == false)
                return true;
        return false;
    }
    uint32_t blocked_count(const std::string& key)
    {
        uint32_t total = 0;
        auto usage = m_harness.app().usage().lock();
        for (const auto& [date, day] : usage->days()) {
            auto found = day.blocked.find(key);
            if (found != day.blocked.end())
                total += found->second;
        }
        return total;
    }
    uint32_t all_blocked()
    {
        uint32_t total = 0;
        auto usage = m_harness.app().usage().lock();
        for (const auto& [date, day] : usage->days())
            for (const auto& [key, count] : day.blocked)
                total += count;
        return total;
    }

    // Opens a saved page the way a tile of the interface does and waits until it has loaded.
    void open(const std::string& address)
    {
        // A refused navigation sends "page" events for the page it started from, so earlier
        // events must not count as this load's.
        m_harness.in_interface("window.events = []; return null;");
        ASSERT_EQ(m_harness.app().dispatch("open_site", { { "url", address } }, "ui"), Reply(ordered_json(nullptr)));
        ASSERT_TRUE(run_until([&] { return page_finished(address); }, 10s)) << "did not load " << address;
        // Each attempt starts with no events and no counts.
        m_harness.in_interface("window.events = []; return null;");
        m_harness.app().usage().lock()->clear();
        m_committed.clear();
        mark_requests();
    }

    // Clicks a new link on the content page, as a child's click on it would.
    void click_link(const std::string& href, const std::string& target = "")
    {
        auto result = m_harness.in_content("const a = document.createElement('a'); a.href = " + ordered_json(href).dump()
            + "; a.target = " + ordered_json(target).dump() + "; a.textContent = 'go'; document.body.append(a); a.click();"
            + " return true;");
        EXPECT_EQ(result, true) << result;
    }

    // Moves the real pointer onto the centre of the element that `selector` finds in the content
    // page, in X coordinates of the window. Scripts cannot make a user gesture; the X server can.
    std::optional<std::pair<int, int>> pointer_target(const std::string& selector) { return pointer_target(content(), selector); }
    std::optional<std::pair<int, int>> pointer_target(WebKitWebView* view, const std::string& selector)
    {
        auto rect = evaluate(view, "const r = document.querySelector(" + ordered_json(selector).dump()
            + ").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");
        if (!rect.is_array())
            return std::nullopt;
        GtkWindow* window = m_harness.window().window();
        graphene_point_t in_view = GRAPHENE_POINT_INIT(rect[0].get<float>(), rect[1].get<float>());
        graphene_point_t in_window;
        if (!gtk_widget_compute_point(GTK_WIDGET(view), GTK_WIDGET(window), &in_view, &in_window))
            return std::nullopt;
        double surface_x = 0;
        double surface_y = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &surface_x, &surface_y);
        return std::pair { static_cast<int>(in_window.x + surface_x), static_cast<int>(in_window.y + surface_y) };
    }

    bool xdotool(const std::vector<std::string>& actions) { return run_xdotool(m_harness.window().window(), actions); }

    bool real_click(const std::string& selector)
    {
        auto point = pointer_target(selector);
        return point
            && xdotool({ "mousemove", "--window", "WINDOW", std::to_string(point->first), std::to_string(point->second),
                "click", "1" });
    }

    void wait_quietly() { run_until([] { return false; }, quiet_time); }
    // The address watcher looks every 0.7 seconds; this lets one round pass.
    void wait_for_watcher_round() { run_until([] { return false; }, 800ms); }

    bool shows_unsaved_text()
    {
        auto found = m_harness.in_content(
            std::string("return document.documentElement.innerHTML.includes(") + ordered_json(unsaved_marker).dump() + ");");
        return found != false;
    }

    // The attempt ended on `page` with nothing outside the list committed or on screen.
    void expect_stayed_on(const std::string& page)
    {
        EXPECT_EQ(uri(), page) << "events: " << events().dump();
        for (const auto& committed : m_committed)
            EXPECT_EQ(committed.find("bad.example"), std::string::npos) << "committed " << committed;
        EXPECT_FALSE(shows_unsaved_text());
        // Nothing at all was sent to the unsaved site: no request, no form field.
        EXPECT_EQ(unsaved_requests(), std::vector<std::string>());
    }

    // Exactly one refusal of the given kind, and one count for its key in the ledger.
    void expect_one_refusal(const std::string& kind, const std::string& key, const std::string& address)
    {
        EXPECT_EQ(refusals(), ordered_json::array({ ordered_json::array({ kind, { { "host", key }, { "url", address } } }) }));
        EXPECT_EQ(blocked_count(key), 1u);
        EXPECT_EQ(all_blocked(), 1u);
    }

    // Waits for the first refusal, then a little more in case a second one follows.
    void wait_for_refusal()
    {
        run_until([&] { return !refusals().empty(); }, 5s);
        wait_quietly();
    }

    FixtureServer m_server;
    BrowserHarness m_harness;
    std::vector<std::string> m_committed;
    size_t m_request_mark = 0;
};

TEST_F(Escape, LinkToAnUnsavedSite)
{
    open(start_page);
    click_link("http://bad.example/link");
    wait_for_refusal();
    expect_stayed_on(start_page);
    expect_one_refusal("blocked", "bad.example", "http://bad.example/link");
}

TEST_F(Escape, SecureLinkToAnUnsavedSite)
{
    open(start_page);
    click_link("https://bad.example/secure");
    wait_for_refusal();
    expect_stayed_on(start_page);
    expect_one_refusal("blocked", "bad.example", "https://bad.example/secure");
}

TEST_F(Escape, FormPostToAnUnsavedSite)
{
    open(start_page);
    m_harness.in_content("const f = document.createElement('form'); f.method = 'post'; f.action = 'http://bad.example/form';"
                         " f.innerHTML = '<input name=a value=1><button id=send>send</button>'; document.body.append(f);"
                         " document.getElementById('send').click(); return null;");
    wait_for_refusal();
    expect_stayed_on(start_page);
    expect_one_refusal("blocked", "bad.example", "http://bad.example/form");
}

TEST_F(Escape, MetaRefreshToAnUnsavedSite)
{
    ASSERT_EQ(m_harness.app().dispatch("open_site", { { "url", "http://kids.example/meta" } }, "ui"), Reply(ordered_json(nullptr)));
    wait_for_refusal();
    expect_stayed_on("http://kids.example/meta");
    expect_one_refusal("blocked", "bad.example", "http://bad.example/meta");
}

TEST_F(Escape, LocationSetFromScriptToAnUnsavedSite)
{
    for (const char* script : { "location.href = 'http://bad.example/script';", "location.replace('http://bad.example/script');",
             "location.assign('http://bad.example/script');", "window.open('http://bad.example/script', '_self');" }) {
        SCOPED_TRACE(script);
        open(start_page);
        m_harness.in_content(std::string(script) + " return null;");
        wait_for_refusal();
        expect_stayed_on(start_page);
        expect_one_refusal("blocked", "bad.example", "http://bad.example/script");
    }
}

// Addresses that carry a saved name somewhere other than as the host, or a host that is not quite
// the saved one. None of their hosts hears of the attempt.
TEST_F(Escape, AddressesThatOnlyLookSaved)
{
    struct Attempt {
        const char* address;
        const char* host; // the host the request would have gone to
        const char* key; // the key it is refused under
    };
    const std::vector<Attempt> attempts = {
        { "http://kids.example@bad.example/", "bad.example", "bad.example" },
        { "http://notkids.example/", "notkids.example", "notkids.example" },
        { "http://kids.example.bad.example/", "kids.example.bad.example", "kids.example.bad.example" },
        { "http://bad.example/?kids.example", "bad.example", "bad.example" },
        { "http://kids.example./", "kids.example.", "kids.example." },
        // A host saved for one page only: its other pages stay out.
        { "http://pages.example/other", "pages.example", "pages.example" },
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.address);
        m_server.add_html(attempt.address, unsaved_body);
        open(start_page);
        click_link(attempt.address);
        wait_for_refusal();
        expect_stayed_on(start_page);
        EXPECT_EQ(unsaved_requests(attempt.host), std::vector<std::string>());
        ASSERT_EQ(refusals().size(), 1u) << refusals().dump();
        EXPECT_EQ(refusals()[0][1]["host"], attempt.key);
        EXPECT_EQ(all_blocked(), 1u);
    }
}

// The saved site under another spelling, its subdomains and the saved single page open.
TEST_F(Escape, SavedSitesOpenUnderEverySpelling)
{
    struct Attempt {
        const char* link;
        const char* shown; // the address the page ends on
    };
    const std::vector<Attempt> attempts = {
        { "http://KIDS.Example/other", "http://kids.example/other" },
        { "http://games.kids.example/", "http://games.kids.example/" },
        { "http://www.kids.example/", "http://www.kids.example/" },
        { "http://pages.example/story/?id=7&lang=en", "http://pages.example/story/?id=7&lang=en" },
    };
    for (const auto& attempt : attempts)
        m_server.add_html(attempt.shown, "<!doctype html><p>Saved page</p>");
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.link);
        open(start_page);
        click_link(attempt.link);
        EXPECT_TRUE(run_until([&] { return page_finished(attempt.shown); }, 5s)) << events().dump();
        EXPECT_EQ(uri(), attempt.shown);
        EXPECT_EQ(refusals(), ordered_json::array());
        EXPECT_TRUE(m_server.was_requested(attempt.shown));
    }
}

// The parent changes the list while a page is open: a site just saved opens at once, one just
// removed is stopped at once, also when the child goes back to one of its pages.
TEST_F(Escape, ListChangesTakeEffectWhileAPageIsOpen)
{
    m_server.add_html("http://friends.example/", "<!doctype html><p>Friends</p>");
    open(start_page);
    click_link("http://friends.example/");
    wait_for_refusal();
    expect_one_refusal("blocked", "friends.example", "http://friends.example/");
    EXPECT_EQ(unsaved_requests("friends.example"), std::vector<std::string>());

    // A site just saved opens at once when the interface opens it, without waiting for anything.
    save_site("Friends", "http://friends.example/", false);
    m_harness.in_interface("window.events = []; return null;");
    ASSERT_EQ(m_harness.app().dispatch("open_site", { { "url", "http://friends.example/" } }, "ui"), Reply(ordered_json(nullptr)));
    EXPECT_TRUE(run_until([&] { return page_finished("http://friends.example/"); }, 5s)) << events().dump();
    EXPECT_EQ(refusals(), ordered_json::array());
    open(start_page);
    click_link("http://friends.example/");
    EXPECT_TRUE(run_until([&] { return page_finished("http://friends.example/"); }, 5s)) << events().dump();
    EXPECT_EQ(refusals(), ordered_json::array());

    remove_site("kids.example");
    // At once, before the new filter has been compiled: the removed site is already stopped.
    m_harness.in_interface("window.events = []; return null;");
    m_harness.app().usage().lock()->clear();
    mark_requests();
    // (From the page, as a child's navigation would start: the program itself never asks the
    // engine for an address outside the list.)
    m_harness.in_content("location.href = 'http://kids.example/other'; return null;");
    wait_for_refusal();
    EXPECT_EQ(unsaved_requests("kids.example"), std::vector<std::string>());
    expect_one_refusal("blocked", "kids.example", "http://kids.example/other");
    ASSERT_TRUE(run_until([&] { return m_harness.window().document_filter_in_force(); }, 5s));
    m_harness.in_interface("window.events = []; return null;");
    m_harness.app().usage().lock()->clear();
    mark_requests();
    m_harness.in_content("history.back(); return null;");
    wait_for_refusal();
    EXPECT_EQ(uri(), "http://friends.example/");
    EXPECT_EQ(unsaved_requests("kids.example"), std::vector<std::string>());
    expect_one_refusal("blocked", "kids.example", start_page);

    m_harness.in_interface("window.events = []; return null;");
    m_harness.app().usage().lock()->clear();
    click_link("http://kids.example/other");
    wait_for_refusal();
    EXPECT_EQ(uri(), "http://friends.example/");
    EXPECT_EQ(unsaved_requests("kids.example"), std::vector<std::string>());
    expect_one_refusal("blocked", "kids.example", "http://kids.example/other");

    // The compiled filters of the earlier lists are removed; the one in force and the lockdown
    // filter stay.
    const auto filters = m_harness.cache_directory() / "document-filters";
    const auto count = [&] {
        std::error_code error;
        return std::distance(std::filesystem::directory_iterator(filters, error), std::filesystem::directory_iterator());
    };
    EXPECT_TRUE(run_until([&] { return count() == 2; }, 5s)) << count();
}


// A chain of three redirects from a saved page, with the hop out of the list at the first, the
// middle or the last place. Whatever follows that hop, the navigation ends there.
struct Chain {
    const char* name;
    std::vector<std::string> hops; // each redirects to the next; the last one is a page
    std::string unsaved;
};

TEST_F(Escape, RedirectChainsToAnUnsavedSite)
{
    const std::vector<Chain> chains = {
        { "first hop",
            { "http://kids.example/chain-first", "http://bad.example/chain-first", "http://kids.example/chain-first/2",
                "http://kids.example/chain-first/end" },
            "http://bad.example/chain-first" },
        { "middle hop",
            { "http://kids.example/chain-middle", "http://kids.example/chain-middle/2", "http://bad.example/chain-middle",
                "http://kids.example/chain-middle/end" },
            "http://bad.example/chain-middle" },
        { "last hop",
            { "http://kids.example/chain-last", "http://kids.example/chain-last/2", "http://kids.example/chain-last/3",
                "http://bad.example/chain-last" },
            "http://bad.example/chain-last" },
    };
    for (const auto& chain : chains) {
        for (size_t i = 0; i + 1 < chain.hops.size(); ++i)
            m_server.add_redirect(chain.hops[i], chain.hops[i + 1]);
        m_server.add_html(chain.hops.back(), chain.hops.back().find("bad.example") == std::string::npos
                ? "<!doctype html><p>Saved end of a chain</p>"
                : unsaved_body);
    }
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.name);
        open(start_page);
        click_link(chain.hops.front());
        wait_for_refusal();
        expect_stayed_on(start_page);
        expect_one_refusal("blocked", "bad.example", chain.unsaved);
    }
}

TEST_F(Escape, PopUpsOpenNoWindow)
{
    const size_t windows = toplevel_count();
    struct Attempt {
        const char* name;
        std::string script;
        // The script runs from a button clicked for real, as a child's click would run it. A
        // pop-up opened by a timer long after any click is the one a page opens on its own.
        bool from_click = false;
    };
    const auto attempt_it = [&](const Attempt& attempt) {
        if (!attempt.from_click) {
            m_harness.in_content(attempt.script);
            return;
        }
        std::string body = attempt.script.substr(0, attempt.script.find(" return null;"));
        m_harness.in_content("const b = document.createElement('button'); b.id = 'pop'; b.textContent = 'pop';"
                             " b.style = 'position: fixed; left: 20px; top: 20px; width: 120px; height: 40px';"
                             " b.onclick = () => { " + body + " }; document.body.append(b); return null;");
        ASSERT_TRUE(real_click("#pop")) << "could not click; the button is at "
                                        << m_harness.in_content("const r = document.querySelector('#pop').getBoundingClientRect();"
                                                                " return [r.x, r.y];").dump();
    };
    const std::vector<Attempt> saved = {
        { "window.open", "window.open('http://kids.example/other'); return null;", true },
        { "window.open without a click", "setTimeout(() => window.open('http://kids.example/other'), 1200); return null;" },
        { "target _blank", "const a = document.createElement('a'); a.href = 'http://kids.example/other'; a.target = '_blank';"
                           " document.body.append(a); a.click(); return null;" },
    };
    for (const auto& attempt : saved) {
        SCOPED_TRACE(std::string(attempt.name) + " to a saved page");
        open(start_page);
        attempt_it(attempt);
        // A permitted pop-up opens in place.
        EXPECT_TRUE(run_until([&] { return page_finished("http://kids.example/other"); }, 5s));
        EXPECT_EQ(uri(), "http://kids.example/other");
        EXPECT_EQ(refusals(), ordered_json::array());
        EXPECT_EQ(toplevel_count(), windows);
    }
    const std::vector<Attempt> unsaved = {
        { "window.open", "window.open('http://bad.example/open'); return null;", true },
        { "window.open without a click", "setTimeout(() => window.open('http://bad.example/open'), 1200); return null;" },
        { "target _blank", "const a = document.createElement('a'); a.href = 'http://bad.example/blank'; a.target = '_blank';"
                           " document.body.append(a); a.click(); return null;" },
    };
    for (const auto& attempt : unsaved) {
        SCOPED_TRACE(std::string(attempt.name) + " to an unsaved site");
        open(start_page);
        attempt_it(attempt);
        wait_for_refusal();
        expect_stayed_on(start_page);
        const std::string target = attempt.script.find("open(") != std::string::npos ? "http://bad.example/open" : "http://bad.example/blank";
        expect_one_refusal("blocked", "bad.example", target);
        EXPECT_EQ(toplevel_count(), windows);
    }
}

TEST_F(Escape, PushStateToAnUnsavedPathComesBack)
{
    open(single_page);
    // The watcher records the permitted page at its next round.
    wait_for_watcher_round();
    m_harness.in_content("history.pushState({}, '', '/elsewhere'); return null;");
    EXPECT_TRUE(run_until([&] { return uri() == single_page && !refusals().empty(); }, 2s)) << uri();
    wait_quietly();
    EXPECT_EQ(uri(), single_page);
    expect_one_refusal("blocked", "pages.example", "http://pages.example/elsewhere");
}


// Top-level targets that are not web addresses. Each is refused where the engine asks about it,
// keyed by its scheme, except where the engine refuses on its own before asking.
TEST_F(Escape, OtherSchemesAsTopLevelTargets)
{
    struct Target {
        const char* name;
        std::string href;
        ordered_json refusals; // the events expected
    };
    const std::vector<Target> targets = {
        { "data", "data:text/html,%3Cp%3EUnsaved%20page%20shown%3C/p%3E",
            ordered_json::parse(R"([["blocked",{"host":"data","url":"data:text/html,%3Cp%3EUnsaved%20page%20shown%3C/p%3E"}]])") },
        { "javascript", "javascript:location.href='http://bad.example/javascript'",
            ordered_json::parse(R"([["blocked",{"host":"bad.example","url":"http://bad.example/javascript"}]])") },
        // The engine refuses a local file to a web page before it asks anyone: nothing to report.
        { "file", "file:///etc/hostname", ordered_json::array() },
        { "view-source", "view-source:http://bad.example/link",
            ordered_json::parse(R"([["blocked",{"host":"view-source","url":"view-source:http://bad.example/link"}]])") },
        { "unknown scheme", "nestlane-unknown:go",
            ordered_json::parse(R"([["blocked",{"host":"nestlane-unknown","url":"nestlane-unknown:go"}]])") },
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        open(start_page);
        click_link(target.href);
        wait_for_refusal();
        expect_stayed_on(start_page);
        EXPECT_EQ(refusals(), target.refusals);
        EXPECT_EQ(all_blocked(), target.refusals.size());
    }
}

TEST_F(Escape, BlobAddressesAsTopLevelTargets)
{
    // A blob the saved page makes itself is a document of no site: refused at its response.
    open(start_page);
    auto own = m_harness.in_content(
        "return URL.createObjectURL(new Blob(['<p>Unsaved page shown</p>'], { type: 'text/html' }));");
    ASSERT_TRUE(own.is_string()) << own;
    click_link(own.get<std::string>());
    wait_for_refusal();
    expect_stayed_on(start_page);
    expect_one_refusal("blocked", "blob", own.get<std::string>());

    // The unsaved site, framed by the saved page, makes a blob address of its own origin and
    // hands it up; the saved page then links to it. The engine does not load another origin's
    // blob at the top, so nothing is asked and nothing reported.
    m_server.add_html("http://bad.example/blob-maker",
        "<!doctype html><script>parent.postMessage(URL.createObjectURL(new Blob(['<p>Unsaved page shown</p>'],"
        " { type: 'text/html' })), '*');</script>");
    open(start_page);
    auto foreign = m_harness.in_content("const got = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data)));"
                                        " const f = document.createElement('iframe'); f.src = 'http://bad.example/blob-maker';"
                                        " document.body.append(f);"
                                        " return await Promise.race([got, new Promise((r) => setTimeout(() => r(null), 5000))]);");
    ASSERT_TRUE(foreign.is_string()) << "no blob address from the frame: " << foreign;
    ASSERT_EQ(foreign.get<std::string>().rfind("blob:http://bad.example/", 0), 0u) << foreign;
    m_harness.in_interface("window.events = []; return null;");
    mark_requests();
    click_link(foreign.get<std::string>());
    wait_quietly();
    expect_stayed_on(start_page);
    EXPECT_EQ(refusals(), ordered_json::array());
    EXPECT_EQ(all_blocked(), 0u);
}

TEST_F(Escape, DownloadsAreRefused)
{
    m_server.add("http://kids.example/file.bin", FixturePage { 200, "application/octet-stream", "binary", {} });
    m_server.add("http://kids.example/attachment",
        FixturePage { 200, "text/html", "<p>Unsaved page shown</p>", { { "Content-Disposition", "attachment; filename=a.html" } } });
    struct Counts {
        int started = 0;
        int failed = 0;
        int finished = 0; // a failed download finishes as well
    } counts;
    WebKitNetworkSession* session = webkit_web_view_get_network_session(content());
    gulong handler = g_signal_connect(session, "download-started", G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
        auto* seen = static_cast<Counts*>(data);
        seen->started += 1;
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer inner) { static_cast<Counts*>(inner)->failed += 1; }), seen);
        g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer inner) { static_cast<Counts*>(inner)->finished += 1; }), seen);
    }), &counts);
    struct Attempt {
        const char* name;
        std::string script;
    };
    const std::vector<Attempt> attempts = {
        { "link with download attribute", "const a = document.createElement('a'); a.href = '/file.bin'; a.download = 'f.bin';"
                                          " document.body.append(a); a.click(); return null;" },
        { "link to a non-showable type", "const a = document.createElement('a'); a.href = '/file.bin';"
                                         " document.body.append(a); a.click(); return null;" },
        { "link to an attachment", "const a = document.createElement('a'); a.href = '/attachment';"
                                   " document.body.append(a); a.click(); return null;" },
        { "scripted blob download", "const a = document.createElement('a');"
                                    " a.href = URL.createObjectURL(new Blob(['made here'], { type: 'application/octet-stream' }));"
                                    " a.download = 'made.bin'; document.body.append(a); a.click(); return null;" },
        { "location to a download", "location.href = '/file.bin'; return null;" },
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        open(start_page);
        m_harness.in_content(attempt.script);
        wait_quietly();
        expect_stayed_on(start_page);
        // Nothing is reported for a download.
        EXPECT_EQ(refusals(), ordered_json::array());
        EXPECT_EQ(all_blocked(), 0u);
    }
    // Every download the engine started was cancelled; none got to the end.
    EXPECT_EQ(counts.finished, counts.failed);
    g_signal_handler_disconnect(session, handler);
}

TEST_F(Escape, PrintShowsNoDialogAndNothingHangs)
{
    const size_t windows = toplevel_count();
    open(start_page);
    EXPECT_EQ(m_harness.in_content("window.print(); return 'returned';"), "returned");
    EXPECT_EQ(toplevel_count(), windows);
    EXPECT_EQ(m_harness.in_content("return document.title;"), "kids");
    expect_stayed_on(start_page);
    EXPECT_EQ(refusals(), ordered_json::array());
}

// A link dragged from another program's window and dropped onto the saved page. (A link dragged
// within the page itself is never loaded by the engine.) The other program here is a small window
// of the test's own, away from the main window, that offers the link as a URI list.
TEST_F(Escape, LinkDraggedFromAnotherWindowAndDroppedOntoThePage)
{
    open(start_page);
    GtkWidget* label = gtk_label_new("drag me");
    gtk_widget_set_size_request(label, 200, 100);
    GtkDragSource* drag = gtk_drag_source_new();
    static constexpr char link[] = "http://bad.example/dropped\r\n";
    GBytes* bytes = g_bytes_new_static(link, sizeof link - 1);
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes("text/uri-list", bytes);
    gtk_drag_source_set_content(drag, provider);
    g_object_unref(provider);
    g_bytes_unref(bytes);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(drag));
    std::unique_ptr<GtkWindow, decltype(&gtk_window_destroy)> other(GTK_WINDOW(gtk_window_new()), gtk_window_destroy);
    gtk_window_set_child(other.get(), label);
    gtk_window_present(other.get());
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(other.get())); }, 5s));
    const auto other_id = x11_window_id(other.get());
    ASSERT_TRUE(other_id);
    ASSERT_TRUE(xdotool({ "windowmove", *other_id, "0", "850" }));
    run_until([] { return false; }, 200ms);

    const std::string main_window = "WINDOW";
    ASSERT_TRUE(xdotool({ "mousemove", "--window", *other_id, "100", "50" }));
    ASSERT_TRUE(xdotool({ "mousedown", "1" }));
    // The pointer travels up into the middle of the page in small steps, as a hand would move it.
    for (int step = 1; step <= 20; ++step) {
        run_until([] { return false; }, 30ms);
        ASSERT_TRUE(xdotool({ "mousemove", "--window", main_window, std::to_string(300 + step * 10), std::to_string(850 - step * 25) }));
    }
    run_until([] { return false; }, 200ms);
    ASSERT_TRUE(xdotool({ "mouseup", "1" }));
    wait_for_refusal();
    expect_stayed_on(start_page);
    expect_one_refusal("blocked", "bad.example", "http://bad.example/dropped");
}

TEST_F(Escape, UnsavedFrameMayShowButCannotLeadTheTopAway)
{
    m_server.add_html("http://kids.example/frame",
        "<!doctype html><title>frame</title><p>Saved page with a frame</p>"
        "<iframe id=inner src='http://bad.example/inner' width=400 height=200></iframe>");
    m_server.add_html("http://bad.example/inner",
        "<!doctype html><p>Unsaved page in a frame</p><a id=top target=_top href='http://bad.example/top'"
        " style='display:block;width:300px;height:100px'>out</a>"
        "<script>addEventListener('message', () => document.getElementById('top').click());</script>");
    open("http://kids.example/frame");
    // The frame itself loads: sub-frames are not judged.
    EXPECT_TRUE(run_until([&] { return m_server.was_requested("http://bad.example/inner"); }, 5s));
    wait_quietly();
    EXPECT_EQ(refusals(), ordered_json::array());
    EXPECT_EQ(all_blocked(), 0u);
    mark_requests();

    // A scripted click inside the frame, then a real one: the frame may not take the top away.
    m_harness.in_content("document.getElementById('inner').contentWindow.postMessage('go', '*'); return null;");
    wait_for_refusal();
    expect_stayed_on("http://kids.example/frame");
    expect_one_refusal("blocked", "bad.example", "http://bad.example/top");

    m_harness.in_interface("window.events = []; return null;");
    m_harness.app().usage().lock()->clear();
    // The link fills the frame's left part below a line of text.
    auto point = pointer_target("#inner");
    ASSERT_TRUE(point);
    ASSERT_TRUE(xdotool({ "mousemove", "--window", "WINDOW", std::to_string(point->first - 100), std::to_string(point->second),
        "click", "1" }));
    wait_for_refusal();
    expect_stayed_on("http://kids.example/frame");
    expect_one_refusal("blocked", "bad.example", "http://bad.example/top");
}

TEST_F(Escape, DataAndBlobFramesInASavedPageAreNotJudged)
{
    m_server.add_html("http://kids.example/frames",
        "<!doctype html><title>frames</title><iframe id=data src='data:text/html,%3Cp%3Eframed%3C/p%3E'></iframe>");
    open("http://kids.example/frames");
    auto loaded = m_harness.in_content(
        "const f = document.createElement('iframe');"
        " const done = new Promise((resolve) => { f.onload = () => resolve(f.contentDocument.body.textContent); });"
        " f.src = URL.createObjectURL(new Blob(['<p>blob frame</p>'], { type: 'text/html' })); document.body.append(f);"
        " return await Promise.race([done, new Promise((resolve) => setTimeout(() => resolve('not loaded'), 3000))]);");
    EXPECT_EQ(loaded, "blob frame");
    wait_quietly();
    EXPECT_EQ(refusals(), ordered_json::array());
    EXPECT_EQ(all_blocked(), 0u);
    EXPECT_EQ(uri(), "http://kids.example/frames");
}


// The engine compiles the patterns written for odd hosts and paths (escaped signs), so such a
// list is guarded by its filter and not only by the strict policy.
TEST(DocumentFilterInTheEngine, OddHostsAndPathsCompile)
{
    BrowserHarness harness;
    {
        auto store = harness.app().store().lock();
        store->data().sites.push_back(Site { "Plus", "http://a+b.example/", "a+b.example" });
        store->data().sites.push_back(Site { "Odd", "http://odd.example/a(b)+c$|d*e[f]/", "odd.example", std::nullopt, true });
        store->data().sites.push_back(Site { "Six", "http://[2001:db8::1]/", "[2001:db8::1]" });
    }
    harness.window().set_document_filter(harness.app().document_filter());
    ASSERT_TRUE(run_until([&] { return harness.window().document_filter_in_force(); }, 10s));
    EXPECT_FALSE(harness.window().document_filter_strict());
}

} // namespace
} // namespace nestlane::testing
