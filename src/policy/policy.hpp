#pragma once

// An administrator's policy: one list and one set of rules for every account of a machine (a
// school's computer room, a library), read by the records service of installed copies from
// /etc/nestlane/policy.json and /etc/nestlane/policy.d/*.json. Neither the child nor the parent at
// the keyboard can loosen it: the files are root's, and the service applies them on top of each
// account's own records without ever writing them there.
//
// Threat: an account that could write a policy file, or swap one, would rule every account; a
// hash of a short PIN that other accounts can read is found offline in minutes. So a file or
// folder that is not root's alone, or a file holding a PIN hash that others can read, makes the
// whole policy invalid, and an invalid policy fails closed: the service then answers every call
// with "policy_invalid" rather than carry on without it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>
#include <tl/expected.hpp>

#include "common/clock.hpp"
#include "store/settings.hpp"
#include "time/time_rules.hpp"

namespace nestlane {

inline constexpr std::string_view policy_folder = "/etc/nestlane";
inline constexpr std::string_view policy_file_name = "policy.json";
inline constexpr std::string_view policy_drop_in_folder = "policy.d";
inline constexpr int64_t policy_version = 1;
// A policy file is small; anything larger is refused before it is read.
inline constexpr std::uintmax_t max_policy_bytes = 1 << 20;

// What is wrong with a policy: the file, a JSON pointer into it ("" for the whole file or its
// rights) and a plain sentence.
struct PolicyProblem {
    std::string file;
    std::string pointer;
    std::string message;

    // "FILE: POINTER: MESSAGE", as the service's journal and --check-policy print it.
    std::string text() const;
};

struct Policy {
    // Sites every account has, in the settings file's site form (each marked managed).
    std::vector<Site> sites;
    // Host keys that can never be added, with everything beneath them.
    std::vector<std::string> blocked;
    // Ceilings on the time rules: the stricter of these and the parent's wins.
    std::optional<uint32_t> daily_limit;
    WeekdayLimits weekday_limits {};
    WeekHours hours {};
    // Search fixed on (true) or off (false).
    std::optional<bool> search;
    // YouTube's Restricted Mode fixed for every account.
    std::optional<YoutubeRestrict> youtube;
    // The interface language where the parent chose none.
    std::optional<std::string> language;
    // The administrator's PIN (an Argon2id hash in the program's own form); it opens the parent's
    // screens on every account. With parent_pin false it is the only PIN.
    std::optional<std::string> pin_hash;
    std::optional<bool> parent_pin;

    bool parent_pin_allowed() const { return parent_pin.value_or(true); }
    bool limits_time() const { return daily_limit || names_any_day(weekday_limits) || names_any_day(hours); }
    bool operator==(const Policy&) const = default;
};

using PolicyResult = tl::expected<Policy, PolicyProblem>;

// One policy file's text, read strictly: a JSON object with "version": 1 and only the known
// members, each checked; the first problem found is given with its pointer. `file` names the
// file in the problem.
PolicyResult parse_policy(std::string_view text, std::string_view file = "");

// A later file's policy over an earlier one's: the lists grow, single values are replaced (a
// weekday's limit or hours each on its own).
void merge_policy(Policy& into, const Policy& later);

// Whether a file's (or folder's) owner and mode allow it to rule: owned by `owner` (root), a
// regular file (or a folder) and not a link, writable by its owner alone; and, for a file that
// holds a PIN hash, readable by its owner alone. Returns the problem otherwise.
std::optional<PolicyProblem> check_policy_rights(const std::filesystem::path& path, uid_t owner, bool holds_pin, bool folder = false);

// One file as `nestlane-records --check-policy` checks it: its rights, then its content.
PolicyResult check_policy_file(const std::filesystem::path& path, uid_t owner);

// The policy of a folder: policy.json, then policy.d/*.json in name order, merged. No file at all
// is no policy (nullptr). Files and folders are checked for their rights first.
using LoadedPolicy = tl::expected<std::shared_ptr<const Policy>, PolicyProblem>;
LoadedPolicy load_policy(const std::filesystem::path& folder, uid_t owner);

// The policy of a folder, read afresh whenever any of its files changes (by modification time,
// size or identity), so a new policy takes effect at the next call without a restart.
class PolicySource {
public:
    // An empty folder path: never any policy.
    PolicySource(std::filesystem::path folder, uid_t owner);

    LoadedPolicy current();

private:
    std::string fingerprint() const;

    std::filesystem::path m_folder;
    uid_t m_owner;
    std::mutex m_lock;
    std::optional<std::string> m_seen; // the fingerprint m_loaded was read at
    LoadedPolicy m_loaded;
};

// Whether the policy sets a site with this key (a page's address, a whole site's domain).
bool policy_sets(const Policy& policy, std::string_view key);

// Whether a host key lies within one of the policy's blocked hosts or domains.
bool policy_blocks(const Policy& policy, std::string_view host);

// The records as an account sees them under the policy: the managed sites first (marked), then
// the parent's own that the policy does not block or already hold; search, YouTube's Restricted
// Mode and the language as the policy fixes them. The time rules stay the parent's own: their
// ceilings are applied by apply_time_ceilings, for the time rule alone.
Data with_policy(const Policy& policy, const Data& own);

// The time rules under the policy's ceilings: each day's limit is the smaller of the two (extra
// time granted today never takes it past the administrator's), each day's hours the overlap of
// the two (a day with no overlap allows no time), and a grant of hours never beyond the
// administrator's end.
void apply_time_ceilings(const Policy& policy, Data& data);

// How far the policy's ceilings let a parent's grant go at the moment `now`, from the account's
// own records (before the ceilings are applied): the minutes a grant can still add to today's
// allowance and to today's hours, and the administrator's allowance and end for today. A rule
// the policy does not bound today is left absent. The parent's grants are never refused for it:
// the screen offers only what can take effect, and says why.
GrantCeilings grant_ceilings(const Policy& policy, const Data& own, Clock::WallTime now);

// What the interface shows of the policy on the manage screen (never the hash):
// {"sites":[keys],"blocked":[...],"dailyLimit","weekdayLimits","hours","search","language",
// "youtube","pin":bool,"parentPin":bool}.
nlohmann::ordered_json policy_summary(const Policy& policy);

} // namespace nestlane
