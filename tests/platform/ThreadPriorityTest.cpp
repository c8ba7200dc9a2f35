/*
 * Checks on a fresh thread that ApplyThreadPriority either grants tpTimeCritical as SCHED_FIFO or
 * steps down to SCHED_OTHER with a nice value of 0 or below. It also checks that TimerSlackGuard
 * sets a one-nanosecond timer slack for its scope and restores the old value.
 */
#include "platform/Thread.h"
#include "platform/ThreadQueue.h"
#include "platform/Timing.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>

using namespace platform;

TEST(ThreadPriority, AppliesOrStepsDownToTheBestAllowed) {
    // Runs on its own thread, so the scheduling and nice changes made through its thread id stay
    // off the test runner's thread.
    std::thread([] {
        const std::uint32_t me = GetCurrentThreadId();
        const TThreadPriority got = ApplyThreadPriority(me, TThreadPriority::tpTimeCritical);
        if (got == TThreadPriority::tpTimeCritical) {
            EXPECT_EQ(sched_getscheduler(0), SCHED_FIFO);
        } else {
            EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
            EXPECT_LE(getpriority(PRIO_PROCESS, me), 0);
        }
        EXPECT_EQ(ApplyThreadPriority(me, TThreadPriority::tpLower), TThreadPriority::tpLower);
        EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
        // tpLower is expected as SCHED_OTHER with nice 5.
        EXPECT_EQ(getpriority(PRIO_PROCESS, me), 5);
    }).join();
}

TEST(TimerSlackGuard, SetsOneNanosecondAndRestores) {
    const long before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    {
        TimerSlackGuard slack;
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
        // The deadline is 2 ms ahead on the monotonic clock, and the sleep must not return before
        // it.
        const std::int64_t due = MonotonicNs() + 2000000;
        SleepUntilNs(due);
        EXPECT_GE(MonotonicNs(), due);
    }
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before);
}
