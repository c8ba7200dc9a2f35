#pragma once
// TThread: a worker thread with the semantics the rest of the system relies
// on — created suspended or running, Start, Terminate/Terminated, Finished,
// WaitFor, ThreadID, Priority, FreeOnTerminate, Synchronize and Queue.
//
// Threads are always owned through std::shared_ptr (create them with
// TThread::Create). A running thread holds a reference to itself until it has
// finished, so nobody ever touches a freed thread: "freeing" a thread is
// dropping one's own reference, and a self-freeing thread is simply one whose
// owners do not wait for it.

#include "platform/Event.h"
#include "platform/Wait.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

enum class TThreadPriority {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

class TThread : public std::enable_shared_from_this<TThread> {
public:
    // Makes a thread of class T (derived from TThread) from T's constructor
    // arguments and starts it unless createSuspended is true.
    template <class T, class... Args>
    static std::shared_ptr<T> Create(bool createSuspended, Args&&... args) {
        auto thread = std::make_shared<T>(std::forward<Args>(args)...);
        if (!createSuspended)
            thread->Start();
        return thread;
    }

    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread that was created suspended; returns once its ThreadID is
    // known. Does nothing for a thread started before.
    void Start();
    bool Started() const { return started_.load(); }

    // Asks the thread to end: sets Terminated for Execute to poll.
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }

    // True once Execute and OnTerminate have run.
    bool Finished() const { return finished_.load(); }

    // Waits until the thread has finished and returns ReturnValue. Throws
    // std::logic_error when called from the thread itself.
    int WaitFor();

    // A handle that is signalled once the thread has finished.
    HANDLE Handle() const { return finishedEvent_.handle(); }

    // The kernel thread id; 0 before Start.
    std::uint32_t ThreadID() const { return threadId_.load(); }

    TThreadPriority Priority() const { return priority_.load(); }
    // Applies at once to a running thread, else when it starts. Priorities the
    // system refuses step down to the best one allowed (said once on stderr).
    void SetPriority(TThreadPriority priority);

    bool FreeOnTerminate = false;
    int ReturnValue = 0;
    // Runs on the main thread (through Synchronize) after Execute.
    std::function<void()> OnTerminate;
    // The message of an exception that escaped Execute; empty when none did.
    std::string FatalException() const;

    // The TThread running the calling code; nullptr on threads not made by TThread.
    static TThread* Current();

    // Runs `method` on the main thread and waits for it (an exception it throws
    // is thrown here). On the main thread it runs at once.
    static void Synchronize(const std::function<void()>& method);
    // Hands `method` to the main thread without waiting.
    static void Queue(std::function<void()> method);
    // Runs every pending synchronized call; on the main thread only. True when
    // one ran.
    static bool CheckSynchronize();
    // The synchronize event: signalled while synchronized calls are pending.
    static HANDLE SyncEvent();

protected:
    virtual void Execute() = 0;

private:
    void Run();

    std::thread thread_;
    std::shared_ptr<TThread> self_; // held while the thread runs
    std::mutex startLock_;
    std::condition_variable startSignal_;
    std::atomic<bool> started_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint32_t> threadId_{0};
    std::atomic<TThreadPriority> priority_{TThreadPriority::tpNormal};
    Event finishedEvent_;
    mutable std::mutex fatalLock_;
    std::string fatal_;
};

// The message of an exception (its what(), or "unknown exception").
std::string ExceptionMessage(const std::exception_ptr& error);

// Applies a priority to a kernel thread; returns the priority really applied.
TThreadPriority ApplyThreadPriority(std::uint32_t threadId, TThreadPriority wanted);

} // namespace platform
