/*
 * Sleeps and waits that block only in slices of at most MainWaitSliceMs on the main thread,
 * waiting on the target together with TThread::SyncEvent and calling ServeWhileWaiting between
 * slices; other threads block directly. MessageSleep turns a sleep into a wait on an armed timerfd
 * through WaitEventMox, and WaitForCondition polls with MessageSleep. InternalWaitEndThread starts
 * a TThread, asks it to terminate and waits for it, using WaitEventMox2 for threads that free
 * themselves.
 */
#include "Utils/Utils_Wait_Functions.h"

#include "platform/MainThreadWait.h"
#include "platform/ThreadQueue.h"
#include "platform/Timing.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <sys/timerfd.h>

using namespace platform;

void PreciseSleep(std::uint32_t ms) {
    if (ms == 0)
        return;
    TimerSlackGuard slack;
    // Milliseconds become nanoseconds in 64 bits: even the largest uint32 value, about 4.29e9 ms,
    // gives about 4.29e15 ns, far from overflow.
    SleepUntilNs(MonotonicNs() + static_cast<std::int64_t>(ms) * 1000000LL);
}

void MessageSleep(std::uint32_t ms) {
    if (ms == 0)
        return;
    if (!IsMainThread()) {
        PreciseSleep(ms);
        return;
    }
    UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    itimerspec due{};
    const std::int64_t at = MonotonicNs() + static_cast<std::int64_t>(ms) * 1000000LL;
    // The absolute deadline is split for itimerspec: 5,250,000,000 ns gives 5 seconds and
    // 250,000,000 nanoseconds.
    due.it_value = {static_cast<time_t>(at / 1000000000LL), static_cast<long>(at % 1000000000LL)};
    if (!timer || ::timerfd_settime(timer.get(), TFD_TIMER_ABSTIME, &due, nullptr) != 0) {
        PreciseSleep(ms);
        return;
    }
    // The deadline is absolute, so time spent serving between slices does not push the end later,
    // and the timer itself ends the wait.
    WaitEventMox(timer.get(), INFINITE);
}

std::uint32_t WaitEventMox(HANDLE handle, std::uint32_t timeoutMs) {
    if (!IsMainThread())
        return WaitForSingleObject(handle, timeoutMs);
    // In slices, between which synchronized calls are served and the event
    // loop turns: the program's windows keep answering.
    const std::uint64_t start = TickCount();
    for (;;) {
        std::uint32_t slice = MainWaitSliceMs;
        if (timeoutMs != INFINITE) {
            const std::uint64_t spent = TickCount() - start;
            if (spent >= timeoutMs)
                return WaitForSingleObject(handle, 0);
            // The last slice is cut to the time left: with a 250 ms timeout and 230 ms spent, it
            // lasts at most 20 ms.
            slice = std::min(slice, timeoutMs - static_cast<std::uint32_t>(spent));
        }
        const std::uint32_t r = WaitForAny({handle, TThread::SyncEvent()}, slice);
        // A signaled SyncEvent or a slice that timed out both lead to serving and another slice.
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            return r;
        ServeWhileWaiting();
    }
}

std::uint32_t WaitEventMox2(HANDLE handle, std::uint32_t timeoutMs) {
    const HANDLE queue = ThreadQueueHandle();
    // On the main thread a worker's synchronized call is one of the messages
    // this wait dispatches: a self-freeing thread that ends with a synchronized
    // call (the send thread's switch to RX) must not wait for its waiter.
    const bool main = IsMainThread();
    if (queue == INVALID_HANDLE && !main)
        return WaitForSingleObject(handle, timeoutMs);
    const std::uint64_t start = TickCount();
    for (;;) {
        // Off the main thread there is nothing to serve, so it blocks for the whole time left.
        std::uint32_t wait = main ? MainWaitSliceMs : INFINITE;
        if (timeoutMs != INFINITE) {
            const std::uint64_t spent = TickCount() - start;
            if (spent >= timeoutMs)
                return WaitForSingleObject(handle, 0);
            wait = std::min(wait, timeoutMs - static_cast<std::uint32_t>(spent));
        }
        std::uint32_t r;
        if (queue != INVALID_HANDLE && main)
            r = WaitForAny({handle, queue, TThread::SyncEvent()}, wait);
        else if (main)
            r = WaitForAny({handle, TThread::SyncEvent()}, wait);
        else
            r = WaitForAny({handle, queue}, wait);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            return r;
        // Index 1 is the queue only when there is one; on the main thread without a queue it is
        // SyncEvent.
        if (queue != INVALID_HANDLE && r == WAIT_OBJECT_0 + 1 && TakeQuitMessage())
            return WAIT_OBJECT_0 + 1;
        if (main)
            ServeWhileWaiting();
    }
}

bool WaitForCondition(std::uint32_t timeoutMs, const TWaitForFunction& func) {
    const std::uint64_t start = TickCount();
    bool result = false;
    // func runs at least once, even with a timeout of 0.
    do {
        if (!IsMainThread()) {
            const TThread* current = TThread::Current();
            if (current != nullptr && current->Terminated())
                break;
        }
        result = func();
        if (result)
            break;
        MessageSleep(10);
        // A short sleep ends on its own timer: the loop turns here.
        ServeWhileWaiting();
    } while (TickCount() - start < timeoutMs);
    return result;
}

void InternalWaitEndThread(std::shared_ptr<TThread>& thread, std::uint32_t timeoutMs, bool doStart,
                           bool waitTerminate, const TBeforeTerminateThreadProc& beforeTerminate) {
    if (!thread)
        return;
    // Our own reference keeps the thread object valid whatever it does meanwhile.
    const std::shared_ptr<TThread> held = std::move(thread);
    if (!held->Finished()) {
        if (doStart && !held->Started())
            held->Start();
        if (beforeTerminate)
            beforeTerminate();
        // Finished is checked again because Start or beforeTerminate may already have let the
        // thread end.
        if (!waitTerminate && !held->Finished())
            held->Terminate();
        if (held->Started() && !held->Finished()) {
            if (held->FreeOnTerminate)
                WaitEventMox2(held->Handle(), timeoutMs);
            else
                WaitEventMox(held->Handle(), timeoutMs);
        }
    }
}

void WaitTerminateThread(std::shared_ptr<TThread>& thread, std::uint32_t timeoutMs,
                         const TBeforeTerminateThreadProc& beforeTerminate) {
    InternalWaitEndThread(thread, timeoutMs, false, false, beforeTerminate);
}
