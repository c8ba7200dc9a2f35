#include "Utils/Utils_Wait_Functions.h"

#include "platform/Event.h"
#include "platform/MainThreadWait.h"
#include "platform/ThreadQueue.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace platform;

namespace {

// Runs a function as its Execute.
class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
};

// Counts live instances so tests can see when a thread object is freed.
class CountedThread : public LambdaThread {
public:
    using LambdaThread::LambdaThread;
    static inline std::atomic<int> alive{0};
    CountedThread(std::function<void(LambdaThread&)> body) : LambdaThread(std::move(body)) {
        ++alive;
    }
    ~CountedThread() override { --alive; }
};

void runUntilTerminated(LambdaThread& self) {
    while (!self.Terminated())
        PreciseSleep(1);
}

} // namespace

TEST(WaitEventMox, MainThreadServesSynchronizeWhileWaiting) {
    std::atomic<int> servedOn{0};
    auto worker = TThread::Create<LambdaThread>(false, [&](LambdaThread&) {
        for (int i = 0; i < 3; ++i)
            TThread::Synchronize([&] { servedOn = static_cast<int>(GetCurrentThreadId()); });
    });
    EXPECT_EQ(WaitEventMox(worker->Handle(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(servedOn.load(), static_cast<int>(MainThreadId()));
    EXPECT_TRUE(worker->Finished());
}

TEST(WaitEventMox, TimeoutsAndPlainWaitOnWorkers) {
    platform::Event event;
    const std::uint64_t start = TickCount();
    EXPECT_EQ(WaitEventMox(event.handle(), 50), WAIT_TIMEOUT);
    EXPECT_LT(TickCount() - start, 1000u);
    std::uint32_t onWorker = 0;
    std::thread([&] { onWorker = WaitEventMox(event.handle(), 20); }).join();
    EXPECT_EQ(onWorker, WAIT_TIMEOUT);
    event.set();
    EXPECT_EQ(WaitEventMox(event.handle(), 0), WAIT_OBJECT_0);
}

TEST(WaitEventMox2, QuitEndsTheWaitAndIsTakenOtherMessagesStay) {
    platform::Event never;
    std::atomic<std::uint32_t> tid{0};
    std::uint32_t result = 0;
    bool quitLeft = true;
    std::vector<std::uint32_t> left;
    std::thread waiter([&] {
        Message m;
        PeekMessage(m, PM_NOREMOVE);
        tid = GetCurrentThreadId();
        result = WaitEventMox2(never.handle(), INFINITE);
        while (PeekMessage(m, PM_REMOVE)) {
            left.push_back(m.message);
            quitLeft = quitLeft && m.message == WM_QUIT;
        }
        quitLeft = std::find(left.begin(), left.end(), WM_QUIT) != left.end();
    });
    while (tid == 0)
        PreciseSleep(1);
    ASSERT_TRUE(PostThreadMessage(tid, 0xC100, 0, 0));
    ASSERT_TRUE(PostThreadMessage(tid, WM_QUIT, 0, 0));
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(quitLeft);
    EXPECT_EQ(left, std::vector<std::uint32_t>{0xC100});
}

TEST(Waits, ZeroSleepsReturnAtOnceAndConditionsAreChecked) {
    const std::uint64_t start = TickCount();
    PreciseSleep(0);
    MessageSleep(0);
    EXPECT_TRUE(WaitForCondition(5000, [] { return true; }));
    EXPECT_LT(TickCount() - start, 1000u) << "no sleep, however busy the machine";
    int calls = 0;
    const std::uint64_t polling = TickCount();
    EXPECT_FALSE(WaitForCondition(30, [&] { return ++calls > 1000; }));
    EXPECT_GE(calls, 1);
    EXPECT_GE(TickCount() - polling, 30u);
    MessageSleep(20);
    EXPECT_GE(TickCount() - start, 20u);
}

TEST(WaitTerminateThread, EndsRunningFinishedAndSelfFreeingThreads) {
    // Running: told to terminate and waited for.
    std::shared_ptr<LambdaThread> running =
        TThread::Create<LambdaThread>(false, runUntilTerminated);
    std::weak_ptr<LambdaThread> watch = running;
    bool procCalled = false;
    WaitTerminateThread(running, INFINITE, [&] { procCalled = true; });
    EXPECT_TRUE(procCalled);
    EXPECT_EQ(running, nullptr);
    // The thread lets go of itself right after it signalled its end.
    EXPECT_TRUE(WaitForCondition(5000, [&] { return watch.expired(); }));

    // Finished already: nothing to wait for, the variable is cleared.
    auto finished = TThread::Create<LambdaThread>(false, [](LambdaThread&) {});
    finished->WaitFor();
    WaitTerminateThread(finished, 1000);
    EXPECT_EQ(finished, nullptr);

    // Self-freeing: its object outlives every waiter's use, and goes away on its own.
    auto selfFreeing = TThread::Create<CountedThread>(true, runUntilTerminated);
    selfFreeing->FreeOnTerminate = true;
    selfFreeing->Start();
    WaitTerminateThread(selfFreeing, INFINITE);
    EXPECT_TRUE(WaitForCondition(5000, [] { return CountedThread::alive == 0; }));

    // Nothing held: nothing happens.
    std::shared_ptr<TThread> none;
    WaitTerminateThread(none, 1000);
}

TEST(WaitTerminateThread, ASelfFreeingThreadEndingWithASynchronizedCallIsServed) {
    // The send thread switches to RX on the main thread as it ends, while the
    // main thread may be waiting for it to end.
    std::atomic<std::uint32_t> servedOn{0};
    std::atomic<bool> running{false};
    auto thread = TThread::Create<LambdaThread>(true, [&](LambdaThread& self) {
        running = true;
        runUntilTerminated(self);
        TThread::Synchronize([&] { servedOn = GetCurrentThreadId(); });
    });
    thread->FreeOnTerminate = true;
    thread->Start();
    // A thread told to end before its body ran never runs it.
    ASSERT_TRUE(WaitForCondition(10000, [&] { return running.load(); }));
    WaitTerminateThread(thread, 10000);
    EXPECT_EQ(servedOn.load(), MainThreadId());
}

TEST(InternalWaitEndThread, StartsASuspendedThreadBeforeEndingIt) {
    // Without the start the wait below would never end.
    std::shared_ptr<TThread> suspended = TThread::Create<LambdaThread>(true, runUntilTerminated);
    const std::weak_ptr<TThread> watch = suspended;
    InternalWaitEndThread(suspended, INFINITE, true, false, {});
    EXPECT_EQ(suspended, nullptr);
    const auto alive = watch.lock();
    EXPECT_TRUE(alive == nullptr || alive->Finished());
}

TEST(TThread, ReportsEscapedExceptionsAndRunsOnTerminateOnTheMainThread) {
    std::atomic<std::uint32_t> endedOn{0};
    auto thread = TThread::Create<LambdaThread>(
        true, [](LambdaThread&) { throw std::runtime_error("port vanished"); });
    thread->SetOnTerminate([&] { endedOn = GetCurrentThreadId(); });
    thread->Start();
    EXPECT_NE(thread->ThreadID(), 0u);
    EXPECT_EQ(WaitEventMox(thread->Handle(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(thread->FatalException(), "port vanished");
    EXPECT_EQ(endedOn.load(), MainThreadId());
}

// Every wait of the main thread turns the installed event loop between its
// slices, never longer than a slice apart and never from inside a turn; one
// with no time left only looks.
TEST(Waits, OnTheMainThreadTheEventLoopTurnsBetweenSlices) {
    platform::Event never;
    const struct {
        const char* name;
        std::function<void()> wait;
    } cases[] = {
        {"WaitEventMox", [&] { WaitEventMox(never.handle(), 600); }},
        {"WaitEventMox2", [&] { WaitEventMox2(never.handle(), 600); }},
        {"WaitForCondition", [&] { WaitForCondition(600, [] { return false; }); }},
        {"MessageSleep", [] { MessageSleep(600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> turns;
        bool outsideScope = false;
        SetEventLoopTurn([&] {
            outsideScope = outsideScope || !InsideWaitTurn();
            turns.push_back(TickCount());
            // A handler that waits in a turn turns nothing further.
            WaitEventMox(never.handle(), 1);
        });
        const std::uint64_t start = TickCount();
        c.wait();
        SetEventLoopTurn({});
        ASSERT_GE(turns.size(), 3u);
        std::uint64_t last = start, longest = 0;
        for (const std::uint64_t at : turns) {
            longest = std::max(longest, at - last);
            last = at;
        }
        EXPECT_LE(longest, 2 * MainWaitSliceMs) << "turns too far apart";
        EXPECT_FALSE(outsideScope) << "a turn not told as one";
        EXPECT_LE(turns.size(), 600u / 5) << "a turn inside a turn";
    }
    int turned = 0;
    SetEventLoopTurn([&] { ++turned; });
    EXPECT_EQ(WaitEventMox(never.handle(), 0), WAIT_TIMEOUT);
    SetEventLoopTurn({});
    EXPECT_EQ(turned, 0) << "a look is no wait";
}
