// An installed copy in the real window: its records are the records service's (a built service on
// a bus of the test's own), never files in the home folder; without the service nothing opens.

#include <gtest/gtest.h>

#include "fixture_server.hpp"
#include "harness.hpp"
#include "records_bus.hpp"
#include "store/pin.hpp"
#include "store/settings.hpp"
#include "usage/date_key.hpp"
#include "usage/usage.hpp"

namespace nestlane::testing {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// A person at the window: presses by visible text, types into labelled fields.
class Person {
public:
    explicit Person(BrowserHarness& harness)
        : m_harness(harness)
    {
    }
    ordered_json ui(const std::string& body) { return m_harness.in_interface(body); }
    std::string screen()
    {
        auto name = ui("return document.body.dataset.screen ?? null;");
        return name.is_string() ? name.get<std::string>() : std::string();
    }
    bool wait_for_screen(const std::string& name) { return run_until([&] { return screen() == name; }, 10s); }
    bool press(const std::string& text)
    {
        return ui("const want = " + ordered_json(text).dump() + ";"
                  " const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === want"
                  " || b.getAttribute('aria-label') === want || b.querySelector('.tile-name')?.textContent === want);"
                  " if (!b) return false; b.click(); return true;")
            == true;
    }
    bool type(const std::string& label, const std::string& text)
    {
        return ui("const want = " + ordered_json(label).dump() + ";"
                  " const l = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === want);"
                  " const f = l && (l.control ?? l.querySelector('input'));"
                  " if (!f) return false; f.focus(); f.value = '';"
                  " for (const c of "
                + ordered_json(text).dump() + ") { f.value += c; f.dispatchEvent(new InputEvent('input', { bubbles: true, data: c })); }"
                                              " return true;")
            == true;
    }
    bool shows(const std::string& text) { return ui("return document.body.innerText.includes(" + ordered_json(text).dump() + ");") == true; }
    ordered_json tiles() { return ui("return [...document.querySelectorAll('.tile-name')].map((n) => n.textContent);"); }

private:
    BrowserHarness& m_harness;
};

// Every request of both webviews goes to the fixture server.
void through(FixtureServer& server, BrowserHarness& harness)
{
    for (WebKitWebView* view : { harness.window().content_view(), harness.window().interface_view() }) {
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.proxy_address().c_str(), nullptr);
        webkit_network_session_set_proxy_settings(webkit_web_view_get_network_session(view), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
}

bool holds_record_file(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name == "nestlane.json" || name == "usage.json" || name == "lockout.json")
            return true;
    }
    return false;
}

TEST(RecordsServiceWindow, KeepsTheListWithTheServiceAndOpensNothingWithoutIt)
{
    RecordsBus bus;
    FixtureServer server;
    server.add_html("http://kids.example/", "<!doctype html><title>kids</title><p>Saved start page</p>");
    {
        // First start: the welcome screen, a PIN, a site added on the manage screen.
        BrowserHarness first(shell::RecordsPlace::Service);
        Person parent(first);
        ASSERT_TRUE(parent.wait_for_screen("intro"));
        ASSERT_TRUE(parent.press("Get started"));
        ASSERT_TRUE(parent.wait_for_screen("welcome"));
        ASSERT_TRUE(parent.type("Parent PIN", "2468"));
        ASSERT_TRUE(parent.type("PIN again", "2468"));
        ASSERT_TRUE(parent.press("Continue"));
        ASSERT_TRUE(parent.wait_for_screen("manage"));
        ASSERT_TRUE(parent.type("Web address", "http://kids.example/"));
        ASSERT_TRUE(parent.type("Name (optional)", "Kids"));
        ASSERT_TRUE(parent.press("Add site"));
        ASSERT_TRUE(run_until([&] { return parent.shows("Kids added."); }, 10s));
        ASSERT_TRUE(parent.press("Done"));
        ASSERT_TRUE(parent.wait_for_screen("home"));
        EXPECT_EQ(parent.tiles(), ordered_json::array({ "Kids" }));
        // The records are the service's, owner-only; the home folder holds none of them.
        EXPECT_TRUE(std::filesystem::exists(bus.records()));
        EXPECT_FALSE(holds_record_file(first.home()));
    }
    // A restart with an empty home folder (every file the first start left there gone): the list,
    // the PIN and the limit are all still there.
    {
        BrowserHarness second(shell::RecordsPlace::Service);
        Person child(second);
        ASSERT_TRUE(child.wait_for_screen("intro"));
        ASSERT_TRUE(child.press("Continue"));
        ASSERT_TRUE(child.wait_for_screen("home"));
        EXPECT_EQ(child.tiles(), ordered_json::array({ "Kids" }));
        EXPECT_EQ(second.app().dispatch("check_pin", { { "pin", "2468" } }, "ui"), ordered_json(nullptr));
        // The saved site opens: the content webview's filter follows the list the service keeps.
        through(server, second);
        WebKitWebView* content = second.window().content_view();
        auto shows_kids = [&] {
            const char* uri = webkit_web_view_get_uri(content);
            return uri && std::string(uri) == "http://kids.example/" && !webkit_web_view_is_loading(content);
        };
        ASSERT_TRUE(child.press("Kids"));
        ASSERT_TRUE(run_until(shows_kids, 10s));
        EXPECT_EQ(second.in_content("return document.body.textContent;"), "Saved start page");
        EXPECT_EQ(second.app().dispatch("navigate", { { "action", "home" } }, "ui"), ordered_json(true));
        ASSERT_TRUE(child.wait_for_screen("home"));

        // The service stops: the tile opens nothing and the screen says why.
        bus.stop();
        ASSERT_TRUE(child.press("Kids"));
        ASSERT_TRUE(child.wait_for_screen("records"));
        EXPECT_TRUE(child.shows("Nestlane's records service isn't running"));
        run_until([] { return false; }, 500ms);
        EXPECT_FALSE(shows_kids());
        EXPECT_EQ(second.app().dispatch("open_site", { { "url", "https://kids.example/" } }, "ui"),
            Reply(tl::unexpected(std::string("records_unavailable"))));
        // No fallback: a fresh start of the interface shows the same, and no first PIN is offered.
        child.ui("document.body.dataset.ready = ''; location.reload(); return null;");
        ASSERT_TRUE(run_until([&] { return child.ui("return document.body.dataset.ready ?? null;") == "true"; }, 10s));
        EXPECT_EQ(child.screen(), "records");
        EXPECT_EQ(child.ui("return document.querySelectorAll('.tile, input').length;"), 0);
        EXPECT_FALSE(holds_record_file(second.home()));

        // Back again: "Try again" shows the list.
        ASSERT_TRUE(bus.start());
        ASSERT_TRUE(child.press("Try again"));
        ASSERT_TRUE(child.wait_for_screen("intro"));
        ASSERT_TRUE(child.press("Continue"));
        ASSERT_TRUE(child.wait_for_screen("home"));
        EXPECT_EQ(child.tiles(), ordered_json::array({ "Kids" }));
    }
}

// An upgrade from a copy that kept its records in the home folder: the first start hands them to
// the service (no welcome screen, no new PIN for whoever sits there), renames the files, and a
// later start with the old files put back imports nothing again.
TEST(RecordsServiceWindow, AnEarlierVersionsHomeRecordsBecomeTheServicesOnce)
{
    RecordsBus bus;
    Data old;
    old.sites.push_back(Site { "Kids", "http://kids.example/", "kids.example", std::nullopt, false });
    old.pin_hash = *hash_pin("2468");
    old.daily_limit = 90;
    const std::string settings = serialize_settings(old);
    // A week of use, ending today.
    UsageDays week;
    const auto today = std::chrono::sys_days(local_date(SystemClock().wall_now()));
    for (int back = 0; back < 7; ++back)
        week[date_key(std::chrono::year_month_day(today - std::chrono::days(back)))].seconds["kids.example"] = 600;
    const std::string usage = serialize_usage(week);
    auto put_back = [&](const std::filesystem::path& data) {
        std::filesystem::create_directories(data);
        write_file(data / "nestlane.json", settings);
        write_file(data / "usage.json", usage);
    };
    auto week_seconds = [](BrowserHarness& harness) {
        const Reply report = harness.app().dispatch("get_report", { { "pin", "2468" }, { "days", 7 } }, "ui");
        uint64_t total = 0;
        if (report)
            for (const auto& day : (*report)["days"])
                total += day["seconds"].get<uint64_t>();
        return total;
    };
    {
        BrowserHarness first(shell::RecordsPlace::Service, put_back);
        Person parent(first);
        // The intro of a copy with a PIN ("Continue"), never the first start's.
        ASSERT_TRUE(parent.wait_for_screen("intro"));
        EXPECT_FALSE(parent.press("Get started"));
        ASSERT_TRUE(parent.press("Continue"));
        ASSERT_TRUE(parent.wait_for_screen("home"));
        EXPECT_EQ(parent.tiles(), ordered_json::array({ "Kids" }));
        EXPECT_EQ(first.app().dispatch("check_pin", { { "pin", "2468" } }, "ui"), ordered_json(nullptr));
        EXPECT_EQ(week_seconds(first), 7u * 600);
        // The old files are renamed, never read again; the service holds the records now.
        const auto& data = first.data_directory();
        EXPECT_FALSE(std::filesystem::exists(data / "nestlane.json"));
        EXPECT_FALSE(std::filesystem::exists(data / "usage.json"));
        EXPECT_EQ(read_file(data / "nestlane.json.moved"), settings);
        EXPECT_EQ(read_file(data / "usage.json.moved"), usage);
        EXPECT_TRUE(std::filesystem::exists(bus.records()));
    }
    {
        // Fresh copies of the old files put back: nothing is imported again (the week is not
        // counted twice), and the files stay where they are.
        BrowserHarness second(shell::RecordsPlace::Service, put_back);
        Person child(second);
        ASSERT_TRUE(child.wait_for_screen("intro"));
        ASSERT_TRUE(child.press("Continue"));
        ASSERT_TRUE(child.wait_for_screen("home"));
        EXPECT_EQ(child.tiles(), ordered_json::array({ "Kids" }));
        EXPECT_EQ(week_seconds(second), 7u * 600);
        EXPECT_TRUE(std::filesystem::exists(second.data_directory() / "nestlane.json"));
        EXPECT_FALSE(std::filesystem::exists(second.data_directory() / "nestlane.json.moved"));
    }
}

} // namespace
} // namespace nestlane::testing
