// The week's time rules in the real window: the parent's week table by keyboard alone, the three
// forms of the time-up screen and their grant, a capped site's tile, and the warning on the strip.

#include <cstdlib>
#include <ctime>
#include <regex>

#include "interface_fixture.hpp"
#include "policy/policy.hpp"
#include "usage/date_key.hpp"
#include "x11_window.hpp"
#include "xdotool.hpp"

namespace nestlane::testing {
namespace {

const char* const week_names[] = { "sun", "mon", "tue", "wed", "thu", "fri", "sat" };

// The process's local clock put at a chosen time of day (to the minute) for as long as it lives,
// by a fixed offset from UTC: the core reads the zone afresh on every call. The date is today's,
// yesterday's or tomorrow's, whichever the offset gives.
class LocalClockAt {
public:
    explicit LocalClockAt(int minute_of_day)
    {
        if (const char* zone = std::getenv("TZ"))
            m_before = zone;
        const std::time_t now = std::time(nullptr);
        const long utc_minute = static_cast<long>((now % 86400) / 60);
        long east = (minute_of_day - utc_minute) % 1440; // minutes ahead of UTC
        if (east > 720)
            east -= 1440;
        if (east < -720)
            east += 1440;
        // POSIX counts the offset westwards.
        const long west = -east;
        char zone[32];
        std::snprintf(zone, sizeof zone, "<LOC>%s%02ld:%02ld", west < 0 ? "-" : "+", std::labs(west) / 60, std::labs(west) % 60);
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalClockAt()
    {
        if (m_before)
            ::setenv("TZ", m_before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // The local weekday, `days` after today, as the core names it.
    static std::string weekday(int days = 0)
    {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        return week_names[(local.tm_wday + days) % 7];
    }

private:
    std::optional<std::string> m_before;
};

class TimeRules : public InterfaceScreens {
protected:
    std::string today() { return date_key(std::chrono::system_clock::now()); }
    void use(const std::string& domain, uint64_t seconds) { app().usage().lock()->add_seconds(today(), domain, seconds); }
    // A tile whose time is up, then a parent's way to more time: the PIN, then the grant screen.
    void grant_from_time_up(const std::string& tile)
    {
        press_tile(tile);
        ASSERT_TRUE(wait_for_screen("timeUp"));
        press("Parent: add more time");
        ASSERT_TRUE(wait_for_screen("pin"));
        type("Parent PIN", pin);
        enter();
        ASSERT_TRUE(wait_for_screen("grant"));
    }
    void command(const std::string& name, ordered_json args)
    {
        args["pin"] = pin;
        auto reply = app().dispatch(name, args, "ui");
        ASSERT_TRUE(reply.has_value()) << name << ": " << reply.error();
    }
    // The polite live region outside the screen, where warnings are read out without GTK's
    // announcements.
    std::string live_region()
    {
        auto text = ui("const r = [...document.body.children].find((e) => e.getAttribute('role') === 'status'"
                       " && e.getAttribute('aria-live') === 'polite' && !e.closest('#app')); return r?.textContent ?? null;");
        return text.is_string() ? text.get<std::string>() : "(no live region)";
    }
    // What a screen reader hears: the window's announcement where GTK makes them (4.14 and
    // later), else the live region; never both, or it would be read twice.
    std::string announced()
    {
        const std::string live = live_region();
        const std::string& window = m_harness.window().last_announcement();
        if (!live.empty() && !window.empty())
            return "both: " + live + " / " + window;
        return live.empty() ? window : live;
    }
    std::string strip_pill()
    {
        return ui("const p = document.querySelector('.time-pill'); return p ? [p.className, p.textContent].join(': ') : '';").get<std::string>();
    }
};

// Keys pressed for real, through the X server to the window.
class TimeRulesByKeys : public TimeRules {
protected:
    void SetUp() override
    {
        if (!x11_window_id(m_harness.window().window()))
            GTEST_SKIP() << "the window is not on an X11 display, where xdotool can type into it";
        gtk_widget_grab_focus(GTK_WIDGET(m_harness.window().interface_view()));
        ASSERT_TRUE(run_xdotool(m_harness.window().window(), { "windowfocus", "--sync", "WINDOW" }));
    }
    void keys(std::vector<std::string> names)
    {
        names.insert(names.begin(), { "key", "--clearmodifiers", "--delay", "60" });
        EXPECT_TRUE(run_xdotool(m_harness.window().window(), names));
        run_until([] { return false; }, 250ms);
    }
    // The focused element: its id, else its label, else its text.
    std::string active()
    {
        return ui("const a = document.activeElement; return a ? (a.id || a.getAttribute('aria-label') || a.textContent.trim()) : '';")
            .get<std::string>();
    }
    // Presses Tab (or Shift+Tab) until the focus reaches `name`, as a person looking for it would.
    bool tab_to(const std::string& name, bool backwards = false)
    {
        for (int step = 0; step < 80; ++step) {
            if (active() == name)
                return true;
            keys({ backwards ? "shift+Tab" : "Tab" });
        }
        return active() == name;
    }
    WeekdayLimits weekday_limits() { return app().store().lock()->data().weekday_limits; }
    WeekHours week_hours() { return app().store().lock()->data().hours; }
};

TEST_F(TimeRulesByKeys, TheWeekTableIsSetAndSavedWithKeysAlone)
{
    save("Kids", "http://kids.example/");
    restart();
    ui("await nestlaneApp.openManage('2468'); return null;");
    ASSERT_TRUE(wait_for_screen("manage"));
    ASSERT_TRUE(tab_to("Different on some days")) << active();
    keys({ "Return" });
    ASSERT_TRUE(run_until([&] { return active() == "week-title"; }, 3s)) << active();

    // Saturday its own hour a day; Monday from 8:00 to 19:00, from the defaults 7:00 and 20:00.
    ASSERT_TRUE(tab_to("week-sat-limit")) << active();
    keys({ "Down", "Down", "Down" });
    EXPECT_EQ(ui("return document.activeElement.selectedOptions[0].textContent;"), "1 h");
    ASSERT_TRUE(tab_to("week-mon-any")) << active();
    keys({ "space" });
    EXPECT_EQ(ui("return document.getElementById('week-mon-any').checked;"), false);
    keys({ "Tab" });
    ASSERT_EQ(active(), "week-mon-from");
    keys({ "Down", "Down", "Tab", "Up", "Up" });
    ASSERT_EQ(active(), "week-mon-to");
    ASSERT_TRUE(tab_to("Save the week")) << active();
    keys({ "Return" });
    ASSERT_TRUE(run_until([&] { return text_of(".week .status-line") == "The week's times are saved."; }, 5s)) << text_of(".week .status-line");

    WeekdayLimits limits {};
    on_day(limits, Weekday::Sat) = DayLimit { 60 };
    WeekHours hours {};
    on_day(hours, Weekday::Mon) = DayHours { 8 * 60, 19 * 60 };
    EXPECT_EQ(weekday_limits(), limits);
    EXPECT_EQ(week_hours(), hours);
    // The saved week is what the table shows on the next visit.
    EXPECT_EQ(ui("return ['week-sat-limit', 'week-mon-from', 'week-mon-to'].map((id) => document.getElementById(id).value);"),
        ordered_json::parse(R"(["60","08:00","19:00"])"));

    // Monday's From moved past its To (End: the last half hour) is refused on the spot, the focus
    // on the To, and nothing is saved.
    ASSERT_TRUE(tab_to("week-mon-from", true)) << active();
    keys({ "End" });
    ASSERT_TRUE(tab_to("Save the week")) << active();
    keys({ "space" });
    ASSERT_TRUE(run_until([&] { return text_of(".week .error-line") == "Each day's hours must end after they begin."; }, 5s))
        << text_of(".week .error-line");
    EXPECT_EQ(active(), "week-mon-to");
    EXPECT_EQ(ui("return ['week-mon-from', 'week-mon-to'].map((id) => document.getElementById(id).getAttribute('aria-invalid'));"),
        ordered_json::parse(R"(["","" ])"));
    EXPECT_EQ(weekday_limits(), limits);
    EXPECT_EQ(week_hours(), hours);
}

// Outside the day's hours a tile leads to the resting screen, which says when the program opens
// again: later today, or on the next day at the beginning of its hours.
TEST_F(TimeRules, TheRestingScreenSaysWhenItOpensAgain)
{
    save("Kids", "http://kids.example/");
    struct Case {
        const char* language;
        int now; // local minute of the day
        bool tomorrow_has_hours; // tomorrow from 9:00
        const char* title;
        std::string text; // with @DAY@ for tomorrow's name
    };
    const Case cases[] = {
        { "en", 3 * 60, false, "Nestlane is resting", "It opens again at 7:00 AM." },
        { "en", 22 * 60, true, "Nestlane is resting", "It opens again on @DAY@ at 9:00 AM." },
        { "ja", 3 * 60, false, "Nestlane はおやすみ中です", "7:00にまた開きます。" },
        { "ja", 22 * 60, true, "Nestlane はおやすみ中です", "@DAY@の9:00にまた開きます。" },
    };
    const std::map<std::string, std::pair<std::string, std::string>> day_names = {
        { "mon", { "Monday", "月曜日" } }, { "tue", { "Tuesday", "火曜日" } }, { "wed", { "Wednesday", "水曜日" } },
        { "thu", { "Thursday", "木曜日" } }, { "fri", { "Friday", "金曜日" } }, { "sat", { "Saturday", "土曜日" } },
        { "sun", { "Sunday", "日曜日" } },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.language) + " at minute " + std::to_string(each.now));
        LocalClockAt clock(each.now);
        ordered_json hours = { { LocalClockAt::weekday(), { { "from", "07:00" }, { "to", "20:00" } } } };
        if (each.tomorrow_has_hours)
            hours[LocalClockAt::weekday(1)] = { { "from", "09:00" }, { "to", "20:00" } };
        command("set_hours", { { "hours", hours } });
        command("set_language", { { "language", each.language } });
        restart();
        press_tile("Kids");
        ASSERT_TRUE(wait_for_screen("timeUp"));
        std::string text = each.text;
        if (const auto at = text.find("@DAY@"); at != std::string::npos) {
            const auto& names = day_names.at(LocalClockAt::weekday(1));
            text.replace(at, 5, std::string(each.language) == "en" ? names.first : names.second);
        }
        EXPECT_EQ(text_of(".message h1"), each.title);
        EXPECT_EQ(text_of(".message p"), text);
        EXPECT_EQ(m_harness.in_interface("return nestlaneApp.currentPage;"), nullptr) << "no visit begins";
    }
}

// A capped site whose time is used: its tile says so, pressing it shows the one-site screen, the
// other site still opens, and a parent's grant from that screen opens the capped one again.
TEST_F(TimeRules, ACappedSiteIsDoneWhileTheOthersOpen)
{
    save("Kids", "http://kids.example/");
    save("Story", "http://pages.example/story", true);
    command("set_site_limit", { { "domain", "kids.example" }, { "minutes", 15u } });
    use("kids.example", 15 * 60);
    restart();
    EXPECT_EQ(ui("return [...document.querySelectorAll('.tile')].map((t) => [t.querySelector('.tile-name').textContent,"
                 " t.querySelector('.tile-done')?.textContent ?? null, Boolean(t.querySelector('.tile-done svg'))]);"),
        ordered_json::parse(R"([["Kids","Done for today",true],["Story",null,false]])"));

    press_tile("Kids");
    ASSERT_TRUE(wait_for_screen("timeUp"));
    EXPECT_EQ(text_of(".message h1"), "That's all of Kids for today");
    EXPECT_EQ(text_of(".message p"), "Your other sites are still open.");
    EXPECT_FALSE(content_shows("http://kids.example/"));

    press("Home");
    ASSERT_TRUE(wait_for_screen("home"));
    press_tile("Story");
    ASSERT_TRUE(wait_for_screen("browsing"));
    EXPECT_TRUE(run_until([&] { return content_shows("http://pages.example/story"); }, 10s));

    // The grant from the one-site screen adds to that site alone.
    press("Home");
    ASSERT_TRUE(wait_for_screen("home"));
    ASSERT_NO_FATAL_FAILURE(grant_from_time_up("Kids"));
    EXPECT_EQ(text_of(".message h1"), "More time today");
    press("+15 min");
    ASSERT_TRUE(run_until([&] { return text_of(".status-line") == "15 minutes added for today."; }, 5s)) << text_of(".status-line");
    {
        auto store = app().store().lock();
        EXPECT_EQ(store->data().sites.at(0).extra, (ExtraTime { today(), 15 }));
        EXPECT_EQ(store->data().daily_limit, std::nullopt);
        EXPECT_EQ(store->data().hours_extra, std::nullopt);
    }
    press("Done");
    ASSERT_TRUE(wait_for_screen("home"));
    press_tile("Kids");
    ASSERT_TRUE(wait_for_screen("browsing"));
    EXPECT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
}

// Under an administrator's hours and daily ceiling the grant screen offers only what can take
// effect, says whose limit it is and how much is left, and a grant of what is left opens again.
TEST_F(TimeRules, TheGrantScreenOffersOnlyWhatTheAdministratorLets)
{
    save("Kids", "http://kids.example/");
    struct Case {
        const char* name;
        int now; // local minute of the day
        const char* parent_hours; // today's, "" for none
        const char* policy_time; // the policy's "time" member
        uint32_t parent_limit; // minutes, 0 for none
        uint64_t used; // seconds today
        const char* screen_text;
        ordered_json grants; // the grant buttons offered
        uint32_t site_cap = 0; // the site's daily minutes, 0 for none
    };
    const Case cases[] = {
        { "the administrator's end 10 minutes after now", 19 * 60 + 50, "07:00-19:45", R"({"hours": {"@DAY@": {"from": "07:00", "to": "20:00"}}})", 0, 0,
            "Your administrator's hours end at 8:00 PM. Only 10 more minutes can be added today.", { "+10 min" } },
        { "the day's time used 10 minutes before the administrator's end", 19 * 60 + 50, "", R"({"hours": {"@DAY@": {"from": "07:00", "to": "20:00"}}})",
            30, 30 * 60, "Your administrator's hours end at 8:00 PM. Only 10 more minutes can be added today.", { "+10 min" } },
        { "the administrator's end passed", 19 * 60 + 50, "07:00-21:00", R"({"hours": {"@DAY@": {"from": "07:00", "to": "19:45"}}})", 0, 0,
            "Your administrator's hours end at 7:45 PM. No more time can be added today.", ordered_json::array() },
        { "the administrator's hours end at midnight", 23 * 60 + 50, "07:00-23:45", R"({"hours": {"@DAY@": {"from": "07:00", "to": "24:00"}}})", 0, 0,
            "Your administrator's hours end at midnight. Only 10 more minutes can be added today.", { "+10 min" } },
        { "40 minutes of the administrator's, 30 of the parent's", 12 * 60, "", R"({"daily_limit": 40})", 30, 30 * 60,
            "Your administrator allows at most 40 min a day. Only 10 more minutes can be added today.", { "+10 min" } },
        { "the administrator's 30 minutes used", 12 * 60, "", R"({"daily_limit": 30})", 60, 30 * 60,
            "Your administrator allows at most 30 min a day. No more time can be added today.", ordered_json::array() },
        { "room for every choice", 12 * 60, "", R"({"daily_limit": 180})", 30, 30 * 60, "Add to today's time on Nestlane.",
            { "+15 min", "+30 min", "+1 h" } },
        // A site's cap ended: more of it counts only until the administrator's end, or within what
        // is left of their daily time.
        { "a site's cap, 10 minutes before the administrator's end", 19 * 60 + 50, "", R"({"hours": {"@DAY@": {"from": "07:00", "to": "20:00"}}})",
            0, 30 * 60, "Your administrator's hours end at 8:00 PM. Only 10 more minutes can be added today.", { "+10 min" }, 30 },
        { "a site's cap, 10 minutes of the administrator's daily time left", 12 * 60, "", R"({"daily_limit": 40})", 0, 30 * 60,
            "Your administrator allows at most 40 min a day. Only 10 more minutes can be added today.", { "+10 min" }, 30 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        LocalClockAt clock(each.now);
        app().files().set_policy(nullptr);
        {
            auto store = app().store().lock();
            store->data().extra.reset();
            store->data().hours_extra.reset();
            store->data().hours = {};
            store->data().daily_limit.reset();
            store->data().sites.at(0).daily_minutes.reset();
            store->data().sites.at(0).extra.reset();
            if (each.site_cap)
                store->data().sites.at(0).daily_minutes = each.site_cap;
        }
        app().usage().lock()->clear();
        if (*each.parent_hours) {
            const std::string hours = each.parent_hours;
            command("set_hours", { { "hours", { { LocalClockAt::weekday(), { { "from", hours.substr(0, 5) }, { "to", hours.substr(6) } } } } } });
        }
        if (each.parent_limit)
            command("set_daily_limit", { { "minutes", each.parent_limit } });
        use("kids.example", each.used);
        std::string time = each.policy_time;
        if (const auto at = time.find("@DAY@"); at != std::string::npos)
            time.replace(at, 5, LocalClockAt::weekday());
        auto policy = parse_policy(R"({"version": 1, "time": )" + time + "}");
        ASSERT_TRUE(policy.has_value()) << policy.error().message;
        app().files().set_policy(std::make_shared<const Policy>(*policy));
        restart();
        ASSERT_NO_FATAL_FAILURE(grant_from_time_up("Kids"));
        EXPECT_EQ(text_of(".message p"), each.screen_text);
        const ordered_json offered = ui("return [...document.querySelectorAll('.message button')].map((b) => b.textContent.trim())"
                                        ".filter((t) => t.startsWith('+'));");
        EXPECT_EQ(offered, each.grants);
        EXPECT_EQ(violations(), ordered_json::array());
        if (each.grants.size() != 1)
            continue;
        // What is left, granted, opens the site again for just that long.
        press(each.grants[0].get<std::string>());
        ASSERT_TRUE(run_until([&] { return text_of(".status-line") == "10 minutes added for today."; }, 5s)) << text_of(".status-line");
        // Until the administrator's end, or the end of the administrator's allowance: never more.
        auto state = app().dispatch("get_state", ordered_json::object(), "ui");
        ASSERT_TRUE(state.has_value());
        const ordered_json left = (*state)["timeLeft"];
        if (left.is_number()) {
            EXPECT_GT(left.get<uint64_t>(), 0u);
            EXPECT_LE(left.get<uint64_t>(), 600u);
        } else {
            EXPECT_EQ((*state)["time"]["ceilings"]["hoursCeiling"], "24:00") << "only hours that reach midnight end nothing today";
        }
        press("Done");
        ASSERT_TRUE(wait_for_screen("home"));
        press_tile("Kids");
        EXPECT_TRUE(wait_for_screen("browsing"));
        press("Home");
        ASSERT_TRUE(wait_for_screen("home"));
    }
    app().files().set_policy(nullptr);
}

// Five minutes before the day's time ends, the strip says so for ten seconds and the live region
// reads it out; then the strip shows the time left again.
TEST_F(TimeRules, TheStripWarnsFiveMinutesBeforeTheEnd)
{
    save("Kids", "http://kids.example/");
    command("set_daily_limit", { { "minutes", 10u } });
    restart();
    press_tile("Kids");
    ASSERT_TRUE(wait_for_screen("browsing"));
    ASSERT_TRUE(run_until([&] { return content_shows("http://kids.example/"); }, 10s));
    const uint64_t used = app().usage().lock()->seconds_on(today());
    ASSERT_LT(used, 600u - 305u);
    use("kids.example", 600 - 305 - used);
    app().window_focus_changed(true);
    app().tick();
    EXPECT_TRUE(run_until([&] { return strip_pill() == "time-pill warning notice: 5 minutes left today"; }, 3s)) << strip_pill();
    EXPECT_TRUE(run_until([&] { return announced() == "5 minutes left today"; }, 3s)) << announced();
    EXPECT_EQ(ui("return document.querySelector('.time-pill').getAttribute('aria-hidden');"), "true")
        << "the announcement alone reads the warning";

    EXPECT_TRUE(run_until([&] { return ui("return document.querySelector('.time-pill.notice') === null;") == true; }, 13s));
    EXPECT_TRUE(std::regex_match(strip_pill(), std::regex("time-pill warning: [45] min left"))) << strip_pill();
    EXPECT_EQ(ui("return document.querySelector('[role=timer]')?.textContent ?? null;").is_string(), true);
    EXPECT_EQ(live_region(), "");
}

} // namespace
} // namespace nestlane::testing
