#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "allowlist/address.hpp"
#include "common/errors.hpp"
#include "time/time_rules.hpp"
#include "store/settings.hpp"

namespace nestlane {

// Where the core keeps its records (the settings, the PIN and the usage ledger), as one interface
// with two backends: files in a folder (the home folder of a copy run from the tarball or the
// source tree) and the records service on the system bus (an installed copy), which keeps them
// where the child's account cannot reach them. The core never touches a file or the bus itself.
//
// Every PIN-guarded change checks the PIN first (lock-out, not set, wrong) and then its values,
// exactly as the command surface promises. A backend that cannot reach its records answers
// "records_unavailable" and changes nothing.
class Records {
public:
    virtual ~Records() = default;

    // Reads the records again from where they are kept: "records_unavailable" when they cannot be
    // reached; until a later refresh succeeds the backend then shows an empty list.
    virtual Status refresh() = 0;
    // Calls `reader` with the settings as last read, under the backend's lock (keep it short and
    // call nothing of the backend inside). The PIN hash may be absent from them: a set PIN can read
    // as an empty text, which matches no PIN.
    virtual void read(const std::function<void(const Data&)>& reader) = 0;
    // Seconds left of a PIN lock-out (0: none).
    virtual uint32_t locked_seconds() = 0;
    // Seconds of browsing left today by the strictest rule, nullopt when no rule limits today.
    virtual Result<std::optional<uint64_t>> time_left() = 0;
    // The time rules now, judged by the backend's own clock (time_rules.hpp). `site`: the domain
    // key of the page on screen or about to open, whose cap then takes part.
    virtual Result<TimeVerdict> time_verdict(std::optional<std::string_view> site) = 0;

    virtual Status set_first_pin(std::string_view pin) = 0;
    virtual Status check_pin(std::string_view pin) = 0;
    virtual Status change_pin(std::string_view pin, std::string_view new_pin) = 0;
    // The new site in its reply form.
    virtual Result<nlohmann::ordered_json> add_site(std::string_view pin, std::string_view name, std::string_view address,
        PageScope scope) = 0;
    virtual Status remove_site(std::string_view pin, std::string_view key) = 0;
    virtual Status reorder_sites(std::string_view pin, const std::vector<std::string>& keys) = 0;
    virtual Status set_site_image(std::string_view pin, std::string_view key, std::optional<std::string> image) = 0;
    virtual Status set_language(std::string_view pin, std::optional<std::string> language) = 0;
    virtual Status set_search(std::string_view pin, bool enabled) = 0;
    // YouTube's Restricted Mode; setting_managed where the administrator's policy fixes it.
    virtual Status set_youtube(std::string_view pin, YoutubeRestrict mode) = 0;
    virtual Status set_daily_limit(std::string_view pin, std::optional<uint32_t> minutes) = 0;
    // Today is the backend's own local date.
    virtual Status add_extra_time(std::string_view pin, uint32_t minutes) = 0;
    // The week's own limits and hours, and one site's cap (time_rules.hpp).
    virtual Status set_weekday_limits(std::string_view pin, const WeekdayLimits& limits) = 0;
    virtual Status set_hours(std::string_view pin, const WeekHours& hours) = 0;
    virtual Status set_site_limit(std::string_view pin, std::string_view key, std::optional<uint32_t> minutes) = 0;
    // More time today for the rule that stopped the child: the day's allowance (as
    // add_extra_time), the hours (they end later) or one site's cap (`key`).
    virtual Status grant_time(std::string_view pin, TimeRule rule, std::string_view key, uint32_t minutes) = 0;
    // The report in its reply form.
    virtual Result<nlohmann::ordered_json> report(std::string_view pin, int64_t days) = 0;
    virtual Status clear_report(std::string_view pin) = 0;

    // Counted seconds and refused pages for today, by site key; both only ever add.
    virtual Status add_seconds(std::string_view key, uint64_t seconds) = 0;
    virtual void add_refusal(std::string_view key) = 0;
    // Writes the ledger when the backend keeps it in memory between writes.
    virtual void save_usage() = 0;

    // What an administrator's policy fixes, as the interface shows it (records kept by the
    // records service only); nullopt where there is none.
    virtual std::optional<nlohmann::ordered_json> policy() { return std::nullopt; }
    // The hosts the administrator's policy closes, as last read (its summary's "blocked").
    virtual std::vector<std::string> closed_hosts() { return {}; }
    // Asks again for the administrator's policy alone, and reads the records afresh when it has
    // changed (an administrator may change it while the program runs); true when it has. A
    // service that cannot be asked changes nothing (false); records that cannot be read again
    // after a change are records_unavailable.
    virtual Result<bool> follow_policy() { return false; }
};

} // namespace nestlane
