// Attempts to leave the saved sites from a saved page, each against the real engine. Fixture
// sites have real host names through a loopback proxy; kids.example is saved whole, one page of
// pages.example is saved on its own, and bad.example is not saved at all.

#include <gtest/gtest.h>

#include "fixture_server.hpp"
#include "harness.hpp"

namespace nestlane::testing {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Text that only pages outside the list carry, so finding it on screen means an escape.
constexpr const char* unsaved_marker = "Unsaved page shown";
const std::string unsaved_body = std::string("<!doctype html><title>out</title><p>") + unsaved_marker + "</p>";
constexpr const char* start_page = "http://kids.example/";
constexpr const char* single_page = "http://pages.example/story?id=7";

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
        {
            auto store = m_harness.app().store().lock();
            store->data().sites.push_back(Site { "Kids", "http://kids.example/", "kids.example" });
            store->data().sites.push_back(Site { "Story", single_page, "pages.example", std::nullopt, true });
        }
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
        m_harness.in_interface("window.events = [];"
                               " for (const n of ['page', 'blocked', 'request', 'time_left', 'time_up'])"
                               "   window.nestlane.listen(n, (p) => window.events.push([n, p]));"
                               " return null;");
    }

    ~Escape() override { g_signal_handlers_disconnect_by_data(content(), this); }

    WebKitWebView* content() { return m_harness.window().content_view(); }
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
        ASSERT_EQ(m_harness.app().dispatch("open_site", { { "url", address } }, "ui"), Reply(ordered_json(nullptr)));
        ASSERT_TRUE(run_until([&] { return page_finished(address); }, 10s)) << "did not load " << address;
        m_harness.in_interface("window.events = []; return null;");
        m_committed.clear();
    }

    // Clicks a new link on the content page, as a child's click on it would.
    void click_link(const std::string& href, const std::string& target = "")
    {
        auto result = m_harness.in_content("const a = document.createElement('a'); a.href = " + ordered_json(href).dump()
            + "; a.target = " + ordered_json(target).dump() + "; a.textContent = 'go'; document.body.append(a); a.click();"
            + " return true;");
        EXPECT_EQ(result, true) << result;
    }

    void wait_quietly() { run_until([] { return false; }, quiet_time); }

    bool shows_unsaved_text()
    {
        auto found = m_harness.in_content(
            std::string("return document.documentElement.innerHTML.includes(") + ordered_json(unsaved_marker).dump() + ");");
        return found != false;
    }

    // The attempt ended on `page` with nothing outside the list committed or on screen.
    void expect_stayed_on(const std::string& page)
    {
        EXPECT_EQ(uri(), page);
        for (const auto& committed : m_committed)
            EXPECT_EQ(committed.find("bad.example"), std::string::npos) << "committed " << committed;
        EXPECT_FALSE(shows_unsaved_text());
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
};

TEST_F(Escape, LinkToAnUnsavedSite)
{
    open(start_page);
    click_link("http://bad.example/link");
    wait_for_refusal();
    expect_stayed_on(start_page);
    expect_one_refusal("blocked", "bad.example", "http://bad.example/link");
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
    open(start_page);
    m_harness.in_content("location.href = 'http://bad.example/script'; return null;");
    wait_for_refusal();
    expect_stayed_on(start_page);
    expect_one_refusal("blocked", "bad.example", "http://bad.example/script");
}

} // namespace
} // namespace nestlane::testing
