#pragma once

#include <chrono>
#include <string>

#include "common/clock.hpp"

namespace nestlane {

// The local calendar date of a moment, in the time zone the TZ environment names (the system's
// zone when TZ is unset). The zone is looked up again on every call, so a day starts at local
// midnight without any other action.
std::chrono::year_month_day local_date(Clock::WallTime when);

// A date as "%Y-%m-%d": four-digit year, two-digit month and day. Keys of this form sort by byte
// order in date order, which is what the ledger and the extra-time record rely on.
std::string date_key(std::chrono::year_month_day date);

// The date key of the local calendar date of a moment; callers pass clock.wall_now() for today.
std::string date_key(Clock::WallTime when);

} // namespace nestlane
