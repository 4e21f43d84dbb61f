#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/clock.hpp"
#include "common/errors.hpp"

namespace nestlane {

inline constexpr size_t max_sites = 200;
inline constexpr size_t max_image_bytes = 400000;
inline constexpr size_t max_language_bytes = 16;
inline constexpr std::string_view settings_file_name = "nestlane.json";
inline constexpr std::string_view settings_temporary_name = "nestlane.tmp";

// The bounds of the time rules, in minutes: an allowance (of a day, a weekday or one site), one
// grant of extra time, and the running total of one kind of grant on one day.
inline constexpr uint32_t min_limit_minutes = 5;
inline constexpr uint32_t max_limit_minutes = 720;
inline constexpr uint32_t max_grant_minutes = 240;
inline constexpr uint32_t max_granted_per_day = 720;
// Minutes after local midnight; the end of the day is 24:00.
inline constexpr uint16_t minutes_per_day = 1440;

// Extra minutes granted for one local calendar date ("%Y-%m-%d").
struct ExtraTime {
    std::string date;
    uint32_t minutes = 0;

    bool operator==(const ExtraTime&) const = default;
};

// One saved site. A whole site (exact false) stands for its domain and every subdomain; a single
// page (exact true) stands for its url alone.
struct Site {
    std::string name;
    std::string url;
    std::string domain;
    std::optional<std::string> image;
    bool exact = false;
    // A cap on the time spent on this site's domain (and its subdomains) each day, 5 to 720
    // minutes, while the other sites stay open; and the extra minutes a parent granted this
    // site for one day. Both are left out of the file when absent.
    std::optional<uint32_t> daily_minutes;
    std::optional<ExtraTime> extra;
    // Set by an administrator's policy (never by a parent, and never written to an account's own
    // file): the interface shows it as such, and no parent's command changes it.
    bool managed = false;

    // Commands name a site by its key: the url of a single page, the domain of a whole site.
    const std::string& key() const { return exact ? url : domain; }

    bool operator==(const Site&) const = default;
};

// The days of the week, in the order the settings file names them.
enum class Weekday : uint8_t {
    Mon,
    Tue,
    Wed,
    Thu,
    Fri,
    Sat,
    Sun,
};
inline constexpr size_t days_per_week = 7;

// "mon" ... "sun", the names of the file and of the commands.
std::string_view weekday_name(Weekday day);
std::optional<Weekday> weekday_from_name(std::string_view name);

// The allowance a weekday names for itself: minutes (5 to 720), or no limit at all on that day.
struct DayLimit {
    std::optional<uint32_t> minutes;

    bool operator==(const DayLimit&) const = default;
};

// One entry per weekday, indexed by Weekday; a day without an entry takes `daily_limit`.
using WeekdayLimits = std::array<std::optional<DayLimit>, days_per_week>;

// The hours of one day: the program may be used from `from` until `to`, both in minutes after
// local midnight by the wall clock, 0 <= from < to <= 1440 (24:00).
struct DayHours {
    uint16_t from = 0;
    uint16_t to = minutes_per_day;

    bool operator==(const DayHours&) const = default;
};

// One entry per weekday, indexed by Weekday; a day without an entry has no hours rule.
using WeekHours = std::array<std::optional<DayHours>, days_per_week>;

template <typename Entry>
const std::optional<Entry>& on_day(const std::array<std::optional<Entry>, days_per_week>& week, Weekday day)
{
    return week[static_cast<size_t>(day)];
}

template <typename Entry>
std::optional<Entry>& on_day(std::array<std::optional<Entry>, days_per_week>& week, Weekday day)
{
    return week[static_cast<size_t>(day)];
}

template <typename Entry> bool names_any_day(const std::array<std::optional<Entry>, days_per_week>& week)
{
    for (const auto& entry : week) {
        if (entry)
            return true;
    }
    return false;
}

// YouTube's Restricted Mode, which the content webview asks YouTube for on every request to its
// hosts (the "YouTube-Restrict" header): a filter YouTube runs, not the program's own judgement.
enum class YoutubeRestrict : uint8_t {
    Strict,
    Moderate,
    Off,
};

// "strict", "moderate", "off": the names of the file, the commands and the policy.
std::string_view youtube_restrict_name(YoutubeRestrict mode);
std::optional<YoutubeRestrict> youtube_restrict_from_name(std::string_view name);

// The settings record; also the members of the settings file, in this order.
struct Data {
    std::vector<Site> sites;
    std::optional<std::string> pin_hash;
    std::optional<std::string> language;
    std::optional<uint32_t> daily_limit;
    std::optional<ExtraTime> extra;
    bool search_off = false;
    // The finer time rules. Each is written after the members above and only when it holds
    // something, so a file that uses none of them keeps the form earlier versions wrote, and
    // earlier versions, which ignore members they do not know, still read one that does.
    WeekdayLimits weekday_limits {};
    WeekHours hours {};
    // Extra minutes for one day's hours: that day's hours end this much later.
    std::optional<ExtraTime> hours_extra;
    // Written only when a parent chose other than strict.
    YoutubeRestrict youtube = YoutubeRestrict::Strict;

    bool operator==(const Data&) const = default;
};

// The PIN lock-out lives in memory only: a restart ends it.
struct PinLockout {
    std::optional<Clock::MonotonicTime> locked_until;
    uint32_t wrong_tries = 0;
};

// Whether a new site stands for the same thing as a saved one of the same kind.
using SameSiteTest = std::function<bool(const Site& saved, const Site& added)>;

// The plain test: equal keys. Address parsing supplies a finer one for single pages.
bool same_key(const Site& saved, const Site& added);

// The file forms. A site is written as name, url, domain, then image only when present and exact
// only when true; that is also its form in command replies.
nlohmann::ordered_json site_to_json(const Site& site);
std::string serialize_settings(const Data& data);
// Strict reading: nullopt for anything that is not a valid settings file.
std::optional<Data> parse_settings(std::string_view text);

// "HH:MM" with two digits each, 00:00 to 24:00; nullopt for anything else.
std::optional<uint16_t> parse_time_of_day(std::string_view text);
// Minutes after midnight as "HH:MM"; the end of the day is "24:00".
std::string format_time_of_day(uint16_t minutes);

// The values the time rules accept: every named weekday 5 to 720 minutes or no limit
// ("limit_invalid"); every day's hours with from < to <= 24:00 ("hours_invalid").
Status check_weekday_limits(const WeekdayLimits& limits);
Status check_hours(const WeekHours& hours);

// The forms of the week's rules, shared by the file and the commands: {"mon": 60, "sun": null}
// and {"mon": {"from": "07:30", "to": "19:00"}}, days in week order, named days only. Reading
// checks the values as well; anything wrong (a wrong type, an unknown day name, a malformed or
// out-of-range value) gives the error the commands answer with.
nlohmann::ordered_json weekday_limits_to_json(const WeekdayLimits& limits);
Result<WeekdayLimits> weekday_limits_from_json(const nlohmann::json& value); // limit_invalid
nlohmann::ordered_json hours_to_json(const WeekHours& hours);
Result<WeekHours> hours_from_json(const nlohmann::json& value); // hours_invalid

// The settings store: the record, its file and the PIN lock-out, which lives in memory only.
// It is not thread-safe by itself; the program keeps it behind one mutex.
class Store {
public:
    Store() = default;
    explicit Store(std::filesystem::path path, Data data = {});

    // Never fails: a missing, unreadable or invalid file gives the defaults.
    static Store load(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return m_path; }
    const Data& data() const { return m_data; }
    // Direct access for the operations of other modules (PIN, time limit); each ends with save().
    Data& data() { return m_data; }

    // Writes the whole record durably. On failure memory keeps the change.
    Status save();

    // Site operations. Each changes memory, then saves; the errors come in the order listed.
    Status add_site(Site site, const SameSiteTest& same = same_key); // site_exists, too_many_sites
    Status remove_site(std::string_view key);
    Status reorder_sites(const std::vector<std::string>& keys); // site_missing
    Status set_site_image(std::string_view key, std::optional<std::string> image); // image_invalid, site_missing
    Status set_language(std::optional<std::string> language);
    Status set_search(bool enabled);
    Status set_youtube(YoutubeRestrict mode);

    PinLockout& lockout() { return m_lockout; }
    const PinLockout& lockout() const { return m_lockout; }

private:
    std::filesystem::path m_path;
    Data m_data;
    PinLockout m_lockout;
};

bool is_valid_site_image(std::string_view image);

} // namespace nestlane
