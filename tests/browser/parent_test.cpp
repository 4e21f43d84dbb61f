// The parent's screens in the real engine, driven as a parent would: typing into labelled fields,
// pressing buttons by their text, answering the interface's confirmations and the engine's file
// chooser.

#include <filesystem>
#include <fstream>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "interface_fixture.hpp"
#include "usage/date_key.hpp"

namespace nestlane::testing {
namespace {

// Drives the parent's side of the interface from start to finish: first PIN, PIN prompt, site
// list, pictures, usage report, settings, sharing and languages. A test acts on the page through
// fixture helpers such as press and type, then checks both what the page shows and what the core's
// store holds. The two sides can change at different moments, so a result that arrives later is
// awaited with run_until or a wait_for helper before the next step relies on it. Tests on
// InterfaceScreens start with the fixture's PIN in place, while FirstStart begins without one, so
// the first PIN can be chosen on screen.
class FirstStart : public InterfaceScreens {
protected:
    // The false argument leaves out the stored PIN. The test below relies on that when it expects
    // pin_hash to be empty after a refused entry.
    FirstStart() : InterfaceScreens(false) {}
};

// Whether `needle` occurs in any file under `folder`.
bool any_file_holds(const std::filesystem::path& folder, const std::string& needle)
{
    // With an error code the iterator's constructor does not throw on a folder it can't open. The
    // loop then has nothing to visit and the answer is false.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        // Binary mode and a fresh stream for each file mean the raw bytes are searched one file at
        // a time, so a match can't be pieced together from the end of one file and the start of
        // the next.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        if (content.str().find(needle) != std::string::npos)
            return true;
    }
    return false;
}

// One pass through a first start, in an order that matters: the refused PINs come before the
// accepted one, so the store can be checked while it still has no hash, and the empty list is seen
// before the first site is added.
TEST_F(FirstStart, WelcomeThenFirstPinThenTheFirstSite)
{
    restart();
    ASSERT_EQ(screen(), "intro");
    // Without a PIN the introduction offers no box to hide it. The next test, which has a PIN,
    // finds that box.
    EXPECT_EQ(ui("return document.querySelectorAll('input[type=checkbox]').length;"), 0);
    EXPECT_EQ(ui("return document.activeElement.textContent;"), "Get started");
    press("Get started");
    ASSERT_EQ(screen(), "welcome");
    EXPECT_EQ(focused(), "first-pin");
    EXPECT_EQ(ui("const f = document.getElementById('first-pin');"
                 " return [f.type, f.inputMode, f.autocomplete, f.maxLength];"),
        ordered_json::parse(R"(["password","numeric","new-password",8])"));

    // A mismatch is caught before anything is sent; three digits come back from the core.
    type("Parent PIN", "1234");
    type("PIN again", "1243");
    press("Continue");
    EXPECT_TRUE(run_until([&] { return text_of(".error-line") == "The two PINs don't match. Please try again."; }, 5s));
    // The mismatch must leave the store untouched; a hash here would mean that one of the two
    // differing entries had been accepted.
    EXPECT_FALSE(app().store().lock()->data().pin_hash.has_value());
    type("Parent PIN", "123");
    type("PIN again", "123");
    press("Continue");
    // This text differs from the mismatch message, so the line left over from the first press
    // can't satisfy the wait.
    EXPECT_TRUE(run_until([&] { return text_of(".error-line") == "The PIN must be 4 to 8 numbers."; }, 5s));

    type("Parent PIN", pin);
    type("PIN again", pin);
    press("Continue");
    ASSERT_TRUE(wait_for_screen("manage"));
    EXPECT_EQ(focused(), "site-address");
    EXPECT_TRUE(shows("The list is empty. Add the first site above."));

    type("Web address", "kids.example");
    type("Name (optional)", "Kids");
    press("Add site");
    EXPECT_TRUE(run_until([&] { return text_of(".status-line") == "Kids added."; }, 5s));
    // The address was typed without a scheme or path, and the key saved for a whole site is the
    // bare host.
    EXPECT_EQ(saved_keys(), std::vector<std::string> { "kids.example" });
    // The form empties after a successful add, so the next address starts from a blank field. A
    // cancelled add keeps its text, as the open platforms test checks.
    EXPECT_EQ(ui("return document.getElementById('site-address').value;"), "");
    press("Done");
    ASSERT_TRUE(wait_for_screen("home"));
    EXPECT_EQ(ui("return [...document.querySelectorAll('.tile-name')].map((n) => n.textContent);"), ordered_json::parse(R"(["Kids"])"));

    // The PIN lives only in the screen records: not in the address, and in no file but as its hash.
    EXPECT_EQ(ui("return location.href.includes('2468');"), false);
    // The data directory is searched after the PIN has been set and used to add a site, so
    // anything written along the way is covered.
    EXPECT_FALSE(any_file_holds(m_harness.data_directory(), pin));
}

// The hidden introduction has to survive a restart, so the test restarts twice: once to see the
// introduction and tick the box, and once to see the start page come up in its place.
TEST_F(InterfaceScreens, WelcomeWithAPinLeadsHomeAndCanBeHidden)
{
    // The introduction is remembered as hidden in the page's local storage. Removing the key
    // before the restart brings it back; other tests leave the key alone and can press Parent
    // right after restarting.
    m_harness.in_interface("localStorage.removeItem('nestlane-intro'); return null;");
    restart();
    ASSERT_EQ(screen(), "intro");
    EXPECT_EQ(ui("return document.getElementById('intro-hidden').checked;"), false);
    tick_box("Don't show this again");
    // Ticking the box must not leave the screen by itself; Continue does that.
    EXPECT_EQ(screen(), "intro");
    press("Continue");
    EXPECT_EQ(screen(), "home");
    restart();
    EXPECT_EQ(screen(), "home");
}

// Five wrong entries in a row: the first four get the plain refusal, and the fifth gets the
// message with the one-minute wait. Each time the field must be empty and focused again, ready for
// another try.
TEST_F(InterfaceScreens, WrongPinsEmptyTheFieldAndTheFifthLocksThePrompt)
{
    restart();
    press("Parent");
    ASSERT_EQ(screen(), "pin");
    EXPECT_EQ(focused(), "pin");
    for (int attempt = 1; attempt <= 5; ++attempt) {
        type("Parent PIN", "1111");
        enter();
        // The wait accepts whatever text appears, so a wrong message fails at once in the
        // comparison below instead of running into the timeout. The attempt number is printed to
        // tell the rounds apart.
        ASSERT_TRUE(run_until([&] { return text_of(".error-line") != ""; }, 5s)) << attempt;
        const std::string said = text_of(".error-line");
        if (attempt < 5)
            EXPECT_EQ(said, "That PIN isn't right.") << attempt;
        else
            EXPECT_EQ(said, "Too many tries. Please wait 1 minute.");
        EXPECT_EQ(ui("return document.getElementById('pin').value;"), "");
        EXPECT_EQ(focused(), "pin");
        // Emptying the line by hand lets the next round's wait notice a new answer. Attempts one
        // to four give the same words, so text left standing would end that wait before the core
        // had replied.
        ui("document.querySelector('.error-line').textContent = ''; return null;");
    }
    // Escape cancels, back to home as no page is open.
    ui("document.getElementById('pin').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));"
       " return null;");
    EXPECT_EQ(screen(), "home");
}

// "Parent: add this site" on the blocked screen: the page alone or the whole site, each opening
// the very page the child asked for.
TEST_F(InterfaceScreens, BlockedScreenAddsThePageOrTheSiteWithThePin)
{
    m_server.add_html("http://games.example/play/1", "<!doctype html><title>game</title><p>A game</p>");
    save("Kids", "http://kids.example/");
    // One row for each way of adding: the button pressed, the key expected in the store and
    // whether the entry is limited to the exact page. A single page is keyed by its full address,
    // a whole site by its host.
    struct Case {
        const char* button;
        const char* saved_key;
        bool exact;
    };
    for (const Case& c : { Case { "Add this page only", "http://games.example/play/1", true }, Case { "Add the whole site", "games.example", false } }) {
        SCOPED_TRACE(c.button);
        restart();
        press_tile("Kids");
        ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
        // The child's page itself navigates to an address that isn't on the list, which is what
        // brings up the blocked screen.
        m_harness.in_content("location.href = 'http://games.example/play/1'; return null;");
        ASSERT_TRUE(wait_for_screen("blocked"));
        press("Parent: add this site");
        ASSERT_EQ(screen(), "request");
        EXPECT_EQ(focused(), "request-pin");
        // A wrong PIN comes first. The request must stay open with an emptied field, so that the
        // same button works once the right PIN is typed.
        type("Parent PIN", "9999");
        press(c.button);
        EXPECT_TRUE(run_until([&] { return text_of(".error-line") == "That PIN isn't right."; }, 5s));
        EXPECT_EQ(ui("return document.getElementById('request-pin').value;"), "");
        type("Parent PIN", pin);
        press(c.button);
        ASSERT_TRUE(wait_for_screen("browsing"));
        EXPECT_TRUE(run_until([&] { return content_shows("http://games.example/play/1"); }, 10s));
        const auto keys = saved_keys();
        // Two keys are expected in both rounds: the Kids site saved before the loop and the entry
        // just added, which stands last.
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys.back(), c.saved_key);
        EXPECT_EQ(app().store().lock()->data().sites.back().exact, c.exact);
        // The new entry is removed before the next round. Otherwise the game page would already be
        // allowed, the blocked screen would not appear and the count of two would be wrong.
        ASSERT_TRUE(app().dispatch("remove_site", { { "pin", pin }, { "domain", c.saved_key } }, "ui").has_value());
    }
}

// Follows the "This page only" box through its automatic and manual states, and checks when saving
// a whole site needs a second answer. The youtube.com entry is saved halfway through, so the final
// count of two is that entry plus the look-alike host.
TEST_F(InterfaceScreens, OpenPlatformsAskBeforeTheyAreSavedWhole)
{
    restart();
    press("Parent");
    type("Parent PIN", pin);
    enter();
    ASSERT_TRUE(wait_for_screen("manage"));

    // A single film ticks "This page only" by itself, also on the short-link domain.
    for (const char* film : { "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "youtu.be/dQw4w9WgXcQ" }) {
        type("Web address", film);
        EXPECT_EQ(ui("return document.getElementById('page-only').checked;"), true) << film;
        EXPECT_EQ(text_of(".hint"), "Only this exact page opens (for example one film or one article), not the rest of the site.") << film;
    }
    // The bare domain leaves it off and names the platform; Cancel saves nothing and keeps the form.
    type("Web address", "youtube.com");
    EXPECT_EQ(ui("return document.getElementById('page-only').checked;"), false);
    // Just the start of the hint is compared, so the wording after the platform's name can change
    // without breaking the test.
    EXPECT_TRUE(text_of(".hint").starts_with("youtube.com is a big open platform"));
    press("Add site");
    EXPECT_EQ(question(), "Save the whole of youtube.com? That opens everything on it, not just what you chose. "
                          "Press Cancel to go back and save just this page instead.");
    EXPECT_EQ(choice_buttons(), ordered_json::parse(R"(["Cancel","Add the whole site"])"));
    press("Cancel");
    EXPECT_EQ(question(), "");
    // Asking the question must not have saved anything beforehand; the list is still empty after
    // Cancel.
    EXPECT_TRUE(saved_keys().empty());
    EXPECT_EQ(ui("return document.getElementById('site-address').value;"), "youtube.com");
    // The mark goes on before the presses so that wait_for_redraw can tell the new screen from the
    // old one. The store may hold the key before the page is drawn again, and an address typed
    // into the old form would be lost with it.
    mark_screen();
    press("Add site");
    press("Add the whole site");
    EXPECT_TRUE(run_until([&] { return saved_keys() == std::vector<std::string> { "youtube.com" }; }, 5s));
    ASSERT_TRUE(wait_for_redraw());

    // Once the parent has touched the box, typing no longer moves it; a subdomain counts as the
    // platform, a look-alike host does not.
    type("Web address", "m.reddit.com");
    tick_box("This page only");
    type("Web address", "m.reddit.com/r/aww");
    EXPECT_EQ(ui("return document.getElementById('page-only').checked;"), true);
    // The same call now clears the box, since it was ticked a moment ago. The address typed next
    // is longer but must leave the box clear, just as the earlier one left it ticked.
    tick_box("This page only");
    type("Web address", "m.reddit.com/r/aww/top");
    EXPECT_EQ(ui("return document.getElementById('page-only').checked;"), false);
    // This host ends in the letters of a platform's name but has no dot before them, so it is not
    // a subdomain. It gets the ordinary hint and is saved without a question.
    type("Web address", "notreddit.com");
    EXPECT_EQ(text_of(".hint"), "Only this exact page opens (for example one film or one article), not the rest of the site.");
    press("Add site");
    EXPECT_EQ(question(), "");
    EXPECT_TRUE(run_until([&] { return saved_keys().size() == 2; }, 5s));
}

// Three entries, one of them a single page, show that moving and removing work with both kinds of
// key. The store is checked after each change, and the start page at the end must follow the new
// order.
TEST_F(InterfaceScreens, SitesMoveAndAreRemovedWithConfirmation)
{
    save("Kids", "http://kids.example/");
    save("Story", "http://pages.example/story", true);
    save("Zoo", "zoo.example");
    restart();
    press("Parent");
    type("Parent PIN", pin);
    enter();
    ASSERT_TRUE(wait_for_screen("manage"));
    // Each inner list holds the disabled buttons of one row. The first row can't move up, the last
    // can't move down, and the middle row has no disabled button.
    EXPECT_EQ(ui("return [...document.querySelectorAll('.site-row')].map((r) => [...r.querySelectorAll('button')]"
                 ".filter((b) => b.disabled).map((b) => b.getAttribute('aria-label')));"),
        ordered_json::parse(R"([["Move up"],[],["Move down"]])"));
    // Move the single page up: every key is sent, the page by its address.
    ui("document.querySelectorAll('.site-row')[1].querySelector('[aria-label=\"Move up\"]').click(); return null;");
    EXPECT_TRUE(run_until([&] { return saved_keys() == std::vector<std::string> { "http://pages.example/story", "kids.example", "zoo.example" }; }, 5s));
    // The store has changed by now, but the rows are picked by position next, so the page must
    // show the new order first.
    EXPECT_TRUE(run_until([&] { return ui("return document.querySelector('.site-name').textContent;") == "Story"; }, 5s));

    ui("document.querySelectorAll('.site-row')[2].querySelector('.remove').click(); return null;");
    EXPECT_EQ(question(), "Remove Zoo?");
    press("Cancel");
    // Cancel leaves the three entries in place, and the same row's button can then be pressed
    // again to go through with the removal.
    EXPECT_EQ(saved_keys().size(), 3u);
    ui("document.querySelectorAll('.site-row')[2].querySelector('.remove').click(); return null;");
    press("Remove");
    EXPECT_TRUE(run_until([&] { return saved_keys().size() == 2; }, 5s));
    ASSERT_TRUE(run_until([&] { return ui("return document.querySelectorAll('.site-row').length;") == 2; }, 5s));
    press("Done");
    EXPECT_EQ(ui("return [...document.querySelectorAll('.tile-name')].map((n) => n.textContent);"), ordered_json::parse(R"(["Story","Kids"])"));
}

// The picture's halves have different colours so that the square cut can be checked by sampling
// pixels. The file that is no picture goes first, while the site still has no image that a wrong
// result could hide behind.
TEST_F(InterfaceScreens, APictureIsCutToASquareAndShownOnItsTile)
{
    save("Kids", "http://kids.example/");
    // A 400 × 300 picture, left half red and right half blue, and a file that is no picture.
    TempDir folder;
    const std::string picture = (folder.path() / "wide.png").string();
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 400, 300);
    gdk_pixbuf_fill(pixbuf, 0x0000ffff);
    // A sub-pixbuf shares its pixels with the one it was made from, so filling it red paints the
    // left half of the whole picture. Releasing it afterwards drops the view but keeps the paint.
    GdkPixbuf* left = gdk_pixbuf_new_subpixbuf(pixbuf, 0, 0, 200, 300);
    gdk_pixbuf_fill(left, 0xff0000ff);
    g_object_unref(left);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, picture.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    const std::string not_picture = (folder.path() / "notes.png").string();
    // The temporary stream closes at the end of this statement, so the words are on disk before
    // the file is chosen. The name ends in .png although the content is plain text, so the name
    // alone can't get it accepted.
    std::ofstream(not_picture) << "just some words";

    restart();
    press("Parent");
    type("Parent PIN", pin);
    enter();
    ASSERT_TRUE(wait_for_screen("manage"));
    // The file chooser is answered from m_files, so the list is set before the button is pressed.
    m_files = { not_picture };
    press("Picture");
    EXPECT_TRUE(run_until([&] { return text_of(".status-line") == "That picture can't be used. Please choose a PNG, JPG or WebP picture."; }, 5s));
    EXPECT_FALSE(app().store().lock()->data().sites[0].image.has_value());

    m_files = { picture };
    press("Picture");
    ASSERT_TRUE(run_until([&] { return app().store().lock()->data().sites[0].image.has_value(); }, 5s));
    ASSERT_TRUE(run_until([&] { return ui("return document.querySelectorAll('.site-row img').length;") == 1; }, 5s));
    press("Done");
    // The tile shows it at 256 × 256; the centred square keeps both colours, half each side.
    const auto drawn = ui(R"(
        const img = document.querySelector('.tile img.badge-picture');
        await img.decode();
        const c = document.createElement('canvas'); c.width = 256; c.height = 256;
        const g = c.getContext('2d'); g.drawImage(img, 0, 0);
        const at = (x) => [...g.getImageData(x, 128, 1, 1).data].slice(0, 3).map((v) => v > 128 ? 1 : 0);
        return [img.naturalWidth, img.naturalHeight, img.src.slice(0, 15), at(40), at(215)];)");
    EXPECT_EQ(drawn[0], 256);
    EXPECT_EQ(drawn[1], 256);
    // WebP where the engine encodes it (WebKitGTK 2.54), else JPEG (2.50).
    EXPECT_TRUE(drawn[2] == "data:image/webp" || drawn[2] == "data:image/jpeg") << drawn[2];
    // The centred 300-pixel square of the 400-pixel width runs from 50 to 350, with the colours
    // meeting at 200, its middle. Scaled to 256 that edge lies at 128, so 40 falls in the red and
    // 215 in the blue. The script rounds each channel to 0 or 1, because lossy encoding shifts the
    // exact values.
    EXPECT_EQ(drawn[3], ordered_json::parse("[1,0,0]"));
    EXPECT_EQ(drawn[4], ordered_json::parse("[0,0,1]"));

    // Remove picture takes it away again.
    press("Parent");
    type("Parent PIN", pin);
    enter();
    ASSERT_TRUE(wait_for_screen("manage"));
    press("Remove picture");
    EXPECT_TRUE(run_until([&] { return !app().store().lock()->data().sites[0].image.has_value(); }, 5s));
}

// Builds a small history through real use, one page viewed and one visit blocked, then reads it
// back in the report and clears it.
TEST_F(InterfaceScreens, ReportShowsTheWeekAndClears)
{
    save("Kids", "http://kids.example/");
    restart();
    press_tile("Kids");
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
    // The window is marked as focused and tick is called directly, so the report has viewing time
    // to show without the test sitting through it.
    app().window_focus_changed(true);
    for (int i = 0; i < 7; ++i)
        app().tick();
    m_harness.in_content("location.href = 'http://games.example/'; return null;");
    ASSERT_TRUE(wait_for_screen("blocked"));
    press("Home");
    ASSERT_TRUE(wait_for_screen("home"));
    press("Parent");
    type("Parent PIN", pin);
    enter();
    ASSERT_TRUE(wait_for_screen("manage"));
    press("Usage report");
    ASSERT_TRUE(wait_for_screen("report"));
    // Runs of white space are folded into single spaces, so the comparison depends on the words
    // and not on how the row's parts are laid out.
    EXPECT_EQ(ui("return [...document.querySelectorAll('.report-list li')].map((l) => l.innerText.replace(/\\s+/g, ' ').trim());"),
        ordered_json::parse(R"(["kids.example 1 min","games.example 1× Add to list"])"));
    // There is a bar for each of the seven days even though just one has any use. Today's is the
    // last, and as the busiest day it fills the full height.
    EXPECT_EQ(ui("return document.querySelectorAll('.bar').length;"), 7);
    EXPECT_EQ(ui("return document.querySelector('.bar:last-of-type') && [...document.querySelectorAll('.bar')].at(-1).style.height;"), "100%");

    press("Add to list");
    ASSERT_EQ(screen(), "manage");
    EXPECT_EQ(ui("return document.getElementById('site-address').value;"), "games.example");
    EXPECT_EQ(focused(), "site-name");

    press("Usage report");
    ASSERT_TRUE(wait_for_screen("report"));
    press("Clear history");
    EXPECT_EQ(question(), "Clear all usage history?");
    // The question's confirming button has the same text as the button that opened it, so this
    // second press is the answer and not a repeat.
    press("Clear history");
    EXPECT_TRUE(run_until([&] { return shows("History cleared."); }, 5s));
    EXPECT_EQ(ui("return [...document.querySelectorAll('.card p.muted')].map((p) => p.textContent);"),
        ordered_json::parse(R"(["Nothing yet.","Nothing yet."])"));
}

TEST_F(InterfaceScreens, SettingsCardsChangeTheCoreWithTheParentsPin)
{
    save("Kids", "http://kids.example/");
    restart();
    press("Parent");
    type("Parent PIN", pin);
    enter();
    ASSERT_TRUE(wait_for_screen("manage"));
    EXPECT_EQ(ui("return [...document.getElementById('limit').options].map((o) => o.textContent);"),
        ordered_json::parse(R"(["No limit","30 min","1 h","1 h 30 min","2 h","3 h"])"));

    choose("Daily time limit", "30 min");
    ASSERT_TRUE(run_until([&] { return app().store().lock()->data().daily_limit == 30; }, 5s));
    ASSERT_TRUE(run_until([&] { return shows("30 min left"); }, 5s));
    EXPECT_EQ(focused(), "limit");
    EXPECT_EQ(ui("return [...document.querySelectorAll('.extra-row button')].map((b) => b.textContent);"),
        ordered_json::parse(R"(["+15 min","+30 min","+1 h"])"));
    press("+15 min");
    EXPECT_TRUE(run_until([&] { return text_of(".status-line") == "15 minutes added for today."; }, 5s));
    EXPECT_TRUE(shows("45 min left"));

    // Right to left, each button reads number first and keeps the sign before its digits. Each
    // button as it stands on the screen from left to right, a run of the language's letters as "a".
    // (The engine measures the characters of a fresh Urdu line as nothing until the box around
    // them has been asked for, so each button's box is asked for first.)
    const auto set_language = [&](const std::string& code) {
        ui("const s = document.getElementById('language'); s.value = '" + code
            + "'; s.dispatchEvent(new Event('change')); return null;");
        return run_until(
            [&] { return ui("return document.documentElement.lang;") == (code.empty() ? "en" : code); }, 5s);
    };
    const std::string shapes
        = "const shape = (button) => { button.getBoundingClientRect(); const seen = [];"
          " const walk = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);"
          " for (let node; (node = walk.nextNode());) for (let i = 0; i < node.length; i++) {"
          " if (node.data[i].trim() === '') continue;"
          " const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1);"
          " seen.push([r.getBoundingClientRect().left, /[0-9+]/.test(node.data[i]) ? node.data[i] : 'a']); }"
          " return seen.sort((x, y) => x[0] - y[0]).map((c) => c[1]).join('').replace(/a+/g, 'a'); };"
          " return [...document.querySelectorAll('.extra-row button')].map(shape);";
    for (const auto& [code, expected] :
        { std::pair { "ar", R"(["a+15","a+30","a+"])" }, std::pair { "ur", R"(["a+15","a+30","a+1"])" } }) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(set_language(code));
        EXPECT_EQ(ui(shapes), ordered_json::parse(expected));
    }
    ASSERT_TRUE(set_language(""));
    choose("Daily time limit", "No limit");
    ASSERT_TRUE(run_until([&] { return !app().store().lock()->data().daily_limit.has_value(); }, 5s));
    ASSERT_TRUE(run_until([&] { return ui("return document.querySelector('.extra-row') === null;") == true; }, 5s));
    EXPECT_FALSE(shows(" left"));

    const bool search_was_off = app().store().lock()->data().search_off;
    EXPECT_EQ(ui("return document.getElementById('search-on').checked;"), !search_was_off);
    mark_screen();
    tick_box("Show the search bar on the start page");
    EXPECT_TRUE(run_until([&] { return app().store().lock()->data().search_off != search_was_off; }, 5s));
    ASSERT_TRUE(wait_for_redraw());
    EXPECT_EQ(focused(), "search-on");

    // YouTube's Restricted Mode: strict until the parent chooses otherwise, and the content
    // webview's processes hear of the choice at once.
    EXPECT_EQ(ui("const s = document.getElementById('youtube'); return [s.value, [...s.options].map((o) => o.textContent)];"),
        ordered_json::parse(R"(["strict",["Strict","Moderate","Off"]])"));
    choose("YouTube: Restricted Mode", "Moderate");
    ASSERT_TRUE(run_until([&] { return app().store().lock()->data().youtube == YoutubeRestrict::Moderate; }, 5s));
    ASSERT_TRUE(wait_for_redraw());
    EXPECT_EQ(focused(), "youtube");
    EXPECT_EQ(m_harness.window().youtube_restrict(), YoutubeRestrict::Moderate);

    // A three-digit PIN is refused and the old one stays; a good one is used from then on.
    type("New PIN", "123");
    press("Change PIN");
    EXPECT_TRUE(run_until([&] { return shows("The PIN must be 4 to 8 numbers."); }, 5s));
    type("New PIN", "1357");
    press("Change PIN");
    ASSERT_TRUE(run_until([&] { return text_of(".status-line") == "PIN changed."; }, 5s));
    ui("document.querySelector('.site-row .remove').click(); return null;");
    press("Remove");
    EXPECT_TRUE(run_until([&] { return saved_keys().empty(); }, 5s));
    EXPECT_TRUE(app().dispatch("check_pin", { { "pin", "1357" } }, "ui").has_value());

    // The language turns the whole screen at once, right to left for Arabic, the menu keeping
    // the focus; the first entry follows the computer again.
    choose("Language", "العربية");
    ASSERT_TRUE(run_until([&] { return ui("return document.documentElement.dir;") == "rtl"; }, 5s));
    EXPECT_EQ(ui("return document.documentElement.lang;"), "ar");
    EXPECT_EQ(focused(), "language");
    EXPECT_EQ(app().store().lock()->data().language, "ar");
    EXPECT_NE(text_of("h1"), "Manage sites");
    ui("const s = document.getElementById('language'); s.value = ''; s.dispatchEvent(new Event('change')); return null;");
    ASSERT_TRUE(run_until([&] { return ui("return document.documentElement.dir;") == "ltr"; }, 5s));
    EXPECT_FALSE(app().store().lock()->data().language.has_value());

    // Theme and colours are the interface's own: stored there, nothing sent.
    choose("Light or dark", "Dark");
    EXPECT_EQ(ui("return [document.documentElement.dataset.theme, localStorage.getItem('nestlane-theme')];"),
        ordered_json::parse(R"(["dark","dark"])"));
    press("Sea friends");
    EXPECT_EQ(ui("return [document.documentElement.dataset.skin, document.activeElement.getAttribute('aria-pressed')];"),
        ordered_json::parse(R"(["sea","true"])"));
    choose("Light or dark", "Same as this computer");
    EXPECT_EQ(ui("return localStorage.getItem('nestlane-theme');"), nullptr);
}

TEST_F(InterfaceScreens, ShareCopiesTheLinkOrShowsIt)
{
    restart();
    press("Share Nestlane");
    type("Parent PIN", pin);
    enter();
    ASSERT_TRUE(wait_for_screen("share"));
    EXPECT_EQ(ui("return [...document.querySelectorAll('.button-row')[0].querySelectorAll('button')].map((b) => b.textContent);"),
        ordered_json::parse(R"(["WhatsApp","Facebook","X","Email"])"));
    press("Copy link");
    // Whether the engine lets the page write to the clipboard may vary, so either outcome passes
    // here. The next step settles it by making the copy fail.
    EXPECT_TRUE(run_until([&] { return shows("Link copied.") || shows("https://nestlane.app/"); }, 5s));
    // Defining the property on navigator itself hides the built-in clipboard. Its writeText
    // rejects, so the second press must take the path that shows the link as text.
    ui("Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('refused')) } }); return null;");
    press("Copy link");
    EXPECT_TRUE(run_until([&] { return text_of(".status-line") == "https://nestlane.app/"; }, 5s));
    press("Done");
    EXPECT_EQ(screen(), "home");
}

// Every parent screen in light, dark and right to left.
TEST_F(InterfaceScreens, ParentScreensPassAxe)
{
    save("Kids", "http://kids.example/");
    save("Story", "http://pages.example/story", true);
    // The limit is written straight into the store, since this test needs the screens filled and
    // is not about how the limit gets set.
    app().store().lock()->data().daily_limit = 60;
    // The week's rules in use: the manage screen shows the week table and the caps, and the
    // capped site's time is used, so its tile shows the moon.
    app().dispatch("set_weekday_limits", { { "pin", pin }, { "limits", { { "sat", 120u }, { "sun", nullptr } } } }, "ui");
    app().dispatch("set_hours", { { "pin", pin }, { "hours", { { "mon", { { "from", "07:00" }, { "to", "20:00" } } } } } }, "ui");
    app().dispatch("set_site_limit", { { "pin", pin }, { "domain", "kids.example" }, { "minutes", 15u } }, "ui");
    // Fifteen minutes of 60 seconds make 900, exactly the site's cap set above, recorded under
    // today's date so that it counts as used up now.
    app().usage().lock()->add_seconds(date_key(std::chrono::system_clock::now()), "kids.example", 15 * 60);
    const char* variants[][2] = { { "light", "en" }, { "dark", "en" }, { "light", "ar" } };
    // Each entry is the source of a JavaScript record for showScreen. The report's record spans
    // two adjacent string literals that join into one, so a comma between them would break it in
    // two. The PIN written in these records has to match the fixture's.
    const char* screens[] = {
        "{ name: 'intro' }",
        "{ name: 'welcome' }",
        "{ name: 'pin', then: () => {} }",
        "{ name: 'request', host: 'games.example', url: 'https://www.youtube.com/watch?v=x' }",
        "{ name: 'manage', pin: '2468', message: 'Kids added.' }",
        "{ name: 'report', pin: '2468', report: { days: [{ date: '2026-12-14', seconds: 600 }, { date: '2026-12-15', seconds: 30 }],"
        " sites: [['kids.example', 630]], blocked: [['games.example', 2]] }, message: 'History cleared.' }",
        "{ name: 'share', pin: '2468', message: 'Link copied.' }",
        "{ name: 'home' }",
        "{ name: 'manage', pin: '2468', week: true, weekMessage: 'Saved.' }",
        "{ name: 'timeUp', rule: 'limit' }",
        "{ name: 'timeUp', rule: 'hours' }",
        "{ name: 'timeUp', rule: 'site', site: 'kids.example', siteName: 'Kids' }",
        "{ name: 'grant', pin: '2468', rule: 'limit', message: '15 minutes added for today.' }",
        "{ name: 'grant', pin: '2468', rule: 'hours' }",
        "{ name: 'grant', pin: '2468', rule: 'site', site: 'kids.example', siteName: 'Kids' }",
    };
    for (const auto& variant : variants) {
        ui(std::string("localStorage.setItem('nestlane-theme', '") + variant[0] + "'); return null;");
        app().dispatch("set_language", { { "pin", pin }, { "language", variant[1] } }, "ui");
        // Theme and language are set before the restart, so the interface starts up with both
        // already in force.
        restart();
        // The resting screen says when the program opens again.
        ui("nestlaneApp.state.time = { ...nestlaneApp.state.time, opens: { date: '2099-01-03', weekday: 'sat', time: '09:00' } };"
           " return null;");
        for (const char* record : screens) {
            // The screen's name is confirmed before the accessibility check, because a clean
            // result from some other screen would prove nothing about this record.
            ASSERT_EQ(ui(std::string("const r = ") + record + "; nestlaneApp.showScreen(r); return document.body.dataset.screen === r.name;"),
                true) << record;
            EXPECT_EQ(violations(), ordered_json::array()) << variant[0] << " " << variant[1] << " " << record;
        }
        // The confirmation, open over the manage screen.
        ui("nestlaneApp.showScreen({ name: 'manage', pin: '2468' }); document.querySelector('.site-row .remove').click(); return null;");
        ASSERT_NE(question(), "");
        EXPECT_EQ(violations(), ordered_json::array()) << variant[0] << " " << variant[1] << " confirmation";
        // The first button is Cancel, so the question closes and the site stays on the list for
        // the next variant.
        ui("document.querySelector('dialog[open]').querySelector('button').click(); return null;");
    }
}

// The confirmation speaks the interface's language, its buttons too, whatever the system's: a
// parent who chose Arabic reads Arabic buttons. A screen drawn while it is open answers no.
TEST_F(InterfaceScreens, ConfirmationsSpeakTheInterfaceLanguage)
{
    save("Kids", "http://kids.example/");
    app().dispatch("set_language", { { "pin", pin }, { "language", "ar" } }, "ui");
    restart();
    ui("nestlaneApp.showScreen({ name: 'manage', pin: '2468' }); return null;");
    ui("document.querySelector('.site-row .remove').click(); return null;");
    EXPECT_EQ(question(), "هل تريد إزالة Kids؟");
    EXPECT_EQ(choice_buttons(), ordered_json::parse(R"(["إلغاء","إزالة"])"));
    EXPECT_EQ(ui("return getComputedStyle(document.querySelector('dialog[open]')).direction;"), "rtl");
    // The engine's own dialog never shows over the interface: a confirmation asked of it is
    // answered no at once.
    EXPECT_EQ(ui("return window.confirm('?');"), false);
    // A screen drawn while the question is open, another or the same one afresh, answers no.
    for (const char* redraw : { "nestlaneApp.showScreen({ name: 'home' });", "nestlaneApp.render();" }) {
        SCOPED_TRACE(redraw);
        // Each round opens the manage screen and the question afresh, because the redraw of the
        // round before has closed them.
        ui("nestlaneApp.showScreen({ name: 'manage', pin: '2468' }); document.querySelector('.site-row .remove').click(); return null;");
        ASSERT_NE(question(), "");
        ui(std::string(redraw) + " return null;");
        EXPECT_EQ(question(), "");
        // The question was about removing the one saved site, so finding it still there shows that
        // the redraw did not count as a yes.
        EXPECT_EQ(saved_keys().size(), 1u);
    }
}

// Two language changes close together end in the last one, its texts and its direction alike,
// whichever table arrives first.
TEST_F(InterfaceScreens, TheLastLanguageChosenWinsWhole)
{
    // The first call is left unawaited while the language changes under it, so both loads are
    // under way together. Waiting for the two to finish means a late Arabic table would have had
    // its chance to overwrite the English one.
    ui("nestlaneApp.state.language = 'ar'; const first = nestlaneApp.applyLanguage();"
       " nestlaneApp.state.language = 'en'; await Promise.all([first, nestlaneApp.applyLanguage()]); return null;");
    EXPECT_EQ(ui("return [document.documentElement.dir, document.documentElement.lang, document.title];"),
        ordered_json::parse(R"(["ltr","en","Nestlane"])"));
    // A plain, single change afterwards shows that the overlapping calls have not blocked later
    // ones. The start page is drawn again so that its texts come from the German table.
    ui("nestlaneApp.state.language = 'de'; await nestlaneApp.applyLanguage(); nestlaneApp.showScreen({ name: 'home' }); return null;");
    EXPECT_EQ(ui("return [document.documentElement.dir, document.documentElement.lang];"), ordered_json::parse(R"(["ltr","de"])"));
    EXPECT_TRUE(shows("Eltern")) << ui("return document.body.innerText;");
}

} // namespace
} // namespace nestlane::testing
