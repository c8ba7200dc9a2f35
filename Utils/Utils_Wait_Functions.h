#pragma once
// Waits that keep the main thread serving synchronized calls while it waits
// (so a worker blocked in Synchronize never deadlocks it) and turning the
// program's event loop at least every platform::MainWaitSliceMs (so its
// windows keep answering), a precise sleep, polling a condition, and stopping
// a worker thread and waiting for its end.

#include "platform/MainThreadWait.h"
#include "platform/Thread.h"
#include "platform/Wait.h"

#include <cstdint>
#include <functional>
#include <memory>

using platform::HANDLE;

using TWaitForFunction = std::function<bool()>;
using TBeforeTerminateThreadProc = std::function<void()>;

// Sleeps ms milliseconds with sub-millisecond accuracy; nothing for 0.
void PreciseSleep(std::uint32_t ms);

// Sleeps ms milliseconds; on the main thread synchronized calls are served meanwhile.
void MessageSleep(std::uint32_t ms);

// Waits for the handle. On the main thread it serves synchronized calls and
// turns the event loop between slices of its wait (platform::ServeWhileWaiting).
// WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
std::uint32_t WaitEventMox(HANDLE handle, std::uint32_t timeoutMs);

// Waits for the handle while watching the calling thread's own queue: a
// WM_QUIT ends the wait at once (it is taken from the queue; the result is
// WAIT_OBJECT_0 + 1). Other queued messages stay for the thread's own loop.
// On the main thread it serves as WaitEventMox does.
std::uint32_t WaitEventMox2(HANDLE handle, std::uint32_t timeoutMs);

// Polls func every 10 ms until it is true or timeoutMs has passed (a worker
// thread that is asked to terminate stops early); returns func's last value.
// On the main thread it serves between the polls (platform::ServeWhileWaiting).
bool WaitForCondition(std::uint32_t timeoutMs, const TWaitForFunction& func);

// Ends a thread held in `thread`: optionally starts it first (doStart), calls
// `beforeTerminate`, asks it to terminate unless waitTerminate, waits for it
// (up to timeoutMs) and drops the reference; `thread` is empty afterwards.
void InternalWaitEndThread(std::shared_ptr<platform::TThread>& thread, std::uint32_t timeoutMs,
                           bool doStart, bool waitTerminate,
                           const TBeforeTerminateThreadProc& beforeTerminate);

// InternalWaitEndThread without starting and with a request to terminate.
void WaitTerminateThread(std::shared_ptr<platform::TThread>& thread, std::uint32_t timeoutMs,
                         const TBeforeTerminateThreadProc& beforeTerminate = {});

// The same for a variable of a derived thread class.
template <class T>
void WaitTerminateThread(std::shared_ptr<T>& thread, std::uint32_t timeoutMs,
                         const TBeforeTerminateThreadProc& beforeTerminate = {}) {
    std::shared_ptr<platform::TThread> base = std::move(thread);
    WaitTerminateThread(base, timeoutMs, beforeTerminate);
}
