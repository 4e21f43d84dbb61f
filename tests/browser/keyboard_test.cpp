// The parent's way through the program by keyboard alone: real key presses on the test display
// (xdotool, through the X server to the window), no mouse and no script clicks.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "interface_fixture.hpp"
#include "x11_window.hpp"
#include "xdotool.hpp"

namespace nestlane::testing {
namespace {

class Keyboard : public InterfaceScreens {
protected:
    void SetUp() override
    {
        if (!x11_window_id(m_harness.window().window()))
            GTEST_SKIP() << "the window is not on an X11 display, where xdotool can type into it";
    }

    // Presses keys or types text into the focused window ("WINDOW" stands for the main window's
    // id), then lets the program run a moment.
    bool xdotool(const std::vector<std::string>& actions)
    {
        const bool done = run_xdotool(m_harness.window().window(), actions);
        run_until([] { return false; }, 250ms);
        return done;
    }
    void key(const std::string& name) { ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", name })) << name; }
    void type_keys(const std::string& text) { ASSERT_TRUE(xdotool({ "type", "--delay", "30", text })) << text; }
    void focus_window()
    {
        gtk_widget_grab_focus(GTK_WIDGET(m_harness.window().interface_view()));
        ASSERT_TRUE(xdotool({ "windowfocus", "--sync", "WINDOW" }));
    }

    // Presses the keys one after another in one go ("type:TEXT" types the text), then lets the
    // program run a moment.
    void keys(const std::vector<std::string>& names)
    {
        std::vector<std::string> pressed;
        auto flush = [&] {
            if (pressed.empty())
                return;
            std::vector<std::string> actions { "key", "--clearmodifiers", "--delay", "60" };
            actions.insert(actions.end(), pressed.begin(), pressed.end());
            EXPECT_TRUE(xdotool(actions));
            pressed.clear();
        };
        for (const auto& name : names) {
            if (name.starts_with("type:")) {
                flush();
                EXPECT_TRUE(xdotool({ "type", "--delay", "30", name.substr(5) }));
            } else {
                pressed.push_back(name);
            }
        }
        flush();
    }
    // Runs `body` in a webview with the helpers below at hand as `kb`.
    ordered_json in_view(WebKitWebView* view, const std::string& body) { return evaluate(view, std::string(page_helpers) + body); }
    ordered_json kb(const std::string& body) { return in_view(m_harness.window().interface_view(), body); }
    // The focused element's name in a webview (see page_helpers).
    std::string focus_name(WebKitWebView* view)
    {
        const auto name = in_view(view, "return kb.name(document.activeElement);");
        return name.is_string() ? name.get<std::string>() : name.dump();
    }
    std::string focus_name() { return focus_name(m_harness.window().interface_view()); }

    // Each element the focus comes to is logged with its name, its place among the page's
    // focusable elements and its focus ring. An element's name is its id,
    // else its label, else its text without the hidden parts.
    static constexpr const char* page_helpers = R"(
        if (!window.kb) {
            const name = (a) => {
                if (!a || a === document.body || a === document.documentElement)
                    return '';
                if (a.id || a.getAttribute('aria-label'))
                    return a.id || a.getAttribute('aria-label');
                const parts = [];
                const walk = document.createTreeWalker(a, NodeFilter.SHOW_TEXT);
                while (walk.nextNode())
                    if (!walk.currentNode.parentElement.closest('[aria-hidden="true"]'))
                        parts.push(walk.currentNode.data);
                return parts.join(' ').replace(/\s+/g, ' ').trim();
            };
            const focusable = () => [...document.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')]
                .filter((e) => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length > 0);
            const channels = (colour) => {
                const v = colour.match(/[\d.]+/g).map(Number);
                return colour.startsWith('color(') ? [v[0] * 255, v[1] * 255, v[2] * 255, v[3] ?? 1] : [v[0], v[1], v[2], v[3] ?? 1];
            };
            const luminance = (c) => c.slice(0, 3).map((v) => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
                .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
            const behind = (node) => {
                for (let n = node; n; n = n.parentElement) {
                    const c = channels(getComputedStyle(n).backgroundColor);
                    if (c[3] > 0.5)
                        return c;
                }
                return [255, 255, 255];
            };
            // The ring is the element's outline, or that of the nearest box around it that draws
            // one for it (a search bar around its field); its contrast is against what lies behind.
            const ring = (a) => {
                let n = a;
                while (n && getComputedStyle(n).outlineStyle === 'none')
                    n = n.parentElement;
                if (!n)
                    return ['none', '0px', 0];
                const s = getComputedStyle(n);
                const [one, two] = [luminance(channels(s.outlineColor)), luminance(behind(n.parentElement))];
                return [s.outlineStyle, s.outlineWidth, Math.round((Math.max(one, two) + 0.05) / (Math.min(one, two) + 0.05) * 100) / 100];
            };
            window.kb = {
                name, focusable, ring, stops: [],
                focusOn(want) {
                    const found = focusable().find((e) => name(e) === want);
                    found?.focus();
                    return Boolean(found);
                },
                // What is wrong with the logged stops: a ring that does not show, or a step
                // against the reading order (on one line towards the line's end, else downwards).
                faults(rtl) {
                    const faults = [];
                    for (const stop of this.stops) {
                        const [style, width, contrast] = stop.ring ?? ['none', '0px', 0];
                        if (style !== 'solid' || width !== '3px' || contrast < 3)
                            faults.push(`ring of ${stop.name}: ${style} ${width} contrast ${contrast}`);
                    }
                    // Boxes as the page is laid out now: cards drawn late as they scrolled
                    // into view have moved what lies below them since the walk.
                    const box = (e) => {
                        const r = e.getBoundingClientRect();
                        return [r.left + scrollX, r.top + scrollY, r.right + scrollX, r.bottom + scrollY];
                    };
                    for (let i = 1; i < this.stops.length; ++i) {
                        const [a, b] = [this.stops[i - 1], this.stops[i]];
                        if (!a.element?.isConnected || !b.element?.isConnected || b.index !== a.index + 1)
                            continue;
                        [a.box, b.box] = [box(a.element), box(b.element)];
                        const overlap = Math.min(a.box[3], b.box[3]) - Math.max(a.box[1], b.box[1]);
                        const sameLine = overlap >= Math.min(a.box[3] - a.box[1], b.box[3] - b.box[1]) / 2;
                        const [ax, bx] = [(a.box[0] + a.box[2]) / 2, (b.box[0] + b.box[2]) / 2];
                        if (sameLine ? (rtl ? bx >= ax : bx <= ax) : b.box[1] < a.box[1] - 1)
                            faults.push(`${a.name} -> ${b.name}: ${JSON.stringify(a.box)} -> ${JSON.stringify(b.box)}`);
                    }
                    return faults;
                },
            };
            document.addEventListener('focusin', (event) => {
                const a = event.target;
                kb.stops.push({ name: name(a), index: focusable().indexOf(a), element: a, ring: ring(a) });
            }, true);
            window.addEventListener('blur', () => kb.stops.push({ name: '(left the page)', index: -1 }));
        }
    )";

    // Whether the focus comes to `name` (an id, a label or a text) within a few seconds: the key
    // travels through the X server and the web process first.
    bool focus_on(const std::string& name)
    {
        return run_until([&] { return active() == name; }, 3s);
    }
    // The focused element, by its id, or else its text or label.
    std::string active()
    {
        return ui("const a = document.activeElement; return a ? (a.id || a.getAttribute('aria-label') || a.textContent.trim()) : '';")
            .get<std::string>();
    }
};

TEST_F(Keyboard, AParentReachesEveryStepWithKeysAlone)
{
    save("Kids", "http://kids.example/");
    restart();
    focus_window();
    // Home puts the focus in its search field; the Parent button comes just before it.
    ASSERT_TRUE(focus_on("Search the web")) << active();
    key("shift+Tab");
    ASSERT_TRUE(focus_on("Parent")) << active();
    key("Return");
    ASSERT_TRUE(wait_for_screen("pin"));
    EXPECT_TRUE(focus_on("pin")) << active();
    // Escape cancels the prompt.
    key("Escape");
    ASSERT_TRUE(wait_for_screen("home"));

    key("shift+Tab");
    key("space");
    ASSERT_TRUE(wait_for_screen("pin"));
    type_keys(pin);
    key("Return");
    ASSERT_TRUE(wait_for_screen("manage"));
    EXPECT_TRUE(focus_on("site-address")) << active();
    type_keys("zoo.example");
    key("Tab");
    EXPECT_TRUE(focus_on("site-name")) << active();
    type_keys("Zoo");
    key("Return");
    ASSERT_TRUE(run_until([&] { return saved_keys().size() == 2; }, 5s));
    ASSERT_TRUE(run_until([&] { return text_of(".status-line") == "Zoo added."; }, 5s));

    // The confirmation: Escape cancels it and nothing is removed; Tab to its Remove and Enter
    // removes the site.
    ui("document.querySelectorAll('.site-row .remove')[1].focus(); return null;");
    ASSERT_TRUE(focus_on("Remove")) << active();
    key("Return");
    ASSERT_TRUE(run_until([&] { return question() == "Remove Zoo?"; }, 5s));
    EXPECT_TRUE(focus_on("Cancel")) << active();
    key("Escape");
    EXPECT_TRUE(run_until([&] { return question().empty(); }, 5s));
    EXPECT_EQ(saved_keys().size(), 2u);
    ui("document.querySelectorAll('.site-row .remove')[1].focus(); return null;");
    key("Return");
    ASSERT_TRUE(run_until([&] { return question() == "Remove Zoo?"; }, 5s));
    key("Tab");
    EXPECT_TRUE(focus_on("Remove")) << active();
    key("Return");
    EXPECT_TRUE(run_until([&] { return saved_keys() == std::vector<std::string> { "kids.example" }; }, 5s));
}

// Whatever the skin and theme, the focused control shows a ring of its own colour, 3 px wide.
TEST_F(Keyboard, TheFocusRingShowsInEverySkin)
{
    save("Kids", "http://kids.example/");
    restart();
    focus_window();
    for (const char* theme : { "light", "dark" }) {
        for (const char* skin : { "tallowmere", "ocean", "sunrise", "space", "sea", "dinos", "magic" }) {
            ui(std::string("document.documentElement.dataset.theme = '") + theme + "'; document.documentElement.dataset.skin = '" + skin
                + "'; return null;");
            key("shift+Tab");
            ASSERT_TRUE(focus_on("Parent")) << active();
            const auto ring = ui("const s = getComputedStyle(document.activeElement);"
                                 " return [s.outlineStyle, s.outlineWidth, s.outlineColor !== s.backgroundColor];");
            EXPECT_EQ(ring, ordered_json::parse(R"(["solid","3px",true])")) << theme << " " << skin << " on " << active();
            // ...and it stands out at least 3:1 from what lies behind it, also around the search bar.
            EXPECT_GE(kb("return kb.ring(document.activeElement)[2];").get<double>(), 3.0) << theme << " " << skin << " on " << active();
            key("Tab");
            ASSERT_TRUE(focus_on("Search the web")) << active();
            EXPECT_GE(kb("return kb.ring(document.activeElement)[2];").get<double>(), 3.0) << theme << " " << skin << " on " << active();
        }
    }
}

// Every screen in one variant: the focus lands where the screen puts it, Tab walks the controls in
// reading order and comes round to the start again, Shift+Tab walks back the same way round,
// every stop shows its ring, and axe-core finds nothing. The names are checked in the light
// English screens; every variant checks the order by place and position.
class KeyboardScreens : public Keyboard {
protected:
    struct Screen {
        const char* name;
        std::string show; // script that puts the screen up
        std::string landing; // where the focus lands ("" for nowhere)
        std::vector<std::string> stops; // in reading order, as named in light English
    };
    const std::vector<Screen> screens = {
        { "welcome", "nestlaneApp.showScreen({ name: 'intro' });", "Continue",
            { "Continue", "intro-hidden", "Read the full guide: how it works and what it can't do", "Tallowmere for Android and iOS" } },
        { "first PIN", "nestlaneApp.showScreen({ name: 'welcome' });", "first-pin",
            { "first-pin", "first-pin-again", "Continue", "Back", "Tallowmere for Android and iOS" } },
        { "home", "nestlaneApp.showScreen({ name: 'home' });", "Search the web",
            { "Switch to dark mode", "Parent", "Update now", "Search the web", "Search", "Kids kids.example",
                "Story pages.example · this page", "Tallowmere for Android and iOS", "Guide & help", "Share Nestlane", "Instagram",
                "YouTube" } },
        { "PIN prompt", "nestlaneApp.askPin(() => {});", "pin", { "pin", "Cancel", "Unlock" } },
        { "not in your list, a page open",
            "nestlaneApp.currentPage = { url: 'http://kids.example/', host: 'kids.example', loading: false };"
            " nestlaneApp.showScreen({ name: 'blocked', host: 'games.example', url: 'http://games.example/' });",
            "Back to the page", { "Back to the page", "Home", "Parent: add this site" } },
        { "ask a parent", "nestlaneApp.currentPage = null;"
                          " nestlaneApp.showScreen({ name: 'request', host: 'www.youtube.com', url: 'https://www.youtube.com/watch?v=x' });",
            "request-pin", { "request-pin", "Add this page only", "Add the whole site", "Back" } },
        { "time up", "nestlaneApp.showScreen({ name: 'timeUp' });", "Home",
            { "Home", "Parent: add more time", "Tallowmere for Android and iOS" } },
        { "manage", "await nestlaneApp.openManage('2468');", "site-address",
            { "Usage report", "Done", "site-address", "site-name", "Add site", "page-only", "cap-0", "Move down", "Picture",
                "Remove picture", "Remove", "cap-1", "Move up", "Picture", "Remove", "limit", "+15 min", "+30 min", "+1 h",
                "Different on some days", "search-on", "youtube",
                "Clear cookies and site data", "new-pin", "Change PIN", "language", "theme", "Tallowmere", "Ocean", "Sunrise", "Space",
                "Sea friends", "Dinosaurs", "Magic", "Guide", "Privacy", "Terms of use", "Open-source credits",
                "Tallowmere for Android and iOS" } },
        { "report", "nestlaneApp.showScreen({ name: 'report', pin: '2468', report: { days: [{ date: '2026-12-15', seconds: 630 }],"
                  " sites: [['kids.example', 630]], blocked: [['games.example', 2]] } });", "Done",
            { "Done", "Add to list", "Clear history", "Tallowmere for Android and iOS" } },
        { "share", "nestlaneApp.showScreen({ name: 'share', pin: '2468' });", "Done",
            { "WhatsApp", "Facebook", "X", "Email", "Copy link", "Done" } },
        { "toolbar over a page",
            "nestlaneApp.currentPage = { url: 'http://kids.example/', host: 'kids.example', loading: false };"
            " nestlaneApp.showScreen({ name: 'home' }); nestlaneApp.showScreen({ name: 'browsing' });",
            "", { "Back", "Forward", "Reload", "Home", "Tallowmere: protect your phone too" } },
    };

    void walk_every_screen(const char* theme, const char* language)
    {
        save("Kids", "http://kids.example/");
        save("Story", "http://pages.example/story", true);
        app().store().lock()->data().daily_limit = 60;
        app().dispatch("set_language", { { "pin", pin }, { "language", language } }, "ui");
        ui(std::string("localStorage.setItem('nestlane-theme', '") + theme + "'); return null;");
        restart();
        // A site with a picture and an update on offer.
        ui("const c = document.createElement('canvas'); c.width = c.height = 16;"
           " await nestlaneApp.api.setSiteImage('2468', 'kids.example', c.toDataURL('image/jpeg'));"
           " await nestlaneApp.refresh(); nestlaneApp.updateNotice = { version: '9.9.9', status: 'ready' }; return null;");
        focus_window();
        const bool names = std::string(theme) == "light" && std::string(language) == "en";
        const bool rtl = std::string(language) == "ar";
        for (const Screen& each : screens) {
            SCOPED_TRACE(each.name);
            focus_window();
            kb(each.show + " return null;");
            run_until([] { return false; }, 500ms);
            const auto found = kb("return kb.focusable().map(kb.name);");
            if (names) {
                EXPECT_EQ(found, ordered_json(each.stops));
                EXPECT_EQ(focus_name(), each.landing);
            }
            const int count = static_cast<int>(found.size());
            ASSERT_GT(count, 0);
            const int landing = kb("return kb.focusable().indexOf(document.activeElement);").get<int>();
            const auto at = std::find(each.stops.begin(), each.stops.end(), each.landing);
            EXPECT_EQ(landing, each.landing.empty() ? -1 : static_cast<int>(at - each.stops.begin()));

            // Round forwards, then round backwards, one stop further each time: the focus never
            // leaves the screen.
            kb("kb.stops.length = 0; return null;");
            keys(std::vector<std::string>(static_cast<size_t>(count + 1), "Tab"));
            keys(std::vector<std::string>(static_cast<size_t>(count + 1), "shift+Tab"));
            ordered_json expected = ordered_json::array();
            for (int i = 0; i <= count; ++i)
                expected.push_back(((landing + 1 + i) % count + count) % count);
            for (int i = 0; i <= count; ++i)
                expected.push_back(((landing - i) % count + count) % count);
            const std::string places = "return kb.stops.map((s) => s.index);";
            EXPECT_TRUE(run_until([&] { return kb(places) == expected; }, 5s))
                << kb("return kb.stops.map((s) => s.name);").dump() << " " << kb(places).dump();
            EXPECT_EQ(kb(std::string("return kb.faults(") + (rtl ? "true" : "false") + ");"), ordered_json::array());
            EXPECT_EQ(violations(), ordered_json::array());
        }
    }
};

TEST_F(KeyboardScreens, EveryScreenGoesRoundInReadingOrderLight) { walk_every_screen("light", "en"); }
TEST_F(KeyboardScreens, EveryScreenGoesRoundInReadingOrderDark) { walk_every_screen("dark", "en"); }
TEST_F(KeyboardScreens, EveryScreenGoesRoundInReadingOrderRightToLeft) { walk_every_screen("light", "ar"); }

// Enter and Space on the controls of each screen, and where the focus lands after the screen is
// drawn again: on the control just used where the screen keeps it, else by the screen's rule.
class KeyboardPresses : public Keyboard {
protected:
    struct Press {
        const char* what;
        std::string arrange; // script: the screen, and the control the focus is put on
        std::vector<std::string> keys; // key names, or "type:TEXT"
        const char* screen; // the screen that follows
        std::string focus; // where the focus lands
        std::string look = "return null;"; // what else is checked
        ordered_json expected = nullptr;
    };
    // The screen `record` with the focus on `control` (by name; none for the screen's own landing).
    static std::string at(const std::string& record, const std::string& control = "")
    {
        return (record.empty() ? "" : "await nestlaneApp.showScreen(" + record + ");")
            + (control.empty() ? " return true;" : " return kb.focusOn(" + ordered_json(control).dump() + ");");
    }
    void run(const std::vector<Press>& presses)
    {
        for (const Press& each : presses) {
            SCOPED_TRACE(each.what);
            ASSERT_EQ(kb(each.arrange), true) << focus_name();
            keys(each.keys);
            EXPECT_TRUE(wait_for_screen(each.screen)) << screen();
            EXPECT_TRUE(run_until([&] { return focus_name() == each.focus; }, 3s)) << focus_name();
            EXPECT_TRUE(run_until([&] { return kb(each.look) == each.expected; }, 3s)) << kb(each.look);
        }
    }
    void SetUp() override
    {
        Keyboard::SetUp();
        if (IsSkipped())
            return;
        save("Kids", "http://kids.example/");
        save("Story", "http://pages.example/story", true);
        restart();
        focus_window();
    }
};

TEST_F(KeyboardPresses, TheChildsScreensAndTheWayToAParent)
{
    m_server.add_html("http://games.example/play/1", "<!doctype html><title>game</title><p>A game</p>");
    const std::string home = "{ name: 'home' }";
    const std::string page_open = "nestlaneApp.currentPage = { url: 'http://kids.example/', host: 'kids.example', loading: false };";
    const std::string no_page = "nestlaneApp.currentPage = null;";
    const std::string blocked = "{ name: 'blocked', host: 'games.example', url: 'http://games.example/play/1' }";
    const std::string theme = "return document.documentElement.dataset.theme;";
    const std::string host = "return nestlaneApp.currentPage?.host ?? null;";
    const std::string error = "return [document.querySelector('.error-line').textContent, document.activeElement.value];";
    run({
        { "Continue on the welcome screen, by Space", at("{ name: 'intro' }"), { "space" }, "home", "Search the web" },
        { "the welcome screen's box, by Space", at("{ name: 'intro' }", "intro-hidden"), { "space" }, "intro", "intro-hidden",
            "return [document.getElementById('intro-hidden').checked, localStorage.getItem('nestlane-intro')];",
            ordered_json::parse("[false,null]") },
        { "the theme button, by Enter, keeps the focus", at(home, "Switch to dark mode"), { "Return" }, "home", "Switch to light mode",
            theme, "dark" },
        { "the theme button, by Space", at(""), { "space" }, "home", "Switch to dark mode", theme, "light" },
        { "Search with an empty field, by Space, goes back to the field", at(home, "Search"), { "space" }, "home", "Search the web" },
        { "a tile, by Enter", at(home, "Kids kids.example"), { "Return" }, "browsing", "", host, "kids.example" },
        { "Home in the toolbar, by Enter", at("", "Home"), { "Return" }, "home", "Search the web", host, nullptr },
        { "back to the page from the refusal, by Enter", page_open + at(blocked), { "Return" }, "browsing", "", host, "kids.example" },
        { "Home from the refusal, by Space", no_page + at(blocked, "Home"), { "space" }, "home", "Search the web" },
        { "Parent: add this site, by Enter", no_page + at(blocked, "Parent: add this site"), { "Return" }, "request", "request-pin" },
        { "Back from asking a parent, by Space", at("", "Back"), { "space" }, "home", "Search the web" },
        { "the first PIN twice and Enter: a mismatch keeps the form", at("{ name: 'welcome' }", "first-pin"),
            { "type:1357", "Tab", "type:1358", "Return" }, "welcome", "first-pin-again", "return document.querySelector('.error-line').textContent;",
            "The two PINs don't match. Please try again." },
        { "Back from the first PIN, by Space", at("", "Back"), { "space" }, "intro", "Continue" },
        { "the guide from the welcome screen, by Enter", at("{ name: 'intro' }", "Read the full guide: how it works and what it can't do"),
            { "Return" }, "browsing", "", "return nestlaneApp.currentPage.url.includes('/docs/guide.html');", true },
        { "Home from the time-up screen, by Space", no_page + at("{ name: 'timeUp' }"), { "space" }, "home", "Search the web" },
        { "Parent: add more time, by Enter", at("{ name: 'timeUp' }", "Parent: add more time"), { "Return" }, "pin", "pin" },
        { "a wrong PIN and Enter empties the field", at(""), { "type:1111", "Return" }, "pin", "pin", error,
            ordered_json::parse(R"(["That PIN isn't right.",""])") },
        { "the PIN and Enter leads to more time for today", at(""), { "type:2468", "Return" }, "grant", "+15 min" },
        { "Cancel on the PIN prompt, by Space", no_page + " nestlaneApp.askPin(() => {}); return kb.focusOn('Cancel');",
            { "space" }, "home", "Search the web" },
        { "Share Nestlane, by Enter", at(home, "Share Nestlane"), { "Return" }, "pin", "pin" },
        { "the PIN and Enter leads to sharing", at(""), { "type:2468", "Return" }, "share", "Done" },
        { "Copy link, by Enter", at("", "Copy link"), { "Return" }, "share", "Done",
            "return document.querySelector('.status-line')?.textContent !== '';", true },
        { "Done, by Space", at(""), { "space" }, "home", "Search the web" },
        { "the PIN and Enter on asking a parent adds the page", no_page + at("{ name: 'request', host: 'games.example', url: "
                                                                            "'http://games.example/play/1' }"),
            { "type:2468", "Return" }, "browsing", "", host, "games.example" },
        { "without the search bar home starts on the first tile", "await nestlaneApp.api.setSearchEnabled('2468', false);"
                                                                   " await nestlaneApp.refresh(); " + no_page + at("{ name: 'share', pin: '2468' }"),
            { "space" }, "home", "Kids kids.example" },
    });
}

// The strip's controls go round among themselves; F6 takes the keyboard into the page below and
// back, where Tab then moves among the page's own links.
TEST_F(KeyboardPresses, F6MovesBetweenTheStripAndThePage)
{
    m_server.add_html("http://kids.example/", "<!doctype html><title>kids</title><p><a href='#one' id='one'>One</a> <a href='#two'>Two</a>");
    auto focus_in = [&](WebKitWebView* view) {
        GtkWidget* focus = gtk_window_get_focus(m_harness.window().window());
        return focus && (focus == GTK_WIDGET(view) || gtk_widget_is_ancestor(focus, GTK_WIDGET(view)));
    };
    ASSERT_EQ(kb(at("{ name: 'home' }", "Kids kids.example")), true);
    keys({ "Return" });
    ASSERT_TRUE(wait_for_screen("browsing"));
    WebKitWebView* page = m_harness.window().content_view();
    ASSERT_TRUE(run_until([&] { return !webkit_web_view_is_loading(page) && m_harness.in_content("return location.href;") == "http://kids.example/"; }, 10s));
    keys({ "F6" });
    EXPECT_TRUE(run_until([&] { return focus_in(page); }, 3s));
    keys({ "Tab" });
    EXPECT_TRUE(run_until([&] { return m_harness.in_content("return document.activeElement.id;") == "one"; }, 3s))
        << m_harness.in_content("return document.activeElement.outerHTML;");
    keys({ "F6" });
    EXPECT_TRUE(run_until([&] { return focus_in(m_harness.window().interface_view()); }, 3s));
    // On the home screen there is no page to move to: the key leaves the focus where it is.
    ASSERT_EQ(kb(at("", "Home")), true);
    keys({ "Return" });
    ASSERT_TRUE(wait_for_screen("home"));
    keys({ "F6" });
    EXPECT_TRUE(focus_in(m_harness.window().interface_view()));
}

TEST_F(KeyboardPresses, TheParentsScreens)
{
    app().store().lock()->data().daily_limit = 60;
    TempDir folder;
    const std::string picture = (folder.path() / "square.png").string();
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
    gdk_pixbuf_fill(pixbuf, 0x4f9a5aff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, picture.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    m_files = { picture };

    const std::string manage = "await nestlaneApp.openManage('2468');";
    const auto in_manage = [&](const std::string& control) { return manage + " return kb.focusOn(" + ordered_json(control).dump() + ");"; };
    const std::string state = "return (await window.nestlane.invoke('get_state'))";
    const std::string order = "return [nestlaneApp.state.sites.map((s) => s.name), document.activeElement.closest('.site-row')"
                              ".querySelector('.site-name').textContent];";
    const std::string look = "return [document.documentElement.dataset.skin, document.activeElement.getAttribute('aria-pressed')];";
    const std::string status = "return document.querySelector('.status-line').textContent;";
    run({
        { "the limit menu, by Down", in_manage("limit"), { "Down" }, "manage", "limit", state + ".dailyLimit;", 90 },
        { "the limit menu, by its first letter", at(""), { "type:N" }, "manage", "limit",
            state + ".dailyLimit ?? 'none';", "none" },
        { "the limit menu, by a number", at(""), { "type:1" }, "manage", "limit", state + ".dailyLimit;", 60 },
        { "+15 min, by Enter, keeps the focus", in_manage("+15 min"), { "Return" }, "manage", "+15 min", status, "15 minutes added for today." },
        { "the search box, by Space, keeps the focus", in_manage("search-on"), { "space" }, "manage", "search-on",
            state + ".searchEnabled;", false },
        { "the search box again", at(""), { "space" }, "manage", "search-on", state + ".searchEnabled;", true },
        { "the YouTube menu, by Down", in_manage("youtube"), { "Down" }, "manage", "youtube", state + ".youtubeRestrict;", "moderate" },
        { "Move down, by Enter: the moved site keeps the focus", in_manage("Move down"), { "Return" }, "manage", "Move up", order,
            ordered_json::parse(R"([["Story","Kids"],"Kids"])") },
        { "Move up, by Space", at(""), { "space" }, "manage", "Move down", order, ordered_json::parse(R"([["Kids","Story"],"Kids"])") },
        { "a colour, by Enter, keeps the focus", in_manage("Sea friends"), { "Return" }, "manage", "Sea friends", look,
            ordered_json::parse(R"(["sea","true"])") },
        { "a colour, by Space", in_manage("Tallowmere"), { "space" }, "manage", "Tallowmere", look,
            ordered_json::parse(R"(["tallowmere","true"])") },
        { "the theme menu, by Down", in_manage("theme"), { "Down" }, "manage", "theme", "return localStorage.getItem('nestlane-theme');",
            "light" },
        { "the theme menu, by its first letter", at(""), { "type:S" }, "manage", "theme", "return localStorage.getItem('nestlane-theme');",
            nullptr },
        { "the language menu, by Down", in_manage("language"), { "Down" }, "manage", "language",
            "return [document.documentElement.lang, document.documentElement.dir];", ordered_json::parse(R"(["en","ltr"])") },
        { "the language menu, by Down again: right to left", at(""), { "Down" }, "manage", "language",
            "return [document.documentElement.lang, document.documentElement.dir];", ordered_json::parse(R"(["ar","rtl"])") },
        { "the language menu, back by Up", at(""), { "Up" }, "manage", "language", "return document.documentElement.dir;", "ltr" },
        { "the language menu, back to the computer's", at(""), { "Up" }, "manage", "language", state + ".language;", nullptr },
        { "This page only, by Space", in_manage("page-only"), { "space" }, "manage", "page-only",
            "return document.getElementById('page-only').checked;", true },
        { "Picture, by Enter", in_manage("Picture"), { "Return" }, "manage", "site-address", state + ".sites.map((s) => Boolean(s.image));",
            ordered_json::parse("[true,false]") },
        { "Remove picture, by Space", in_manage("Remove picture"), { "space" }, "manage", "site-address",
            state + ".sites.map((s) => Boolean(s.image));", ordered_json::parse("[false,false]") },
        { "Usage report, by Enter", in_manage("Usage report"), { "Return" }, "report", "Done" },
        { "Done on the report, by Space", at(""), { "space" }, "manage", "site-address" },
        { "a page of the guide, by Enter", in_manage("Privacy"), { "Return" }, "browsing", "",
            "return nestlaneApp.currentPage.url.includes('/docs/privacy.html');", true },
        { "Done, by Enter", "nestlaneApp.currentPage = null; " + in_manage("Done"), { "Return" }, "home", "Search the web" },
        { "a new PIN and Enter", in_manage("new-pin"), { "type:1357", "Return" }, "manage", "site-address", status, "PIN changed." },
    });
}

// Escape cancels the PIN prompt and asking a parent, back to where the child was.
TEST_F(KeyboardPresses, EscapeCancelsThePinPromptAndAskingAParent)
{
    const std::string page_open = "nestlaneApp.currentPage = { url: 'http://kids.example/', host: 'kids.example', loading: false };";
    const std::string no_page = "nestlaneApp.currentPage = null;";
    const std::string request = "{ name: 'request', host: 'games.example', url: 'http://games.example/' }";
    run({
        { "the PIN prompt from home", no_page + at("{ name: 'home' }", "Parent"), { "Return", "Escape" }, "home", "Search the web" },
        { "the PIN prompt with digits typed", no_page + at("{ name: 'home' }", "Parent"), { "Return", "type:24", "Escape" }, "home",
            "Search the web" },
        { "the PIN prompt from the toolbar over a page", page_open + at("{ name: 'browsing' }", "Tallowmere: protect your phone too"),
            { "Return", "Escape" }, "browsing", "", "return nestlaneApp.currentPage?.host;", "kids.example" },
        { "asking a parent over a page", page_open + at(request), { "Escape" }, "browsing", "" },
        { "asking a parent from home", no_page + at(request), { "Escape" }, "home", "Search the web" },
    });
}

// Every confirmation is the interface's own dialog, in the interface's language: it opens with the
// focus on Cancel and keeps the focus inside; Escape cancels it, nothing changes and the focus is
// back on the control that asked; Tab then Enter confirms it.
TEST_F(KeyboardPresses, EscapeCancelsEveryConfirmationAndEnterConfirmsIt)
{
    struct Confirmation {
        const char* message;
        std::string arrange; // script: the screen and the control the focus is put on
        std::vector<std::string> ask; // the keys that bring the dialog up
        std::string opener; // the control that asked
        std::string confirm; // the dialog's confirming button
        std::string look; // what the confirmation changes
        ordered_json before, after;
    };
    const std::string manage = "await nestlaneApp.openManage('2468'); return kb.focusOn";
    const std::string sites = "return (await window.nestlane.invoke('get_state')).sites.map((s) => s.domain);";
    const std::string status = "return document.querySelector('.start-row .status-line')?.textContent ?? '';";
    const std::vector<Confirmation> confirmations = {
        { "Save the whole of youtube.com? That opens everything on it, not just what you chose. "
          "Press Cancel to go back and save just this page instead.",
            manage + "('site-address');", { "type:youtube.com", "Return" }, "site-address", "Add the whole site", sites,
            ordered_json::parse(R"(["kids.example","pages.example"])"), ordered_json::parse(R"(["kids.example","pages.example","youtube.com"])") },
        { "Forget all logins and website data? Nestlane's own settings stay as they are.", manage + "('Clear cookies and site data');",
            { "Return" }, "Clear cookies and site data", "Clear cookies and site data", status, "", "Cookies and website data cleared." },
        { "Clear all usage history?", "await nestlaneApp.openReport('2468'); return kb.focusOn('Clear history');", { "Return" },
            "Clear history", "Clear history", "return [" + status.substr(7, status.size() - 8) + ", kb.name(document.activeElement)];",
            ordered_json::parse(R"(["","Clear history"])"), ordered_json::parse(R"(["History cleared.","Clear history"])") },
        { "Save the whole of reddit.com? That opens everything on it, not just what you chose. "
          "Press Cancel to go back and save just this page instead.",
            "nestlaneApp.currentPage = null; nestlaneApp.showScreen({ name: 'request', host: 'www.reddit.com',"
            " url: 'https://www.reddit.com/r/aww' }); return kb.focusOn('request-pin');",
            { "type:2468", "Tab", "Tab", "Return" }, "Add the whole site", "Add the whole site", "return " + sites.substr(7, sites.size() - 8) + ".length;", 3, 4 },
    };
    const std::string open_question = "return document.querySelector('dialog[open] #choice-question')?.textContent ?? '';";
    for (const Confirmation& each : confirmations) {
        SCOPED_TRACE(each.message);
        ASSERT_EQ(kb(each.arrange), true);
        keys(each.ask);
        ASSERT_TRUE(run_until([&] { return kb(open_question) == each.message; }, 5s)) << kb(open_question);
        EXPECT_EQ(focus_name(), "Cancel");
        keys({ "Tab", "Tab" });
        EXPECT_EQ(focus_name(), "Cancel");
        keys({ "Escape" });
        EXPECT_TRUE(run_until([&] { return focus_name() == each.opener; }, 3s)) << focus_name();
        EXPECT_EQ(kb(open_question), "");
        EXPECT_EQ(kb(each.look), each.before);
        // The same again, and Enter on the confirming button.
        ASSERT_TRUE(kb("return kb.focusOn(" + ordered_json(each.opener).dump() + ");") == true);
        keys({ "Return" });
        ASSERT_TRUE(run_until([&] { return kb(open_question) == each.message; }, 5s));
        keys({ "Tab" });
        EXPECT_EQ(focus_name(), each.confirm);
        keys({ "Return" });
        EXPECT_TRUE(run_until([&] { return kb(each.look) == each.after; }, 5s)) << kb(each.look);
    }
}

// The documentation pages by keys alone: the header's row of pages and the theme button in
// order, the button by Enter and Space, the skip link, a page by Enter, the Menu at the narrowest
// window, and Tab round the whole page and back.
TEST_F(Keyboard, DocumentationPagesByKeysAlone)
{
    const std::string docs = "nestlane://localhost/docs/";
    WebKitWebView* page = m_harness.window().content_view();
    const auto in_page = [&](const std::string& body) { return in_view(page, body); };
    restart();
    focus_window();
    ASSERT_EQ(kb("return kb.focusOn('Guide & help');"), true);
    key("Return");
    ASSERT_TRUE(wait_for_screen("browsing"));
    ASSERT_TRUE(run_until([&] { return content_shows(docs + "guide.html?theme=light"); }, 10s));
    // Nothing hands the page the keyboard when it opens; a click on it would.
    gtk_widget_grab_focus(GTK_WIDGET(page));

    in_page("kb.stops.length = 0; return null;");
    keys(std::vector<std::string>(7, "Tab"));
    // Each check waits a little: in a slow (sanitizer) build the last keys are still on their way.
    const auto header = ordered_json::parse(R"(["Skip to the text","Nestlane™","Guide","Privacy","Terms of use","Credits","Switch to dark mode"])");
    EXPECT_TRUE(run_until([&] { return in_page("return kb.stops.map((s) => s.name);") == header; }, 5s))
        << in_page("return kb.stops.map((s) => s.name);");
    EXPECT_EQ(in_page("return kb.faults(false);"), ordered_json::array());
    const std::string theme = "return [document.documentElement.dataset.theme ?? 'light', kb.name(document.activeElement)];";
    keys({ "Return" });
    EXPECT_TRUE(run_until([&] { return in_page(theme) == ordered_json::parse(R"(["dark","Switch to light mode"])"); }, 5s)) << in_page(theme);
    keys({ "space" });
    EXPECT_TRUE(run_until([&] { return in_page(theme) == ordered_json::parse(R"(["light","Switch to dark mode"])"); }, 5s)) << in_page(theme);

    // The skip link takes the next Tab into the text.
    keys(std::vector<std::string>(6, "shift+Tab"));
    EXPECT_TRUE(run_until([&] { return focus_name(page) == "Skip to the text"; }, 5s)) << focus_name(page);
    keys({ "Return", "Tab" });
    EXPECT_TRUE(run_until([&] { return focus_name(page) == "The basics"; }, 5s)) << focus_name(page);

    // Round the whole page, forwards and back: the focus stays on the page and shows its ring.
    const int count = in_page("document.activeElement.blur(); kb.stops.length = 0; return kb.focusable().length;").get<int>();
    keys(std::vector<std::string>(static_cast<size_t>(count + 1), "Tab"));
    keys({ "shift+Tab", "shift+Tab" });
    ordered_json expected = ordered_json::array();
    for (int i = 0; i < count; ++i)
        expected.push_back(i);
    expected.push_back(0);
    expected.push_back(count - 1);
    expected.push_back(count - 2);
    EXPECT_TRUE(run_until([&] { return in_page("return kb.stops.map((s) => s.index);") == expected; }, 5s))
        << in_page("return kb.stops.map((s) => s.index);");
    EXPECT_EQ(in_page("return kb.faults(false).filter((f) => f.startsWith('ring'));"), ordered_json::array());

    ASSERT_EQ(in_page("return kb.focusOn('Privacy');"), true);
    keys({ "Return" });
    EXPECT_TRUE(run_until([&] { return content_shows(docs + "privacy.html?theme=light"); }, 10s));

    // At the narrowest window the Menu holds the pages: it opens by Enter and its pages follow.
    gtk_window_set_default_size(m_harness.window().window(), 360, 760);
    ASSERT_TRUE(run_until([&] { return in_page("return innerWidth;") == 360; }, 10s));
    gtk_widget_grab_focus(GTK_WIDGET(page));
    in_page("document.activeElement.blur(); kb.stops.length = 0; return null;");
    keys({ "Tab", "Tab", "Tab" });
    EXPECT_EQ(focus_name(page), "Menu");
    keys({ "Return", "Tab", "Tab", "Tab" });
    EXPECT_EQ(in_page("return [document.querySelector('.page-menu').open, kb.name(document.activeElement)];"),
        ordered_json::parse(R"([true,"Terms of use"])"));
    keys({ "Return" });
    EXPECT_TRUE(run_until([&] { return content_shows(docs + "terms.html?theme=light"); }, 10s));
}

} // namespace
} // namespace nestlane::testing
