// Fuzz target for the usage ledger's file reader. The input is the content of a "usage.json".
// Whatever it holds, reading must end in a ledger or a refusal without a crash. A ledger that is
// read must survive its own file form: writing it and reading it back gives the same days, and
// writing those again gives the same bytes. A report over it, for a window ending on the newest
// day the file names, must agree with the per-day totals and must turn into JSON without throwing
// (its keys came from the reader, so they are valid UTF-8). Any broken promise aborts.

#include "usage/usage.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace nestlane;

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b = {})
{
    std::fprintf(stderr, "usage fuzzer: %s\n  %.*s\n  %.*s\n", what, static_cast<int>(a.size()), a.data(),
        static_cast<int>(b.size()), b.data());
    std::abort();
}

// The calendar date a key names, when it is a "YYYY-MM-DD" key of a valid date.
std::optional<std::chrono::year_month_day> date_of(std::string_view key)
{
    if (key.size() != 10 || key[4] != '-' || key[7] != '-')
        return std::nullopt;
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    auto number = [&](size_t at, size_t length, auto& out) {
        auto result = std::from_chars(key.data() + at, key.data() + at + length, out);
        return result.ec == std::errc {} && result.ptr == key.data() + at + length;
    };
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day))
        return std::nullopt;
    const std::chrono::year_month_day date { std::chrono::year(year), std::chrono::month(month),
        std::chrono::day(day) };
    if (!date.ok())
        return std::nullopt;
    return date;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto days = parse_usage(text);
    if (!days)
        return 0;

    const std::string written = serialize_usage(*days);
    const auto again = parse_usage(written);
    if (!again)
        fail("the written form is not read back", text, written);
    if (*again != *days)
        fail("the written form reads back as another ledger", text, written);
    if (serialize_usage(*again) != written)
        fail("writing is not stable", written, serialize_usage(*again));

    std::optional<std::chrono::year_month_day> newest;
    for (const auto& [key, day] : *days) {
        if (auto date = date_of(key))
            newest = date;
    }
    const Usage usage({}, *days);
    using namespace std::chrono_literals;
    const std::chrono::year_month_day fallback = 2024y / std::chrono::May / 20d;
    const UsageReport report = usage.report(30, newest.value_or(fallback));
    if (report.days.size() != 30)
        fail("the report does not list 30 days", text);
    for (const DayTotal& total : report.days) {
        if (total.seconds != usage.seconds_on(total.date))
            fail("a day's total differs from seconds_on", text, total.date);
    }
    (void)report_to_json(report).dump();
    return 0;
}
