/*
 * Runs TThread objects on std::thread, applies nice or real-time priorities to them, and carries
 * calls from worker threads to the main thread. Synchronize and Queue push SyncCall records onto
 * one process-wide deque and set its event. The main thread drains the deque in CheckSynchronize
 * and marks each call done under the lock, which wakes a waiting Synchronize so it can rethrow
 * what the call threw. A started thread keeps itself alive through self_ until Run ends, and Start
 * returns only after the new thread has published its id.
 */
#include "platform/Thread.h"

#include "platform/ThreadQueue.h"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <exception>
#include <sched.h>
#include <stdexcept>
#include <sys/resource.h>

namespace platform {
namespace {

// The calls handed to the main thread, and the synchronize event that wakes it.
struct SyncCall {
    std::function<void()> method;
    // waited: a caller blocks in Synchronize for this call, so the call's exception goes back to
    // it instead of stderr. done is written only under SyncState::lock.
    bool waited = false;
    bool done = false;
    std::exception_ptr error;
};

struct SyncState {
    std::mutex lock;
    std::condition_variable doneSignal;
    std::deque<std::shared_ptr<SyncCall>> pending;
    Event event;
};

// Set only inside Run, so it is null on the main thread and on any thread not run by a TThread.
thread_local TThread* tCurrent = nullptr;

SyncState& syncState() {
    static SyncState state;
    return state;
}

void report(const char* what, const std::string& message) {
    std::fprintf(stderr, "Thread %u: %s: %s\n", GetCurrentThreadId(), what, message.c_str());
}

bool setNice(std::uint32_t threadId, int nice) {
    // Returns to SCHED_OTHER first, so a thread that was made SCHED_FIFO leaves real time before
    // its nice value is set. On Linux, setpriority given a thread id changes that one thread.
    sched_param param{};
    if (::sched_setscheduler(static_cast<pid_t>(threadId), SCHED_OTHER, &param) != 0)
        return false;
    return ::setpriority(PRIO_PROCESS, threadId, nice) == 0;
}

bool applyExactly(std::uint32_t threadId, TThreadPriority priority) {
    switch (priority) {
    case TThreadPriority::tpIdle:
        return setNice(threadId, 19);
    case TThreadPriority::tpLowest:
        return setNice(threadId, 10);
    case TThreadPriority::tpLower:
        return setNice(threadId, 5);
    case TThreadPriority::tpNormal:
        return setNice(threadId, 0);
    case TThreadPriority::tpHigher:
        return setNice(threadId, -5);
    case TThreadPriority::tpHighest:
        return setNice(threadId, -10);
    // The only level that uses real-time scheduling: SCHED_FIFO at priority 50, which usually
    // needs CAP_SYS_NICE or an rtprio limit.
    case TThreadPriority::tpTimeCritical: {
        sched_param param{};
        param.sched_priority = 50;
        return ::sched_setscheduler(static_cast<pid_t>(threadId), SCHED_FIFO, &param) == 0;
    }
    }
    return false;
}

} // namespace

std::string ExceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

TThreadPriority ApplyThreadPriority(std::uint32_t threadId, TThreadPriority wanted) {
    static std::atomic<bool> told{false};
    TThreadPriority p = wanted;
    // When a level is refused, the loop steps to the enumerator one below it and tries again, and
    // it stops at the first level accepted. At or below tpNormal there is nothing lower worth
    // trying, so the refused level is returned.
    while (!applyExactly(threadId, p)) {
        if (p <= TThreadPriority::tpNormal)
            return p; // lowering priority is always allowed; nothing better to try
        p = static_cast<TThreadPriority>(static_cast<int>(p) - 1);
    }
    // exchange makes the warning print once per process, whichever thread is first refused.
    if (p != wanted && !told.exchange(true))
        std::fprintf(stderr,
                     "The system refuses the requested thread priority; running at a lower one "
                     "(grant CAP_SYS_NICE or an rtprio limit for precise keying).\n");
    return p;
}

TThread::TThread() {
    if (!finishedEvent_.valid())
        throw std::runtime_error("Cannot create a thread's end event");
}

TThread::~TThread() {
    // When the last reference is dropped on the thread itself (self in Run), joining would wait on
    // itself, so the thread is detached instead.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach(); // the last reference was the thread's own
        else
            thread_.join();
    }
}

void TThread::Start() {
    std::unique_lock lock(startLock_);
    // A second Start does nothing.
    if (started_.exchange(true))
        return;
    // shared_from_this needs the object to be owned by a shared_ptr. self_ keeps the object alive
    // while Run executes, even after every owner has let go.
    self_ = shared_from_this();
    thread_ = std::thread([this] { Run(); });
    // After Start returns, threadId_ is set, so SetPriority and anything that needs the id can use
    // it.
    startSignal_.wait(lock, [this] { return threadId_.load() != 0; });
}

void TThread::Run() {
    {
        std::lock_guard lock(startLock_);
        // The id is stored under startLock_, so Start's wait cannot check its predicate between
        // the store and the notify and then miss it.
        threadId_.store(GetCurrentThreadId());
    }
    startSignal_.notify_all();
    tCurrent = this;
    // A priority set before Start is applied here, by the new thread itself.
    if (priority_.load() != TThreadPriority::tpNormal)
        ApplyThreadPriority(threadId_.load(), priority_.load());
    try {
        // A thread told to stop before it ran skips Execute but still runs OnTerminate.
        if (!Terminated())
            Execute();
    } catch (...) {
        const std::string message = ExceptionMessage(std::current_exception());
        {
            std::lock_guard lock(fatalLock_);
            fatal_ = message;
        }
        report("exception in thread", message);
    }
    // OnTerminate runs on the main thread through Synchronize, and finished_ and the end event are
    // set only after it returns.
    if (OnTerminate) {
        try {
            Synchronize(OnTerminate);
        } catch (...) {
            report("exception in end handler", ExceptionMessage(std::current_exception()));
        }
    }
    tCurrent = nullptr;
    finished_.store(true);
    finishedEvent_.set();
    // Dropping the self reference may free this object; nothing of it is used after.
    std::shared_ptr<TThread> self = std::move(self_);
}

int TThread::WaitFor() {
    // Waiting for itself would never end, since the end event is set only at the end of Run.
    if (Started() && thread_.get_id() == std::this_thread::get_id())
        throw std::logic_error("A thread cannot wait for itself");
    if (!Started())
        throw std::logic_error("Waiting for a thread that was never started");
    WaitForSingleObject(Handle(), INFINITE);
    return ReturnValue;
}

void TThread::SetPriority(TThreadPriority priority) {
    priority_.store(priority);
    // Applied at once only while the thread runs; before it starts, Run applies the stored value.
    if (threadId_.load() != 0 && !Finished())
        ApplyThreadPriority(threadId_.load(), priority);
}

std::string TThread::FatalException() const {
    std::lock_guard lock(fatalLock_);
    return fatal_;
}

void TThread::Synchronize(const std::function<void()>& method) {
    // Run directly on the main thread: queueing the call would leave the main thread waiting for
    // itself.
    if (IsMainThread()) {
        method();
        return;
    }
    SyncState& s = syncState();
    auto call = std::make_shared<SyncCall>();
    call->method = method;
    call->waited = true;
    std::unique_lock lock(s.lock);
    s.pending.push_back(call);
    s.event.set();
    // done is set under the same lock in CheckSynchronize, and the lock is released during the
    // wait, so the wake-up cannot be lost.
    s.doneSignal.wait(lock, [&] { return call->done; });
    if (call->error)
        std::rethrow_exception(call->error);
}

// Nobody waits for a queued call, and an exception it throws is only reported to stderr. Called
// from the main thread too, it runs at the next CheckSynchronize.
void TThread::Queue(std::function<void()> method) {
    SyncState& s = syncState();
    auto call = std::make_shared<SyncCall>();
    call->method = std::move(method);
    std::lock_guard lock(s.lock);
    s.pending.push_back(call);
    s.event.set();
}

bool TThread::CheckSynchronize() {
    if (!IsMainThread())
        return false;
    SyncState& s = syncState();
    std::deque<std::shared_ptr<SyncCall>> calls;
    {
        std::lock_guard lock(s.lock);
        // The event is reset in the same critical section as the swap, so a call pushed afterwards
        // sets it again and is not missed.
        s.event.reset();
        calls.swap(s.pending);
    }
    // Calls run outside the lock, so they may Queue further calls; those wait for the next round.
    for (const auto& call : calls) {
        try {
            call->method();
        } catch (...) {
            if (call->waited)
                call->error = std::current_exception();
            else
                report("exception in queued call", ExceptionMessage(std::current_exception()));
        }
        std::lock_guard lock(s.lock);
        call->done = true;
        s.doneSignal.notify_all();
    }
    return !calls.empty();
}

TThread* TThread::Current() {
    return tCurrent;
}

HANDLE TThread::SyncEvent() {
    return syncState().event.handle();
}

} // namespace platform
