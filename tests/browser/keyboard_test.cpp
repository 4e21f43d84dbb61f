// The parent's way through the program by keyboard alone: real key presses on the test display
// (xdotool, through the X server to the window), no mouse and no script clicks.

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

    // The engine's own confirmation dialog: Escape cancels it and nothing is removed.
    g_signal_handlers_disconnect_matched(m_harness.window().interface_view(), G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
        reinterpret_cast<gpointer>(&InterfaceScreens::on_dialog), nullptr);
    ui("document.querySelectorAll('.site-row .remove')[1].focus(); return null;");
    ASSERT_TRUE(focus_on("Remove")) << active();
    key("Return");
    run_until([] { return false; }, 500ms);
    key("Escape");
    run_until([] { return false; }, 500ms);
    EXPECT_EQ(saved_keys().size(), 2u);
    // Enter on the same dialog confirms: the dialog was really there, answering the keyboard.
    focus_window();
    ui("document.querySelectorAll('.site-row .remove')[1].focus(); return null;");
    key("Return");
    run_until([] { return false; }, 500ms);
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
            key("Tab");
            ASSERT_TRUE(focus_on("Search the web")) << active();
        }
    }
}

} // namespace
} // namespace nestlane::testing
