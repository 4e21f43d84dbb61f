/*
 * Checks the report that a usage ledger gives for a window of days ending on a chosen date. The
 * tests fill a ledger in memory, ask for a report and compare its day list, its ranked site and
 * refusal totals, or its whole JSON text. Together they cover the limits on the window's length,
 * the order of ties, totals that would overflow, and windows that cross clock changes and month or
 * year ends.
 */
#include <gtest/gtest.h>

#include <limits>

#include "berlin_time.hpp"
#include "usage/date_key.hpp"
#include "usage/usage.hpp"

namespace nestlane {
namespace {

using namespace std::chrono;
using testing::utc;

std::vector<std::string> dates_of(const UsageReport& report)
{
    std::vector<std::string> out;
    for (const DayTotal& day : report.days)
        out.push_back(day.date);
    return out;
}

// Builds the expected dates by counting in sys_days, which knows neither time zones nor clock
// changes, so the result does not depend on the zone the process runs in.
std::vector<std::string> consecutive_dates(year_month_day first, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(date_key(year_month_day(sys_days(first) + days(i))));
    return out;
}

TEST(UsageReportTest, WindowLengthIsClampedAndEveryDayIsListed)
{
    const year_month_day today = 2024y / May / 20d;
    struct Case {
        const char* name;
        int64_t days;
        int expected;
    };
    // The two extreme integers matter because arithmetic on the requested length before it is
    // limited to 1 to 30 could overflow.
    const Case cases[] = {
        { "zero gives today", 0, 1 },
        { "negative gives today", -5, 1 },
        { "smallest integer gives today", std::numeric_limits<int64_t>::min(), 1 },
        { "one", 1, 1 },
        { "a week", 7, 7 },
        { "thirty", 30, 30 },
        { "thirty-one gives thirty", 31, 30 },
        { "a year gives thirty", 365, 30 },
        { "largest integer gives thirty", std::numeric_limits<int64_t>::max(), 30 },
    };
    // Nothing is ever added to this ledger, so each listed day comes from the window itself and
    // not from stored data.
    const Usage empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UsageReport report = empty.report(c.days, today);
        // Today counts as part of the window: seven days ending on 20 May begin six days earlier,
        // on 14 May.
        const year_month_day first = year_month_day(sys_days(today) - days(c.expected - 1));
        EXPECT_EQ(dates_of(report), consecutive_dates(first, c.expected));
        for (const DayTotal& day : report.days)
            EXPECT_EQ(day.seconds, 0u) << day.date;
        EXPECT_TRUE(report.sites.empty());
        EXPECT_TRUE(report.blocked.empty());
    }
    // Pins the exact text, including the member order and the empty arrays that stand for no sites
    // and no refusals.
    EXPECT_EQ(report_to_json(empty.report(7, today)).dump(),
        R"({"days":[{"date":"2024-05-14","seconds":0},{"date":"2024-05-15","seconds":0},)"
        R"({"date":"2024-05-16","seconds":0},{"date":"2024-05-17","seconds":0},{"date":"2024-05-18","seconds":0},)"
        R"({"date":"2024-05-19","seconds":0},{"date":"2024-05-20","seconds":0}],"sites":[],"blocked":[]})");
}

TEST(UsageReportTest, TotalsOverTheWindowRankedWithTiesInKeyOrder)
{
    Usage usage;
    // Outside a three-day window ending on 20 May: before it, after it, and a key that is no date.
    usage.add_seconds("2024-05-17", "old.example", 1000);
    usage.add_blocked("2024-05-17", "old.example");
    usage.add_seconds("2024-05-21", "future.example", 1000);
    // As text, "someday" sorts after dates that begin with a digit, so a window checked only at
    // its lower end would let it in.
    usage.add_seconds("someday", "odd.example", 1000);

    // Expected day totals: 30 + 20 = 50 on 18 May, and 30 + 50 + 20 + 10 + 0 = 110 on 20 May.
    // Nothing is added for 19 May, which must still be listed with 0.
    usage.add_seconds("2024-05-18", "b.example", 30);
    usage.add_seconds("2024-05-18", "c.example", 20);
    usage.add_blocked("2024-05-18", "z.example");
    usage.add_blocked("2024-05-18", "y.example");
    usage.add_seconds("2024-05-20", "c.example", 30);
    usage.add_seconds("2024-05-20", "a.example", 50);
    usage.add_seconds("2024-05-20", "b.example", 20);
    usage.add_seconds("2024-05-20", "B.example", 10);
    // A site with zero seconds is still an entry, so it is ranked last instead of being left out.
    usage.add_seconds("2024-05-20", "d.example", 0);
    usage.add_blocked("2024-05-20", "y.example");
    usage.add_blocked("2024-05-20", "x.example");
    usage.add_blocked("2024-05-20", "x.example");
    usage.add_blocked("2024-05-20", "w.example");

    // a, b and c tie at 50 (b and c over two days) and stay in key order; "B" sorts before "a" by byte.
    // x and y tie at 2 refusals; w and z tie at 1.
    EXPECT_EQ(report_to_json(usage.report(3, 2024y / May / 20d)).dump(),
        R"({"days":[{"date":"2024-05-18","seconds":50},{"date":"2024-05-19","seconds":0},)"
        R"({"date":"2024-05-20","seconds":110}],)"
        R"("sites":[["a.example",50],["b.example",50],["c.example",50],["B.example",10],["d.example",0]],)"
        R"("blocked":[["x.example",2],["y.example",2],["w.example",1],["z.example",1]]})");
}

TEST(UsageReportTest, TiesStayInKeyOrderAmongManySites)
{
    // Enough sites that a sort which is not stable reorders equal totals.
    Usage usage;
    // Keys run from site49 down to site10, so they are added against the expected order. Starting
    // at 10 keeps two digits in each key, which makes byte order equal to number order. The totals
    // are only 0, 10 or 20, giving long runs of ties.
    for (int i = 39; i >= 0; --i) {
        std::string key = "site" + std::to_string(10 + i) + ".example";
        usage.add_seconds("2024-05-20", key, static_cast<uint64_t>(i % 3) * 10);
        for (int j = 0; j < i % 2; ++j)
            usage.add_blocked("2024-05-20", key);
    }
    const UsageReport report = usage.report(1, 2024y / May / 20d);
    // Compares neighbours: the total must fall, or stay equal while the key rises. Equal keys also
    // fail, so a site listed twice is caught.
    auto in_order = [](const auto& ranked) {
        for (size_t i = 1; i < ranked.size(); ++i) {
            const auto& [key_before, before] = ranked[i - 1];
            const auto& [key, total] = ranked[i];
            if (before < total || (before == total && key_before >= key))
                return ::testing::AssertionFailure() << key_before << " before " << key;
        }
        return ::testing::AssertionSuccess();
    };
    EXPECT_EQ(report.sites.size(), 40u);
    EXPECT_TRUE(in_order(report.sites));
    // Only an odd i records a refusal, and just one, so 20 of the 40 keys appear here and all of
    // them tie.
    EXPECT_EQ(report.blocked.size(), 20u);
    EXPECT_TRUE(in_order(report.blocked));
}

TEST(UsageReportTest, TotalsStopAtTheTopOfTheirWidth)
{
    constexpr uint64_t max_seconds = std::numeric_limits<uint64_t>::max();
    constexpr uint32_t max_blocked = std::numeric_limits<uint32_t>::max();
    // Each sum here passes its limit by 5 and would wrap round to 4: the seconds of 20 May, the
    // seconds of "a" over both days, and the refusals of "a".
    Usage usage({}, UsageDays {
                        { "2024-05-19", DayUsage { { { "a", max_seconds } }, { { "a", max_blocked } } } },
                        { "2024-05-20", DayUsage { { { "a", 5 }, { "b", max_seconds } }, { { "a", 5 } } } },
                    });
    const UsageReport report = usage.report(2, 2024y / May / 20d);
    EXPECT_EQ(report.days.back().seconds, max_seconds);
    ASSERT_EQ(report.sites.size(), 2u);
    // "a" and "b" both end at the maximum, so the key decides which comes first.
    EXPECT_EQ(report.sites[0], std::make_pair(std::string("a"), max_seconds));
    EXPECT_EQ(report.blocked, (std::vector<std::pair<std::string, uint32_t>> { { "a", max_blocked } }));
}

TEST(UsageReportTest, WindowCountsCalendarDays)
{
    testing::use_berlin_time();
    struct Case {
        const char* name;
        system_clock::time_point now;
        int64_t days;
        std::vector<std::string> expected;
    };
    // For the first case, 22:30 UTC on 31 March is 00:30 on 1 April in local time. The moment 24
    // hours earlier is 23:30 on 30 March, because the clocks moved forward in between.
    const Case cases[] = {
        // Stepping back from "now" by 24 hours would skip 31 March (a 23-hour day)...
        { "after the spring change", utc(2024y / March / 31d, 22h, 30min), 3,
            { "2024-03-30", "2024-03-31", "2024-04-01" } },
        // ...and list 27 October twice (a 25-hour day).
        { "after the autumn change", utc(2024y / October / 27d, 22h, 30min), 3,
            { "2024-10-25", "2024-10-26", "2024-10-27" } },
        { "across a month end", utc(2024y / May / 2d, 10h), 4,
            { "2024-04-29", "2024-04-30", "2024-05-01", "2024-05-02" } },
        { "across a year end, just after local midnight", utc(2024y / December / 31d, 23h, 15min), 3,
            { "2024-12-30", "2024-12-31", "2025-01-01" } },
        { "across a leap day", utc(2024y / March / 1d, 12h), 3, { "2024-02-28", "2024-02-29", "2024-03-01" } },
        { "across the end of February in a common year", utc(2023y / March / 1d, 12h), 3,
            { "2023-02-27", "2023-02-28", "2023-03-01" } },
    };
    // The cases share this ledger, so their dates must not overlap, or a day would hold more than
    // 10 seconds. Days left by earlier cases also show that the site total ignores dates outside
    // the window.
    Usage usage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& date : c.expected)
            usage.add_seconds(date, "a.example", 10);
        const UsageReport report = usage.report(c.days, local_date(c.now));
        EXPECT_EQ(dates_of(report), c.expected);
        for (const DayTotal& day : report.days)
            EXPECT_EQ(day.seconds, 10u) << day.date;
        // One site gets 10 seconds on each expected day, so a window of four days must total 40.
        const std::vector<std::pair<std::string, uint64_t>> sites { { "a.example", 10 * c.expected.size() } };
        EXPECT_EQ(report.sites, sites);
    }
    // The whole 30-day window across the spring change.
    EXPECT_EQ(dates_of(usage.report(30, 2024y / April / 14d)), consecutive_dates(2024y / March / 16d, 30));
}

} // namespace
} // namespace nestlane
