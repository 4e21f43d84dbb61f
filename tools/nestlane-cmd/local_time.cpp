#include "local_time.hpp"

#include <ctime>

namespace nestlane::tools {

namespace {

// The number written at text[start, start + digits), or -1 when one of those bytes is no digit.
int read_number(std::string_view text, size_t start, size_t digits)
{
    int value = 0;
    for (size_t i = start; i < start + digits; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<Clock::WallTime> parse_local_time(std::string_view text)
{
    // Positions of the fixed separators in "YYYY-MM-DD HH:MM:SS".
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = read_number(text, 0, 4);
    const int month = read_number(text, 5, 2);
    const int day = read_number(text, 8, 2);
    const int hour = read_number(text, 11, 2);
    const int minute = read_number(text, 14, 2);
    const int second = read_number(text, 17, 2);
    if (year < 1970 || month < 1 || day < 1 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;

    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1; // let the zone decide whether summer time applies
    ::tzset();
    const std::time_t moment = std::mktime(&fields);
    if (moment == static_cast<std::time_t>(-1))
        return std::nullopt;

    // mktime normalises what it cannot represent (the 30th of February becomes a day in March,
    // a skipped hour moves by one); reading the moment back shows whether that happened.
    std::tm back {};
    if (!::localtime_r(&moment, &back))
        return std::nullopt;
    if (back.tm_year != year - 1900 || back.tm_mon != month - 1 || back.tm_mday != day || back.tm_hour != hour
        || back.tm_min != minute || back.tm_sec != second)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(moment);
}

} // namespace nestlane::tools
