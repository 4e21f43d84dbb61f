#include "store/pin.hpp"

#include <algorithm>

namespace nestlane {

uint32_t locked_seconds(const PinLockout& lockout, Clock::MonotonicTime now)
{
    if (!lockout.locked_until || *lockout.locked_until <= now)
        return 0;
    auto left = std::chrono::duration_cast<std::chrono::seconds>(*lockout.locked_until - now);
    // At the very instant of the lock-out the rule would read 61; a fresh lock-out reads 60.
    auto full = static_cast<uint32_t>(pin_lockout_duration.count());
    return std::min(static_cast<uint32_t>(left.count()) + 1, full);
}

} // namespace nestlane
