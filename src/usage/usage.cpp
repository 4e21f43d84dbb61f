/*
 * Keeps usage counts per date in memory and carries them between a ledger file, callers that add
 * to them and a report for display. Loading hands the file's text to parse_usage, and saving
 * writes what serialize_usage makes of the same map. The adding methods create missing entries at
 * zero, add with a ceiling and set the dirty flag, without which save returns before it prunes or
 * writes. Reporting only reads the map, so it neither creates days nor makes the ledger dirty.
 */
#include "usage/usage.hpp"

#include <algorithm>
#include <limits>

#include "common/durable_file.hpp"
#include "usage/date_key.hpp"

namespace nestlane {

using nlohmann::ordered_json;

namespace {

// Counts stop at the top of their width: a wrapped total would show a site that was used all
// day as barely used.
template <typename Count>
Count saturating_add(Count total, Count more)
{
    constexpr Count top = std::numeric_limits<Count>::max();
    // The test subtracts from the top because total + more could wrap before it was compared. For
    // 32 bits, total 4294967290 and more 10 give 4294967290 > 4294967285, so the result is
    // 4294967295.
    return total > top - more ? top : total + more;
}

// Looks up by string_view first, so a std::string is built only for a new key. A new value starts
// at zero or empty. The reference stays valid while other keys are inserted, because std::map does
// not move its nodes; add_all relies on this when it holds a day and fills its inner maps.
template <typename Map>
auto& entry_for(Map& map, std::string_view key)
{
    auto found = map.find(key);
    if (found == map.end())
        found = map.emplace(std::string(key), typename Map::mapped_type {}).first;
    return found->second;
}

// Totals per key, taken in ascending key order, then stably sorted largest first, so equal totals
// stay in ascending byte order of their keys.
template <typename Count>
std::vector<std::pair<std::string, Count>> ranked(const std::map<std::string, Count>& totals)
{
    std::vector<std::pair<std::string, Count>> out(totals.begin(), totals.end());
    auto more = [](const auto& a, const auto& b) { return a.second > b.second; };
    std::stable_sort(out.begin(), out.end(), more);
    return out;
}

uint64_t day_seconds(const DayUsage& day)
{
    uint64_t total = 0;
    for (const auto& [domain, seconds] : day.seconds)
        total = saturating_add(total, seconds);
    return total;
}

} // namespace

ordered_json report_to_json(const UsageReport& report)
{
    ordered_json days = ordered_json::array();
    for (const DayTotal& day : report.days) {
        ordered_json entry = ordered_json::object();
        entry["date"] = day.date;
        entry["seconds"] = day.seconds;
        // Only on a day with any: a day without keeps the reply's earlier form.
        if (day.wrong_pin_tries > 0)
            entry["wrongPinTries"] = day.wrong_pin_tries;
        days.push_back(std::move(entry));
    }
    ordered_json sites = ordered_json::array();
    for (const auto& [domain, seconds] : report.sites)
        sites.push_back(ordered_json::array({ domain, seconds }));
    ordered_json blocked = ordered_json::array();
    for (const auto& [domain, count] : report.blocked)
        blocked.push_back(ordered_json::array({ domain, count }));

    ordered_json out = ordered_json::object();
    out["days"] = std::move(days);
    out["sites"] = std::move(sites);
    out["blocked"] = std::move(blocked);
    return out;
}

Usage::Usage(std::filesystem::path path, UsageDays days)
    : m_path(std::move(path))
    , m_days(std::move(days))
{
}

Usage Usage::load(const std::filesystem::path& path)
{
    std::string text;
    // Either failure still keeps the path, so a later save writes there. The ledger starts clean,
    // so a file that could not be parsed stays on disk until something changes and is saved.
    if (!read_whole_file(path, text))
        return Usage(path);
    auto days = parse_usage(text);
    return Usage(path, days ? std::move(*days) : UsageDays {});
}

void Usage::add_seconds(std::string_view date, std::string_view domain, uint64_t seconds)
{
    m_dirty = true;
    uint64_t& total = entry_for(entry_for(m_days, date).seconds, domain);
    total = saturating_add(total, seconds);
}

void Usage::add_blocked(std::string_view date, std::string_view domain)
{
    m_dirty = true;
    uint32_t& count = entry_for(entry_for(m_days, date).blocked, domain);
    count = saturating_add(count, uint32_t { 1 });
}

void Usage::add_wrong_pin_try(std::string_view date)
{
    m_dirty = true;
    uint32_t& count = entry_for(m_days, date).wrong_pin_tries;
    count = saturating_add(count, uint32_t { 1 });
}

void Usage::add_all(const UsageDays& other)
{
    for (const auto& [date, day] : other) {
        // Set inside the loop, so merging an empty map does not cause a write.
        m_dirty = true;
        DayUsage& into = entry_for(m_days, date);
        for (const auto& [domain, seconds] : day.seconds) {
            uint64_t& total = entry_for(into.seconds, domain);
            total = saturating_add(total, seconds);
        }
        for (const auto& [domain, count] : day.blocked) {
            uint32_t& total = entry_for(into.blocked, domain);
            total = saturating_add(total, count);
        }
        into.wrong_pin_tries = saturating_add(into.wrong_pin_tries, day.wrong_pin_tries);
    }
}

uint64_t Usage::seconds_on(std::string_view date) const
{
    auto found = m_days.find(date);
    return found == m_days.end() ? 0 : day_seconds(found->second);
}

UsageReport Usage::report(int64_t days_wanted, std::chrono::year_month_day today) const
{
    using namespace std::chrono;
    // Clamped as 64 bits before narrowing to int, so 5000000000 becomes 30 instead of a truncated
    // number, and 0 or a negative becomes 1.
    const auto length = static_cast<int>(std::clamp<int64_t>(days_wanted, 1, max_usage_days));
    // Calendar arithmetic on dates, never on clock readings: a day with a daylight-saving change
    // lasts 23 or 25 hours, and stepping back by 24 hours would skip or repeat a date.
    const sys_days last = sys_days(today);

    UsageReport report;
    std::map<std::string, uint64_t> site_seconds;
    std::map<std::string, uint32_t> site_blocked;
    // Counts down to put the oldest day first: length 3 gives offsets 2, 1 and 0, the last being
    // today.
    for (int back = length - 1; back >= 0; --back) {
        std::string date = date_key(year_month_day(last - std::chrono::days(back)));
        auto found = m_days.find(date);
        if (found == m_days.end()) {
            // A day without records still gets a zero entry, so the report has exactly length
            // days.
            report.days.push_back(DayTotal { std::move(date), 0, 0 });
            continue;
        }
        const DayUsage& day = found->second;
        report.days.push_back(DayTotal { std::move(date), day_seconds(day), day.wrong_pin_tries });
        for (const auto& [domain, seconds] : day.seconds) {
            uint64_t& total = site_seconds[domain];
            total = saturating_add(total, seconds);
        }
        for (const auto& [domain, count] : day.blocked) {
            uint32_t& total = site_blocked[domain];
            total = saturating_add(total, count);
        }
    }
    report.sites = ranked(site_seconds);
    report.blocked = ranked(site_blocked);
    return report;
}

void Usage::clear()
{
    m_days.clear();
    // Set even when the map was already empty; otherwise save would return without writing.
    m_dirty = true;
    save();
}

void Usage::save()
{
    if (!m_dirty)
        return;
    // The first key is the smallest in byte order, so 32 days lose their two oldest. This changes
    // the map in memory before the write, so the dropped days stay gone even if writing fails.
    while (m_days.size() > max_usage_days)
        m_days.erase(m_days.begin());
    auto temporary = std::filesystem::path(m_path).replace_extension("tmp");
    // An empty result means success; any other leaves the flag set.
    if (write_file_durably(m_path, temporary, serialize_usage(m_days)).empty())
        m_dirty = false;
}

} // namespace nestlane
