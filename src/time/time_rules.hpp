#pragma once

// The one rule for time. Every part of the program that needs to know how long the child may
// still browse (the time keeper, opening a site, searching, the state the interface shows) asks
// evaluate_time, so the answer can never differ between them. It is a pure function of the
// settings, the ledger's days and the wall clock's moment; the local date and time come from the
// process's time zone, looked up afresh on every call, as for the ledger's date keys.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "store/settings.hpp"
#include "usage/usage.hpp"

namespace nestlane {

// The rules that can end a visit. When two end it at the same moment, the first in this order is
// named: the day's allowance, then the hours, then one site's cap, which closes only that site.
enum class TimeRule {
    Limit, // the day's allowance: the weekday's own limit or daily_limit, plus today's extra
    Hours, // the day's hours, whose end moves later by today's hours_extra
    Site, // one site's cap, plus that site's extra for today
};

// "limit", "hours", "site".
std::string_view time_rule_name(TimeRule rule);
// The rule a name names; nullopt for any other text.
std::optional<TimeRule> time_rule_from_name(std::string_view name);

Weekday weekday_of(std::chrono::year_month_day date);

// A local date and wall-clock time.
struct LocalTime {
    std::string date; // date key, "%Y-%m-%d"
    Weekday weekday = Weekday::Mon;
    std::string time; // "HH:MM"

    bool operator==(const LocalTime&) const = default;
};

// The seconds a capped site has left today.
struct SiteTimeLeft {
    std::string key; // the site's key
    uint64_t seconds = 0;

    bool operator==(const SiteTimeLeft&) const = default;
};

// How far an administrator's ceilings let a parent's grant go today (installed copies whose
// policy limits time). Each is absent where no ceiling bounds that rule today.
struct GrantCeilings {
    std::optional<uint32_t> limit_room; // minutes a grant can still add to today's allowance
    std::optional<uint32_t> daily_ceiling; // the administrator's allowance for today, in minutes
    std::optional<uint32_t> hours_room; // minutes a grant can still move today's end later
    std::optional<uint16_t> hours_ceiling; // the end of the administrator's hours today
    // Whether the administrator's hours, not their daily time, bound limit_room.
    bool limit_by_hours = false;

    bool any() const { return limit_room || daily_ceiling || hours_room || hours_ceiling; }
    bool operator==(const GrantCeilings&) const = default;
};

struct TimeVerdict {
    std::string date; // today's date key
    Weekday weekday = Weekday::Mon;

    // The seconds left today by the rule that ends the visit first, and that rule; both absent
    // when no rule limits today. 0 means the time is up.
    std::optional<uint64_t> seconds_left;
    std::optional<TimeRule> rule;

    // Each rule on its own; absent when it does not limit today.
    std::optional<uint64_t> limit_left;
    // 0 before the day's hours begin and after they end. Absent when the day has no hours rule
    // and the next day begins open, or when the day's hours last until midnight and the next
    // day's begin at 00:00: then the hours end nothing today.
    std::optional<uint64_t> hours_left;
    // While hours_left is above 0: when the hours end, in minutes after local midnight (1440 when
    // the program rests from midnight on).
    std::optional<uint16_t> hours_end;
    // Only for a given site that has a cap: the seconds its cap leaves, and the capped site's key
    // (the strictest one, should the site lie within more than one capped site).
    std::optional<uint64_t> site_left;
    std::string site_key;

    // When seconds_left is 0: when the rule that ended the day allows again. For the hours before
    // they begin, today at their beginning; otherwise the next day at the beginning of its hours,
    // or at 00:00 when it has none. (Every day allows some time: a limit is at least 5 minutes
    // and hours never end before they begin.) For the site rule it is when that site opens again.
    std::optional<LocalTime> opens;

    // Every capped site, in the list's order, whatever the given site.
    std::vector<SiteTimeLeft> sites;

    // What the administrator's ceilings leave to grant today (filled in where a policy applies).
    GrantCeilings ceilings;

    bool time_up() const { return seconds_left == uint64_t { 0 }; }
};

// The verdict as the records service hands it over and the interface reads it (camel case, as
// the command replies): {"date","weekday","secondsLeft","rule","limitLeft","hoursLeft",
// "hoursEnd","siteLeft","siteKey","opens":{"date","weekday","time"},"sites":[[key,seconds],..]},
// absent values as null; and, only where a ceiling applies, "ceilings":{"limitRoom",
// "dailyCeiling","hoursRoom","hoursCeiling","limitByHours"}.
nlohmann::ordered_json verdict_to_json(const TimeVerdict& verdict);
// nullopt for anything that is not such a verdict.
std::optional<TimeVerdict> verdict_from_json(const nlohmann::json& value);

// The seconds a site has spent today: the ledger's seconds under its domain and every subdomain
// of it (the ledger counts hosts without "www.", as sites store their domains).
uint64_t seconds_on_site(const UsageDays& days, std::string_view date, std::string_view domain);

// Whether a domain key (a host without "www.") lies within a site's domain.
bool within_domain(std::string_view key, std::string_view domain);

// The time rules at the moment `now`. `site` is the domain key of the page on screen, or the
// domain of a saved site about to open; with it, the caps of the saved sites it lies within take
// part. The weekday is that of the local date, so a visit that runs past midnight meets the next
// day's rules at the first evaluation after it. A day's hours follow the local clock on a day of
// 23 or 25 hours as well.
TimeVerdict evaluate_time(const Data& data, const UsageDays& days, Clock::WallTime now,
    std::optional<std::string_view> site = std::nullopt);

// The warnings before a visit ends: when 5 minutes and then 1 minute remain of the rule that ends
// the visit first. Each threshold is given once per rule per day (per site for the site rule), so
// time granted after a warning does not bring the same warning back. A visit that begins with
// less than 5 minutes left gets only the warning of the smallest threshold it is within.
inline constexpr std::array<uint64_t, 2> warning_thresholds = { 300, 60 };

struct TimeWarning {
    TimeRule rule = TimeRule::Limit;
    uint64_t threshold = 0; // seconds, one of warning_thresholds
    std::string site; // the capped site's key, for the site rule
    std::string hours_end; // "HH:MM", for the hours rule

    bool operator==(const TimeWarning&) const = default;
};

// Fed the verdict of each tick in which a site is on screen; not thread-safe by itself (the time
// keeper owns one).
class TimeWarnings {
public:
    // The warning due now, if any. Nothing is due once the time is up: that has its own event.
    std::optional<TimeWarning> update(const TimeVerdict& verdict);

private:
    std::string m_date;
    std::set<std::tuple<TimeRule, uint64_t, std::string>> m_given;
};

// The parent's changes to the time rules. Each validates first, then changes the record and
// saves it, like set_daily_limit; a failed save leaves the change in memory ("save_failed").

// Replaces the week's own limits (5 to 720 minutes or no limit per named day): "limit_invalid".
Status set_weekday_limits(Store& store, const WeekdayLimits& limits);
// Replaces the week's hours: "hours_invalid".
Status set_hours(Store& store, const WeekHours& hours);
// Caps the first site with the key at 5 to 720 minutes a day, or lifts its cap; a grant for the
// site stays. "limit_invalid", then "site_missing".
Status set_site_limit(Store& store, std::string_view key, std::optional<uint32_t> minutes);
// Today's hours end 1 to 240 minutes later, at most 720 in all on one day; a grant of an earlier
// day is replaced. "limit_invalid".
Status add_hours_extra(Store& store, uint32_t minutes, std::string_view today);
// The same at the moment `now`. A grant once the day's hours have ended (the parent adding time at
// the screen that stopped the child) counts from that moment: the hours then end `minutes` after
// it, not `minutes` after their earlier end.
Status add_hours_extra(Store& store, uint32_t minutes, Clock::WallTime now);
// The first site with the key gets 1 to 240 more minutes today, at most 720 in all on one day.
// "limit_invalid", then "site_missing".
Status add_site_extra(Store& store, std::string_view key, uint32_t minutes, std::string_view today);

} // namespace nestlane
