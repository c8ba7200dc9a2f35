#pragma once
// Thread message queues across processes. A thread gets its queue on its
// first PeekMessage or GetMessage: a FIFO in the runtime folder named after
// its kernel thread id. A FIFO holds 64 KiB of messages and refuses writers
// while nobody reads it, so posting to a thread without a queue (or to a
// thread that has gone) fails. The queue goes away with its thread.

#include "platform/Wait.h"

#include <cstdint>
#include <sys/types.h>

namespace platform {

inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr unsigned PM_NOREMOVE = 0;
inline constexpr unsigned PM_REMOVE = 1;

struct Message {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

// The kernel thread id of the calling thread (gettid).
std::uint32_t GetCurrentThreadId();
// The id of the process's main thread (its process id).
std::uint32_t MainThreadId();
bool IsMainThread();

// Posts a message to a thread of any process of this user; false when the
// thread has no queue or its queue is full.
bool PostThreadMessage(std::uint32_t threadId, std::uint32_t message, std::uint64_t wParam,
                       std::int64_t lParam);

// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the first queued message without
// waiting; false when none is queued. Creates the calling thread's queue.
bool PeekMessage(Message& message, unsigned removeFlag);

// Waits for the next message and takes it: 0 for WM_QUIT, -1 when the queue
// cannot be used, else 1. Creates the calling thread's queue.
int GetMessage(Message& message);

// The calling thread's queue (created if needed): a handle that polls readable
// when new messages arrive; INVALID_HANDLE when no queue can be made.
HANDLE ThreadQueueHandle();

// Moves newly arrived messages into the calling thread's queue and, when a
// WM_QUIT is queued, takes the first one out and returns true. Other
// messages stay queued, in order.
bool TakeQuitMessage();

} // namespace platform
