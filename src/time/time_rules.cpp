#include "time/time_rules.hpp"

#include <algorithm>
#include <ctime>
#include <limits>

#include "time/time_limit.hpp"
#include "usage/date_key.hpp"

namespace nestlane {

// The older operations keep their own names for the same bounds.
static_assert(min_daily_limit == min_limit_minutes && max_daily_limit == max_limit_minutes);
static_assert(max_extra_grant == max_grant_minutes && max_extra_per_day == max_granted_per_day);

namespace {

using namespace std::chrono;

uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t left_of(uint64_t allowance, uint64_t used) { return used >= allowance ? 0 : allowance - used; }

uint64_t granted_on(const std::optional<ExtraTime>& grant, std::string_view date)
{
    return grant && grant->date == date ? grant->minutes : 0;
}

year_month_day next_day(year_month_day date) { return year_month_day(sys_days(date) + days(1)); }

// The moment a wall-clock time of a local date occurs. mktime works out the offset that holds at
// that very time, so on a day when the clocks change "20:00" is still 20:00 by the local clock;
// adding minutes to midnight would be an hour off after the change.
std::time_t local_moment(year_month_day date, uint16_t minutes)
{
    if (minutes >= minutes_per_day)
        return local_moment(next_day(date), 0);
    std::tm local {};
    local.tm_year = static_cast<int>(date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    local.tm_hour = minutes / 60;
    local.tm_min = minutes % 60;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

uint64_t seconds_until(std::time_t from, std::time_t until)
{
    return until > from ? static_cast<uint64_t>(until - from) : 0;
}

// A day's hours with that day's grant: they end later, never beyond midnight, where the next
// day's own rules take over.
std::optional<DayHours> hours_of(const Data& data, year_month_day date)
{
    std::optional<DayHours> hours = on_day(data.hours, weekday_of(date));
    if (hours) {
        const uint64_t end = uint64_t { hours->to } + granted_on(data.hours_extra, date_key(date));
        hours->to = static_cast<uint16_t>(std::min<uint64_t>(end, minutes_per_day));
    }
    return hours;
}

LocalTime local_time(year_month_day date, uint16_t minutes)
{
    return LocalTime { date_key(date), weekday_of(date), format_time_of_day(minutes) };
}

// When the program opens on a day that begins closed by nothing earlier: at the beginning of its
// hours, or at midnight.
LocalTime opening_of(const Data& data, year_month_day date)
{
    auto hours = hours_of(data, date);
    return local_time(date, hours ? hours->from : 0);
}

struct HoursOutcome {
    std::optional<uint64_t> left;
    std::optional<uint16_t> end;
    bool before_start = false;
};

HoursOutcome evaluate_hours(const Data& data, year_month_day today, std::time_t now)
{
    const year_month_day tomorrow = next_day(today);
    const auto tomorrow_hours = hours_of(data, tomorrow);
    // Whether the program may carry on past midnight as far as the hours go.
    const bool open_at_midnight = !tomorrow_hours || tomorrow_hours->from == 0;
    const auto hours = hours_of(data, today);
    HoursOutcome outcome;
    if (!hours) {
        if (!open_at_midnight) {
            outcome.left = seconds_until(now, local_moment(tomorrow, 0));
            outcome.end = minutes_per_day;
        }
        return outcome;
    }
    if (now < local_moment(today, hours->from)) {
        outcome.left = 0;
        outcome.before_start = true;
        return outcome;
    }
    if (hours->to == minutes_per_day && open_at_midnight)
        return outcome;
    outcome.left = seconds_until(now, local_moment(today, hours->to));
    if (*outcome.left > 0)
        outcome.end = hours->to;
    return outcome;
}

} // namespace

std::string_view time_rule_name(TimeRule rule)
{
    switch (rule) {
    case TimeRule::Limit:
        return "limit";
    case TimeRule::Hours:
        return "hours";
    case TimeRule::Site:
        return "site";
    }
    return "limit";
}

Weekday weekday_of(year_month_day date)
{
    // C++ counts weekdays from Sunday (0); the settings count them from Monday.
    const unsigned from_sunday = weekday(sys_days(date)).c_encoding();
    return static_cast<Weekday>((from_sunday + 6) % 7);
}

bool within_domain(std::string_view key, std::string_view domain)
{
    if (domain.empty() || !key.ends_with(domain))
        return false;
    return key.size() == domain.size() || key[key.size() - domain.size() - 1] == '.';
}

uint64_t seconds_on_site(const UsageDays& days, std::string_view date, std::string_view domain)
{
    auto day = days.find(date);
    if (day == days.end())
        return 0;
    uint64_t total = 0;
    for (const auto& [key, seconds] : day->second.seconds) {
        if (within_domain(key, domain))
            total = saturating_add(total, seconds);
    }
    return total;
}

TimeVerdict evaluate_time(
    const Data& data, const UsageDays& days, Clock::WallTime now, std::optional<std::string_view> site)
{
    // local_date looks the time zone up afresh; mktime below then uses the same zone.
    const year_month_day today = local_date(now);
    const std::time_t now_seconds = static_cast<std::time_t>(floor<seconds>(now).time_since_epoch().count());

    TimeVerdict verdict;
    verdict.date = date_key(today);
    verdict.weekday = weekday_of(today);

    // The day's allowance: a weekday that names its own limit (or none) overrides daily_limit.
    const auto& own = on_day(data.weekday_limits, verdict.weekday);
    const std::optional<uint32_t> limit = own ? own->minutes : data.daily_limit;
    if (limit) {
        const uint64_t allowance = (uint64_t { *limit } + granted_on(data.extra, verdict.date)) * 60;
        uint64_t used = 0;
        if (auto day = days.find(verdict.date); day != days.end()) {
            for (const auto& entry : day->second.seconds)
                used = saturating_add(used, entry.second);
        }
        verdict.limit_left = left_of(allowance, used);
    }

    const HoursOutcome hours = evaluate_hours(data, today, now_seconds);
    verdict.hours_left = hours.left;
    verdict.hours_end = hours.end;

    for (const Site& saved : data.sites) {
        if (!saved.daily_minutes)
            continue;
        const uint64_t allowance
            = (uint64_t { *saved.daily_minutes } + granted_on(saved.extra, verdict.date)) * 60;
        const uint64_t left = left_of(allowance, seconds_on_site(days, verdict.date, saved.domain));
        verdict.sites.push_back(SiteTimeLeft { saved.key(), left });
        if (site && within_domain(*site, saved.domain) && (!verdict.site_left || left < *verdict.site_left)) {
            verdict.site_left = left;
            verdict.site_key = saved.key();
        }
    }

    // The rule that ends the visit first; on a tie the earlier in TimeRule's order.
    for (auto [rule, left] : { std::pair { TimeRule::Limit, verdict.limit_left },
             { TimeRule::Hours, verdict.hours_left }, { TimeRule::Site, verdict.site_left } }) {
        if (left && (!verdict.seconds_left || *left < *verdict.seconds_left)) {
            verdict.seconds_left = left;
            verdict.rule = rule;
        }
    }

    if (verdict.time_up()) {
        // Only the hours can close the program until later the same day; every other rule that
        // is spent stays spent until the next day begins.
        if (verdict.rule == TimeRule::Hours && hours.before_start)
            verdict.opens = opening_of(data, today);
        else
            verdict.opens = opening_of(data, next_day(today));
    }
    return verdict;
}

std::optional<TimeWarning> TimeWarnings::update(const TimeVerdict& verdict)
{
    if (verdict.date != m_date) {
        m_date = verdict.date;
        m_given.clear();
    }
    if (!verdict.seconds_left || !verdict.rule || *verdict.seconds_left == 0)
        return std::nullopt;
    // The smallest threshold the time left is within; a larger one passed unseen is not given
    // late, since the child is told the nearer end.
    std::optional<uint64_t> due;
    for (uint64_t threshold : warning_thresholds) {
        if (*verdict.seconds_left <= threshold && (!due || threshold < *due))
            due = threshold;
    }
    if (!due)
        return std::nullopt;
    const TimeRule rule = *verdict.rule;
    std::string site = rule == TimeRule::Site ? verdict.site_key : std::string();
    if (!m_given.emplace(rule, *due, site).second)
        return std::nullopt;
    TimeWarning warning { rule, *due, std::move(site), {} };
    if (rule == TimeRule::Hours && verdict.hours_end)
        warning.hours_end = format_time_of_day(*verdict.hours_end);
    return warning;
}

namespace {

bool is_grant(uint32_t minutes) { return minutes >= 1 && minutes <= max_grant_minutes; }

// Adds to a day's running total; a grant of an earlier day is replaced, not added to.
void add_grant(std::optional<ExtraTime>& grant, uint32_t minutes, std::string_view today)
{
    // The stored total may come from a hand-edited file; never let it wrap round.
    const uint64_t total
        = std::min<uint64_t>(uint64_t { granted_on(grant, today) } + minutes, max_granted_per_day);
    grant = ExtraTime { std::string(today), static_cast<uint32_t>(total) };
}

Site* first_site(Store& store, std::string_view key)
{
    auto& sites = store.data().sites;
    auto found
        = std::find_if(sites.begin(), sites.end(), [&](const Site& site) { return site.key() == key; });
    return found == sites.end() ? nullptr : &*found;
}

} // namespace

Status set_weekday_limits(Store& store, const WeekdayLimits& limits)
{
    if (auto checked = check_weekday_limits(limits); !checked)
        return checked;
    store.data().weekday_limits = limits;
    return store.save();
}

Status set_hours(Store& store, const WeekHours& hours)
{
    if (auto checked = check_hours(hours); !checked)
        return checked;
    store.data().hours = hours;
    return store.save();
}

Status set_site_limit(Store& store, std::string_view key, std::optional<uint32_t> minutes)
{
    if (minutes && (*minutes < min_limit_minutes || *minutes > max_limit_minutes))
        return fail(Error::LimitInvalid);
    Site* site = first_site(store, key);
    if (!site)
        return fail(Error::SiteMissing);
    site->daily_minutes = minutes;
    return store.save();
}

Status add_hours_extra(Store& store, uint32_t minutes, std::string_view today)
{
    if (!is_grant(minutes))
        return fail(Error::LimitInvalid);
    add_grant(store.data().hours_extra, minutes, today);
    return store.save();
}

Status add_hours_extra(Store& store, uint32_t minutes, Clock::WallTime now)
{
    if (!is_grant(minutes))
        return fail(Error::LimitInvalid);
    const year_month_day today = local_date(now);
    const std::string date = date_key(today);
    uint64_t grant = minutes;
    if (const std::optional<DayHours> hours = on_day(store.data().hours, weekday_of(today))) {
        const std::time_t now_seconds = static_cast<std::time_t>(floor<seconds>(now).time_since_epoch().count());
        std::tm local {};
        localtime_r(&now_seconds, &local);
        const uint64_t minute = static_cast<uint64_t>(local.tm_hour) * 60 + static_cast<uint64_t>(local.tm_min);
        const uint64_t end = uint64_t { hours->to } + granted_on(store.data().hours_extra, date);
        if (minute > end)
            grant += minute - end;
    }
    add_grant(store.data().hours_extra, static_cast<uint32_t>(std::min<uint64_t>(grant, max_granted_per_day)), date);
    return store.save();
}

Status add_site_extra(Store& store, std::string_view key, uint32_t minutes, std::string_view today)
{
    if (!is_grant(minutes))
        return fail(Error::LimitInvalid);
    Site* site = first_site(store, key);
    if (!site)
        return fail(Error::SiteMissing);
    add_grant(site->extra, minutes, today);
    return store.save();
}

namespace {

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

std::optional<uint64_t> seconds_member(const nlohmann::json& value, const char* name, bool& ok)
{
    auto found = value.find(name);
    if (found == value.end() || found->is_null())
        return std::nullopt;
    if (!found->is_number_unsigned()) {
        ok = false;
        return std::nullopt;
    }
    return found->get<uint64_t>();
}

} // namespace

nlohmann::ordered_json verdict_to_json(const TimeVerdict& verdict)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["date"] = verdict.date;
    out["weekday"] = weekday_name(verdict.weekday);
    out["secondsLeft"] = or_null(verdict.seconds_left);
    out["rule"] = verdict.rule ? nlohmann::ordered_json(time_rule_name(*verdict.rule)) : nlohmann::ordered_json(nullptr);
    out["limitLeft"] = or_null(verdict.limit_left);
    out["hoursLeft"] = or_null(verdict.hours_left);
    out["hoursEnd"] = verdict.hours_end ? nlohmann::ordered_json(format_time_of_day(*verdict.hours_end)) : nlohmann::ordered_json(nullptr);
    out["siteLeft"] = or_null(verdict.site_left);
    out["siteKey"] = verdict.site_left ? nlohmann::ordered_json(verdict.site_key) : nlohmann::ordered_json(nullptr);
    if (verdict.opens) {
        out["opens"] = { { "date", verdict.opens->date }, { "weekday", weekday_name(verdict.opens->weekday) },
            { "time", verdict.opens->time } };
    } else {
        out["opens"] = nullptr;
    }
    nlohmann::ordered_json sites = nlohmann::ordered_json::array();
    for (const SiteTimeLeft& site : verdict.sites)
        sites.push_back(nlohmann::ordered_json::array({ site.key, site.seconds }));
    out["sites"] = std::move(sites);
    if (verdict.ceilings.any()) {
        const GrantCeilings& ceilings = verdict.ceilings;
        out["ceilings"] = { { "limitRoom", or_null(ceilings.limit_room) }, { "dailyCeiling", or_null(ceilings.daily_ceiling) },
            { "hoursRoom", or_null(ceilings.hours_room) },
            { "hoursCeiling",
                ceilings.hours_ceiling ? nlohmann::ordered_json(format_time_of_day(*ceilings.hours_ceiling)) : nlohmann::ordered_json(nullptr) },
            { "limitByHours", ceilings.limit_by_hours } };
    }
    return out;
}

std::optional<TimeVerdict> verdict_from_json(const nlohmann::json& value)
{
    if (!value.is_object() || !value.contains("date") || !value["date"].is_string() || !value.contains("weekday")
        || !value["weekday"].is_string())
        return std::nullopt;
    TimeVerdict verdict;
    verdict.date = value["date"].get<std::string>();
    auto weekday = weekday_from_name(value["weekday"].get<std::string>());
    if (!weekday)
        return std::nullopt;
    verdict.weekday = *weekday;
    bool ok = true;
    verdict.seconds_left = seconds_member(value, "secondsLeft", ok);
    verdict.limit_left = seconds_member(value, "limitLeft", ok);
    verdict.hours_left = seconds_member(value, "hoursLeft", ok);
    verdict.site_left = seconds_member(value, "siteLeft", ok);
    if (auto rule = value.find("rule"); rule != value.end() && !rule->is_null()) {
        verdict.rule = rule->is_string() ? time_rule_from_name(rule->get<std::string>()) : std::nullopt;
        ok = ok && verdict.rule.has_value();
    }
    if (auto end = value.find("hoursEnd"); end != value.end() && !end->is_null()) {
        verdict.hours_end = end->is_string() ? parse_time_of_day(end->get<std::string>()) : std::nullopt;
        ok = ok && verdict.hours_end.has_value();
    }
    if (auto key = value.find("siteKey"); key != value.end() && key->is_string())
        verdict.site_key = key->get<std::string>();
    if (auto opens = value.find("opens"); opens != value.end() && !opens->is_null()) {
        if (!opens->is_object() || !opens->contains("date") || !(*opens)["date"].is_string() || !opens->contains("time")
            || !(*opens)["time"].is_string() || !opens->contains("weekday") || !(*opens)["weekday"].is_string())
            return std::nullopt;
        auto day = weekday_from_name((*opens)["weekday"].get<std::string>());
        if (!day)
            return std::nullopt;
        verdict.opens = LocalTime { (*opens)["date"].get<std::string>(), *day, (*opens)["time"].get<std::string>() };
    }
    if (auto sites = value.find("sites"); sites != value.end()) {
        if (!sites->is_array())
            return std::nullopt;
        for (const auto& site : *sites) {
            if (!site.is_array() || site.size() != 2 || !site[0].is_string() || !site[1].is_number_unsigned())
                return std::nullopt;
            verdict.sites.push_back(SiteTimeLeft { site[0].get<std::string>(), site[1].get<uint64_t>() });
        }
    }
    if (auto ceilings = value.find("ceilings"); ceilings != value.end() && !ceilings->is_null()) {
        if (!ceilings->is_object())
            return std::nullopt;
        const auto minutes = [&](const char* name) -> std::optional<uint32_t> {
            auto member = ceilings->find(name);
            if (member == ceilings->end() || member->is_null())
                return std::nullopt;
            if (!member->is_number_unsigned() || member->get<uint64_t>() > minutes_per_day) {
                ok = false;
                return std::nullopt;
            }
            return static_cast<uint32_t>(member->get<uint64_t>());
        };
        verdict.ceilings.limit_room = minutes("limitRoom");
        verdict.ceilings.daily_ceiling = minutes("dailyCeiling");
        verdict.ceilings.hours_room = minutes("hoursRoom");
        if (auto by_hours = ceilings->find("limitByHours"); by_hours != ceilings->end()) {
            ok = ok && by_hours->is_boolean();
            verdict.ceilings.limit_by_hours = by_hours->is_boolean() && by_hours->get<bool>();
        }
        if (auto end = ceilings->find("hoursCeiling"); end != ceilings->end() && !end->is_null()) {
            verdict.ceilings.hours_ceiling = end->is_string() ? parse_time_of_day(end->get<std::string>()) : std::nullopt;
            ok = ok && verdict.ceilings.hours_ceiling.has_value();
        }
    }
    if (!ok)
        return std::nullopt;
    return verdict;
}

std::optional<TimeRule> time_rule_from_name(std::string_view name)
{
    for (TimeRule rule : { TimeRule::Limit, TimeRule::Hours, TimeRule::Site }) {
        if (time_rule_name(rule) == name)
            return rule;
    }
    return std::nullopt;
}

} // namespace nestlane
