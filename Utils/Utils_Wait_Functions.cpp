#include "Utils/Utils_Wait_Functions.h"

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
    due.it_value = {static_cast<time_t>(at / 1000000000LL), static_cast<long>(at % 1000000000LL)};
    if (!timer || ::timerfd_settime(timer.get(), TFD_TIMER_ABSTIME, &due, nullptr) != 0) {
        PreciseSleep(ms);
        return;
    }
    WaitEventMox(timer.get(), INFINITE);
}

std::uint32_t WaitEventMox(HANDLE handle, std::uint32_t timeoutMs) {
    if (!IsMainThread())
        return WaitForSingleObject(handle, timeoutMs);
    constexpr std::uint32_t kSlice = 1000;
    std::uint32_t remaining = timeoutMs;
    for (;;) {
        const std::uint64_t start = TickCount();
        const std::uint32_t slice = timeoutMs == INFINITE ? kSlice : std::min(kSlice, remaining);
        const std::uint32_t r = WaitForAny({handle, TThread::SyncEvent()}, slice);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            return r;
        if (r == WAIT_OBJECT_0 + 1)
            TThread::CheckSynchronize();
        if (timeoutMs != INFINITE) {
            const std::uint64_t spent = TickCount() - start;
            if (spent >= remaining)
                return WAIT_TIMEOUT;
            remaining -= static_cast<std::uint32_t>(spent);
        }
    }
}

std::uint32_t WaitEventMox2(HANDLE handle, std::uint32_t timeoutMs) {
    const HANDLE queue = ThreadQueueHandle();
    // On the main thread a worker's synchronized call is one of the messages
    // this wait dispatches: a self-freeing thread that ends with a synchronized
    // call (the send thread's switch to RX) must not wait for its waiter.
    const HANDLE sync = IsMainThread() ? TThread::SyncEvent() : INVALID_HANDLE;
    if (queue == INVALID_HANDLE && sync == INVALID_HANDLE)
        return WaitForSingleObject(handle, timeoutMs);
    std::uint32_t remaining = timeoutMs;
    for (;;) {
        const std::uint64_t start = TickCount();
        std::uint32_t r;
        if (queue != INVALID_HANDLE && sync != INVALID_HANDLE)
            r = WaitForAny({handle, queue, sync}, remaining);
        else
            r = WaitForAny({handle, queue != INVALID_HANDLE ? queue : sync}, remaining);
        const bool fromQueue = queue != INVALID_HANDLE && r == WAIT_OBJECT_0 + 1;
        const bool fromSync = !fromQueue && (r == WAIT_OBJECT_0 + 1 || r == WAIT_OBJECT_0 + 2);
        if (fromQueue) {
            if (TakeQuitMessage())
                return WAIT_OBJECT_0 + 1;
        } else if (fromSync) {
            TThread::CheckSynchronize();
        } else {
            return r;
        }
        if (timeoutMs != INFINITE) {
            const std::uint64_t spent = TickCount() - start;
            remaining = spent >= remaining ? 0 : remaining - static_cast<std::uint32_t>(spent);
        }
    }
}

bool WaitForCondition(std::uint32_t timeoutMs, const TWaitForFunction& func) {
    const std::uint64_t start = TickCount();
    bool result = false;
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
