// The content webview's page script and page events against fixture sites served through the
// loopback proxy.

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

    void save(const std::string& domain)
    {
        m_harness.app().store().lock()->data().sites.push_back(Site { domain, "http://" + domain + "/", domain });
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

} // namespace
} // namespace nestlane::testing
