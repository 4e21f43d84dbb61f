#pragma once

#include <filesystem>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "policy/policy.hpp"
#include "records/records.hpp"
#include "store/settings.hpp"
#include "usage/usage.hpp"

namespace nestlane {

// Where the PIN lock-out lives: in memory (a copy with its records in the home folder; a restart
// ends it) or in a file beside the records (the records service, where a restart of the program
// or of the service gives no new tries).
enum class KeptLockout {
    InMemory,
    InFile,
};

// The records as files in one folder: nestlane.json, usage.json and, with KeptLockout::InFile,
// lockout.json. Dates are the local dates of the clock's wall time.
//
// Lock rule: the Store and the Usage ledger each have their own lock and no path holds both; a
// path that needs both finishes with the Store first.
class FileRecords final : public Records {
public:
    FileRecords(const std::filesystem::path& folder, const Clock& clock, KeptLockout lockout = KeptLockout::InMemory);

    // An administrator's policy over these records (the records service's, for every call): the
    // reading sees its sites and fixed settings, the time rule its ceilings, the PIN checks its
    // PIN, and no command changes what it sets. Null: none.
    void set_policy(std::shared_ptr<const Policy> policy) { m_policy = std::move(policy); }
    std::optional<nlohmann::ordered_json> policy() override
    {
        return m_policy ? std::optional(policy_summary(*m_policy)) : std::nullopt;
    }
    std::vector<std::string> closed_hosts() override { return m_policy ? m_policy->blocked : std::vector<std::string>(); }

    // Direct access for the tests of the program around it.
    Guarded<Store>& store() { return m_store; }
    Guarded<Usage>& usage() { return m_usage; }

    Status refresh() override { return {}; }
    void read(const std::function<void(const Data&)>& reader) override;
    uint32_t locked_seconds() override;
    Result<std::optional<uint64_t>> time_left() override;
    Result<TimeVerdict> time_verdict(std::optional<std::string_view> site) override;

    Status set_first_pin(std::string_view pin) override;
    Status check_pin(std::string_view pin) override;
    Status change_pin(std::string_view pin, std::string_view new_pin) override;
    Result<nlohmann::ordered_json> add_site(std::string_view pin, std::string_view name, std::string_view address,
        PageScope scope) override;
    Status remove_site(std::string_view pin, std::string_view key) override;
    Status reorder_sites(std::string_view pin, const std::vector<std::string>& keys) override;
    Status set_site_image(std::string_view pin, std::string_view key, std::optional<std::string> image) override;
    Status set_language(std::string_view pin, std::optional<std::string> language) override;
    Status set_search(std::string_view pin, bool enabled) override;
    Status set_youtube(std::string_view pin, YoutubeRestrict mode) override;
    Status set_daily_limit(std::string_view pin, std::optional<uint32_t> minutes) override;
    Status add_extra_time(std::string_view pin, uint32_t minutes) override;
    Status set_weekday_limits(std::string_view pin, const WeekdayLimits& limits) override;
    Status set_hours(std::string_view pin, const WeekHours& hours) override;
    Status set_site_limit(std::string_view pin, std::string_view key, std::optional<uint32_t> minutes) override;
    Status grant_time(std::string_view pin, TimeRule rule, std::string_view key, uint32_t minutes) override;
    Result<nlohmann::ordered_json> report(std::string_view pin, int64_t days) override;
    Status clear_report(std::string_view pin) override;

    Status add_seconds(std::string_view key, uint64_t seconds) override;
    void add_refusal(std::string_view key) override;
    void save_usage() override;

private:
    // Checks the PIN under the store lock and, when it matches, runs `change` under the same
    // lock, so a change and its save are one step for everyone else.
    template <typename Change>
    auto guarded(std::string_view pin, Change change) -> decltype(change(std::declval<Store&>()));
    // Runs `check` (which checks the PIN and may change the lock-out), keeping the lock-out in
    // its file when it lives there; the store lock is held. `wrong_try` tells whether a wrong PIN
    // was counted.
    Status verify(Store& store, const std::function<Status(Store&)>& check, bool& wrong_try);
    // The PIN check of a command: the parent's PIN, or the policy's, or the policy's alone.
    Status check_entered(Store& store, std::string_view pin);
    // Refuses a change of a site the policy sets and the account does not hold itself.
    Status not_managed(std::string_view key) const;
    // Counts a wrong PIN in today's ledger; the store lock must not be held.
    void note_wrong_try(bool wrong_try);
    std::string today() const;

    std::filesystem::path m_lockout_path; // empty: the lock-out lives in memory
    std::shared_ptr<const Policy> m_policy;
    const Clock& m_clock;
    Guarded<Store> m_store;
    Guarded<Usage> m_usage;
};

} // namespace nestlane
