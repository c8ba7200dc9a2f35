#pragma once
// Moments on the ioctl recorder's clock (CLOCK_MONOTONIC): now, a sleep until
// a moment, and the elements a line began between two moments or the one it
// begins next.

#include "harness/KeymoxdCopy.h"
#include "harness/RecorderRun.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace e2e {

inline std::int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

inline void SleepUntil(std::int64_t ns) {
    const std::int64_t left = ns - Now();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// How many times the line went on after `from` and before `to`.
inline std::size_t OnEdges(const std::vector<keymox_test::LineSwitch>& switches, std::int64_t from,
                           std::int64_t to) {
    std::size_t count = 0;
    for (const keymox_test::LineSwitch& s : keymox_test::LevelChanges(switches))
        count += s.on && s.ns > from && s.ns < to ? 1 : 0;
    return count;
}

// Waits up to timeoutMs for the line's element number `count` (from 1) as
// `line` gives its switches; the time it began, 0 when it did not come.
inline std::int64_t
WaitForElement(const std::function<std::vector<keymox_test::LineSwitch>()>& line, std::size_t count,
               std::uint32_t timeoutMs = 15000) {
    std::int64_t began = 0;
    WaitForCondition(timeoutMs, [&] {
        std::size_t seen = 0;
        for (const keymox_test::LineSwitch& s : keymox_test::LevelChanges(line()))
            if (s.on && ++seen == count)
                began = s.ns;
        return began != 0;
    });
    return began;
}

} // namespace e2e
