// The documentation pages (guide, privacy, terms of use, credits) in the content webview, opened
// as a parent opens them from the interface: their theme and its toggle, the way back to the
// interface, axe-core in light and dark with no request leaving the program, the narrow layout,
// and the numbers the pages state against the program's own.

#include <map>
#include <string>
#include <vector>

#include "interface_fixture.hpp"
#include "store/pin.hpp"
#include "store/settings.hpp"

namespace nestlane::testing {
namespace {

const std::string docs = "nestlane://localhost/docs/";
struct Page {
    std::string file;
    std::string label; // in the header's row of pages
};
const std::vector<Page> pages = { { "guide", "Guide" }, { "privacy", "Privacy" }, { "terms", "Terms of use" }, { "credits", "Credits" } };

class Docs : public InterfaceScreens {
protected:
    WebKitWebView* content() { return m_harness.window().content_view(); }
    ordered_json page(const std::string& body) { return m_harness.in_content(body); }

    // Opens the guide from the home screen's button, as a parent does: the interface shows its
    // strip over the page.
    void open_guide()
    {
        if (screen() != "home")
            restart();
        ASSERT_EQ(screen(), "home");
        press("Guide & help");
        ASSERT_TRUE(wait_for_screen("browsing"));
        ASSERT_TRUE(run_until([&] { return content_shows(docs + "guide.html?theme=light"); }, 10s));
    }
    // Goes to `address` (under docs/) in the content webview and waits until it has loaded.
    void show(const std::string& address)
    {
        webkit_web_view_load_uri(content(), (docs + address).c_str());
        ASSERT_TRUE(run_until([&] { return content_shows(docs + address); }, 10s)) << address;
    }
    // The root's theme, the toggle's title, label and pressed state, and the stored theme.
    ordered_json look()
    {
        return page("const b = document.querySelector('button.theme-toggle');"
                    " return [document.documentElement.getAttribute('data-theme'), b.title, b.getAttribute('aria-label'),"
                    " b.getAttribute('aria-pressed'), localStorage.getItem('family-theme')];");
    }
    // axe-core's violations on the page the content webview shows.
    ordered_json content_violations()
    {
        static const std::string axe = axe_source();
        if (axe.empty())
            return "axe-core is not installed (scripts/install-deps installs it)";
        if (page("return typeof window.axe;") != "object")
            webkit_web_view_evaluate_javascript(content(), axe.c_str(), static_cast<gssize>(axe.size()), nullptr, nullptr, nullptr, nullptr,
                nullptr);
        run_until([&] { return page("return typeof window.axe;") == "object"; }, 5s);
        return page("const r = await axe.run(document, { resultTypes: ['violations'] });"
                    " return r.violations.map((v) => [v.id, v.nodes.map((n) => n.target.join(' ')).slice(0, 3)]);");
    }
};

TEST_F(Docs, ThemeFollowsTheAddressThenTheStoredChoiceAndTheToggleKeepsIt)
{
    open_guide();
    const ordered_json light = { nullptr, "Switch to dark mode", "Switch to dark mode", "false" };
    const ordered_json dark = { "dark", "Switch to light mode", "Switch to light mode", "true" };
    auto with_stored = [](ordered_json shown, const char* stored) {
        shown.push_back(stored ? ordered_json(stored) : ordered_json(nullptr));
        return shown;
    };
    struct Case {
        const char* name;
        const char* stored; // nullptr: nothing stored
        std::string address;
        ordered_json expected;
    };
    const std::vector<Case> cases = {
        { "nothing stored, no theme asked", nullptr, "guide.html", with_stored(light, nullptr) },
        { "stored dark", "dark", "privacy.html", with_stored(dark, "dark") },
        { "the address wins over the stored light, which stays", "light", "guide.html?theme=dark", with_stored(dark, "light") },
        { "the address wins over the stored dark", "dark", "terms.html?theme=light", with_stored(light, "dark") },
        { "an unknown theme is no choice", "dark", "credits.html?theme=blue", with_stored(dark, "dark") },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        page(each.stored ? "localStorage.setItem('family-theme', '" + std::string(each.stored) + "'); return null;"
                         : "localStorage.removeItem('family-theme'); return null;");
        show(each.address);
        EXPECT_EQ(look(), each.expected);
    }

    // The toggle on a dark page: light, kept, labelled for the way back; the pages it links to
    // follow the theme on show.
    page("localStorage.setItem('family-theme', 'dark'); return null;");
    show("guide.html");
    page("document.querySelector('button.theme-toggle').click(); return null;");
    EXPECT_EQ(look(), with_stored(light, "light"));
    EXPECT_EQ(page("return document.querySelector('.page-links a[href*=\"privacy.html\"]').href;"),
        docs + "privacy.html?theme=light");
    page("document.querySelector('button.theme-toggle').click(); return null;");
    EXPECT_EQ(look(), with_stored(dark, "dark"));
    EXPECT_EQ(page("return document.querySelector('a[href*=\"credits.html\"]').href;"), docs + "credits.html?theme=dark");
}

// A storage that cannot be read or written: the pages stay light unless the address asks for
// dark, and the toggle still works for the view.
TEST_F(Docs, StorageThatFailsLeavesThePagesLightUnlessTheAddressAsks)
{
    open_guide();
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(content());
    WebKitUserScript* failing = webkit_user_script_new(
        "Storage.prototype.getItem = () => { throw new DOMException('refused', 'SecurityError'); };"
        " Storage.prototype.setItem = () => { throw new DOMException('refused', 'QuotaExceededError'); };",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, failing);
    const auto theme = [&] { return page("return document.documentElement.getAttribute('data-theme');"); };

    show("guide.html");
    EXPECT_EQ(theme(), nullptr);
    show("privacy.html?theme=dark");
    EXPECT_EQ(theme(), "dark");
    page("document.querySelector('button.theme-toggle').click(); return null;");
    EXPECT_EQ(theme(), nullptr);
    EXPECT_EQ(page("return document.querySelector('button.theme-toggle').getAttribute('aria-label');"), "Switch to dark mode");

    webkit_user_content_manager_remove_script(manager, failing);
    webkit_user_script_unref(failing);
}

// Over the guide the strip names it, in the interface's language, and says nothing of the list:
// the guide is the program's own, not one of the saved sites.
TEST_F(Docs, TheStripNamesTheGuideAndNotTheList)
{
    for (const auto& [code, name] :
        { std::pair { "en", "Nestlane guide" }, std::pair { "ja", "Nestlane ガイド" } }) {
        SCOPED_TRACE(code);
        app().dispatch("set_language", { { "pin", pin }, { "language", code } }, "ui");
        restart();
        ui("nestlaneApp.openDoc('guide'); return null;");
        ASSERT_TRUE(run_until([&] { return content_shows(docs + "guide.html?theme=light"); }, 10s));
        ASSERT_TRUE(run_until(
            [&] { return ui("return document.querySelector('.where-host')?.textContent ?? null;") == name; },
            5s));
        EXPECT_EQ(ui("return [...document.querySelectorAll('.where > *')].map((e) => e.className);"),
            ordered_json::parse(R"(["dot","where-host"])"));
    }
}

// The brand and "← Back to Nestlane" both lead to the interface's home screen.
TEST_F(Docs, TheWayBackReturnsToTheHomeScreen)
{
    for (const char* link : { "a.back-link", ".site-header a.brand" }) {
        SCOPED_TRACE(link);
        open_guide();
        show("terms.html?theme=light");
        EXPECT_EQ(page(std::string("const a = document.querySelector('") + link + "'); a.click(); return a.getAttribute('href');"),
            "about:blank");
        EXPECT_TRUE(wait_for_screen("home"));
        EXPECT_TRUE(run_until([&] { return content_shows("about:blank"); }, 5s));
        EXPECT_TRUE(app().interface_full());
    }
}

// Each page in light and dark: axe-core finds nothing, and reading the pages sends no request
// at all, not even for the fonts.
TEST_F(Docs, PagesPassAxeInLightAndDarkAndSendNoRequest)
{
    open_guide();
    for (const Page& each : pages) {
        for (const char* theme : { "light", "dark" }) {
            SCOPED_TRACE(each.file + " " + theme);
            show(each.file + ".html?theme=" + theme);
            EXPECT_EQ(page("return document.documentElement.getAttribute('data-theme') ?? 'light';"), theme);
            // Both faces of the font, Latin and extended Latin, load from the program.
            EXPECT_EQ(page("try { const faces = await document.fonts.load('17px Outfit', 'A\\u0151');"
                           " return faces.filter((f) => f.status === 'loaded').length; } catch (error) { return String(error); }"),
                2);
            EXPECT_EQ(content_violations(), ordered_json::array());
        }
    }
    for (const auto& request : m_server.requests())
        ADD_FAILURE() << "a request left: " << request;
}

// The pages are written in English only: opened from an Arabic interface they stay English and
// left to right (no mirrored English text), in light and dark, and axe-core finds nothing.
TEST_F(Docs, PagesOpenedFromARightToLeftInterfaceStayLeftToRightAndPassAxe)
{
    app().dispatch("set_language", { { "pin", pin }, { "language", "ar" } }, "ui");
    restart();
    ASSERT_EQ(ui("return document.documentElement.dir;"), "rtl");
    for (const Page& each : pages) {
        for (const char* theme : { "light", "dark" }) {
            SCOPED_TRACE(each.file + " " + theme);
            ui("localStorage.setItem('nestlane-theme', '" + std::string(theme) + "'); nestlaneApp.look.apply();"
               " nestlaneApp.showScreen({ name: 'home' }); nestlaneApp.openDoc('" + each.file + "'); return null;");
            ASSERT_TRUE(run_until([&] { return content_shows(docs + each.file + ".html?theme=" + theme); }, 10s));
            EXPECT_EQ(page("return [document.documentElement.lang, getComputedStyle(document.body).direction,"
                           " document.documentElement.scrollWidth <= innerWidth];"),
                ordered_json::parse(R"(["en","ltr",true])"));
            EXPECT_EQ(content_violations(), ordered_json::array());
        }
    }
}

// At the narrowest window the page row gives way to the Menu, which holds the same pages, and
// nothing scrolls sideways.
TEST_F(Docs, NarrowWindowShowsTheMenuAndNeverScrollsSideways)
{
    open_guide();
    gtk_window_set_default_size(m_harness.window().window(), 360, 760);
    ASSERT_TRUE(run_until([&] { return page("return innerWidth;") == 360; }, 10s));
    for (const Page& each : pages) {
        SCOPED_TRACE(each.file);
        show(each.file + ".html?theme=light");
        EXPECT_EQ(page("return document.documentElement.scrollWidth;"), 360);
        EXPECT_EQ(page("const shown = (s) => getComputedStyle(document.querySelector(s)).display !== 'none';"
                       " return [shown('.page-links'), shown('.page-menu'), document.querySelector('.page-menu summary').textContent];"),
            ordered_json::parse(R"([false,true,"Menu"])"));
        ordered_json entries = ordered_json::array();
        for (const Page& other : pages)
            entries.push_back(other.file == each.file ? other.label + " (current)" : other.label);
        EXPECT_EQ(page("const names = (s) => [...document.querySelectorAll(s)]"
                       ".map((a) => a.textContent + (a.getAttribute('aria-current') === 'page' ? ' (current)' : ''));"
                       " return [names('.page-menu a'), names('.page-links a')];"),
            ordered_json::array({ entries, entries }));
    }
}

// Every number the pages state about the program's behaviour is the program's own.
// The PIN prompt's waits as the guide words them, from the program's own steps.
static std::string lockout_steps_in_words()
{
    std::string out;
    for (size_t step = 0; step < pin_lockout_steps.size(); ++step) {
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(pin_lockout_steps[step]).count();
        const bool hours = minutes % 60 == 0;
        const auto count = hours ? minutes / 60 : minutes;
        std::string words = std::to_string(count) + (hours ? " hour" : " minute") + (count == 1 ? "" : "s");
        if (step + 1 == pin_lockout_steps.size())
            out += "then " + words + " each time";
        else
            out += words + ", ";
    }
    return out;
}

TEST_F(Docs, StatedNumbersAreTheProgramsOwn)
{
    // What the interface offers a parent: the limit menu, the extra-time buttons (shown while a
    // limit is set), the report's days and the languages.
    const auto limited = app().dispatch("set_daily_limit", { { "pin", pin }, { "minutes", 60u } }, "ui");
    ASSERT_TRUE(limited.has_value()) << limited.error();
    restart();
    ui(std::string("await nestlaneApp.openManage('") + pin + "'); return null;");
    ASSERT_TRUE(wait_for_screen("manage"));
    const std::string list = "const list = (items, last) => items.slice(0, -1).join(', ') + ' ' + last + ' ' + items.at(-1);";
    const ordered_json offered = ui(list
        + " const limits = [...document.querySelector('#limit').options].filter((o) => o.value !== '').map((o) => o.textContent);"
          " const extras = [...document.querySelectorAll('.extra-row button')].map((b) => b.textContent.replace(/^\\+/, ''));"
          " const report = await nestlaneApp.api.getReport('" + pin + "');"
          " const { languageCodes } = await import(new URL('js/texts.js', location.href).href);"
          " return { 'limit-choices': list(limits, 'and'), 'extra-choices': list(extras, 'or'),"
          "   'report-days': String(report.days.length), languages: String(languageCodes.length) };");
    ASSERT_TRUE(offered.is_object()) << offered;

    // The PIN lengths are the shortest and longest the core accepts.
    std::string pin_min, pin_max;
    for (size_t length = 1; length <= 12; ++length) {
        if (check_pin_format(std::string(length, '7'))) {
            if (pin_min.empty())
                pin_min = std::to_string(length);
            pin_max = std::to_string(length);
        }
    }
    std::map<std::string, std::string> expected = {
        { "pin-min", pin_min },
        { "pin-max", pin_max },
        { "pin-tries", std::to_string(pin_tries_before_lockout) },
        { "pin-lockout-steps", lockout_steps_in_words() },
        { "max-sites", std::to_string(max_sites) },
    };
    for (const auto& [name, value] : offered.items())
        expected[name] = value.get<std::string>();

    ui("nestlaneApp.showScreen({ name: 'home' }); return null;");
    open_guide();
    for (const char* name : { "guide", "privacy" }) {
        SCOPED_TRACE(name);
        show(std::string(name) + ".html");
        std::map<std::string, int> seen;
        const ordered_json facts = page("return [...document.querySelectorAll('[data-fact]')]"
                                        ".map((e) => [e.dataset.fact, e.textContent.replace(/\\s+/g, ' ').trim()]);");
        for (const auto& fact : facts) {
            const std::string key = fact[0].get<std::string>();
            ASSERT_TRUE(expected.contains(key)) << "a number nobody checks: " << key;
            EXPECT_EQ(fact[1].get<std::string>(), expected[key]) << key;
            seen[key] += 1;
        }
        // The guide states every one of them.
        if (std::string(name) == "guide") {
            for (const auto& [key, value] : expected)
                EXPECT_GT(seen[key], 0) << key << " (" << value << ") is not stated";
        }
    }
}

} // namespace
} // namespace nestlane::testing
