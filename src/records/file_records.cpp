#include "records/file_records.hpp"

#include <algorithm>

#include "allowlist/address.hpp"
#include "records/lockout_file.hpp"
#include "time/time_limit.hpp"
#include "store/pin.hpp"
#include "usage/date_key.hpp"

namespace nestlane {

FileRecords::FileRecords(const std::filesystem::path& folder, const Clock& clock, KeptLockout lockout)
    : m_lockout_path(lockout == KeptLockout::InFile ? folder / lockout_file_name : std::filesystem::path())
    , m_clock(clock)
    , m_store(Store::load(folder / settings_file_name))
    , m_usage(Usage::load(folder / usage_file_name))
{
    if (!m_lockout_path.empty()) {
        bool shortened = false;
        m_store.lock()->lockout() = load_lockout(m_lockout_path, m_clock, &shortened);
        // A lock-out cut back to one minute (the clock was set back since) is written back as
        // such, or every later reading would find the far end again and cut it anew.
        if (shortened)
            (void)save_lockout(m_lockout_path, m_store.lock()->lockout(), m_clock);
    }
}

std::string FileRecords::today() const { return date_key(m_clock.wall_now()); }

void FileRecords::read(const std::function<void(const Data&)>& reader)
{
    auto store = m_store.lock();
    if (!m_policy) {
        reader(store->data());
        return;
    }
    Data seen = with_policy(*m_policy, store->data());
    // The administrator's PIN counts as a PIN set (only the fact is ever handed out).
    if (m_policy->pin_hash && (!seen.pin_hash || !m_policy->parent_pin_allowed()))
        seen.pin_hash = *m_policy->pin_hash;
    reader(seen);
}

uint32_t FileRecords::locked_seconds() { return nestlane::locked_seconds(m_store.lock()->lockout(), m_clock.monotonic_now()); }

Result<std::optional<uint64_t>> FileRecords::time_left()
{
    auto verdict = time_verdict(std::nullopt);
    if (!verdict)
        return fail(verdict.error());
    return verdict->seconds_left;
}

Result<TimeVerdict> FileRecords::time_verdict(std::optional<std::string_view> site)
{
    // The rule reads copies, so that neither lock is held while the other is taken. The pictures
    // are left out of the copy: the rule never looks at them, and they are most of its size.
    Data data;
    {
        auto store = m_store.lock();
        const Data& held = store->data();
        data.daily_limit = held.daily_limit;
        data.extra = held.extra;
        data.weekday_limits = held.weekday_limits;
        data.hours = held.hours;
        data.hours_extra = held.hours_extra;
        for (const Site& saved : held.sites) {
            if (!saved.daily_minutes)
                continue;
            Site copy = saved;
            copy.image.reset();
            data.sites.push_back(std::move(copy));
        }
    }
    const Clock::WallTime now = m_clock.wall_now();
    GrantCeilings ceilings;
    if (m_policy) {
        ceilings = grant_ceilings(*m_policy, data, now);
        apply_time_ceilings(*m_policy, data);
    }
    const UsageDays days = m_usage.lock()->days();
    TimeVerdict verdict = evaluate_time(data, days, now, site);
    verdict.ceilings = ceilings;
    return verdict;
}

Status FileRecords::verify(Store& store, const std::function<Status(Store&)>& check, bool& wrong_try)
{
    const uint32_t tries_before = store.lockout().wrong_tries;
    auto counted_wrong = [&] { wrong_try = store.lockout().wrong_tries > tries_before; };
    if (m_lockout_path.empty()) {
        Status checked = check(store);
        counted_wrong();
        return checked;
    }
    const auto now = m_clock.monotonic_now();
    if (nestlane::locked_seconds(store.lockout(), now) > 0)
        return fail(Error::PinLocked);
    if (!store.data().pin_hash && !(m_policy && m_policy->pin_hash))
        return fail(Error::PinNotSet);
    // Kept in a file, a try is written down as a wrong one before the PIN is checked at all, and
    // no PIN is checked when that cannot be written: a caller who could make the write fail (a
    // full disk) would otherwise get every try for free, and could tell a right PIN from a wrong
    // one by whether the write was needed.
    const PinLockout counted = after_wrong_pin(store.lockout(), now);
    if (!save_lockout(m_lockout_path, counted, m_clock))
        return fail(Error::SaveFailed);
    Status checked = check(store);
    const PinLockout& after = store.lockout();
    if (after.wrong_tries != counted.wrong_tries || after.locked_until != counted.locked_until) {
        // The PIN was right: the try is taken back. Should that write fail, the parent has lost
        // one try, never the child gained one.
        (void)save_lockout(m_lockout_path, after, m_clock);
    }
    counted_wrong();
    return checked;
}

Status FileRecords::check_entered(Store& store, std::string_view pin)
{
    const auto now = m_clock.monotonic_now();
    if (!m_policy || !m_policy->pin_hash)
        return verify_pin(store, pin, now);
    PinLockout& lockout = store.lockout();
    if (nestlane::locked_seconds(lockout, now) > 0)
        return fail(Error::PinLocked);
    const auto& own = store.data().pin_hash;
    const bool parents = m_policy->parent_pin_allowed() && own && pin_matches(*own, pin);
    if (parents || pin_matches(*m_policy->pin_hash, pin)) {
        lockout = PinLockout {};
        return {};
    }
    lockout = after_wrong_pin(lockout, now);
    return fail(nestlane::locked_seconds(lockout, now) > 0 ? Error::PinLocked : Error::PinWrong);
}

Status FileRecords::not_managed(std::string_view key) const
{
    if (m_policy && policy_sets(*m_policy, key))
        return fail(Error::SiteManaged);
    return {};
}

void FileRecords::note_wrong_try(bool wrong_try)
{
    // The parent's report shows the day's wrong tries. Written at once: a wrong try is rare, and
    // the records service keeps nothing between two calls.
    if (!wrong_try)
        return;
    auto usage = m_usage.lock();
    usage->add_wrong_pin_try(today());
    usage->save();
}

template <typename Change>
auto FileRecords::guarded(std::string_view pin, Change change) -> decltype(change(std::declval<Store&>()))
{
    bool wrong_try = false;
    auto outcome = [&]() -> decltype(change(std::declval<Store&>())) {
        auto store = m_store.lock();
        auto verified = verify(
            *store, [&](Store& records) { return check_entered(records, pin); }, wrong_try);
        if (!verified)
            return fail(verified.error());
        return change(*store);
    }();
    // The store lock is released before the ledger's is taken.
    note_wrong_try(wrong_try);
    return outcome;
}

Status FileRecords::set_first_pin(std::string_view pin)
{
    // Where the administrator's PIN is the only one, or already opens the parent's screens, no
    // first PIN is offered to whoever comes first.
    if (m_policy && m_policy->pin_hash)
        return fail(m_policy->parent_pin_allowed() ? Error::PinAlreadySet : Error::SettingManaged);
    return nestlane::set_first_pin(*m_store.lock(), pin);
}

Status FileRecords::check_pin(std::string_view pin)
{
    return guarded(pin, [](Store&) { return Status(); });
}

Status FileRecords::change_pin(std::string_view pin, std::string_view new_pin)
{
    if (m_policy && m_policy->pin_hash) {
        // Either PIN opens the change; the new one is the parent's own, where the policy allows one.
        return guarded(pin, [&](Store& store) -> Status {
            if (!m_policy->parent_pin_allowed())
                return fail(Error::SettingManaged);
            const auto before = store.data().pin_hash;
            store.data().pin_hash.reset();
            Status changed = nestlane::set_first_pin(store, new_pin);
            if (!changed && changed.error() != Error::SaveFailed)
                store.data().pin_hash = before;
            return changed;
        });
    }
    bool wrong_try = false;
    Status outcome = verify(
        *m_store.lock(), [&](Store& records) { return nestlane::change_pin(records, pin, new_pin, m_clock.monotonic_now()); },
        wrong_try);
    note_wrong_try(wrong_try);
    return outcome;
}

Result<nlohmann::ordered_json> FileRecords::add_site(std::string_view pin, std::string_view name, std::string_view address,
    PageScope scope)
{
    return guarded(pin, [&](Store& store) -> Result<nlohmann::ordered_json> {
        if (m_policy) {
            // A site the administrator does not allow is refused; one it already sets is there.
            if (auto parsed = parse_address(address, scope)) {
                if (policy_blocks(*m_policy, parsed->domain))
                    return fail(Error::SiteNotAllowed);
                const std::string key = scope == PageScope::ThisPageOnly ? std::string(parsed->url.href()) : parsed->domain;
                if (policy_sets(*m_policy, key))
                    return fail(Error::SiteExists);
            }
        }
        auto site = nestlane::add_site(store, name, address, scope);
        if (!site)
            return fail(site.error());
        return site_to_json(*site);
    });
}

Status FileRecords::remove_site(std::string_view pin, std::string_view key)
{
    return guarded(pin, [&](Store& store) -> Status {
        if (auto own = not_managed(key); !own)
            return own;
        return store.remove_site(key);
    });
}

Status FileRecords::reorder_sites(std::string_view pin, const std::vector<std::string>& keys)
{
    return guarded(pin, [&](Store& store) {
        if (!m_policy)
            return store.reorder_sites(keys);
        // The administrator's sites stay first, in its order; the parent orders the rest.
        std::vector<std::string> own;
        for (const std::string& key : keys) {
            if (!policy_sets(*m_policy, key))
                own.push_back(key);
        }
        // The parent's sites the policy hides (a domain it blocks, or one it sets itself) are not
        // on the screen the order came from; they keep their place at the end.
        for (const Site& site : store.data().sites) {
            const bool hidden = policy_blocks(*m_policy, site.domain) || policy_sets(*m_policy, site.key());
            if (hidden && std::find(own.begin(), own.end(), site.key()) == own.end())
                own.push_back(site.key());
        }
        return store.reorder_sites(own);
    });
}

Status FileRecords::set_site_image(std::string_view pin, std::string_view key, std::optional<std::string> image)
{
    return guarded(pin, [&](Store& store) -> Status {
        if (auto own = not_managed(key); !own)
            return own;
        return store.set_site_image(key, std::move(image));
    });
}

Status FileRecords::set_language(std::string_view pin, std::optional<std::string> language)
{
    return guarded(pin, [&](Store& store) { return store.set_language(std::move(language)); });
}

Status FileRecords::set_search(std::string_view pin, bool enabled)
{
    return guarded(pin, [&](Store& store) -> Status {
        if (m_policy && m_policy->search)
            return fail(Error::SettingManaged);
        return store.set_search(enabled);
    });
}

Status FileRecords::set_youtube(std::string_view pin, YoutubeRestrict mode)
{
    return guarded(pin, [&](Store& store) -> Status {
        if (m_policy && m_policy->youtube)
            return fail(Error::SettingManaged);
        return store.set_youtube(mode);
    });
}

Status FileRecords::set_daily_limit(std::string_view pin, std::optional<uint32_t> minutes)
{
    return guarded(pin, [&](Store& store) { return nestlane::set_daily_limit(store, minutes); });
}

Status FileRecords::add_extra_time(std::string_view pin, uint32_t minutes)
{
    const std::string date = today();
    return guarded(pin, [&](Store& store) { return nestlane::add_extra_time(store, minutes, date); });
}

Status FileRecords::set_weekday_limits(std::string_view pin, const WeekdayLimits& limits)
{
    return guarded(pin, [&](Store& store) { return nestlane::set_weekday_limits(store, limits); });
}

Status FileRecords::set_hours(std::string_view pin, const WeekHours& hours)
{
    return guarded(pin, [&](Store& store) { return nestlane::set_hours(store, hours); });
}

Status FileRecords::set_site_limit(std::string_view pin, std::string_view key, std::optional<uint32_t> minutes)
{
    return guarded(pin, [&](Store& store) -> Status {
        if (auto own = not_managed(key); !own)
            return own;
        return nestlane::set_site_limit(store, key, minutes);
    });
}

Status FileRecords::grant_time(std::string_view pin, TimeRule rule, std::string_view key, uint32_t minutes)
{
    const std::string date = today();
    return guarded(pin, [&](Store& store) {
        switch (rule) {
        case TimeRule::Hours:
            return add_hours_extra(store, minutes, m_clock.wall_now());
        case TimeRule::Site:
            return add_site_extra(store, key, minutes, date);
        case TimeRule::Limit:
            break;
        }
        return nestlane::add_extra_time(store, minutes, date);
    });
}

Result<nlohmann::ordered_json> FileRecords::report(std::string_view pin, int64_t days)
{
    if (auto verified = check_pin(pin); !verified)
        return fail(verified.error());
    return report_to_json(m_usage.lock()->report(days, local_date(m_clock.wall_now())));
}

Status FileRecords::clear_report(std::string_view pin)
{
    if (auto verified = check_pin(pin); !verified)
        return verified;
    // The answer does not depend on whether the save inside succeeded.
    m_usage.lock()->clear();
    return {};
}

Status FileRecords::add_seconds(std::string_view key, uint64_t seconds)
{
    m_usage.lock()->add_seconds(today(), key, seconds);
    return {};
}

void FileRecords::add_refusal(std::string_view key) { m_usage.lock()->add_blocked(today(), key); }

void FileRecords::save_usage() { m_usage.lock()->save(); }

} // namespace nestlane
