#pragma once

#include <atomic>
#include <chrono>

namespace nestlane {

// Time reaches the core only through this interface, so tests and the command driver can move
// time without sleeping. The wall clock gives local calendar dates; the monotonic clock measures
// intervals such as the PIN lock-out, which must not shrink when someone changes the system time.
class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;
    using MonotonicTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual WallTime wall_now() const = 0;
    virtual MonotonicTime monotonic_now() const = 0;
};

class SystemClock final : public Clock {
public:
    WallTime wall_now() const override;
    MonotonicTime monotonic_now() const override;
};

// A clock that stands still until it is moved; both readings move together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime start = WallTime {});

    WallTime wall_now() const override;
    MonotonicTime monotonic_now() const override;

    void advance(std::chrono::nanoseconds step);
    void set_wall(WallTime when);

private:
    std::atomic<WallTime::rep> m_wall;
    std::atomic<MonotonicTime::rep> m_monotonic;
};

} // namespace nestlane
