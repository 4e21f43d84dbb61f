#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace nestlane::testing {

// Every test of this binary runs in Central European time, given as a POSIX rule so it needs no
// time zone database: UTC+1 in winter, UTC+2 from the last Sunday of March to the last Sunday of
// October. A zone away from UTC shows whether dates are local.
inline void use_berlin_time()
{
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
}

// A moment given in UTC.
inline std::chrono::system_clock::time_point utc(std::chrono::year_month_day date, std::chrono::hours hour,
    std::chrono::minutes minute = {}, std::chrono::seconds second = {})
{
    return std::chrono::sys_days(date) + hour + minute + second;
}

} // namespace nestlane::testing
