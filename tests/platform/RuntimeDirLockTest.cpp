// The runtime folder's guard lock held by another process: the guard gives
// up after its limit (at once when an end signal waits), keeps a main thread's
// event loop turning meanwhile, and what takes the guard fails cleanly.

#include "harness/TestSupport.h"
#include "tests/support/LockHolder.h"

#include "platform/EndSignals.h"
#include "platform/HandleBroker.h"
#include "platform/MainThreadWait.h"
#include "platform/NamedMapping.h"
#include "platform/RegisteredMessage.h"
#include "platform/RuntimeDir.h"
#include "platform/ThreadQueue.h"
#include "platform/Timing.h"
#include "platform/Wait.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <vector>

using namespace platform;
using namespace testsupport;
using Mode = NamedObject::Mode;

namespace {

// A guard gives up after RuntimeDirLockMs; the upper bound leaves room for a
// sanitized build with every core busy.
constexpr std::uint64_t kGivesUpBeforeMs = 5000;
// What "at once" means for a wait that ends without waiting out the limit.
constexpr std::uint64_t kAtOnceMs = 500;

// A private folder of its own, removed with the test.
class LockedFolder : public ::testing::Test {
protected:
    LockedFolder() { CheckRuntimeDir(dir); }
    ~LockedFolder() override { std::filesystem::remove_all(dir); }

    // How long a guard of dir took to give up, with its message; 0 and an
    // empty message when it got the lock.
    std::pair<std::uint64_t, std::string> GiveUp() const {
        const std::uint64_t start = TickCount();
        try {
            const RuntimeDirGuard guard(dir);
        } catch (const RuntimeDirLocked& e) {
            return {TickCount() - start, e.what()};
        }
        return {0, ""};
    }

    const std::string dir = std::filesystem::temp_directory_path() / (UniqueName("lock") + "/");
    const std::string folder = dir.substr(0, dir.size() - 1);
};

} // namespace

TEST_F(LockedFolder, HeldElsewhereTheGuardGivesUpAfterTheLimitNamingTheFolderAndTheHolder) {
    {
        const LockHolder holder(dir);
        // A look at the lock does not wait for it.
        EXPECT_FALSE(RuntimeDirLockFree(dir));
        const std::uint64_t giveUps = RuntimeDirLockGiveUps();
        const auto [tookMs, message] = GiveUp();
        EXPECT_EQ(RuntimeDirLockGiveUps(), giveUps + 1);
        // Its first sentence is what others say of the lock.
        EXPECT_TRUE(message.starts_with(RuntimeDirLockedSaid(dir))) << message;
        EXPECT_GE(tookMs, RuntimeDirLockMs);
        EXPECT_LT(tookMs, kGivesUpBeforeMs);
        EXPECT_NE(message.find("The folder " + folder + " is locked"), std::string::npos)
            << message;
        EXPECT_NE(message.find("(pid " + std::to_string(holder.pid()) + ")"), std::string::npos)
            << message;
        std::printf("The guard gave up after %llu ms: %s\n",
                    static_cast<unsigned long long>(tookMs), message.c_str());

        // The lock still held: the next guards of the process give up soon,
        // so that a run of closes does not wait the whole limit each.
        const auto [againMs, again] = GiveUp();
        EXPECT_FALSE(again.empty());
        EXPECT_LT(againMs, kAtOnceMs);
    }
    // Let go: it is had at once, and a holder that comes later is waited for
    // the whole limit again.
    EXPECT_TRUE(RuntimeDirLockFree(dir));
    EXPECT_EQ(GiveUp().second, "");
    const LockHolder later(dir);
    EXPECT_GE(GiveUp().first, RuntimeDirLockMs);
}

TEST_F(LockedFolder, AnEndSignalWaitingForTheProgramEndsTheWaitAtOnce) {
    const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGTERM);
        return s;
    }();
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &before), 0);
    ASSERT_EQ(pthread_kill(pthread_self(), SIGTERM), 0);
    {
        // A free lock is still taken: only waiting ends early.
        EXPECT_EQ(GiveUp().second, "");
        const LockHolder holder(dir);
        const auto [tookMs, message] = GiveUp();
        EXPECT_LT(tookMs, kAtOnceMs);
        EXPECT_NE(message.find(folder), std::string::npos) << message;
        EXPECT_NE(message.find("asked to end"), std::string::npos) << message;
    }
    const timespec none{0, 0};
    EXPECT_EQ(sigtimedwait(&set, nullptr, &none), SIGTERM);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);

    // A signal the program has already taken, as told by the program (in a
    // process of its own: it holds for the rest of the process).
    const LockHolder holder(dir);
    const pid_t child = Fork([&] {
        NoteEndSignalArrived();
        const auto [tookMs, message] = GiveUp();
        return tookMs < kAtOnceMs && message.find("asked to end") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(Join(child), 0);
}

TEST_F(LockedFolder, OnTheMainThreadTheWaitTurnsTheEventLoop) {
    ASSERT_TRUE(IsMainThread());
    std::vector<std::uint64_t> turns;
    SetEventLoopTurn([&] { turns.push_back(TickCount()); });
    const LockHolder holder(dir);
    const std::uint64_t start = TickCount();
    EXPECT_FALSE(GiveUp().second.empty());
    const std::uint64_t end = TickCount();
    SetEventLoopTurn({});

    ASSERT_FALSE(turns.empty());
    std::uint64_t longest = turns.front() - start;
    for (std::size_t i = 1; i < turns.size(); ++i)
        longest = std::max(longest, turns[i] - turns[i - 1]);
    longest = std::max(longest, end - turns.back());
    EXPECT_LT(longest, 500u) << turns.size() << " turns";
    std::printf("%zu turns while waiting, at most %llu ms apart\n", turns.size(),
                static_cast<unsigned long long>(longest));
}

// In the program's own runtime folder: what needs the guard fails as a
// refused object does, and a close leaves its file for the next holder.
TEST(RuntimeDirLock, HeldElsewhereCreationFailsAndACloseSkipsItsUnlink) {
    const std::string kept = UniqueName("kept");
    const std::string keptFile = RuntimeDir() + "map." + ObjectFileName(kept);
    auto before = std::make_unique<NamedMapping>(kept, 256, Mode::OpenOrCreate);
    ASSERT_TRUE(before->valid());
    std::strcpy(before->data(), "old text");
    {
        const LockHolder holder(RuntimeDir());
        const std::uint64_t start = TickCount();
        EXPECT_FALSE(NamedMapping(UniqueName("new"), 256, Mode::OpenOrCreate).valid());
        EXPECT_LT(TickCount() - start, kGivesUpBeforeMs);

        before.reset();
        EXPECT_TRUE(std::filesystem::exists(keptFile)) << "removed without the lock";

        EXPECT_EQ(RegisterWindowMessage(UniqueName("msg")), 0u);
        EXPECT_THROW(HandleBroker(), RuntimeDirLocked);
        HANDLE queue = 0;
        std::thread([&] { queue = ThreadQueueHandle(); }).join();
        EXPECT_EQ(queue, INVALID_HANDLE);
    }
    // The next holder finds no live one and starts the object afresh.
    NamedMapping after(kept, 256, Mode::OpenOrCreate);
    ASSERT_TRUE(after.valid());
    EXPECT_FALSE(after.alreadyExisted());
    EXPECT_EQ(after.data()[0], 0);
}
