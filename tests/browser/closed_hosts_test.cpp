// Hosts an administrator's policy closes, on an installed copy (the records service on a bus of
// the test's own, with a policy folder): refused beneath a site the parent saved whole, whatever
// way a page tries to get there, before any request reaches them; and open again at the next
// try once the administrator lifts the block, without a restart.

#include <unistd.h>

#include <thread>

#include "interface_fixture.hpp"
#include "policy_folder.hpp"

namespace nestlane::testing {
namespace {

constexpr const char* closing_games = R"({"version": 1, "blocked": ["games.kids.example"]})";

class ClosedHosts : protected ServiceWithPolicy, public InterfaceScreens {
protected:
    ClosedHosts()
        : InterfaceScreens(true, shell::RecordsPlace::Service)
    {
    }
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the policy's files must be root's, as in /etc/nestlane: run as root (CI does)";
        m_policy.write(closing_games);
        const std::string games = "<!doctype html><title>games</title><p>Games</p>";
        for (const char* path : { "link", "script", "redirect", "form", "refresh", "popup" })
            m_server.add_html(std::string("http://games.kids.example/") + path, games);
        m_server.add_html("http://kids.example/",
            "<!doctype html><title>kids</title><p>Saved start page</p>"
            "<a id=link href='http://games.kids.example/link'>Games</a>"
            "<a id=popup href='http://games.kids.example/popup' target=_blank>Games in a window</a>"
            "<form id=form method=post action='http://games.kids.example/form'><input name=name value=child></form>");
        m_server.add_redirect("http://kids.example/go", "http://games.kids.example/redirect");
        m_server.add_html("http://kids.example/refresh",
            "<!doctype html><title>refresh</title><meta http-equiv=refresh content='0; url=http://games.kids.example/refresh'>");
        save("Kids", "http://kids.example/");
        restart();
    }
    // The saved site on screen, from the home screen.
    void open_kids()
    {
        if (screen() != "home") {
            press("Home");
            ASSERT_TRUE(wait_for_screen("home"));
        }
        press_tile("Kids");
        ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
    }
};

TEST_F(ClosedHosts, AClosedSubdomainOfASavedWholeSiteIsRefusedEveryWayWithoutARequest)
{
    struct Way {
        const char* name;
        const char* script; // run in the saved page
        const char* path; // where it leads on the closed host
    };
    const Way ways[] = {
        { "a link", "document.getElementById('link').click(); return null;", "link" },
        { "a script", "location.href = 'http://games.kids.example/script'; return null;", "script" },
        { "a redirect", "location.href = 'http://kids.example/go'; return null;", "redirect" },
        { "a form post", "document.getElementById('form').submit(); return null;", "form" },
        { "a refresh", "location.href = 'http://kids.example/refresh'; return null;", "refresh" },
        { "a pop-up", "document.getElementById('popup').click(); return null;", "popup" },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        open_kids();
        m_harness.in_content(way.script);
        ASSERT_TRUE(wait_for_screen("blocked"));
        EXPECT_EQ(text_of(".message h1"), "This site is closed on this computer");
        EXPECT_EQ(text_of(".message .host"), "games.kids.example");
        EXPECT_EQ(ui("return [...document.querySelectorAll('.message p')].map((p) => p.textContent).at(-1);"),
            "Your administrator doesn't allow this site.");
        EXPECT_EQ(ui("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Parent: add this site');"), false)
            << "no parent's PIN opens what the administrator closes";
        EXPECT_EQ(m_server.requests_to("games.kids.example"), std::vector<std::string>());
        EXPECT_FALSE(content_shows(std::string("http://games.kids.example/") + way.path));
    }
    EXPECT_EQ(violations(), ordered_json::array());
    // The rest of the saved site still opens.
    open_kids();
}

TEST_F(ClosedHosts, LiftingTheBlockOpensTheSameLinkAndClosingItAgainShutsItWithoutARestart)
{
    open_kids();
    m_harness.in_content("document.getElementById('link').click(); return null;");
    ASSERT_TRUE(wait_for_screen("blocked"));
    EXPECT_EQ(text_of(".message h1"), "This site is closed on this computer");

    // Lifted while the saved page is on screen: the program learns it by asking again as the child
    // browses, not from opening a tile.
    open_kids();
    m_policy.write(R"({"version": 1, "blocked": []})");
    std::this_thread::sleep_for(2500ms); // the program asks for the policy at most every 2 seconds
    m_harness.in_content("document.getElementById('link').click(); return null;");
    EXPECT_TRUE(run_until([&] { return content_shows("http://games.kids.example/link"); }, 15s));
    EXPECT_EQ(screen(), "browsing");

    // Closed again a moment later: neither history nor a script takes the child back there, and
    // no request reaches it, without a restart.
    m_harness.in_content("history.back(); return null;");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
    m_policy.write(closing_games);
    std::this_thread::sleep_for(2500ms); // the program asks for the policy at most every 2 seconds
    const size_t asked_before = m_server.requests_to("games.kids.example").size();
    for (const char* script : { "history.forward(); return null;", "location.href = 'http://games.kids.example/script'; return null;" }) {
        SCOPED_TRACE(script);
        if (screen() != "browsing") {
            press("Back to the page");
            ASSERT_TRUE(wait_for_screen("browsing"));
        }
        m_harness.in_content(script);
        EXPECT_TRUE(wait_for_screen("blocked"));
        EXPECT_EQ(text_of(".message h1"), "This site is closed on this computer");
        EXPECT_EQ(m_server.requests_to("games.kids.example").size(), asked_before);
    }
}

} // namespace
} // namespace nestlane::testing
