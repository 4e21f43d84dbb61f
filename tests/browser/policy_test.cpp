// An administrator's policy on the screens, in the real engine: what the manage screen lets a parent
// change beneath it, the child's refusal of a site it forbids, and the screen when it cannot be read.

#include <memory>

#include "interface_fixture.hpp"
#include "policy/policy.hpp"
#include "store/pin.hpp"

namespace nestlane::testing {
namespace {

// The administrator's own PIN, for policies that hold one.
constexpr const char* admin_pin = "1357";

class PolicyScreens : public InterfaceScreens {
protected:
    // Puts `text` over the records, with "@PIN@" replaced by the hash of the administrator's PIN.
    void set_policy(std::string text)
    {
        if (const auto at = text.find("@PIN@"); at != std::string::npos) {
            auto hash = hash_pin(admin_pin);
            ASSERT_TRUE(hash.has_value());
            text.replace(at, 5, *hash);
        }
        auto parsed = parse_policy(text);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().pointer << ": " << parsed.error().message;
        app().files().set_policy(std::make_shared<const Policy>(*parsed));
    }
    // The manage screen as a parent opens it: "Parent", the PIN, Enter.
    void open_manage(const std::string& with_pin)
    {
        restart();
        press("Parent");
        type("Parent PIN", with_pin);
        enter();
        ASSERT_TRUE(wait_for_screen("manage"));
    }
    ordered_json admin_lines() { return ui("return [...document.querySelectorAll('.admin-card li')].map((l) => l.textContent);"); }
    bool change_pin_shown() { return ui("return document.getElementById('change-pin-title') !== null;") == true; }
};

const char* const school_policy = R"({"version": 1,
    "sites": [{"name": "School", "url": "https://school.example/"}],
    "blocked": ["games.example", "video.example"],
    "time": {"daily_limit": 90}, "search": "off", "youtube": "strict", "pin": "@PIN@"})";

TEST_F(PolicyScreens, TheManageScreenShowsWhatTheAdministratorFixes)
{
    save("Kids", "http://kids.example/");
    save("Story", "http://pages.example/story", true);
    set_policy(school_policy);
    open_manage(pin);
    EXPECT_EQ(text_of(".admin-card h2"), "Set by your administrator");
    EXPECT_EQ(admin_lines(), ordered_json::parse(R"(["1 site in every list","2 sites that can't be added","At most 1 h 30 min a day",
        "Search is always off","YouTube's Restricted Mode: Strict","The administrator's PIN also opens these settings"])"));

    // Each row: its name, whether it is the administrator's, its mark, its buttons (disabled ones
    // marked) and whether it has a cap menu.
    EXPECT_EQ(ui("return [...document.querySelectorAll('.site-row')].map((r) => [r.querySelector('.site-name').textContent,"
                 " r.classList.contains('managed'), r.querySelector('.managed-mark')?.getAttribute('aria-label') ?? null,"
                 " [...r.querySelectorAll('button')].map((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) + (b.disabled ? '-' : '')),"
                 " r.querySelector('select') !== null]);"),
        ordered_json::parse(R"([["School",true,"Set by your administrator",[],false],
            ["Kids",false,null,["Move up-","Move down","Picture","Remove"],true],
            ["Story",false,null,["Move up","Move down-","Picture","Remove"],true]])"));

    // Search shows as the administrator fixed it and cannot be switched; the parent's PIN may
    // still be changed.
    EXPECT_EQ(ui("const b = document.getElementById('search-on');"
                 " return [b.checked, b.disabled, document.getElementById(b.getAttribute('aria-describedby'))?.textContent ?? null];"),
        ordered_json::parse(R"([false,true,"Set by your administrator"])"));
    // So does YouTube's Restricted Mode.
    EXPECT_EQ(ui("const s = document.getElementById('youtube');"
                 " return [s.value, s.disabled, document.getElementById('youtube-fixed')?.textContent ?? null];"),
        ordered_json::parse(R"(["strict",true,"Set by your administrator"])"));
    EXPECT_TRUE(change_pin_shown());

    // With the administrator's PIN the only one, the parent's opens nothing and there is no PIN
    // of their own to change.
    set_policy(R"({"version": 1, "pin": "@PIN@", "parent_pin": false})");
    restart();
    press("Parent");
    type("Parent PIN", pin);
    enter();
    EXPECT_TRUE(run_until([&] { return text_of(".error-line") == "That PIN isn't right."; }, 5s));
    EXPECT_EQ(screen(), "pin");
    open_manage(admin_pin);
    EXPECT_EQ(admin_lines(), ordered_json::parse(R"(["Only the administrator's PIN opens these settings"])"));
    EXPECT_FALSE(change_pin_shown());
    EXPECT_EQ(ui("return document.getElementById('search-on').disabled;"), false);
    EXPECT_EQ(ui("return document.querySelectorAll('.site-row.managed').length;"), 0);
}

// The child's refusal of a forbidden host, and of its subdomains, names the administrator and
// offers no PIN; another host still does.
TEST_F(PolicyScreens, TheBlockedScreenSaysTheAdministratorForbidsTheSite)
{
    save("Kids", "http://kids.example/");
    set_policy(school_policy);
    struct Case {
        const char* address;
        bool forbidden;
    };
    for (const Case& c : { Case { "http://games.example/play/1", true }, Case { "http://www.video.example/", true },
             Case { "http://other.example/", false } }) {
        SCOPED_TRACE(c.address);
        m_server.add_html(c.address, "<!doctype html><title>elsewhere</title><p>Elsewhere</p>");
        restart();
        press_tile("Kids");
        ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
        m_harness.in_content(std::string("location.href = '") + c.address + "'; return null;");
        ASSERT_TRUE(wait_for_screen("blocked"));
        EXPECT_EQ(text_of(".message h1"), c.forbidden ? "This site is closed on this computer" : "This site isn't in your list");
        EXPECT_EQ(ui("return [...document.querySelectorAll('.message p')].map((p) => p.textContent).at(-1);"),
            c.forbidden ? "Your administrator doesn't allow this site." : "Nestlane only opens the sites a parent has saved.");
        EXPECT_EQ(ui("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Parent: add this site');"),
            !c.forbidden);
    }
}

// Whatever way a parent tries to add a forbidden site, the answer names the administrator and
// nothing is saved.
TEST_F(PolicyScreens, AForbiddenSiteIsNotAddedEvenWithThePin)
{
    save("Kids", "http://kids.example/");
    m_server.add_html("http://games.example/play/1", "<!doctype html><title>game</title><p>A game</p>");
    const std::vector<std::string> saved_before = saved_keys();

    // The policy arrives while the blocked screen still offers the PIN.
    restart();
    press_tile("Kids");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
    m_harness.in_content("location.href = 'http://games.example/play/1'; return null;");
    ASSERT_TRUE(wait_for_screen("blocked"));
    set_policy(school_policy);
    press("Parent: add this site");
    ASSERT_EQ(screen(), "request");
    for (const char* button : { "Add this page only", "Add the whole site" }) {
        SCOPED_TRACE(button);
        ui("document.querySelector('.error-line').textContent = ''; return null;");
        type("Parent PIN", pin);
        press(button);
        EXPECT_TRUE(run_until([&] { return text_of(".error-line") == "Your administrator doesn't allow this site."; }, 5s))
            << text_of(".error-line");
        EXPECT_EQ(screen(), "request");
        EXPECT_EQ(saved_keys(), saved_before);
    }

    // The add form: the domain, a page beneath it, a subdomain.
    open_manage(pin);
    for (const char* address : { "games.example", "games.example/play/1", "www.video.example" }) {
        SCOPED_TRACE(address);
        ui("document.querySelector('.add-form .error-line').textContent = ''; return null;");
        type("Web address", address);
        press("Add site");
        EXPECT_TRUE(run_until([&] { return text_of(".add-form .error-line") == "Your administrator doesn't allow this site."; }, 5s))
            << text_of(".add-form .error-line");
        EXPECT_EQ(saved_keys(), saved_before);
    }
    EXPECT_EQ(ui("return [...document.querySelectorAll('.site-name')].map((n) => n.textContent);"),
        ordered_json::parse(R"(["School","Kids"])"));
}

// The screens a policy brings, in light, dark and right to left.
TEST_F(PolicyScreens, PolicyScreensPassAxe)
{
    save("Kids", "http://kids.example/");
    set_policy(school_policy);
    const char* variants[][2] = { { "light", "en" }, { "dark", "en" }, { "light", "ar" } };
    for (const auto& variant : variants) {
        SCOPED_TRACE(std::string(variant[0]) + " " + variant[1]);
        ui(std::string("localStorage.setItem('nestlane-theme', '") + variant[0] + "'); return null;");
        ASSERT_TRUE(app().dispatch("set_language", { { "pin", pin }, { "language", variant[1] } }, "ui").has_value());
        restart();
        ui("await nestlaneApp.openManage('2468'); return null;");
        ASSERT_EQ(ui("return document.querySelectorAll('.admin-card, .site-row.managed, #search-fixed').length;"), 3);
        EXPECT_EQ(violations(), ordered_json::array()) << "manage";
        ui("nestlaneApp.showScreen({ name: 'blocked', host: 'games.example', url: 'https://games.example/' }); return null;");
        ASSERT_EQ(text_of(".message h1"), variant[1] == std::string("en") ? "This site is closed on this computer" : "هذا الموقع غير متاح على هذا الكمبيوتر");
        EXPECT_EQ(violations(), ordered_json::array()) << "blocked";
        ui("nestlaneApp.state = { ...nestlaneApp.state, recordsUnavailable: true, policyInvalid: true };"
           " nestlaneApp.showScreen({ name: 'home' }); return null;");
        ASSERT_EQ(screen(), "policy");
        EXPECT_EQ(violations(), ordered_json::array()) << "policy";
    }
}

} // namespace
} // namespace nestlane::testing
