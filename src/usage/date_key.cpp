#include "usage/date_key.hpp"

#include <cstdio>
#include <ctime>

namespace nestlane {

std::chrono::year_month_day local_date(Clock::WallTime when)
{
    using namespace std::chrono;
    // Whole seconds, rounded down, so a moment just before an epoch second never lands on the
    // next one.
    auto seconds_since_epoch = floor<seconds>(when).time_since_epoch().count();
    auto as_time_t = static_cast<std::time_t>(seconds_since_epoch);
    // localtime_r does not promise to look at TZ again; tzset makes a changed TZ count at once.
    ::tzset();
    std::tm local {};
    if (::localtime_r(&as_time_t, &local) == nullptr) {
        // Only a moment far outside any calendar the C library handles gets here; its UTC date
        // is the best answer left, and it keeps this function free of failures.
        return year_month_day(floor<days>(when));
    }
    return year_month_day(year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
        day(static_cast<unsigned>(local.tm_mday)));
}

std::string date_key(std::chrono::year_month_day date)
{
    char text[32];
    int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return std::string(text, static_cast<size_t>(length));
}

std::string date_key(Clock::WallTime when) { return date_key(local_date(when)); }

} // namespace nestlane
