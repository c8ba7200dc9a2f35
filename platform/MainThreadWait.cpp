/*
 * Keeps the event loop turning during waits on the main thread. SetEventLoopTurn stores a callback
 * under a mutex. ServeWhileWaiting calls TThread::CheckSynchronize, then runs that callback,
 * unless a turn is already running further up the stack.
 */
#include "platform/MainThreadWait.h"

#include "platform/Thread.h"
#include "platform/ThreadQueue.h"

#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex gTurnLock;
std::function<void()> gTurn;
// Main thread only.
int gTurnDepth = 0;

// Marks a turn as running for as long as it lives.
struct TurnScope {
    TurnScope() { ++gTurnDepth; }
    ~TurnScope() { --gTurnDepth; }
    TurnScope(const TurnScope&) = delete;
    TurnScope& operator=(const TurnScope&) = delete;
};

} // namespace

void SetEventLoopTurn(std::function<void()> turn) {
    const std::lock_guard lock(gTurnLock);
    gTurn = std::move(turn);
}

void ServeWhileWaiting() {
    if (!IsMainThread())
        return;
    TThread::CheckSynchronize();
    // The depth count keeps turns from nesting: a wait inside a turn only calls CheckSynchronize.
    if (gTurnDepth > 0)
        return;
    std::function<void()> turn;
    {
        const std::lock_guard lock(gTurnLock);
        // Copied under the lock and run unlocked, so the turn itself may call SetEventLoopTurn.
        turn = gTurn;
    }
    if (!turn)
        return;
    const TurnScope scope;
    turn();
}

bool InsideWaitTurn() {
    return IsMainThread() && gTurnDepth > 0;
}

} // namespace platform
