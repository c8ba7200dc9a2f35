/*
 * Reads and sleeps on CLOCK_MONOTONIC in nanoseconds; SleepPreciselyUntilNs pairs an absolute
 * sleep with a final spin.
 */
#include "platform/Timing.h"

#include <cerrno>
#include <sys/prctl.h>
#include <time.h>

namespace platform {

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t deadlineNs) {
    const timespec deadline{static_cast<time_t>(deadlineNs / 1000000000LL),
                            static_cast<long>(deadlineNs % 1000000000LL)};
    // An absolute deadline lets an interrupted sleep resume without drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void SleepPreciselyUntilNs(std::int64_t deadlineNs) {
    SleepUntilNs(deadlineNs - PreciseSpinNs);
    // When the deadline is under 1 ms away, the sleep returns at once and all of it is spun.
    while (MonotonicNs() < deadlineNs) {
    }
}

TimerSlackGuard::TimerSlackGuard() : previous_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

TimerSlackGuard::~TimerSlackGuard() {
    if (previous_ > 0)
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
}

} // namespace platform
