// The precise sleep the keying thread times its edges with: it may come late
// (accuracy is the benchmark's business) but never early, or an element would
// be keyed shorter than its length.

#include "platform/Timing.h"

#include <gtest/gtest.h>

namespace {

TEST(PreciseSleep, NeverReturnsBeforeItsDeadline) {
    // Already passed, inside the spun stretch, and beyond it.
    const std::int64_t spin = platform::PreciseSpinNs;
    for (const std::int64_t aheadNs : {-spin, std::int64_t{0}, spin / 4, spin + 1, 3 * spin}) {
        const std::int64_t deadline = platform::MonotonicNs() + aheadNs;
        platform::SleepPreciselyUntilNs(deadline);
        EXPECT_GE(platform::MonotonicNs(), deadline) << aheadNs << " ns ahead";
    }
}

} // namespace
