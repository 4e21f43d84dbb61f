// What a child at the keyboard can do around the page: sound left playing behind the interface or
// in a window in the background, a site the parent removes while it is open, the engine's context
// menu, a site's upload field, files dragged onto a page from another program, a page that
// redefines the history calls, and the inspectors. Real clicks, keys and drags go through the X
// server (xdotool); the engine's own state is read directly.

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "interface_fixture.hpp"
#include "usage/date_key.hpp"
#include "x11_window.hpp"
#include "xdotool.hpp"

namespace nestlane::testing {
namespace {

// One second of a quiet 440 Hz tone, 8 kHz mono 8-bit PCM, for a looping <audio> element.
std::string tone_wav()
{
    constexpr uint32_t rate = 8000;
    std::string samples;
    for (uint32_t i = 0; i < rate; ++i)
        samples.push_back(static_cast<char>(128 + static_cast<int>(20 * std::sin(2 * M_PI * 440 * i / rate))));
    auto number = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        return out;
    };
    return "RIFF" + number(36 + rate, 4) + "WAVEfmt " + number(16, 4) + number(1, 2) + number(1, 2) + number(rate, 4) + number(rate, 4)
        + number(1, 2) + number(8, 2) + "data" + number(rate, 4) + samples;
}

// A page that plays a film's sound (a looping audio element) and generated sound (a Web Audio
// oscillator) once the child clicks it, as a child presses play.
const std::string sound_page = R"(<!doctype html><title>music</title><body style="min-height:400px"><p>Music</p>
<audio src="@TONE@" loop></audio>
<script>
const context = new AudioContext();
let started = false;
document.body.addEventListener('click', () => {
  document.querySelector('audio').play();
  if (started)
    return;
  started = true;
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  gain.gain.value = 0.02;
  oscillator.connect(gain).connect(context.destination);
  oscillator.start();
  context.resume();
});
</script>)";

// A site's page with a drop zone that takes every drop, as an upload drop zone does, and a link,
// words and a text field to drag within the page. It writes down every drag event it sees with
// the types, each type's data and the files' names.
const std::string drop_page = R"(<!doctype html><title>drop</title>
<p style="font-size:32px"><a id="link" href="http://kids.example/other">Other page</a> and <span id="words">words to move</span></p>
<textarea id="field" style="width:500px;height:60px"></textarea>
<div id="zone" style="width:700px;height:300px;background:#eee">Drop here</div>
<script>
window.seen = [];
const zone = document.getElementById('zone');
for (const kind of ['dragenter', 'dragover', 'dragleave', 'drop']) {
  document.addEventListener(kind, (event) => {
    if (zone.contains(event.target)) event.preventDefault();
    const transfer = event.dataTransfer;
    const data = {};
    for (const type of transfer.types) data[type] = transfer.getData(type);
    window.seen.push({ kind, types: [...transfer.types], data, files: [...transfer.files].map((file) => file.name) });
  });
}
</script>)";

// Another program's window to drag from (drag_source.cpp), ended when the drag is over. Its
// answers land in places of their own, so that one coming late, after a timeout, touches nothing
// of this object.
class DragSource {
public:
    DragSource(const std::string& kind, const std::string& offered)
    {
        GError* error = nullptr;
        m_process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, NESTLANE_DRAG_SOURCE_PROGRAM,
            kind.c_str(), offered.c_str(), nullptr);
        if (!m_process) {
            ADD_FAILURE() << "the drag source did not start: " << (error ? error->message : "");
            g_clear_error(&error);
            return;
        }
        // Its first line, once its window is shown, is the window's X11 id.
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_process));
        auto line = std::make_shared<std::optional<std::string>>();
        g_data_input_stream_read_line_async(lines, G_PRIORITY_DEFAULT, nullptr, on_line, new Line(line));
        g_object_unref(lines);
        run_until([&] { return line->has_value(); }, 10s);
        if (line->has_value() && !(*line)->empty() && g_ascii_isdigit((**line)[0]))
            m_window = **line;
    }
    ~DragSource()
    {
        if (!m_process)
            return;
        g_subprocess_force_exit(m_process);
        auto ended = std::make_shared<bool>(false);
        g_subprocess_wait_async(m_process, nullptr, on_ended, new Ended(ended));
        EXPECT_TRUE(run_until([&] { return *ended; }, 5s)) << "the drag source did not end";
        g_object_unref(m_process);
    }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    const std::optional<std::string>& window() const { return m_window; }

private:
    using Line = std::shared_ptr<std::optional<std::string>>;
    using Ended = std::shared_ptr<bool>;

    static void on_line(GObject* stream, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Line> line(static_cast<Line*>(data));
        char* text
            = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(stream), result, nullptr, nullptr);
        **line = text ? text : "";
        g_free(text);
    }
    static void on_ended(GObject*, GAsyncResult*, gpointer data)
    {
        std::unique_ptr<Ended> ended(static_cast<Ended*>(data));
        **ended = true;
    }

    GSubprocess* m_process = nullptr;
    std::optional<std::string> m_window;
};

class AroundThePage : public InterfaceScreens {
protected:
    void SetUp() override
    {
        if (!x11_window_id(m_harness.window().window()))
            GTEST_SKIP() << "the window is not on an X11 display, where xdotool can click into it";
    }

    WebKitWebView* content() { return m_harness.window().content_view(); }

    bool xdotool(const std::vector<std::string>& actions)
    {
        const bool done = run_xdotool(m_harness.window().window(), actions);
        run_until([] { return false; }, 250ms);
        return done;
    }
    // Clicks (button 1) or right-clicks (3) the middle of the first element `selector` matches in
    // the content webview, which sits below the 56-pixel strip.
    bool click_in_page(const std::string& selector, int button)
    {
        auto box = m_harness.in_content("const r = document.querySelector(" + ordered_json(selector).dump()
            + ").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
        if (!box.is_array())
            return false;
        const int x = box[0].get<int>(), y = box[1].get<int>() + 56;
        return xdotool({ "windowfocus", "--sync", "WINDOW" })
            && xdotool({ "mousemove", "--window", "WINDOW", std::to_string(x), std::to_string(y), "click", std::to_string(button) });
    }

    // The middle of the element `selector` finds in the page, in the main window's terms: the page
    // sits below the 56-pixel strip.
    std::optional<std::pair<int, int>> point_in_page(const std::string& selector)
    {
        auto box = m_harness.in_content("const r = document.querySelector(" + ordered_json(selector).dump()
            + ").getBoundingClientRect();"
              " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
        if (!box.is_array())
            return std::nullopt;
        return std::pair { box[0].get<int>(), box[1].get<int>() + 56 };
    }
    // With the button held, moves the pointer from `from` to `to` (the main window's terms) and lets
    // go. Between programs the X server moves a drag only as the pointer moves, so the pointer
    // travels in small steps with short pauses, as a hand would move it.
    bool move_and_let_go(std::pair<int, int> from, std::pair<int, int> to)
    {
        constexpr int steps = 20;
        bool moved = true;
        for (int step = 1; step <= steps && moved; ++step) {
            run_until([] { return false; }, 30ms);
            moved = run_xdotool(m_harness.window().window(),
                { "mousemove", "--window", "WINDOW",
                    std::to_string(from.first + (to.first - from.first) * step / steps),
                    std::to_string(from.second + (to.second - from.second) * step / steps) });
        }
        run_until([] { return false; }, 200ms);
        return run_xdotool(m_harness.window().window(), { "mouseup", "1" }) && moved;
    }
    // Drags from the middle of the other program's window, put below the main window (100, 900 in
    // the main window's terms), to the middle of the element `selector` finds in the page.
    bool drag_into_page(const std::string& source_window, const std::string& selector)
    {
        const auto to = point_in_page(selector);
        GtkWindow* window = m_harness.window().window();
        if (!to || !run_xdotool(window, { "windowmove", source_window, "0", "850" }))
            return false;
        run_until([] { return false; }, 200ms);
        return run_xdotool(window, { "mousemove", "--window", source_window, "100", "50" })
            && run_xdotool(window, { "mousedown", "1" }) && move_and_let_go({ 100, 900 }, *to);
    }
    // Drags from the middle of one element of the page to the middle of another. The engine starts
    // a drag once its web process has heard of the press, in a window that has the focus.
    bool drag_within_page(const std::string& from_selector, const std::string& to_selector)
    {
        const auto from = point_in_page(from_selector);
        const auto to = point_in_page(to_selector);
        GtkWindow* window = m_harness.window().window();
        if (!from || !to || !run_xdotool(window, { "windowfocus", "--sync", "WINDOW" })
            || !run_xdotool(window,
                { "mousemove", "--window", "WINDOW", std::to_string(from->first),
                    std::to_string(from->second) })
            || !run_xdotool(window, { "mousedown", "1" }))
            return false;
        run_until([] { return false; }, 400ms);
        return move_and_let_go(*from, *to);
    }

    uint64_t seconds_today() { return app().usage().lock()->seconds_on(date_key(std::chrono::system_clock::now())); }

    // Opens the saved site's tile and waits for its page.
    void open_tile(const std::string& name, const std::string& address)
    {
        restart();
        press_tile(name);
        ASSERT_TRUE(wait_for_screen("browsing"));
        ASSERT_TRUE(run_until([&] { return content_shows(address); }, 10s)) << address;
    }
};

TEST_F(AroundThePage, SoundIsHushedBehindTheInterfaceAndCountsWhileHeard)
{
    std::string page = sound_page;
    gchar* tone = g_base64_encode(reinterpret_cast<const guchar*>(tone_wav().data()), tone_wav().size());
    page.replace(page.find("@TONE@"), 6, std::string("data:audio/wav;base64,") + tone);
    g_free(tone);
    m_server.add_html("http://music.example/", page);
    save("Music", "http://music.example/");
    open_tile("Music", "http://music.example/");
    const auto audio_paused = [&] { return m_harness.in_content("return document.querySelector('audio').paused;"); };
    ASSERT_TRUE(click_in_page("body", 1));
    ASSERT_TRUE(run_until([&] { return audio_paused() == false && webkit_web_view_is_playing_audio(content()); }, 10s))
        << "the page's sound never started";

    // The PIN prompt over the page (from the strip's Tallowmere mark): nothing is heard.
    press("Tallowmere: protect your phone too");
    ASSERT_TRUE(wait_for_screen("pin"));
    EXPECT_TRUE(webkit_web_view_get_is_muted(content()));
    EXPECT_TRUE(run_until([&] { return audio_paused() == true; }, 5s));
    EXPECT_FALSE(m_harness.window().playing_audio()) << "the page is heard behind the interface";
    const uint64_t before_covered = seconds_today();
    app().tick();
    EXPECT_EQ(seconds_today(), before_covered) << "a hushed page behind the interface costs no time";

    // Back under the strip it plays again, where it was.
    press("Cancel");
    ASSERT_TRUE(wait_for_screen("browsing"));
    EXPECT_FALSE(webkit_web_view_get_is_muted(content()));
    // With WebKitGTK 2.54 (Debian 13) what the program paused does not play on when the program
    // asks it to, as it does with 2.50; there the page is heard again once the child presses play.
    const bool plays_on = webkit_get_major_version() == 2 && webkit_get_minor_version() < 54;
    if (!plays_on && run_until([&] { return audio_paused() == true; }, 2s)) {
        ASSERT_TRUE(click_in_page("body", 1));
    }
    EXPECT_TRUE(run_until([&] { return audio_paused() == false && m_harness.window().playing_audio(); }, 5s))
        << "paused: " << audio_paused() << ", heard: " << m_harness.window().playing_audio();

    // With the window in the background, a page that is heard counts.
    app().window_focus_changed(false);
    const uint64_t before_background = seconds_today();
    app().tick();
    EXPECT_GE(seconds_today(), before_background + 10);
    app().window_focus_changed(true);

    // The day's time used up while the PIN prompt covers the page: the page goes, nothing plays.
    // (The prompt comes first, so the program's own time keeper cannot end the visit on screen.)
    press("Tallowmere: protect your phone too");
    ASSERT_TRUE(wait_for_screen("pin"));
    auto limited = app().dispatch("set_daily_limit", { { "pin", pin }, { "minutes", 5u } }, "ui");
    ASSERT_TRUE(limited) << limited.error();
    const uint64_t used = seconds_today();
    if (used < 300)
        app().usage().lock()->add_seconds(date_key(std::chrono::system_clock::now()), "music.example", 300 - used);
    app().tick();
    EXPECT_TRUE(run_until([&] { return content_shows("about:blank"); }, 5s));
    EXPECT_TRUE(wait_for_screen("timeUp"));
    EXPECT_TRUE(run_until([&] { return !webkit_web_view_is_playing_audio(content()); }, 5s));
}

TEST_F(AroundThePage, ARemovedSiteLeavesTheScreenAndBackDoesNotBringItBack)
{
    m_server.add_html("http://kids.example/b", "<!doctype html><title>b</title><p>Second page");
    save("Kids", "http://kids.example/");
    save("Story", "http://pages.example/story", true);
    open_tile("Kids", "http://kids.example/");
    m_harness.in_content("location.href = '/b'; return null;");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/b"); }, 10s));

    // The parent opens "Manage sites" over the page and removes its site.
    ui("nestlaneApp.openManage(" + ordered_json(pin).dump() + "); return null;");
    ASSERT_TRUE(wait_for_screen("manage"));
    ASSERT_EQ(ui("const row = [...document.querySelectorAll('.site-row, li')].find((r) => r.textContent.includes('kids.example'));"
                 " const b = row?.querySelector('button.remove'); if (!b) return false; b.click(); return true;"),
        true);
    press("Remove");
    ASSERT_TRUE(run_until([&] { return saved_keys() == std::vector<std::string> { "http://pages.example/story" }; }, 5s));
    EXPECT_TRUE(run_until([&] { return content_shows("about:blank"); }, 5s));
    EXPECT_EQ(*app().browsing().current_site.lock(), std::nullopt);

    // Done: the home screen, and the next visit's Back leads home, not to the removed site.
    press("Done");
    ASSERT_TRUE(wait_for_screen("home"));
    press_tile("Story");
    ASSERT_TRUE(run_until([&] { return content_shows("http://pages.example/story"); }, 10s));
    press("Back");
    ASSERT_TRUE(wait_for_screen("home"));
    EXPECT_TRUE(run_until([&] { return content_shows("about:blank"); }, 5s));
    EXPECT_TRUE(m_server.requests_to("kids.example", 0).size() == 2u) << "the removed site was asked for again";
}

// The menus the engine builds for right clicks, as the program leaves them: an emission hook
// notes each menu asked for (it runs before any handler), and a handler connected after the
// program's own reads what is left. When the program shows no menu at all, its handler stops the
// signal and the menu stays empty here.
struct MenuWatch {
    std::vector<std::set<WebKitContextMenuAction>> menus;
    std::vector<WebKitWebView*> views;
    gulong hook = 0;
    guint signal = 0;

    explicit MenuWatch(std::vector<WebKitWebView*> watched)
        : views(std::move(watched))
    {
        signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
        hook = g_signal_add_emission_hook(signal, 0, +[](GSignalInvocationHint*, guint, const GValue*, gpointer self) -> gboolean {
            static_cast<MenuWatch*>(self)->menus.emplace_back();
            return TRUE;
        }, this, nullptr);
        for (auto* view : views)
            g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer self) -> gboolean {
                auto& shown = static_cast<MenuWatch*>(self)->menus.back();
                for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
                    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
                    if (!webkit_context_menu_item_is_separator(entry))
                        shown.insert(webkit_context_menu_item_get_stock_action(entry));
                }
                return FALSE;
            }), this);
    }
    ~MenuWatch()
    {
        g_signal_remove_emission_hook(signal, hook);
        for (auto* view : views)
            g_signal_handlers_disconnect_by_data(view, this);
    }
};

TEST_F(AroundThePage, ContextMenusOfferOnlyEditing)
{
    m_server.add_html("http://kids.example/menu", R"(<!doctype html><title>menu</title>
<p><a id="link" href="http://kids.example/b" style="font-size:40px">A link</a></p>
<p><img id="picture" width="80" height="80" alt="" src="data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' width='80' height='80'><rect width='80' height='80' fill='teal'/></svg>"></p>
<p><input id="field" value="Some words" style="font-size:30px"></p>
<p id="words" style="font-size:40px">Words to copy</p>)");
    save("Kids", "http://kids.example/");
    open_tile("Kids", "http://kids.example/");
    m_harness.in_content("location.href = '/menu'; return null;");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/menu"); }, 10s));

    const std::set<WebKitContextMenuAction> editing = { WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING };
    struct Case {
        const char* what;
        const char* selector;
        bool select_first; // a double click selects a word first
        WebKitContextMenuAction must_have; // NO_ACTION: no menu at all
    };
    const std::vector<Case> cases = {
        { "a link", "#link", false, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION },
        { "a picture", "#picture", false, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION },
        { "a field", "#field", false, WEBKIT_CONTEXT_MENU_ACTION_PASTE },
        { "a selected word", "#words", true, WEBKIT_CONTEXT_MENU_ACTION_COPY },
    };
    MenuWatch watch({ content(), m_harness.window().interface_view() });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.select_first) {
            ASSERT_TRUE(click_in_page(c.selector, 1));
            ASSERT_TRUE(xdotool({ "click", "--repeat", "2", "1" }));
        }
        const size_t before = watch.menus.size();
        ASSERT_TRUE(click_in_page(c.selector, 3));
        ASSERT_TRUE(run_until([&] { return watch.menus.size() > before; }, 5s)) << "no context menu was asked for";
        const auto& actions = watch.menus.back();
        for (auto action : actions)
            EXPECT_TRUE(editing.contains(action)) << "menu item " << action;
        if (c.must_have == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION)
            EXPECT_TRUE(actions.empty());
        else
            EXPECT_TRUE(actions.contains(c.must_have));
        xdotool({ "key", "Escape" });
    }
    // Nothing was opened or downloaded from a menu.
    EXPECT_TRUE(content_shows("http://kids.example/menu"));
    EXPECT_EQ(m_server.requests_to("kids.example", 0).size(), 2u);

    // The interface: no menu on a button, only editing inside a field.
    press("Home");
    ASSERT_TRUE(wait_for_screen("home"));
    press("Parent");
    ASSERT_TRUE(wait_for_screen("pin"));
    const auto right_click_interface = [&](const std::string& selector) {
        auto box = ui("const r = document.querySelector(" + ordered_json(selector).dump()
            + ")?.getBoundingClientRect(); return r ? [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)] : null;");
        EXPECT_TRUE(box.is_array()) << "nothing matches " << selector;
        if (!box.is_array())
            return std::set<WebKitContextMenuAction> { WEBKIT_CONTEXT_MENU_ACTION_CUSTOM };
        const size_t before = watch.menus.size();
        EXPECT_TRUE(xdotool({ "mousemove", "--window", "WINDOW", std::to_string(box[0].get<int>()), std::to_string(box[1].get<int>()),
            "click", "3" }));
        EXPECT_TRUE(run_until([&] { return watch.menus.size() > before; }, 5s)) << selector;
        auto actions = watch.menus.back();
        xdotool({ "key", "Escape" });
        return actions;
    };
    EXPECT_TRUE(right_click_interface("form button[type=submit]").empty());
    const auto in_field = right_click_interface("input[type=password], input");
    EXPECT_TRUE(in_field.contains(WEBKIT_CONTEXT_MENU_ACTION_PASTE));
    for (auto action : in_field)
        EXPECT_TRUE(editing.contains(action)) << "menu item " << action;
}

TEST_F(AroundThePage, AnUploadFieldOpensNoFileChooser)
{
    m_server.add_html("http://kids.example/upload", R"(<!doctype html><title>upload</title>
<input id="file" type="file" style="width:300px;height:60px">
<script>document.getElementById('file').addEventListener('cancel', () => { document.title = 'cancelled'; });</script>)");
    save("Kids", "http://kids.example/");
    open_tile("Kids", "http://kids.example/");
    m_harness.in_content("location.href = '/upload'; return null;");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/upload"); }, 10s));

    guint asked = 0;
    const guint signal = g_signal_lookup("run-file-chooser", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(signal, 0, +[](GSignalInvocationHint*, guint, const GValue*, gpointer count) -> gboolean {
        *static_cast<guint*>(count) += 1;
        return TRUE;
    }, &asked, nullptr);
    const guint windows = g_list_model_get_n_items(gtk_window_get_toplevels());
    ASSERT_TRUE(click_in_page("#file", 1));
    EXPECT_TRUE(run_until([&] { return asked > 0; }, 5s)) << "the click did not reach the upload field";
    run_until([] { return false; }, 1s);
    g_signal_remove_emission_hook(signal, hook);
    EXPECT_EQ(g_list_model_get_n_items(gtk_window_get_toplevels()), windows) << "a window was opened";
    EXPECT_EQ(m_harness.in_content("return document.getElementById('file').files.length;"), 0);
    EXPECT_EQ(m_harness.in_content("return document.title;"), "cancelled");
}

// A child drags a file onto a site's drop zone from a file manager, or its address from somewhere
// else: the page gets neither the file nor its address, in no type of the drop. Text and a link
// dragged in from another program still arrive.
TEST_F(AroundThePage, ADraggedFileReachesThePageNeitherAsAFileNorAsItsAddress)
{
    const auto notes = m_harness.home() / "secret-notes.txt";
    std::ofstream(notes) << "The child's own notes.\n";
    gchar* notes_uri = g_filename_to_uri(notes.c_str(), nullptr, nullptr);
    const std::string notes_address = notes_uri;
    g_free(notes_uri);
    m_server.add_html("http://kids.example/drop", drop_page);
    save("Kids", "http://kids.example/");
    open_tile("Kids", "http://kids.example/");
    m_harness.in_content("location.href = '/drop'; return null;");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/drop"); }, 10s));

    // The drag must get as far as the page, or the checks below would hold for nothing. The watch
    // marks itself, so that it stays harmless on the view should the test end early.
    GtkEventController* watch = gtk_drop_controller_motion_new();
    g_signal_connect(watch, "enter", G_CALLBACK(+[](GtkDropControllerMotion* self, double, double, gpointer) {
        g_object_set_data(G_OBJECT(self), "entered", GINT_TO_POINTER(1));
    }), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(content()), watch);

    struct Drag {
        const char* what;
        std::string kind; // "file", or the one type the data is offered as
        std::string data;
        std::string arrives_as; // the type the page reads the data from; empty when nothing may arrive
    };
    const Drag drags[] = {
        { "a file, as a file manager offers it", "file", notes.string(), "" },
        { "a file's address in a URI list", "text/uri-list", notes_address + "\r\n", "" },
        { "a file through the file transfer portal", "application/vnd.portal.filetransfer", "transfer-key",
            "" },
        { "a file's address in a piece of a page", "text/html",
            "<p>My <a href=\"" + notes_address + "\">notes</a></p>", "" },
        { "a file in the trash and on a network share, as addresses", "text/uri-list",
            "trash:///secret-notes.txt\r\nsmb://home-server/family/secret-notes.txt\r\n", "" },
        { "text", "text/plain;charset=utf-8", "A sentence about ducks", "text/plain" },
        { "a link", "text/uri-list", "http://kids.example/other\r\n", "text/uri-list" },
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.what);
        m_harness.in_content("window.seen = []; return null;");
        g_object_set_data(G_OBJECT(watch), "entered", nullptr);
        DragSource source(drag.kind, drag.data);
        ASSERT_TRUE(source.window()) << "the drag source shows no window on X11";
        ASSERT_TRUE(drag_into_page(*source.window(), "#zone"));
        const auto drop = [&] {
            return m_harness.in_content("return window.seen.find((event) => event.kind === 'drop') ?? null;");
        };
        if (drag.arrives_as.empty())
            run_until([] { return false; }, 1500ms);
        else
            EXPECT_TRUE(run_until([&] { return drop().is_object(); }, 5s))
                << "the drop did not reach the page";
        EXPECT_TRUE(g_object_get_data(G_OBJECT(watch), "entered")) << "the drag never reached the page";
        const auto found = drop();
        if (drag.arrives_as.empty()) {
            EXPECT_EQ(found, nullptr) << found;
            // Not in any event: not as a file, nor as an address or a path in any type.
            const std::string everything = m_harness.in_content("return window.seen;").dump();
            EXPECT_EQ(everything.find("secret-notes"), std::string::npos) << everything;
            EXPECT_EQ(everything.find("file:"), std::string::npos) << everything;
        } else if (found.is_object()) {
            EXPECT_EQ(found["files"], ordered_json::array()) << found;
            EXPECT_EQ(found["data"].value(drag.arrives_as, ""), drag.data.substr(0, drag.data.find('\r')))
                << found;
        }
        EXPECT_TRUE(content_shows("http://kids.example/drop"));
    }
    gtk_widget_remove_controller(GTK_WIDGET(content()), watch);
}

// Words and a link dragged within a saved page still arrive as the engine drops them: the words
// into a field, the link onto the page's drop zone.
TEST_F(AroundThePage, WordsAndLinksDraggedWithinAPageStillArrive)
{
    m_server.add_html("http://kids.example/drop", drop_page);
    save("Kids", "http://kids.example/");
    open_tile("Kids", "http://kids.example/");
    m_harness.in_content("location.href = '/drop'; return null;");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/drop"); }, 10s));

    m_harness.in_content(
        "const range = document.createRange(); range.selectNodeContents(document.getElementById('words'));"
        " getSelection().removeAllRanges(); getSelection().addRange(range); return null;");
    ASSERT_TRUE(drag_within_page("#words", "#field"));
    const auto field = [&] { return m_harness.in_content("return document.getElementById('field').value;"); };
    EXPECT_TRUE(run_until([&] { return field() == "words to move"; }, 5s)) << field();

    m_harness.in_content("window.seen = []; return null;");
    ASSERT_TRUE(drag_within_page("#link", "#zone"));
    const auto dropped = [&] {
        return m_harness.in_content("return window.seen.find((event) => event.kind === 'drop') ?? null;");
    };
    EXPECT_TRUE(run_until([&] { return dropped().is_object(); }, 5s))
        << "the link was not dropped on the zone";
    EXPECT_EQ(dropped()["data"].value("text/uri-list", ""), "http://kids.example/other") << dropped();
    EXPECT_TRUE(content_shows("http://kids.example/drop"));
}

TEST_F(AroundThePage, APageCannotTrapBackAndForward)
{
    const std::string trap = "<script>history.back = () => {}; history.forward = () => {}; history.go = () => {};</script>";
    m_server.add_html("http://kids.example/a", "<!doctype html><title>a</title><p>First" + trap);
    m_server.add_html("http://kids.example/b", "<!doctype html><title>b</title><p>Second" + trap);
    save("Kids", "http://kids.example/a", true);
    save("Kids b", "http://kids.example/b", true);
    open_tile("Kids", "http://kids.example/a");
    m_harness.in_content("location.href = '/b'; return null;");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/b"); }, 10s));
    ASSERT_TRUE(run_until([&] { return app().browsing().visits.lock()->position == 1; }, 5s));

    press("Back");
    EXPECT_TRUE(run_until([&] { return content_shows("http://kids.example/a"); }, 10s));
    ASSERT_TRUE(run_until([&] { return app().browsing().visits.lock()->position == 0; }, 5s));
    press("Forward");
    EXPECT_TRUE(run_until([&] { return content_shows("http://kids.example/b"); }, 10s));
    // Back twice from the second page: the first page, then home.
    ASSERT_TRUE(run_until([&] { return app().browsing().visits.lock()->position == 1; }, 5s));
    press("Back");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/a"); }, 10s));
    ASSERT_TRUE(run_until([&] { return app().browsing().visits.lock()->position == 0; }, 5s));
    press("Back");
    EXPECT_TRUE(wait_for_screen("home"));
}

TEST_F(AroundThePage, InspectorsStayShut)
{
    // The engine's developer extras, turned on from outside, are off again at once.
    for (WebKitWebView* view : { content(), m_harness.window().interface_view() }) {
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_developer_extras(settings, TRUE);
        EXPECT_FALSE(webkit_settings_get_enable_developer_extras(settings));
    }
    // GTK's inspector by its keys, and by the window signal its key bindings emit (which other
    // keyboard layouts reach by the keys' positions).
    const guint windows = g_list_model_get_n_items(gtk_window_get_toplevels());
    gboolean handled = FALSE;
    g_signal_emit_by_name(m_harness.window().window(), "enable-debugging", FALSE, &handled);
    run_until([] { return false; }, 500ms);
    EXPECT_EQ(g_list_model_get_n_items(gtk_window_get_toplevels()), windows) << "the window signal opened an inspector";
    ASSERT_TRUE(xdotool({ "windowfocus", "--sync", "WINDOW" }));
    ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "ctrl+shift+i", "ctrl+shift+d", "ctrl+shift+I", "ctrl+shift+D" }));
    run_until([] { return false; }, 1s);
    EXPECT_EQ(g_list_model_get_n_items(gtk_window_get_toplevels()), windows) << "an inspector window opened";
}

} // namespace
} // namespace nestlane::testing
