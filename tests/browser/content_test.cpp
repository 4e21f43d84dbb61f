// The content webview's page script, page events and visit list against fixture sites served
// through the loopback proxy.

#include <gtest/gtest.h>

#include "fixture_server.hpp"
#include "harness.hpp"

namespace nestlane::testing {
namespace {

using nlohmann::ordered_json;

const std::string results_page = R"(<!doctype html><title>cats</title>
<div id="header">Header</div><form><input name="q"></form><a class="nav-link">More</a>
<div class="result--ad">Advert</div><div class="zci-wrapper">Box</div><div class="feedback-btn">Feedback</div>
<div class="result" id="first">A result about cats</div><div id="bottom_spacing2"></div>)";

class ContentPages : public ::testing::Test {
protected:
    ContentPages()
    {
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(m_server.proxy_address().c_str(), nullptr);
        webkit_network_session_set_proxy_settings(
            webkit_web_view_get_network_session(content()), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }

    WebKitWebView* content() { return m_harness.window().content_view(); }

    void listen_to_pages()
    {
        m_harness.in_interface("window.pages = []; window.nestlane.listen('page', (p) => window.pages.push(p)); return null;");
    }
    // The pages that finished loading since the last call, in order.
    ordered_json finished_pages()
    {
        return m_harness.in_interface("const done = window.pages.filter((p) => !p.loading).map((p) => [p.url, p.host]);"
                                      " window.pages = []; return done;");
    }
    bool page_finished(const std::string& address)
    {
        return m_harness.in_interface("return window.pages.some((p) => !p.loading && p.url === " + ordered_json(address).dump()
                   + ");")
            == true;
    }
    std::pair<std::vector<std::string>, size_t> visits()
    {
        auto list = m_harness.app().browsing().visits.lock();
        return { list->entries, list->position };
    }

    void save(const std::string& domain)
    {
        m_harness.app().store().lock()->data().sites.push_back(Site { domain, "http://" + domain + "/", domain });
        // Saved behind the commands' back: the document filter is told as a command would tell it.
        m_harness.window().set_document_filter(m_harness.app().document_filter());
    }

    // Opens an address the way a tile does and waits until the page has finished loading.
    bool open(const std::string& address)
    {
        if (!m_harness.app().dispatch("open_site", { { "url", address } }, "ui"))
            return false;
        return run_until([&] {
            const char* uri = webkit_web_view_get_uri(content());
            return uri && address == uri && !webkit_web_view_is_loading(content());
        });
    }

    ordered_json displays(const std::string& selectors)
    {
        return m_harness.in_content("return [..." + ordered_json(selectors).dump()
            + ".split(',')].map((s) => getComputedStyle(document.querySelector(s)).display);");
    }

    FixtureServer m_server;
    BrowserHarness m_harness;
};

TEST_F(ContentPages, SearchResultPagesShowLittleBesidesTheirResults)
{
    // Saving the front end's host lets its pages open over plain HTTP through the fixture proxy.
    save("html.duckduckgo.com");
    m_server.add_html("http://html.duckduckgo.com/html/?q=cats&kp=1", results_page);
    ASSERT_TRUE(open("http://html.duckduckgo.com/html/?q=cats&kp=1"));
    EXPECT_EQ(displays("#header,form,.nav-link,.result--ad,.zci-wrapper,.feedback-btn,#bottom_spacing2"),
        ordered_json::parse(R"(["none","none","none","none","none","none","none"])"));
    EXPECT_EQ(displays("#first"), ordered_json::parse(R"(["block"])"));
    EXPECT_EQ(m_harness.in_content("return [document.body.style.paddingTop,"
                                   " document.querySelector('form').style.getPropertyPriority('display')];"),
        ordered_json::parse(R"(["16px","important"])"));
}

TEST_F(ContentPages, OtherSitesAreLeftAsTheyAre)
{
    save("kids.example");
    m_server.add_html("http://kids.example/", results_page);
    ASSERT_TRUE(open("http://kids.example/"));
    EXPECT_EQ(displays("#header,form"), ordered_json::parse(R"(["block","block"])"));
    EXPECT_EQ(m_harness.in_content("return document.body.style.paddingTop;"), "");
}

TEST_F(ContentPages, VisitListFollowsTheEngine)
{
    save("kids.example");
    for (const char* path : { "", "a", "b", "c" })
        m_server.add_html(std::string("http://kids.example/") + path, std::string("<!doctype html><title>") + path + "</title>");
    const std::string home = "http://kids.example/";
    const std::string a = home + "a";
    const std::string b = home + "b";
    const std::string c = home + "c";
    listen_to_pages();
    ASSERT_TRUE(open(home));
    const auto step = [&](const std::string& command, const ordered_json& args, const std::string& lands_on) {
        SCOPED_TRACE(command + " " + args.dump());
        finished_pages();
        ASSERT_EQ(m_harness.app().dispatch(command, args, "ui"), Reply(ordered_json(false)));
        ASSERT_TRUE(run_until([&] { return page_finished(lands_on); }, std::chrono::seconds(10)));
    };
    const auto go = [&](const std::string& address) {
        SCOPED_TRACE(address);
        finished_pages();
        m_harness.in_content("location.href = " + ordered_json(address).dump() + "; return null;");
        ASSERT_TRUE(run_until([&] { return page_finished(address); }, std::chrono::seconds(10)));
    };
    go(a);
    go(b);
    EXPECT_EQ(visits(), std::pair(std::vector { home, a, b }, size_t { 2 }));
    step("navigate", { { "action", "back" } }, a);
    EXPECT_EQ(visits(), std::pair(std::vector { home, a, b }, size_t { 1 }));
    step("navigate", { { "action", "forward" } }, b);
    EXPECT_EQ(visits(), std::pair(std::vector { home, a, b }, size_t { 2 }));
    step("navigate", { { "action", "back" } }, a);
    // A new page after going back drops the page that was ahead.
    go(c);
    EXPECT_EQ(visits(), std::pair(std::vector { home, a, c }, size_t { 2 }));
    step("navigate", { { "action", "reload" } }, c);
    EXPECT_EQ(visits(), std::pair(std::vector { home, a, c }, size_t { 2 }));

    // The blank page finishing is reported with no host and changes nothing else.
    finished_pages();
    webkit_web_view_load_uri(content(), "about:blank");
    ASSERT_TRUE(run_until([&] { return page_finished("about:blank"); }));
    EXPECT_EQ(finished_pages(), ordered_json::parse(R"([["about:blank", ""]])"));
    EXPECT_EQ(visits(), std::pair(std::vector { home, a, c }, size_t { 2 }));
    EXPECT_EQ(*m_harness.app().browsing().current_site.lock(), "kids.example");
    EXPECT_STREQ(gtk_window_get_title(m_harness.window().window()), "kids.example \xc2\xb7 Nestlane");
}

// A page that finishes just after the next load was asked for is reported as itself, not as the
// page still on its way.
TEST_F(ContentPages, APageFinishingAfterTheNextLoadWasAskedForIsReportedAsItself)
{
    save("kids.example");
    m_server.add_html("http://kids.example/first", "<!doctype html><title>first</title>");
    m_server.add_html("http://kids.example/second", "<!doctype html><title>second</title>");
    listen_to_pages();
    gulong handler = g_signal_connect(content(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        const char* uri = webkit_web_view_get_uri(view);
        if (event == WEBKIT_LOAD_COMMITTED && uri && std::string_view(uri) == "http://kids.example/first")
            webkit_web_view_load_uri(view, "http://kids.example/second");
    }), nullptr);
    ASSERT_TRUE(m_harness.app().dispatch("open_site", { { "url", "http://kids.example/first" } }, "ui"));
    ASSERT_TRUE(run_until([&] { return page_finished("http://kids.example/second"); }, std::chrono::seconds(10)));
    g_signal_handler_disconnect(content(), handler);
    const auto finished = finished_pages();
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.back()[0], "http://kids.example/second");
    for (size_t i = 0; i + 1 < finished.size(); ++i)
        EXPECT_NE(finished[i][0], "http://kids.example/second") << "reported before it loaded: " << finished.dump();
    EXPECT_EQ(visits().first, (std::vector<std::string> { "http://kids.example/first", "http://kids.example/second" }));
}

// The time keeper's ticks, driven directly: with 5 minutes a day the 30th counted tick ends the
// visit in the real window.
TEST_F(ContentPages, TimeUpEndsTheVisitInTheWindow)
{
    save("kids.example");
    m_harness.app().store().lock()->data().daily_limit = 5;
    m_server.add_html("http://kids.example/", "<!doctype html><title>kids</title>");
    ASSERT_TRUE(open("http://kids.example/"));
    m_harness.in_interface("window.times = []; for (const n of ['time_left', 'time_up'])"
                           " window.nestlane.listen(n, (p) => window.times.push([n, p])); return null;");
    const auto heard = [&] { return m_harness.in_interface("const t = window.times; window.times = []; return t;"); };

    // In the background nothing is counted.
    m_harness.app().window_focus_changed(false);
    m_harness.app().tick();
    EXPECT_EQ(heard(), ordered_json::parse(R"([["time_left", 300]])"));

    m_harness.app().window_focus_changed(true);
    for (int i = 1; i < 30; ++i)
        m_harness.app().tick();
    const auto before_last = heard();
    ASSERT_EQ(before_last.size(), 29u);
    EXPECT_EQ(before_last.back(), ordered_json::parse(R"(["time_left", 10])"));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(content())));

    m_harness.app().tick();
    EXPECT_EQ(heard(), ordered_json::parse(R"([["time_left", 0], ["time_up", null]])"));
    EXPECT_TRUE(run_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(content())); }, std::chrono::seconds(5)));
    EXPECT_TRUE(run_until([&] { return std::string_view(webkit_web_view_get_uri(content())) == "about:blank"; }, std::chrono::seconds(5)));
    EXPECT_STREQ(gtk_window_get_title(m_harness.window().window()), "Nestlane");

    // On the home screen ticks send nothing.
    m_harness.app().tick();
    EXPECT_EQ(heard(), ordered_json::array());
}

} // namespace
} // namespace nestlane::testing
