#pragma once

#include <optional>
#include <string_view>

#include "common/clock.hpp"

namespace nestlane::tools {

// Reads "YYYY-MM-DD HH:MM:SS" as a local time in the zone the TZ environment names. A date that
// does not exist (2024-02-30) or a time that the zone skips (the hour a clock jumps forward) gives
// nullopt rather than the neighbouring moment the C library would quietly pick; of a time that
// occurs twice, the C library's choice is taken.
std::optional<Clock::WallTime> parse_local_time(std::string_view text);

} // namespace nestlane::tools
