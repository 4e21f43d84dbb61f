/*
 * Checks how moments and calendar dates become YYYY-MM-DD keys in a local time zone. Moments are
 * written in UTC, so each expected key shows the shift to local time. The zone is process-wide
 * state that the fixture sets and one test replaces midway.
 */
#include <gtest/gtest.h>

#include "berlin_time.hpp"
#include "usage/date_key.hpp"

namespace nestlane {
namespace {

using namespace std::chrono;
using testing::utc;

class DateKeyTest : public ::testing::Test {
protected:
    // Runs before each test, so the UTC0 zone left by FollowsAChangeOfTimeZone does not reach the
    // next one here.
    void SetUp() override { testing::use_berlin_time(); }
};

TEST_F(DateKeyTest, IsTheLocalCalendarDate)
{
    struct Case {
        const char* name;
        system_clock::time_point when;
        const char* expected;
    };
    const Case cases[] = {
        { "winter evening, local 23:59:59", utc(2024y / January / 15d, 22h, 59min, 59s), "2024-01-15" },
        { "winter, local midnight", utc(2024y / January / 15d, 23h), "2024-01-16" },
        { "summer, local midnight is 22:00 UTC", utc(2024y / June / 30d, 22h), "2024-07-01" },
        { "summer, local 23:59:59", utc(2024y / June / 30d, 21h, 59min, 59s), "2024-06-30" },
        { "new year comes an hour before UTC's", utc(2024y / December / 31d, 23h, 30min), "2025-01-01" },
        { "leap day", utc(2024y / February / 29d, 12h), "2024-02-29" },
        { "first morning after the spring change", utc(2024y / March / 31d, 1h), "2024-03-31" },
        { "last hour of the long autumn day", utc(2024y / October / 27d, 22h, 59min), "2024-10-27" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(date_key(c.when), c.expected);
    }
}

TEST_F(DateKeyTest, FormatsCalendarDatesWithFourDigitYears)
{
    EXPECT_EQ(date_key(2024y / February / 29d), "2024-02-29");
    EXPECT_EQ(date_key(999y / March / 1d), "0999-03-01");
}

TEST_F(DateKeyTest, FollowsAChangeOfTimeZone)
{
    const auto when = utc(2024y / May / 1d, 23h, 30min);
    EXPECT_EQ(date_key(when), "2024-05-02");
    ::setenv("TZ", "UTC0", 1);
    // The moment is 01:30 on 2 May in summer time but 23:30 on 1 May in UTC; a zone remembered
    // from the first call would fail here.
    EXPECT_EQ(date_key(when), "2024-05-01");
}

TEST_F(DateKeyTest, MomentsBeforeTheEpochRoundDown)
{
    // Half a second before local midnight of 1 January 1970 is still the last day of 1969.
    const auto when = utc(1969y / December / 31d, 22h, 59min, 59s) + 500ms;
    // Cutting the negative fraction toward zero would give local midnight, and so 1970-01-01.
    EXPECT_EQ(date_key(when), "1969-12-31");
}

} // namespace
} // namespace nestlane
