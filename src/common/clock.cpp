/*
 * Readings come either from the standard library's clocks or from two separate atomic tick counts
 * that change only through advance() and set_wall().
 */
#include "common/clock.hpp"

namespace nestlane {

Clock::WallTime SystemClock::wall_now() const { return std::chrono::system_clock::now(); }

Clock::MonotonicTime SystemClock::monotonic_now() const { return std::chrono::steady_clock::now(); }

ManualClock::ManualClock(WallTime start)
    : m_wall(start.time_since_epoch().count())
    // Start the monotonic reading well away from zero so "now minus a minute" never underflows.
    , m_monotonic(std::chrono::duration_cast<MonotonicTime::duration>(std::chrono::hours(24)).count())
{
}

Clock::WallTime ManualClock::wall_now() const { return WallTime(WallTime::duration(m_wall.load())); }

Clock::MonotonicTime ManualClock::monotonic_now() const
{
    return MonotonicTime(MonotonicTime::duration(m_monotonic.load()));
}

void ManualClock::advance(std::chrono::nanoseconds step)
{
    // The cast truncates toward zero, dropping any part finer than the clock's tick. The two
    // counts change one after the other, so another thread may briefly see only the wall time
    // moved.
    m_wall += std::chrono::duration_cast<WallTime::duration>(step).count();
    m_monotonic += std::chrono::duration_cast<MonotonicTime::duration>(step).count();
}

// The monotonic count is left alone, so a measured interval does not change.
void ManualClock::set_wall(WallTime when) { m_wall = when.time_since_epoch().count(); }

} // namespace nestlane
