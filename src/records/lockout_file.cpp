/*
 * Carries a lock-out across restarts by turning its end from monotonic into wall-clock time and
 * back. Saving adds the wait that is left to the wall clock; loading takes the wall clock off
 * again and puts the rest on the monotonic clock, so time spent between the two counts towards the
 * wait. Both directions need their two clock readings taken together.
 */
#include "records/lockout_file.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "common/durable_file.hpp"
#include "store/pin.hpp"
#include "store/strict_json.hpp"

namespace nestlane {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

namespace {

constexpr std::string_view lockout_temporary_name = "lockout.tmp";

} // namespace

std::string serialize_lockout(const PinLockout& lockout, Clock::WallTime wall_now, Clock::MonotonicTime monotonic_now)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["wrong_tries"] = lockout.wrong_tries;
    if (lockout.locked_until && *lockout.locked_until > monotonic_now) {
        // With 90 seconds left at 12:00:00 the file says 12:01:30; read back at 12:00:30, that
        // gives a wait of 60 seconds on the new monotonic clock.
        auto end = wall_now + duration_cast<Clock::WallTime::duration>(*lockout.locked_until - monotonic_now);
        out["locked_until"] = duration_cast<milliseconds>(end.time_since_epoch()).count();
    } else {
        out["locked_until"] = nullptr;
    }
    return out.dump();
}

PinLockout parse_lockout(std::string_view text, Clock::WallTime wall_now, Clock::MonotonicTime monotonic_now, bool* shortened)
{
    if (shortened)
        *shortened = false;
    auto parsed = parse_json_strictly(text);
    if (!parsed || !parsed->is_object())
        return {};
    const nlohmann::json& root = *parsed;
    if (!root.contains("wrong_tries") || !root.contains("locked_until"))
        return {};
    const nlohmann::json& tries = root["wrong_tries"];
    const nlohmann::json& until = root["locked_until"];
    if (!tries.is_number_unsigned() || !(until.is_null() || until.is_number_integer()))
        return {};
    PinLockout lockout;
    // Clamped before narrowing: a count of 4294967296 would otherwise turn into 0.
    lockout.wrong_tries = static_cast<uint32_t>(std::min<uint64_t>(tries.get<uint64_t>(), UINT32_MAX));
    if (until.is_number_integer()) {
        const auto end = Clock::WallTime(duration_cast<Clock::WallTime::duration>(milliseconds(until.get<int64_t>())));
        // An end that has passed sets no lock-out, but the count of wrong tries is kept.
        if (end > wall_now) {
            // A lock-out in force means five wrong tries at least, whatever the count says (an
            // earlier version set it back to zero as each lock-out began).
            lockout.wrong_tries = std::max(lockout.wrong_tries, pin_tries_before_lockout);
            // Taken after the count was raised, so the cap is the wait for the count that is
            // returned.
            const auto longest = pin_lockout_after(lockout.wrong_tries);
            auto left = std::min<Clock::WallTime::duration>(end - wall_now, longest);
            if (shortened && left < end - wall_now)
                *shortened = true;
            lockout.locked_until = monotonic_now + duration_cast<Clock::MonotonicTime::duration>(left);
        }
    }
    return lockout;
}

PinLockout load_lockout(const std::filesystem::path& path, const Clock& clock, bool* shortened)
{
    std::string text;
    if (!read_whole_file(path, text))
        return {};
    return parse_lockout(text, clock.wall_now(), clock.monotonic_now(), shortened);
}

Status save_lockout(const std::filesystem::path& path, const PinLockout& lockout, const Clock& clock)
{
    const std::string text = serialize_lockout(lockout, clock.wall_now(), clock.monotonic_now());
    // An empty result from write_file_durably counts as success.
    if (!write_file_durably(path, path.parent_path() / lockout_temporary_name, text).empty())
        return fail(Error::SaveFailed);
    return {};
}

} // namespace nestlane
