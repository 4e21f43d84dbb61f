#include <gtest/gtest.h>

#include "app/app.hpp"
#include "browser/recording_platform.hpp"
#include "policy/policy.hpp"
#include "records/file_records.hpp"
#include "rules/document_filter.hpp"
#include "rules/navigation.hpp"
#include "temp_dir.hpp"
#include "usage/date_key.hpp"

namespace nestlane {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::TempDir;
using testing::write_file;

class AppTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingPlatform platform;
    ManualClock clock;

    std::string today() const { return date_key(clock.wall_now()); }
};

TEST_F(AppTest, GetStateReportsTheStoredSettingsInOrder)
{
    write_file(dir / "nestlane.json", R"({"sites":[{"name":"K","url":"https://k.example/p","domain":"k.example","exact":true,
        "image":"data:image/png;base64,AA"}],"pin_hash":"x","language":"de","daily_limit":30,"search_off":true})");
    App app(dir.path(), platform, clock);
    Reply state = app.dispatch("get_state", json::object(), "ui");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->dump(),
        R"({"sites":[{"name":"K","url":"https://k.example/p","domain":"k.example","image":"data:image/png;base64,AA","exact":true}],)"
        R"("hasPin":true,"language":"de","lockedSeconds":0,"dailyLimit":30,"timeLeft":1800,"searchEnabled":false,"youtubeRestrict":"strict","mobile":false})");
}

// Every change of the list or the search switch reaches the document filter before the answer;
// a refused command leaves it alone.
TEST_F(AppTest, ListChangesReachTheDocumentFilter)
{
    App app(dir.path(), platform, clock);
    ASSERT_TRUE(app.dispatch("set_first_pin", { { "pin", "1234" } }, "ui"));
    const auto rules_with = [](std::vector<Site> sites, SearchSwitch search) { return document_filter_rules(sites, search); };
    const Site kids { "Kids", "https://kids.example/", "kids.example" };

    ASSERT_TRUE(app.dispatch("add_site", { { "pin", "1234" }, { "name", "Kids" }, { "address", "kids.example" } }, "ui"));
    EXPECT_EQ(platform.document_filter(), rules_with({ kids }, SearchSwitch::On));
    ASSERT_TRUE(app.dispatch("set_search_enabled", { { "pin", "1234" }, { "enabled", false } }, "ui"));
    EXPECT_EQ(platform.document_filter(), rules_with({ kids }, SearchSwitch::Off));
    const int changes = platform.document_filter_changes();

    EXPECT_FALSE(app.dispatch("remove_site", { { "pin", "9999" }, { "domain", "kids.example" } }, "ui"));
    EXPECT_FALSE(app.dispatch("remove_site", { { "pin", "1234" }, { "domain", "kids.example" } }, "content"));
    EXPECT_EQ(platform.document_filter_changes(), changes);

    ASSERT_TRUE(app.dispatch("remove_site", { { "pin", "1234" }, { "domain", "kids.example" } }, "ui"));
    EXPECT_EQ(platform.document_filter(), rules_with({}, SearchSwitch::Off));
    EXPECT_EQ(app.document_filter(), platform.document_filter());
}

// The shell hears YouTube's Restricted Mode at start and at every change, and only then; an
// administrator's mode wins over the parent's.
TEST_F(AppTest, TheRestrictedModeReachesTheShellAtStartAndOnChange)
{
    write_file(dir / "nestlane.json", R"({"sites":[],"youtube":"off"})");
    App app(dir.path(), platform, clock);
    EXPECT_EQ(platform.youtube_restrict(), YoutubeRestrict::Off);
    ASSERT_TRUE(app.dispatch("set_first_pin", { { "pin", "1234" } }, "ui"));
    ASSERT_TRUE(app.dispatch("set_youtube_restrict", { { "pin", "1234" }, { "mode", "moderate" } }, "ui"));
    EXPECT_EQ(platform.youtube_restrict(), YoutubeRestrict::Moderate);
    EXPECT_EQ(app.dispatch("set_youtube_restrict", { { "pin", "9999" }, { "mode", "off" } }, "ui"), Reply(tl::unexpected(std::string("pin_wrong"))));
    EXPECT_FALSE(app.dispatch("set_youtube_restrict", { { "pin", "1234" }, { "mode", "Off" } }, "ui"));
    EXPECT_FALSE(app.dispatch("set_youtube_restrict", { { "pin", "1234" }, { "mode", "off" } }, "content"));
    EXPECT_EQ(platform.youtube_restrict(), YoutubeRestrict::Moderate);

    auto policy = parse_policy(R"({"version": 1, "youtube": "strict"})");
    ASSERT_TRUE(policy);
    app.files().set_policy(std::make_shared<const Policy>(*policy));
    ASSERT_TRUE(app.dispatch("get_state", json::object(), "ui"));
    EXPECT_EQ(platform.youtube_restrict(), YoutubeRestrict::Strict);
    EXPECT_EQ(app.dispatch("set_youtube_restrict", { { "pin", "1234" }, { "mode", "off" } }, "ui"),
        Reply(tl::unexpected(std::string("setting_managed"))));
    EXPECT_EQ(platform.youtube_restrict(), YoutubeRestrict::Strict);
}

TEST_F(AppTest, LockedSecondsCountsDownFromSixtyToZero)
{
    App app(dir.path(), platform, clock);
    app.store().lock()->lockout().locked_until = clock.monotonic_now() + std::chrono::seconds(60);
    auto seconds = [&] { return app.dispatch("get_state", json::object(), "ui")->at("lockedSeconds").get<int>(); };
    EXPECT_EQ(seconds(), 60);
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(seconds(), 60);
    clock.advance(std::chrono::milliseconds(59000));
    EXPECT_EQ(seconds(), 1);
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(seconds(), 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(seconds(), 0);
}

TEST_F(AppTest, RefusesOtherCallersUnknownCommandsAndBadArguments)
{
    App app(dir.path(), platform, clock);
    EXPECT_EQ(app.dispatch("get_state", json::object(), "content"), Reply(tl::unexpect, "not_allowed"));
    EXPECT_EQ(app.dispatch("get_state", json::object(), ""), Reply(tl::unexpect, "not_allowed"));
    EXPECT_EQ(app.dispatch("get_state", json::object(), "UI"), Reply(tl::unexpect, "not_allowed"));
    EXPECT_EQ(app.dispatch("nope", json::object(), "ui"), Reply(tl::unexpect, "unknown command: nope"));
    EXPECT_EQ(app.dispatch("get_state", json::array(), "ui"),
        Reply(tl::unexpect, "command get_state: the arguments must be an object"));
    EXPECT_TRUE(platform.take().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "nestlane.json"));
}

TEST_F(AppTest, WindowEventsSetTheFlagsAndReapplyTheLayout)
{
    App app(dir.path(), platform, clock);
    EXPECT_TRUE(app.interface_full());
    EXPECT_TRUE(app.window_focused());
    app.window_focus_changed(false);
    EXPECT_FALSE(app.window_focused());
    app.window_resized();
    EXPECT_EQ(platform.take(), (std::vector<ordered_json> { { { "shell", "layout" }, { "full", true } } }));
}

// The engine does not always say which frame a navigation is for. What such a navigation may do
// at once, and what waits for the main frame's own document.
TEST_F(AppTest, NavigationsOfAnUnknownFrame)
{
    write_file(dir / "nestlane.json", R"({"sites":[{"name":"Film","url":"https://www.youtube.com/watch?v=abcdefghijk",)"
                                      R"("domain":"youtube.com","exact":true}]})");
    App app(dir.path(), platform, clock);
    const std::string player = player_address("abcdefghijk");
    const ordered_json load_player = { { "shell", "load" }, { "url", player } };
    const ordered_json strip = { { "shell", "layout" }, { "full", false } };
    const ordered_json blocked
        = { { "event", "blocked" }, { "payload", { { "host", "bad.example" }, { "url", "https://bad.example/" } } } };
    struct Case {
        const char* address;
        App::FrameKnown frame;
        bool proceed;
        std::vector<ordered_json> effects; // after the deferred tasks have run
    };
    const std::vector<Case> cases = {
        // A film's embed address is what frames load (the player page's own frame): it goes on,
        // and only the main frame's document is sent to the player.
        { "https://www.youtube-nocookie.com/embed/abcdefghijk?rel=0", App::FrameKnown::No, true, {} },
        { "https://www.youtube-nocookie.com/embed/abcdefghijk?rel=0", App::FrameKnown::Main, false, { load_player, strip } },
        // A watch address goes to the player at once.
        { "https://www.youtube.com/watch?v=abcdefghijk", App::FrameKnown::No, false, { load_player, strip } },
        // An address that would be refused waits for its main-frame document.
        { "https://bad.example/", App::FrameKnown::No, true, {} },
        { "https://bad.example/", App::FrameKnown::Main, false, { blocked } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.frame == App::FrameKnown::Main ? " (main frame)" : " (unknown frame)"));
        EXPECT_EQ(app.on_navigation(c.address, c.frame), c.proceed);
        platform.run_deferred();
        EXPECT_EQ(platform.take(), c.effects);
    }
}

// What a tick counts, by where the page is, whether the window has the focus and whether the
// page is heard: a page counts while it shows in the focused window or while it plays sound.
TEST_F(AppTest, TicksCountWhatShowsOrIsHeard)
{
    write_file(dir / "nestlane.json", R"({"sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example"}]})");
    App app(dir.path(), platform, clock);
    ASSERT_TRUE(app.dispatch("open_site", { { "url", "https://kids.example/" } }, "ui"));
    app.on_page_load("https://kids.example/", LoadPhase::Finished);
    struct Case {
        const char* name;
        bool strip, focused, playing;
        uint64_t counted;
    };
    const std::vector<Case> cases = {
        { "on screen, focused", true, true, false, 10 },
        { "on screen, window in the background", true, false, false, 0 },
        { "on screen, window in the background, heard", true, false, true, 10 },
        { "behind the interface", false, true, false, 0 },
        { "behind the interface, window in the background, heard", false, false, true, 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.browsing().interface_full.store(!c.strip);
        app.window_focus_changed(c.focused);
        platform.set_playing_audio(c.playing);
        const uint64_t before = app.usage().lock()->seconds_on(today());
        app.tick();
        EXPECT_EQ(app.usage().lock()->seconds_on(today()) - before, c.counted);
    }
}

// A page held behind the interface when the day's time runs out (here: a limit lowered by the
// parent) leaves at the next tick, as a page on screen would.
TEST_F(AppTest, TimeUpEndsAVisitBehindTheInterface)
{
    write_file(dir / "nestlane.json", R"({"sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example"}],)"
                                      R"("daily_limit":5})");
    App app(dir.path(), platform, clock);
    app.usage().lock()->add_seconds(today(), "kids.example", 290);
    ASSERT_TRUE(app.dispatch("open_site", { { "url", "https://kids.example/" } }, "ui"));
    app.on_page_load("https://kids.example/", LoadPhase::Finished);
    ASSERT_TRUE(app.dispatch("show_interface", { { "full", true } }, "ui")); // the PIN prompt
    platform.take();
    app.tick(); // nothing counted, time left
    EXPECT_EQ(platform.take(), std::vector<ordered_json> {});
    app.usage().lock()->add_seconds(today(), "kids.example", 10);
    app.tick();
    EXPECT_EQ(platform.take(), (std::vector<ordered_json> { { { "shell", "load" }, { "url", "about:blank" } },
                                   { { "shell", "title" }, { "text", "Nestlane" } }, { { "shell", "layout" }, { "full", true } },
                                   { { "event", "time_up" }, { "payload", nullptr } } }));
    EXPECT_EQ(*app.browsing().current_site.lock(), std::nullopt);
    app.tick(); // home: nothing more
    EXPECT_EQ(platform.take(), std::vector<ordered_json> {});
}

// The week's rules refuse by their own codes: outside the hours nothing opens and no search
// runs; a site whose own cap is used is refused while the others open, and a visit to it ends
// with its own event.
TEST_F(AppTest, TheHoursAndASitesCapRefuseWithTheirOwnCodes)
{
    write_file(dir / "nestlane.json",
        R"({"sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example","daily_minutes":5},)"
        R"({"name":"O","url":"https://owls.example/","domain":"owls.example"}]})");
    App app(dir.path(), platform, clock);
    const auto open = [&](const char* url) {
        Reply reply = app.dispatch("open_site", { { "url", url } }, "ui");
        return reply ? std::string("ok") : reply.error();
    };
    // The hours of every day: two minutes, a good way off the clock's local time, so it is
    // outside them whatever the time zone.
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.wall_now());
    std::tm local {};
    localtime_r(&now, &local);
    const int minute = local.tm_hour * 60 + local.tm_min;
    const int from = minute + 120 <= 1438 ? minute + 120 : minute - 120;
    WeekHours hours;
    hours.fill(DayHours { static_cast<uint16_t>(from), static_cast<uint16_t>(from + 2) });
    app.store().lock()->data().hours = hours;
    EXPECT_EQ(open("https://owls.example/"), "outside_hours");
    EXPECT_EQ(app.dispatch("search", { { "query", "owls" } }, "ui").error(), "outside_hours");
    EXPECT_EQ(open("nestlane://localhost/docs/guide.html"), "ok") << "the guide still opens";
    app.store().lock()->data().hours = WeekHours {};

    app.usage().lock()->add_seconds(today(), "m.kids.example", 300);
    EXPECT_EQ(open("https://kids.example/"), "site_time_up");
    EXPECT_EQ(open("https://owls.example/"), "ok");

    // On screen when its cap runs out: the visit ends with the site's own event.
    app.store().lock()->data().sites[0].daily_minutes = 6;
    ASSERT_EQ(open("https://kids.example/"), "ok");
    app.on_page_load("https://kids.example/", LoadPhase::Finished);
    platform.take();
    app.tick();
    const auto events = platform.take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (ordered_json { { "event", "time_left" }, { "payload", 50 } }));
    app.usage().lock()->add_seconds(today(), "kids.example", 50);
    app.tick();
    EXPECT_EQ(platform.take().back(), (ordered_json { { "event", "site_time_up" }, { "payload", { { "site", "kids.example" } } } }));
    EXPECT_EQ(*app.browsing().current_site.lock(), std::nullopt);
}

// A change of the list ends the visit when the page on screen has left it; otherwise the page
// stays.
TEST_F(AppTest, ARemovedSiteLeavesTheScreen)
{
    write_file(dir / "nestlane.json", R"({"sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example"},)"
                                      R"({"name":"O","url":"https://owls.example/","domain":"owls.example"}]})");
    App app(dir.path(), platform, clock);
    ASSERT_TRUE(app.dispatch("set_first_pin", { { "pin", "1234" } }, "ui"));
    ASSERT_TRUE(app.dispatch("open_site", { { "url", "https://kids.example/a" } }, "ui"));
    ASSERT_TRUE(app.dispatch("show_interface", { { "full", true } }, "ui"));
    platform.take();
    ASSERT_TRUE(app.dispatch("remove_site", { { "pin", "1234" }, { "domain", "owls.example" } }, "ui"));
    EXPECT_EQ(platform.take(), std::vector<ordered_json> {});
    ASSERT_TRUE(app.dispatch("remove_site", { { "pin", "1234" }, { "domain", "kids.example" } }, "ui"));
    EXPECT_EQ(platform.take(), (std::vector<ordered_json> { { { "shell", "load" }, { "url", "about:blank" } },
                                   { { "shell", "title" }, { "text", "Nestlane" } }, { { "shell", "layout" }, { "full", true } } }));
    EXPECT_EQ(app.browsing().visits.lock()->entries, std::vector<std::string> {});
}

// Records that can be switched out of reach, as an installed copy's records service can go away.
class ReachableRecords final : public Records {
public:
    ReachableRecords(const std::filesystem::path& folder, const Clock& clock)
        : m_files(folder, clock)
    {
    }
    bool reachable = true;

    Status refresh() override { return reachable ? Status() : fail(Error::RecordsUnavailable); }
    void read(const std::function<void(const Data&)>& reader) override
    {
        if (reachable)
            m_files.read(reader);
        else
            reader(Data {});
    }
    uint32_t locked_seconds() override { return reachable ? m_files.locked_seconds() : 0; }
    Result<std::optional<uint64_t>> time_left() override { return on([&] { return m_files.time_left(); }); }
    Result<TimeVerdict> time_verdict(std::optional<std::string_view> site) override
    {
        return on([&] { return m_files.time_verdict(site); });
    }
    Status set_first_pin(std::string_view pin) override { return on([&] { return m_files.set_first_pin(pin); }); }
    Status check_pin(std::string_view pin) override { return on([&] { return m_files.check_pin(pin); }); }
    Status change_pin(std::string_view pin, std::string_view new_pin) override { return on([&] { return m_files.change_pin(pin, new_pin); }); }
    Result<ordered_json> add_site(std::string_view pin, std::string_view name, std::string_view address, PageScope scope) override
    {
        return on([&] { return m_files.add_site(pin, name, address, scope); });
    }
    Status remove_site(std::string_view pin, std::string_view key) override { return on([&] { return m_files.remove_site(pin, key); }); }
    Status reorder_sites(std::string_view pin, const std::vector<std::string>& keys) override
    {
        return on([&] { return m_files.reorder_sites(pin, keys); });
    }
    Status set_site_image(std::string_view pin, std::string_view key, std::optional<std::string> image) override
    {
        return on([&] { return m_files.set_site_image(pin, key, image); });
    }
    Status set_language(std::string_view pin, std::optional<std::string> language) override
    {
        return on([&] { return m_files.set_language(pin, language); });
    }
    Status set_search(std::string_view pin, bool enabled) override { return on([&] { return m_files.set_search(pin, enabled); }); }
    Status set_youtube(std::string_view pin, YoutubeRestrict mode) override { return on([&] { return m_files.set_youtube(pin, mode); }); }
    Status set_daily_limit(std::string_view pin, std::optional<uint32_t> minutes) override
    {
        return on([&] { return m_files.set_daily_limit(pin, minutes); });
    }
    Status add_extra_time(std::string_view pin, uint32_t minutes) override { return on([&] { return m_files.add_extra_time(pin, minutes); }); }
    Status set_weekday_limits(std::string_view pin, const WeekdayLimits& limits) override
    {
        return on([&] { return m_files.set_weekday_limits(pin, limits); });
    }
    Status set_hours(std::string_view pin, const WeekHours& hours) override { return on([&] { return m_files.set_hours(pin, hours); }); }
    Status set_site_limit(std::string_view pin, std::string_view key, std::optional<uint32_t> minutes) override
    {
        return on([&] { return m_files.set_site_limit(pin, key, minutes); });
    }
    Status grant_time(std::string_view pin, TimeRule rule, std::string_view key, uint32_t minutes) override
    {
        return on([&] { return m_files.grant_time(pin, rule, key, minutes); });
    }
    Result<ordered_json> report(std::string_view pin, int64_t days) override { return on([&] { return m_files.report(pin, days); }); }
    Status clear_report(std::string_view pin) override { return on([&] { return m_files.clear_report(pin); }); }
    Status add_seconds(std::string_view key, uint64_t seconds) override { return on([&] { return m_files.add_seconds(key, seconds); }); }
    void add_refusal(std::string_view key) override
    {
        if (reachable)
            m_files.add_refusal(key);
    }
    void save_usage() override { m_files.save_usage(); }
    // What asking for the administrator's policy again answers (no change, by default).
    Result<bool> policy_followed = false;
    Result<bool> follow_policy() override { return policy_followed; }

private:
    template <typename Call>
    auto on(Call call) -> decltype(call())
    {
        if (!reachable)
            return fail(Error::RecordsUnavailable);
        return call();
    }
    FileRecords m_files;
};

// A changed policy whose records cannot be read again: the visit ends and the interface hears
// that the records are out of reach, not that the saved site is not in the list.
TEST_F(AppTest, ARecordsFailureAfterAPolicyChangeSaysSo)
{
    write_file(dir / "nestlane.json", R"({"sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example"}]})");
    auto owned = std::make_unique<ReachableRecords>(dir.path(), clock);
    ReachableRecords& records = *owned;
    App app(std::move(owned), platform, clock);
    ASSERT_TRUE(app.dispatch("open_site", { { "url", "https://kids.example/" } }, "ui"));
    app.on_page_load("https://kids.example/", LoadPhase::Finished);
    platform.take();

    records.policy_followed = fail(Error::RecordsUnavailable);
    app.watch("https://kids.example/");
    const std::vector<ordered_json> sent = platform.take();
    const auto has = [&](const ordered_json& wanted) { return std::find(sent.begin(), sent.end(), wanted) != sent.end(); };
    EXPECT_TRUE(has({ { "shell", "load" }, { "url", "about:blank" } })) << ordered_json(sent).dump();
    EXPECT_TRUE(has({ { "event", "records_unavailable" }, { "payload", nullptr } })) << ordered_json(sent).dump();
    EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [](const ordered_json& each) { return each.value("event", "") == "blocked"; }))
        << ordered_json(sent).dump();
}

// Records out of reach: no list, nothing opens, a visit under way ends at the next tick and the
// interface hears why; every parent command answers so. Back again, all is as it was.
TEST_F(AppTest, RecordsOutOfReachOpenNothing)
{
    write_file(dir / "nestlane.json", R"({"sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example"}]})");
    auto owned = std::make_unique<ReachableRecords>(dir.path(), clock);
    ReachableRecords& records = *owned;
    App app(std::move(owned), platform, clock);
    ASSERT_TRUE(app.dispatch("set_first_pin", { { "pin", "1234" } }, "ui"));
    ASSERT_TRUE(app.dispatch("set_search_enabled", { { "pin", "1234" }, { "enabled", true } }, "ui"));
    ASSERT_TRUE(app.dispatch("open_site", { { "url", "https://kids.example/" } }, "ui"));
    app.on_page_load("https://kids.example/", LoadPhase::Finished);
    platform.take();

    records.reachable = false;
    app.tick();
    EXPECT_EQ(platform.take(), (std::vector<ordered_json> { { { "shell", "load" }, { "url", "about:blank" } },
                                   { { "shell", "title" }, { "text", "Nestlane" } }, { { "shell", "layout" }, { "full", true } },
                                   { { "event", "records_unavailable" }, { "payload", nullptr } } }));
    Reply state = app.dispatch("get_state", json::object(), "ui");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["sites"], ordered_json::array());
    EXPECT_EQ((*state)["recordsUnavailable"], true);
    EXPECT_FALSE(app.allows("https://kids.example/"));
    struct Refused {
        const char* command;
        json arguments;
    };
    for (const Refused& refused : { Refused { "open_site", { { "url", "https://kids.example/" } } }, Refused { "search", { { "query", "owls" } } },
             Refused { "check_pin", { { "pin", "1234" } } }, Refused { "set_daily_limit", { { "pin", "1234" }, { "minutes", 30u } } },
             Refused { "add_site", { { "pin", "1234" }, { "name", "" }, { "address", "owls.example" }, { "exact", false } } },
             Refused { "clear_site_data", { { "pin", "1234" } } } })
        EXPECT_EQ(app.dispatch(refused.command, refused.arguments, "ui"), Reply(tl::unexpected(std::string("records_unavailable"))))
            << refused.command;

    records.reachable = true;
    state = app.dispatch("get_state", json::object(), "ui");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["sites"].size(), 1u);
    EXPECT_FALSE(state->contains("recordsUnavailable"));
    EXPECT_TRUE(app.allows("https://kids.example/"));
}

} // namespace
} // namespace nestlane
