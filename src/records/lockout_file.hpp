#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "store/settings.hpp"

namespace nestlane {

inline constexpr std::string_view lockout_file_name = "lockout.json";

// The PIN lock-out as a file: {"wrong_tries": N, "locked_until": milliseconds since the epoch or
// null}. In memory the lock-out runs on the monotonic clock; in the file its end is a wall-clock
// time, the only time that means the same after a restart.
std::string serialize_lockout(const PinLockout& lockout, Clock::WallTime wall_now, Clock::MonotonicTime monotonic_now);

// A missing or invalid file is no lock-out. An end further away than the whole wait that the
// count of wrong tries brings (the clock was set back since) counts as a wait that has just
// begun, so no setting of the clock keeps a parent out for longer than that wait.
// `shortened` (when given) tells whether the end was cut back so.
PinLockout parse_lockout(std::string_view text, Clock::WallTime wall_now, Clock::MonotonicTime monotonic_now,
    bool* shortened = nullptr);

PinLockout load_lockout(const std::filesystem::path& path, const Clock& clock, bool* shortened = nullptr);
Status save_lockout(const std::filesystem::path& path, const PinLockout& lockout, const Clock& clock);

} // namespace nestlane
