#pragma once

#include <cstdint>

#include "common/clock.hpp"
#include "store/settings.hpp"

namespace nestlane {

inline constexpr uint32_t pin_tries_before_lockout = 5;
inline constexpr std::chrono::seconds pin_lockout_duration { 60 };

// Seconds left of a PIN lock-out: 0 when none is in force, otherwise the whole seconds left
// rounded down plus one, so a fresh lock-out reads 60 and its last fraction of a second reads 1.
uint32_t locked_seconds(const PinLockout& lockout, Clock::MonotonicTime now);

} // namespace nestlane
