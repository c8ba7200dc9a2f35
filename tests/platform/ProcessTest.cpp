#include "harness/TestSupport.h"

#include "platform/ModulePath.h"
#include "platform/Process.h"
#include "platform/UniqueFd.h"
#include "platform/Wait.h"
#include "tests/tools/NoPidfdFilter.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace testsupport;

TEST(Process, TheParentIsHeldOnlyWhenItRunsTheNamedProgram) {
    const std::string self = ModuleFileName();
    ASSERT_FALSE(self.empty());
    // A child of this test has the test program for its parent.
    const pid_t child = Fork([&] {
        const PidFd parent = ParentRunning(self);
        if (!parent.valid() || parent.pid() != ::getppid() || parent.ended())
            return 1;
        if (ParentRunning(self + "x").valid() || ParentRunning(ModuleFolder()).valid())
            return 2; // the path is compared exactly
        return 0;
    });
    EXPECT_EQ(Join(child), 0);
}

// Where no pidfd can be had (a kernel before 5.3, a filter refusing the call),
// a child of ours and our parent are watched by a thread of ours instead. The
// cases of the suite NoPidfd run in a copy of this program under a filter
// that makes pidfd_open fail; this test starts them.
TEST(Process, ChildrenAndTheParentAreWatchedWhereNoPidfdCanBeHad) {
    EXPECT_EQ(keymox_test::RunSelfWithoutPidfd("NoPidfd.*"), 0);
}

namespace {

// A child that ends with code 7 when told to (a byte through its pipe), and
// only then, but for a signal.
pid_t StartChild(Pipe& tell) {
    return Fork([&] {
        tell.receive();
        return 7;
    });
}

// The child is still there, ended or not (its id is its own: not reaped).
bool Exists(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// Looks every 10 ms until done() holds or timeoutMs has passed.
template <class F> bool WaitUntil(std::uint64_t timeoutMs, F done) {
    const std::uint64_t start = TickCount();
    while (!done()) {
        if (TickCount() - start >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

class NoPidfd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keymox_test::RunWithoutPidfd())
            GTEST_SKIP() << "runs only under ChildrenAndTheParentAreWatchedWhereNoPidfdCanBeHad";
        const PidFd own(::getpid());
        ASSERT_FALSE(own.valid());
        ASSERT_EQ(own.error(), ENOSYS) << "pidfd_open works here";
    }
};

} // namespace

TEST_F(NoPidfd, AChildIsHeldUntilItEndsAndReapedWhenTheHolderGoes) {
    Pipe tell;
    const pid_t child = StartChild(tell);
    ASSERT_GT(child, 0);
    {
        PidFd started = PidFd::OfChild(child);
        ASSERT_TRUE(started.valid());
        EXPECT_EQ(started.error(), 0);
        // Moved as the keyboard program moves it into its link.
        const PidFd held = std::move(started);
        ASSERT_TRUE(held.valid());
        EXPECT_EQ(held.pid(), child);
        EXPECT_FALSE(held.ended());
        EXPECT_FALSE(held.waitEnded(100));
        EXPECT_FALSE(Readable(held.fd()));

        tell.send();
        const std::uint64_t told = TickCount();
        ASSERT_TRUE(held.waitEnded(10000));
        std::printf("the end seen %llu ms after the child was told to end\n",
                    static_cast<unsigned long long>(TickCount() - told));
        EXPECT_TRUE(Readable(held.fd()));
        EXPECT_TRUE(held.ended());
        // Ended but not reaped while held: the id still names it alone.
        EXPECT_TRUE(Exists(child));
        EXPECT_FALSE(ProcessStartTime(child)) << "a zombie has ended";
        int error = 0;
        EXPECT_TRUE(held.sendSignal(SIGTERM, error)) << "a zombie takes the signal harmlessly";
    }
    EXPECT_FALSE(Exists(child)) << "a zombie stayed after the holder went";
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), -1);
}

TEST_F(NoPidfd, SigkillThroughTheHolderEndsTheChildAndOneLetGoIsReapedAtItsEnd) {
    Pipe tellFirst, tellSecond;
    const pid_t first = StartChild(tellFirst);
    const pid_t second = StartChild(tellSecond);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    {
        const PidFd held = PidFd::OfChild(first);
        ASSERT_TRUE(held.valid());
        int error = 0;
        ASSERT_TRUE(held.sendSignal(SIGKILL, error)) << std::strerror(error);
        EXPECT_TRUE(held.waitEnded(10000));
    }
    EXPECT_FALSE(Exists(first));

    // Let go while it runs: the watching thread reaps it once it ends.
    { const PidFd held = PidFd::OfChild(second); }
    EXPECT_TRUE(Exists(second));
    tellSecond.send();
    EXPECT_TRUE(WaitUntil(10000, [&] { return !Exists(second); }))
        << "a zombie stayed after the child ended";
}

TEST_F(NoPidfd, TheParentIsWatchedThroughItsIdAndItsEndSeenAtOnce) {
    const std::string self = ModuleFileName();
    // What the grandchild saw; only it keeps the writing end, so that its
    // death ends the reading here.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd reportRead(ends[0]), reportWrite(ends[1]);
    const auto report = [&](char c) { return ::write(reportWrite.get(), &c, 1) == 1; };
    // A child of this test starts the grandchild and ends when told; the
    // grandchild holds its parent, the child.
    Pipe tell;
    const pid_t middle = Fork([&] {
        const pid_t grandchild = Fork([&] {
            const PidFd parent = ParentRunning(self);
            char seen = 'v';
            if (!parent.valid() || parent.pid() != ::getppid() || parent.ended())
                seen = '1';
            else if (ParentRunning(self + "x").valid())
                seen = '2';
            // The end signals are blocked after the watch began and taken
            // from a signalfd, as Keymoxd does: none may land on the watch.
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &term, nullptr);
            const UniqueFd signals(::signalfd(-1, &term, SFD_CLOEXEC));
            ::kill(::getpid(), SIGTERM);
            signalfd_siginfo info{};
            if (::read(signals.get(), &info, sizeof info) != sizeof info)
                seen = '3';
            report(seen);
            report(parent.waitEnded(10000) ? 'e' : 'n');
            return 0;
        });
        reportWrite.reset();
        tell.receive();
        return grandchild > 0 ? 0 : 1;
    });
    ASSERT_GT(middle, 0);
    reportWrite.reset();
    const auto received = [&] {
        char c = 0;
        return ::read(reportRead.get(), &c, 1) == 1 ? c : '0';
    };
    EXPECT_EQ(received(), 'v') << "1: not held, 2: another path held, 3: a signal lost, "
                                  "0: the grandchild died";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t told = TickCount();
    tell.send();
    EXPECT_EQ(Join(middle), 0);
    EXPECT_EQ(received(), 'e') << "the parent's end was not seen";
    const std::uint64_t seenMs = TickCount() - told;
    EXPECT_LT(seenMs, 3000u);
    std::printf("the parent's end seen within %llu ms (looked at every %d ms)\n",
                static_cast<unsigned long long>(seenMs), ParentPollMs);
}
