// The one rule for time: each rule alone and together, the days' edges (midnight, the weekday,
// the clock changes), the grants, the warnings and the parent's changes.

#include <functional>

#include <gtest/gtest.h>

#include "../usage/berlin_time.hpp"
#include "outcome.hpp"
#include "time/time_rules.hpp"
#include "temp_dir.hpp"
#include "usage/date_key.hpp"

namespace nestlane {

// Readable failures for the verdict's parts.
void PrintTo(const LocalTime& time, std::ostream* out)
{
    *out << time.date << " (" << weekday_name(time.weekday) << ") " << time.time;
}
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to stand in the
// namespace of the types they print. Moved into the unnamed namespace below, they would no longer
// be found and a failure would fall back to the default printing.
void PrintTo(const TimeWarning& warning, std::ostream* out)
{
    *out << time_rule_name(warning.rule) << " " << warning.threshold << " " << warning.site << " "
         << warning.hours_end;
}
// Prints the cap's key with the seconds left, so a mismatch in a verdict's list of sites shows
// which cap is off and by how much.
void PrintTo(const SiteTimeLeft& site, std::ostream* out) { *out << site.key << " " << site.seconds; }

namespace {

using namespace std::chrono;
using testing::outcome;
using testing::TempDir;
using testing::utc;

// Local times in the tests' zone: UTC+1 in winter (CET), UTC+2 in summer (CEST).
Clock::WallTime cet(year_month_day date, hours hour, minutes minute = {}, seconds second = {})
{
    // Takes the figures as if they were UTC and subtracts the winter offset: 10:00 CET becomes
    // 09:00 UTC. The offset is fixed, so the caller must pick the function that fits the date and
    // hour; nothing here checks it.
    return utc(date, hour, minute, second) - 1h;
}

// The summer counterpart of cet(). On the days of a clock change both are needed, one for the
// hours before the change and one for those after it.
Clock::WallTime cest(year_month_day date, hours hour, minutes minute = {}, seconds second = {})
{
    // 07:00 CEST on the spring change day becomes 05:00 UTC, which is six hours after that day's
    // local midnight (23:00 UTC the evening before), not seven.
    return utc(date, hour, minute, second) - 2h;
}

// The rules as the settings file gives them.
Data rules(const char* text) { return parse_settings(text).value(); }

// One line of a usage ledger: seconds spent on a host during a local day.
struct Spent {
    // The local date as YYYY-MM-DD. It must match the verdict's date for the seconds to count as
    // today's.
    const char* date;
    // A host name. Time on a single page is entered under its host too, as the youtube.com entry
    // further down shows.
    const char* key;
    uint64_t seconds;
};

// Builds the usage that evaluate_time() reads. Entries with the same date and key add up instead
// of replacing each other, and a missing day or key starts from zero.
UsageDays ledger(std::initializer_list<Spent> entries)
{
    UsageDays days;
    for (const Spent& entry : entries)
        days[entry.date].seconds[entry.key] += entry.seconds;
    return days;
}

// The tables' expected dates hang on this one: "2024-01-15" is today, "2024-01-14" yesterday and
// "2024-01-16", a Tuesday, tomorrow. Moving it means changing those texts and the weekday names in
// the settings as well.
constexpr auto monday = 2024y / January / 15d;
// The day before `monday`, so that a visit can run across the midnight between two weekdays with
// different rules.
constexpr auto sunday = 2024y / January / 14d;
constexpr auto spring_change = 2024y / March / 31d; // a Sunday of 23 hours
constexpr auto autumn_change = 2024y / October / 27d; // a Sunday of 25 hours

// Gives every test below the Berlin time zone before it runs. The expected local dates, weekdays
// and opening times depend on it, while cet() and cest() apply fixed offsets and do not look at
// the zone.
class TimeRulesTest : public ::testing::Test {
protected:
    void SetUp() override { testing::use_berlin_time(); }
};

// Each row is one call of evaluate_time() with its own settings, usage and clock. The rows start
// with one rule at a time and end with limit and hours together, where the smaller remainder
// decides.
TEST_F(TimeRulesTest, TheStrictestRuleDecides)
{
    struct Case {
        const char* name;
        const char* settings;
        UsageDays days;
        Clock::WallTime now;
        // Empty in all rows of this table: site caps have their own test below.
        std::optional<std::string> site;
        // In seconds. An empty value means that no rule ends the time today, which differs from 0,
        // where the time is already up.
        std::optional<uint64_t> left;
        std::optional<TimeRule> rule;
        // Given exactly in the rows where nothing is left; while time remains, the verdict must
        // carry no opening time.
        std::optional<LocalTime> opens;
    };
    // Ten minutes used. Against a daily limit of 60 minutes this leaves 3600 - 600 = 3000 seconds,
    // and against a limit of 10 with 15 extra 1500 - 600 = 900.
    const UsageDays ten_minutes_today = ledger({ { "2024-01-15", "kids.example", 600 } });
    // Two rows worth tracing: hours until 23:30 with 60 extra minutes would end at 00:30, but
    // Tuesday begins at 07:00, so the end is cut to midnight and 23:40 leaves 1200 seconds. With
    // 60 minutes allowed and 10 used at 19:10, both limit and hours leave 3000 seconds, and the
    // tie goes to the limit.
    const Case cases[] = {
        // The day's allowance.
        { "no rule", "{}", ten_minutes_today, cet(monday, 10h), {}, std::nullopt, std::nullopt,
            std::nullopt },
        { "daily limit", R"({"daily_limit":60})", ten_minutes_today, cet(monday, 10h), {}, 3000,
            TimeRule::Limit, std::nullopt },
        { "the weekday's own limit overrides the daily one",
            R"({"daily_limit":60,"weekday_limits":{"mon":30}})", ten_minutes_today, cet(monday, 10h), {},
            1200, TimeRule::Limit, std::nullopt },
        { "another weekday's limit does not count",
            R"({"daily_limit":60,"weekday_limits":{"tue":5,"sun":5}})", ten_minutes_today, cet(monday, 10h),
            {}, 3000, TimeRule::Limit, std::nullopt },
        { "a weekday without limit lifts the daily one",
            R"({"daily_limit":60,"weekday_limits":{"mon":null}})", ten_minutes_today, cet(monday, 10h), {},
            std::nullopt, std::nullopt, std::nullopt },
        { "a weekday's limit without a daily one", R"({"weekday_limits":{"mon":15}})", ten_minutes_today,
            cet(monday, 10h), {}, 300, TimeRule::Limit, std::nullopt },
        { "every site's time counts", R"({"daily_limit":30})",
            ledger({ { "2024-01-15", "a.example", 600 }, { "2024-01-15", "b.example", 500 },
                { "2024-01-14", "a.example", 900 } }),
            cet(monday, 10h), {}, 700, TimeRule::Limit, std::nullopt },
        { "limit spent: opens tomorrow at midnight", R"({"daily_limit":10})", ten_minutes_today,
            cet(monday, 10h), {}, 0, TimeRule::Limit, LocalTime { "2024-01-16", Weekday::Tue, "00:00" } },
        { "more used than allowed is still 0", R"({"daily_limit":5})", ten_minutes_today, cet(monday, 10h),
            {}, 0, TimeRule::Limit, LocalTime { "2024-01-16", Weekday::Tue, "00:00" } },
        { "limit spent: opens when tomorrow's hours begin",
            R"({"daily_limit":10,"hours":{"tue":{"from":"07:15","to":"20:00"}}})", ten_minutes_today,
            cet(monday, 10h), {}, 0, TimeRule::Limit, LocalTime { "2024-01-16", Weekday::Tue, "07:15" } },
        { "today's extra time counts", R"({"daily_limit":10,"extra":["2024-01-15",15]})", ten_minutes_today,
            cet(monday, 10h), {}, 900, TimeRule::Limit, std::nullopt },
        { "yesterday's extra time does not", R"({"daily_limit":10,"extra":["2024-01-14",15]})",
            ten_minutes_today, cet(monday, 10h), {}, 0, TimeRule::Limit,
            LocalTime { "2024-01-16", Weekday::Tue, "00:00" } },
        { "extra time without a limit changes nothing",
            R"({"weekday_limits":{"mon":null},"extra":["2024-01-15",15]})", ten_minutes_today,
            cet(monday, 10h), {}, std::nullopt, std::nullopt, std::nullopt },

        // The hours.
        { "within the hours", R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})", {}, cet(monday, 19h), {},
            3600, TimeRule::Hours, std::nullopt },
        { "at their beginning", R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})", {}, cet(monday, 7h), {},
            13 * 3600, TimeRule::Hours, std::nullopt },
        { "a second before they begin: opens today", R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})", {},
            cet(monday, 6h, 59min, 59s), {}, 0, TimeRule::Hours,
            LocalTime { "2024-01-15", Weekday::Mon, "07:00" } },
        { "a second before they end", R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})", {},
            cet(monday, 19h, 59min, 59s), {}, 1, TimeRule::Hours, std::nullopt },
        { "a tick exactly at their end",
            R"({"hours":{"mon":{"from":"07:00","to":"20:00"},"tue":{"from":"06:30","to":"20:00"}}})", {},
            cet(monday, 20h), {}, 0, TimeRule::Hours, LocalTime { "2024-01-16", Weekday::Tue, "06:30" } },
        { "after them, the next day without hours opens at midnight",
            R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})", {}, cet(monday, 22h), {}, 0,
            TimeRule::Hours, LocalTime { "2024-01-16", Weekday::Tue, "00:00" } },
        { "a fraction of a second before the end still leaves a second",
            R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})", {}, cet(monday, 19h, 59min, 59s) + 900ms,
            {}, 1, TimeRule::Hours, std::nullopt },
        { "another weekday's hours do not count",
            R"({"hours":{"tue":{"from":"00:00","to":"24:00"},"wed":{"from":"07:00","to":"08:00"}}})", {},
            cet(monday, 22h), {}, std::nullopt, std::nullopt, std::nullopt },
        { "today's hours extra ends them later",
            R"({"hours":{"mon":{"from":"07:00","to":"20:00"}},"hours_extra":["2024-01-15",30]})", {},
            cet(monday, 20h, 10min), {}, 1200, TimeRule::Hours, std::nullopt },
        { "yesterday's hours extra does not",
            R"({"hours":{"mon":{"from":"07:00","to":"20:00"}},"hours_extra":["2024-01-14",30]})", {},
            cet(monday, 20h, 10min), {}, 0, TimeRule::Hours,
            LocalTime { "2024-01-16", Weekday::Tue, "00:00" } },
        { "hours extra does not move the beginning",
            R"({"hours":{"mon":{"from":"07:00","to":"20:00"}},"hours_extra":["2024-01-15",30]})", {},
            cet(monday, 6h, 45min), {}, 0, TimeRule::Hours,
            LocalTime { "2024-01-15", Weekday::Mon, "07:00" } },
        { "hours extra stops at midnight when the next day begins later",
            R"({"hours":{"mon":{"from":"07:00","to":"23:30"},"tue":{"from":"07:00","to":"20:00"}},"hours_extra":["2024-01-15",60]})",
            {}, cet(monday, 23h, 40min), {}, 1200, TimeRule::Hours, std::nullopt },
        { "hours until 24:00 before a day that begins at 07:00",
            R"({"hours":{"mon":{"from":"10:00","to":"24:00"},"tue":{"from":"07:00","to":"24:00"}}})", {},
            cet(monday, 23h), {}, 3600, TimeRule::Hours, std::nullopt },
        { "hours until 24:00 before a day that begins at midnight end nothing today",
            R"({"hours":{"mon":{"from":"10:00","to":"24:00"},"tue":{"from":"00:00","to":"08:00"}}})", {},
            cet(monday, 23h), {}, std::nullopt, std::nullopt, std::nullopt },
        { "a day without hours before one that begins at 07:00 ends at midnight",
            R"({"hours":{"tue":{"from":"07:00","to":"20:00"}}})", {}, cet(monday, 23h, 55min), {}, 300,
            TimeRule::Hours, std::nullopt },

        // Both: the earlier end wins; on a tie, the allowance is named.
        { "hours end before the allowance",
            R"({"daily_limit":60,"hours":{"mon":{"from":"07:00","to":"20:00"}}})", ten_minutes_today,
            cet(monday, 19h, 30min), {}, 1800, TimeRule::Hours, std::nullopt },
        { "the allowance ends before the hours",
            R"({"daily_limit":60,"hours":{"mon":{"from":"07:00","to":"20:00"}}})", ten_minutes_today,
            cet(monday, 18h), {}, 3000, TimeRule::Limit, std::nullopt },
        { "both end together", R"({"daily_limit":60,"hours":{"mon":{"from":"07:00","to":"20:00"}}})",
            ten_minutes_today, cet(monday, 19h, 10min), {}, 3000, TimeRule::Limit, std::nullopt },
        { "allowance spent before the hours begin: opens tomorrow",
            R"({"daily_limit":10,"hours":{"mon":{"from":"07:00","to":"20:00"},"tue":{"from":"07:00","to":"20:00"}}})",
            ten_minutes_today, cet(monday, 6h), {}, 0, TimeRule::Limit,
            LocalTime { "2024-01-16", Weekday::Tue, "07:00" } },
        { "hours over with allowance left: opens tomorrow",
            R"({"daily_limit":60,"hours":{"mon":{"from":"07:00","to":"20:00"}}})", ten_minutes_today,
            cet(monday, 21h), {}, 0, TimeRule::Hours, LocalTime { "2024-01-16", Weekday::Tue, "00:00" } },
    };
    for (const Case& c : cases) {
        // The rows share the expectations below, so without the name a failure would not tell
        // which row it came from.
        SCOPED_TRACE(c.name);
        const TimeVerdict verdict = evaluate_time(rules(c.settings), c.days, c.now, c.site);
        // Holds for the whole table because every row's clock is on that Monday, even at 23:55.
        EXPECT_EQ(verdict.date, "2024-01-15");
        EXPECT_EQ(verdict.seconds_left, c.left);
        EXPECT_EQ(verdict.rule, c.rule);
        EXPECT_EQ(verdict.opens, c.opens);
    }
}

// The separate fields must be filled for every rule, not just for the one that decides, so that a
// caller can show them side by side.
TEST_F(TimeRulesTest, EachRuleIsReportedOnItsOwn)
{
    const Data data = rules(
        R"({"daily_limit":60,"hours":{"mon":{"from":"07:00","to":"20:00"}},"hours_extra":["2024-01-15",45],
        "sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example","daily_minutes":20}]})");
    // At 20:05 the hours have been extended from 20:00 to 20:45, so 40 minutes remain; the limit
    // still has 3600 - 600 = 3000 seconds.
    const TimeVerdict verdict
        = evaluate_time(data, ledger({ { "2024-01-15", "kids.example", 600 } }), cet(monday, 20h, 5min));
    EXPECT_EQ(verdict.limit_left, 3000u);
    EXPECT_EQ(verdict.hours_left, 40 * 60u);
    // Minutes since local midnight with today's extra already added: 1200 + 45 = 1245, which is
    // 20:45.
    EXPECT_EQ(verdict.hours_end, 20 * 60 + 45);
    EXPECT_EQ(verdict.site_left, std::nullopt) << "no site given";
    // The capped sites are listed even when no site is asked about: 20 minutes less 600 seconds
    // leaves 600.
    EXPECT_EQ(verdict.sites, (std::vector<SiteTimeLeft> { { "kids.example", 600 } }));
    // The hours' 2400 seconds beat the limit's 3000. The site's 600 would be less still, but a cap
    // only takes part when its site is the one asked about.
    EXPECT_EQ(verdict.seconds_left, 40 * 60u);
    EXPECT_EQ(verdict.rule, TimeRule::Hours);
    EXPECT_EQ(verdict.weekday, Weekday::Mon);
}

TEST_F(TimeRulesTest, ASiteCapCountsTheSiteAndItsSubdomainsBesideTheDaysLimit)
{
    const Data data = rules(R"({"daily_limit":60,"sites":[
        {"name":"Kids","url":"https://kids.example/","domain":"kids.example","daily_minutes":30},
        {"name":"Games","url":"https://games.example/","domain":"games.example"},
        {"name":"Film","url":"https://www.youtube.com/watch?v=abcdefghijk","domain":"youtube.com","exact":true,"daily_minutes":15,"extra":["2024-01-15",10]},
        {"name":"Maths","url":"https://maths.kids.example/","domain":"maths.kids.example","daily_minutes":10}]})");
    // kids.example and its subdomains: 900 seconds; a host that only ends with the same letters
    // is another site; yesterday's time is gone.
    const UsageDays days = ledger({ { "2024-01-15", "kids.example", 480 },
        { "2024-01-15", "maths.kids.example", 420 }, { "2024-01-15", "notkids.example", 900 },
        { "2024-01-15", "youtube.com", 1200 }, { "2024-01-14", "kids.example", 3600 } });
    // Today's entries add up to 480 + 420 + 900 + 1200 = 3000 seconds, so the day has 600 left.
    // The caps leave 1800 - 900 = 900 for kids.example, 600 - 420 = 180 for maths.kids.example
    // and, with ten minutes granted, 1500 - 1200 = 300 for the film.
    const Clock::WallTime now = cet(monday, 15h);

    struct Case {
        const char* name;
        std::optional<std::string> site;
        std::optional<uint64_t> site_left;
        // The key of the cap that applies, not the host asked about: a subdomain reports its
        // parent's key and the single page its full address. Empty when no cap covers the host.
        std::string site_key;
        // Not optional here, because the daily limit is set throughout and so some rule always
        // applies.
        TimeRule rule;
    };
    const Case cases[] = {
        { "no site: only the day's limit", std::nullopt, std::nullopt, "", TimeRule::Limit },
        { "an uncapped site", "games.example", std::nullopt, "", TimeRule::Limit },
        { "a host that only ends with the cap's letters", "notkids.example", std::nullopt, "",
            TimeRule::Limit },
        { "the capped site, with more left than the day", "kids.example", 900, "kids.example",
            TimeRule::Limit },
        { "a subdomain of it", "www2.kids.example", 900, "kids.example", TimeRule::Limit },
        { "within two caps, the stricter", "maths.kids.example", 180, "maths.kids.example", TimeRule::Site },
        { "a single page's cap with today's grant", "youtube.com", 300,
            "https://www.youtube.com/watch?v=abcdefghijk", TimeRule::Site },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeVerdict verdict = evaluate_time(data, days, now, c.site);
        EXPECT_EQ(verdict.site_left, c.site_left);
        EXPECT_EQ(verdict.site_key, c.site_key);
        EXPECT_EQ(verdict.rule, c.rule);
        // 600 is what the day has left. A cap can lower that but not raise it: kids.example has
        // 900 of its own and still gets 600, while maths.kids.example gets 180.
        EXPECT_EQ(verdict.seconds_left, std::min<uint64_t>(600, c.site_left.value_or(600)));
        EXPECT_EQ(verdict.limit_left, 600u);
        // The list is the same whichever site is asked about. It follows the order of the settings
        // and leaves out games.example, which has no cap.
        EXPECT_EQ(verdict.sites,
            (std::vector<SiteTimeLeft> { { "kids.example", 900 },
                { "https://www.youtube.com/watch?v=abcdefghijk", 300 }, { "maths.kids.example", 180 } }));
    }

    // A spent cap closes the site until tomorrow while the day goes on; a spent day names the
    // day's limit even for a spent site.
    const UsageDays spent = ledger({ { "2024-01-15", "kids.example", 1800 } });
    // 1800 seconds use up the 30-minute cap exactly but only half of the day's 3600, so the cap
    // decides.
    TimeVerdict verdict = evaluate_time(data, spent, now, "kids.example");
    EXPECT_EQ(verdict.seconds_left, 0u);
    EXPECT_EQ(verdict.rule, TimeRule::Site);
    EXPECT_EQ(verdict.opens, (LocalTime { "2024-01-16", Weekday::Tue, "00:00" }));
    // The same usage leaves a site without a cap the rest of the day: 3600 - 1800 = 1800.
    EXPECT_EQ(evaluate_time(data, spent, now, "games.example").seconds_left, 1800u);
    // Now the day's limit and the cap are both at zero. As with limit and hours, the tie names the
    // day's limit.
    verdict = evaluate_time(data, ledger({ { "2024-01-15", "kids.example", 3600 } }), now, "kids.example");
    EXPECT_EQ(verdict.rule, TimeRule::Limit);
    EXPECT_EQ(verdict.seconds_left, 0u);
}

// The same settings and usage are judged at three moments around midnight, so the change of day
// alone must switch the limit, the hours and the usage that counts.
TEST_F(TimeRulesTest, AVisitAcrossMidnightMeetsTheNextDaysRules)
{
    const Data data
        = rules(R"({"weekday_limits":{"sun":30,"mon":120},"hours":{"mon":{"from":"07:00","to":"20:00"}}})");
    // Twenty minutes on Sunday leave 1800 - 1200 = 600 of its 30. On Monday they no longer count,
    // so the full 120 minutes, 7200 seconds, are there.
    const UsageDays days = ledger({ { "2024-01-14", "kids.example", 1200 } });
    struct Case {
        const char* name;
        Clock::WallTime now;
        const char* date;
        Weekday weekday;
        std::optional<uint64_t> limit_left;
        // Ten seconds before Monday this is 10, although Sunday has no hours of its own. At 00:00
        // it drops to 0 until 07:00, even though Monday's limit is untouched.
        std::optional<uint64_t> hours_left;
        std::optional<LocalTime> opens;
    };
    const Case cases[] = {
        // Sunday has no hours, Monday's begin at 07:00: Sunday ends at midnight.
        { "Sunday 23:59:50", cet(sunday, 23h, 59min, 50s), "2024-01-14", Weekday::Sun, 600, 10,
            std::nullopt },
        { "Monday 00:00:00", cet(monday, 0h), "2024-01-15", Weekday::Mon, 7200, 0,
            LocalTime { "2024-01-15", Weekday::Mon, "07:00" } },
        { "Monday 07:00", cet(monday, 7h), "2024-01-15", Weekday::Mon, 7200, 13 * 3600, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeVerdict verdict = evaluate_time(data, days, c.now);
        EXPECT_EQ(verdict.date, c.date);
        EXPECT_EQ(verdict.weekday, c.weekday);
        EXPECT_EQ(verdict.limit_left, c.limit_left);
        EXPECT_EQ(verdict.hours_left, c.hours_left);
        EXPECT_EQ(verdict.opens, c.opens);
    }
}

TEST_F(TimeRulesTest, ADayWithAClockChangeKeepsItsHoursByTheLocalClock)
{
    const Data data
        = rules(R"({"hours":{"sun":{"from":"07:00","to":"20:00"},"mon":{"from":"07:00","to":"20:00"}}})");
    struct Case {
        const char* name;
        Clock::WallTime now;
        // Counted to 20:00 on the local clock. It is 0 both before the hours begin and once they
        // have ended.
        uint64_t left;
    };
    const Case cases[] = {
        // On 31 March 2024 the clocks go from 02:00 to 03:00: the day has 23 hours.
        { "spring, 06:59:59 summer time", cest(spring_change, 6h, 59min, 59s), 0 },
        { "spring, 07:00 summer time", cest(spring_change, 7h), 13 * 3600 },
        { "spring, 19:00 summer time", cest(spring_change, 19h), 3600 },
        { "spring, 20:00 summer time", cest(spring_change, 20h), 0 },
        { "spring, 01:30 winter time", cet(spring_change, 1h, 30min), 0 },
        // On 27 October 2024 the clocks go from 03:00 back to 02:00: the day has 25 hours.
        { "autumn, 06:59:59 winter time", cet(autumn_change, 6h, 59min, 59s), 0 },
        { "autumn, 07:00 winter time", cet(autumn_change, 7h), 13 * 3600 },
        { "autumn, 18:00 winter time", cet(autumn_change, 18h), 7200 },
        { "autumn, 19:59:59 winter time", cet(autumn_change, 19h, 59min, 59s), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeVerdict verdict = evaluate_time(data, {}, c.now);
        EXPECT_EQ(verdict.weekday, Weekday::Sun);
        EXPECT_EQ(verdict.hours_left, c.left);
    }

    // A day that ends at midnight ends at the local midnight of either day.
    const Data until_midnight = rules(R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})");
    // From 22:00 to the next local midnight is two hours on both days. Taking the end as 24 hours
    // after the day's start would give 01:00 in spring, three hours away, and 23:00 in autumn, one
    // hour away.
    EXPECT_EQ(evaluate_time(until_midnight, {}, cest(spring_change, 22h)).hours_left, 7200u);
    EXPECT_EQ(evaluate_time(until_midnight, {}, cet(autumn_change, 22h)).hours_left, 7200u);
}

// Ticks of the time keeper: every 10 seconds the site on screen costs 10 seconds, and the
// tracker is fed the verdict.
class WarningsRun {
public:
    // Usage starts empty and the clock at `start`. The first tick is judged ten seconds after
    // that, not at `start` itself.
    WarningsRun(Data data, Clock::WallTime start, std::string site)
        : m_data(std::move(data))
        , m_now(start)
        , m_site(std::move(site))
    {
    }

    // Runs ticks until the time is up or `ticks` have passed; returns the warnings with the
    // number of the tick that gave each.
    std::vector<std::pair<int, TimeWarning>> run(int ticks)
    {
        // Fresh for each call, and ticks count from 1 again, whereas the clock, the usage and the
        // tracker carry on from the call before.
        std::vector<std::pair<int, TimeWarning>> given;
        for (int tick = 1; tick <= ticks; ++tick) {
            // The clock moves before the time is booked, so a tick that crosses midnight books its
            // full ten seconds on the new day.
            m_now += 10s;
            m_days[date_key(m_now)].seconds[m_site] += 10;
            const TimeVerdict verdict = evaluate_time(m_data, m_days, m_now, m_site);
            // The tracker gets the verdict before the loop checks for the end, so it also sees the
            // last tick, the one with nothing left.
            if (auto warning = m_warnings.update(verdict))
                given.emplace_back(tick, *warning);
            if (verdict.time_up())
                break;
        }
        return given;
    }

    // Writable, so a test can grant time between two runs while the usage and the warnings already
    // given are kept.
    Data& data() { return m_data; }
    // Moves the clock without booking any usage for the time skipped.
    void move_to(Clock::WallTime when) { m_now = when; }
    void set_site(std::string site) { m_site = std::move(site); }

private:
    Data m_data;
    UsageDays m_days;
    Clock::WallTime m_now;
    std::string m_site;
    // Lives as long as the run object, because it has to remember across calls to run() which
    // warnings were given.
    TimeWarnings m_warnings;
};

using Given = std::vector<std::pair<int, TimeWarning>>;

TEST_F(TimeRulesTest, WarningsComeOncePerThresholdPerRulePerDay)
{
    // Ten minutes: 5 minutes are left after tick 30, 1 minute after tick 54; tick 60 ends it.
    WarningsRun limit(rules(R"({"daily_limit":10})"), cet(monday, 9h), "kids.example");
    // Tick 30 has used 300 of 600 seconds and tick 54 has used 540, leaving 300 and 60. Tick 60
    // reaches zero and ends the run well before 100.
    EXPECT_EQ(limit.run(100), (Given { { 30, { TimeRule::Limit, 300 } }, { 54, { TimeRule::Limit, 60 } } }));

    // Time granted afterwards does not bring them back the same day...
    limit.data().extra = ExtraTime { "2024-01-15", 10 };
    // The grant doubles the allowance to 1200 seconds with 600 used, so the run passes 300 and 60
    // seconds left a second time, now silently.
    EXPECT_EQ(limit.run(100), Given {});
    // ...but the next day has its own.
    limit.move_to(cet(monday, 23h, 59min, 50s));
    // The first tick lands on 00:00:00 and is booked on the 16th. Monday's grant does not count
    // there, so the allowance is 600 seconds again and the ticks are the same as in the first run.
    EXPECT_EQ(limit.run(100), (Given { { 30, { TimeRule::Limit, 300 } }, { 54, { TimeRule::Limit, 60 } } }));

    // The hours give their end; a visit that begins within the last minute gets only that
    // warning, and a grant that follows brings the 5 minutes' one when they come.
    WarningsRun hours(rules(R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})"),
        cet(monday, 19h, 59min, 3s), "kids.example");
    // Tick 1 is at 19:59:13 with 47 seconds left. That is below both thresholds, but only the
    // nearer one is announced.
    EXPECT_EQ(hours.run(3), (Given { { 1, { TimeRule::Hours, 60, "", "20:00" } } }));
    hours.data().hours_extra = ExtraTime { "2024-01-15", 10 };
    // The clock stands at 19:59:33 and the hours now end at 20:10, 627 seconds away. Tick 32
    // leaves 307 and tick 33 leaves 297, the first value within 300. The one-minute warning was
    // already given and stays away.
    EXPECT_EQ(hours.run(100), (Given { { 33, { TimeRule::Hours, 300, "", "20:10" } } }));

    // A site's cap warns for that site, each site once.
    WarningsRun sites(rules(R"({"daily_limit":60,"sites":[
        {"name":"A","url":"https://a.example/","domain":"a.example","daily_minutes":5},
        {"name":"B","url":"https://b.example/","domain":"b.example","daily_minutes":5}]})"),
        cet(monday, 9h), "a.example");
    // The cap is 300 seconds, so the first tick, with 290 left, is already within the five
    // minutes. Tick 24 leaves 300 - 240 = 60.
    EXPECT_EQ(sites.run(100),
        (Given { { 1, { TimeRule::Site, 300, "a.example" } }, { 24, { TimeRule::Site, 60, "a.example" } } }));
    sites.set_site("b.example");
    // The second site starts with its own 300 seconds and its own warnings, although the first
    // site has had both of its warnings the same day.
    EXPECT_EQ(sites.run(3), (Given { { 1, { TimeRule::Site, 300, "b.example" } } }));
}

// Refused changes come first and must leave both memory and disk alone; then come the accepted
// ones at the edges of their ranges, and last the way grants add up.
TEST_F(TimeRulesTest, TheParentsChangesCheckThenSave)
{
    TempDir dir;
    const auto file = dir / "nestlane.json";
    Store store(file, rules(R"({"sites":[{"name":"K","url":"https://kids.example/","domain":"kids.example"},
        {"name":"P","url":"https://kids.example/p","domain":"kids.example","exact":true}]})"));
    // A copy taken before the refused calls, to compare with afterwards.
    const Data before = store.data();
    // Reads the file again on each call, so comparing it with store.data() proves that a change
    // reached the disk.
    auto saved = [&] { return Store::load(file).data(); };

    WeekdayLimits limits {};
    // One below the smallest limit accepted; 721 is one above the largest. 5 and 720 go through
    // further down.
    on_day(limits, Weekday::Mon) = DayLimit { 4 };
    EXPECT_EQ(outcome(set_weekday_limits(store, limits)), "limit_invalid");
    on_day(limits, Weekday::Mon) = DayLimit { 721 };
    EXPECT_EQ(outcome(set_weekday_limits(store, limits)), "limit_invalid");
    WeekHours hours {};
    // From 10:00 to 10:00, an empty span, is refused.
    on_day(hours, Weekday::Tue) = DayHours { 600, 600 };
    EXPECT_EQ(outcome(set_hours(store, hours)), "hours_invalid");
    EXPECT_EQ(outcome(set_site_limit(store, "kids.example", 4)), "limit_invalid");
    // The minutes are checked before the site is looked up: a bad number for an unknown site
    // reports the number, and only a valid one reports the missing site.
    EXPECT_EQ(outcome(set_site_limit(store, "other.example", 721)), "limit_invalid");
    EXPECT_EQ(outcome(set_site_limit(store, "other.example", 30)), "site_missing");
    // Grants have a narrower range than limits: 0 and 241 are refused, while 1 and 240 are
    // accepted below.
    for (uint32_t minutes : { 0u, 241u }) {
        EXPECT_EQ(outcome(add_hours_extra(store, minutes, "2024-01-15")), "limit_invalid");
        EXPECT_EQ(outcome(add_site_extra(store, "other.example", minutes, "2024-01-15")), "limit_invalid");
    }
    EXPECT_EQ(outcome(add_site_extra(store, "other.example", 5, "2024-01-15")), "site_missing");
    EXPECT_EQ(store.data(), before);
    // Neither creating the store nor a refused change has written the file.
    EXPECT_FALSE(std::filesystem::exists(file));

    on_day(limits, Weekday::Mon) = DayLimit { 5 };
    on_day(limits, Weekday::Sun) = DayLimit { 720 };
    // A day set to "no limit", which lifts the daily limit for that weekday. A weekday left unset
    // would follow the daily limit instead.
    on_day(limits, Weekday::Sat) = DayLimit { std::nullopt };
    ASSERT_TRUE(set_weekday_limits(store, limits));
    // The whole day, from midnight to midnight, is the widest span and must be accepted.
    on_day(hours, Weekday::Tue) = DayHours { 0, minutes_per_day };
    ASSERT_TRUE(set_hours(store, hours));
    // The single page has its own key; the whole site is the first with "kids.example".
    ASSERT_TRUE(set_site_limit(store, "https://kids.example/p", 15));
    ASSERT_TRUE(set_site_limit(store, "kids.example", 720));
    // An empty value takes the cap of 720 away again.
    ASSERT_TRUE(set_site_limit(store, "kids.example", std::nullopt));
    EXPECT_EQ(saved(), store.data());
    EXPECT_EQ(store.data().weekday_limits, limits);
    EXPECT_EQ(store.data().hours, hours);
    EXPECT_EQ(store.data().sites[0].daily_minutes, std::nullopt);
    // Still 15, although the entry for the whole site was set and lifted after it: the two share a
    // domain but not a key.
    EXPECT_EQ(store.data().sites[1].daily_minutes, 15u);

    // Grants add up to 720 minutes a day; one of an earlier day is replaced, not added to.
    for (int grant = 0; grant < 4; ++grant) {
        // Four grants of 240 make 960 minutes, yet the stored sum stops at 720. The grant that
        // goes over still succeeds instead of reporting an error.
        ASSERT_TRUE(add_hours_extra(store, 240, "2024-01-15"));
        ASSERT_TRUE(add_site_extra(store, "https://kids.example/p", 240, "2024-01-15"));
    }
    EXPECT_EQ(store.data().hours_extra, (ExtraTime { "2024-01-15", 720 }));
    EXPECT_EQ(store.data().sites[1].extra, (ExtraTime { "2024-01-15", 720 }));
    // A single minute on the next day shows the replacement: adding to the old value would not
    // give 1.
    ASSERT_TRUE(add_hours_extra(store, 1, "2024-01-16"));
    ASSERT_TRUE(add_site_extra(store, "https://kids.example/p", 15, "2024-01-16"));
    EXPECT_EQ(store.data().hours_extra, (ExtraTime { "2024-01-16", 1 }));
    EXPECT_EQ(store.data().sites[1].extra, (ExtraTime { "2024-01-16", 15 }));
    // Grants for the page must not reach the other entry with the same domain.
    EXPECT_FALSE(store.data().sites[0].extra);
    EXPECT_EQ(saved(), store.data());

    // A grant once the hours have ended counts from the moment it is given; before then, or on a
    // day without hours, it moves their end.
    Store late(dir / "late.json", rules(R"({"hours":{"mon":{"from":"07:00","to":"20:00"}}})"));
    // Given before 20:00, so the 15 minutes are stored as they are and move the end to 20:15.
    ASSERT_TRUE(add_hours_extra(late, 15, cet(monday, 19h, 50min)));
    EXPECT_EQ(late.data().hours_extra, (ExtraTime { "2024-01-15", 15 }));
    // At 21:00:40 the end of 20:15 has passed, and 15 more minutes on top of it would already be
    // over. The stored extra has to reach from 20:00 to 21:15, which is 75 minutes; the seconds of
    // the current minute are dropped.
    ASSERT_TRUE(add_hours_extra(late, 15, cet(monday, 21h, 0min, 40s)));
    EXPECT_EQ(late.data().hours_extra, (ExtraTime { "2024-01-15", 60 + 15 }));
    EXPECT_EQ(evaluate_time(late.data(), {}, cet(monday, 21h)).hours_left, 15u * 60);
    // Tuesday has no hours that could have ended, so even at 21:00 the grant is stored as plain 30
    // minutes, and Monday's 75 are replaced.
    ASSERT_TRUE(add_hours_extra(late, 30, cet(2024y / January / 16d, 21h)));
    EXPECT_EQ(late.data().hours_extra, (ExtraTime { "2024-01-16", 30 }));

    // Lifting a cap keeps the site's grant, as lifting the daily limit keeps the extra time.
    ASSERT_TRUE(set_site_limit(store, "https://kids.example/p", std::nullopt));
    EXPECT_EQ(store.data().sites[1].extra, (ExtraTime { "2024-01-16", 15 }));
}

TEST_F(TimeRulesTest, AChangeThatCannotBeSavedStaysInEffect)
{
    TempDir dir;
    // A file stands where the settings path needs a folder, so saving fails whatever rights the
    // test runs with, even as root.
    testing::write_file(dir / "blocker", "");
    Store store(dir / "blocker" / "nestlane.json",
        rules(R"({"sites":[{"name":"K","url":"u","domain":"kids.example"}]})"));
    // The error reports the failed save alone; the new value is not rolled back, so the caller
    // must not read "save_failed" as "nothing changed".
    EXPECT_EQ(outcome(set_site_limit(store, "kids.example", 30)), "save_failed");
    EXPECT_EQ(outcome(add_hours_extra(store, 30, "2024-01-15")), "save_failed");
    // Both changes are in memory, so the second failed save did not undo the first.
    EXPECT_EQ(store.data().sites[0].daily_minutes, 30u);
    EXPECT_EQ(store.data().hours_extra, (ExtraTime { "2024-01-15", 30 }));
}

} // namespace
} // namespace nestlane
