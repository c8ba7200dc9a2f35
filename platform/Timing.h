#pragma once
// Precise timing: a 1 ns timer slack for the calling thread while it needs
// precise wake-ups, and sleeps until absolute deadlines on the monotonic
// clock, so that small delays never add up.

#include <cstdint>

namespace platform {

// Nanoseconds on the monotonic clock.
std::int64_t MonotonicNs();

// Sleeps until the monotonic time `deadlineNs` (returns at once when it has passed).
void SleepUntilNs(std::int64_t deadlineNs);

// The scheduler wakes a sleeper tens to hundreds of microseconds late (more
// from a deep idle state or under load): for a line edge, sleep until this
// long before the deadline and spin the rest.
inline constexpr std::int64_t PreciseSpinNs = 400000;

// Sleeps until PreciseSpinNs before `deadlineNs`, then spins until it; never
// returns before it.
void SleepPreciselyUntilNs(std::int64_t deadlineNs);

// Sets the calling thread's timer slack to 1 ns for its lifetime and restores
// the previous slack afterwards. Must be destroyed on the thread that made it.
class TimerSlackGuard {
public:
    TimerSlackGuard();
    ~TimerSlackGuard();
    TimerSlackGuard(const TimerSlackGuard&) = delete;
    TimerSlackGuard& operator=(const TimerSlackGuard&) = delete;

private:
    long previous_;
};

} // namespace platform
