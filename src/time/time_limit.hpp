#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/errors.hpp"
#include "store/settings.hpp"

namespace nestlane {

inline constexpr uint32_t min_daily_limit = 5; // minutes
inline constexpr uint32_t max_daily_limit = 720;
inline constexpr uint32_t max_extra_grant = 240;
inline constexpr uint32_t max_extra_per_day = 720;

// Today's allowance in seconds: the daily limit plus the extra time granted for today, or
// nullopt when there is no limit.
std::optional<uint64_t> allowance_seconds(const Data& data, std::string_view today);

// 5 to 720 minutes, or no limit; the extra time stays as it is. "limit_invalid", "save_failed".
Status set_daily_limit(Store& store, std::optional<uint32_t> minutes);

// Adds 1 to 240 minutes to today's extra time, at most 720 in all; a grant of an earlier day is
// replaced. "limit_invalid", "save_failed".
Status add_extra_time(Store& store, uint32_t minutes, std::string_view today);

} // namespace nestlane
