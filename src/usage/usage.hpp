#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace nestlane {

inline constexpr std::string_view usage_file_name = "usage.json";
// The ledger keeps this many days (the newest ones) when it is saved; a report covers at most
// as many.
inline constexpr size_t max_usage_days = 30;

// One day of the ledger, keyed by domain key. std::less<> lets callers look up with a
// string_view; std::string's ordering is byte order, which is the file's and the report's order.
struct DayUsage {
    std::map<std::string, uint64_t, std::less<>> seconds;
    std::map<std::string, uint32_t, std::less<>> blocked;
    // Wrong PINs typed that day (of the parent's prompt, or of anyone trying).
    uint32_t wrong_pin_tries = 0;

    bool operator==(const DayUsage&) const = default;
};

// The days of the ledger by date key; for date keys, byte order is oldest first.
using UsageDays = std::map<std::string, DayUsage, std::less<>>;

struct DayTotal {
    std::string date;
    uint64_t seconds = 0;
    uint32_t wrong_pin_tries = 0;

    bool operator==(const DayTotal&) const = default;
};

// The parent's report over a window of days ending today.
struct UsageReport {
    std::vector<DayTotal> days; // oldest first, today last, every day of the window
    std::vector<std::pair<std::string, uint64_t>> sites; // most seconds first, ties by key
    std::vector<std::pair<std::string, uint32_t>> blocked; // most refusals first, ties by key

    bool operator==(const UsageReport&) const = default;
};

// {"days":[{"date":..,"seconds":..},..],"sites":[[key,seconds],..],"blocked":[[key,count],..]},
// members in that order; a day with wrong PIN tries has "wrongPinTries":N after its seconds.
nlohmann::ordered_json report_to_json(const UsageReport& report);

// The file form: compact JSON, days in ascending key order, each day as
// {"seconds":{...},"blocked":{...}} with ascending inner keys, and "wrong_pin_tries":N after them
// on a day that has any (a member that earlier versions ignore).
std::string serialize_usage(const UsageDays& days);
// Reads a ledger file; nullopt when the text is not a valid ledger (usage_file.cpp lists the rules).
std::optional<UsageDays> parse_usage(std::string_view text);

// The usage ledger: seconds spent and pages refused per local date and site, and its file. It is
// not thread-safe by itself; the program keeps it behind its own mutex.
class Usage {
public:
    Usage() = default;
    explicit Usage(std::filesystem::path path, UsageDays days = {});

    // Never fails: a missing, unreadable or invalid file gives an empty ledger. Nothing is
    // pruned and nothing is written; the ledger starts clean.
    static Usage load(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return m_path; }
    const UsageDays& days() const { return m_days; }
    // True when the days changed since the last successful save.
    bool dirty() const { return m_dirty; }

    // Both create the day and the site's entry when missing (even when adding zero) and mark the
    // ledger dirty. Counts stop at the largest value of their width instead of wrapping round.
    void add_seconds(std::string_view date, std::string_view domain, uint64_t seconds);
    void add_blocked(std::string_view date, std::string_view domain);
    void add_wrong_pin_try(std::string_view date);
    // Adds every count of `other` to this ledger's (days, sites and wrong tries alike).
    void add_all(const UsageDays& other);

    // The sum of the day's seconds; 0 for a day without records.
    uint64_t seconds_on(std::string_view date) const;

    // The report for `days_wanted` (clamped to 1 ... 30) consecutive calendar dates ending with `today`.
    // Callers pass local_date(clock.wall_now()); the window is counted in calendar days, so
    // changes of daylight-saving time cannot skip or repeat a date.
    UsageReport report(int64_t days_wanted, std::chrono::year_month_day today) const;

    // Removes every day and saves at once.
    void clear();

    // Writes the file when something changed: first drops the oldest days beyond 30, then writes
    // durably through the temporary file beside it (the path with the extension "tmp"). A failure
    // is silent and leaves the ledger dirty, so the next save tries again with the then current
    // days.
    void save();

private:
    std::filesystem::path m_path;
    UsageDays m_days;
    bool m_dirty = false;
};

} // namespace nestlane
