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

// The scheduler wakes a sleeper tens to hundreds of microseconds late, and
// more from a deep idle state, under load or on a virtual CPU that its host
// has to wake (there a millisecond is common): for a line edge, sleep until
// this long before the deadline and spin the rest. The spin costs a
// millisecond of CPU per edge, about 1% of one CPU at 100 characters per
// minute, and only while something is keyed.
inline constexpr std::int64_t PreciseSpinNs = 1000000;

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
