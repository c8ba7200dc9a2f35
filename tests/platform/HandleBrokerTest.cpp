/*
 * Exercises HandleBroker, which lets another process place a descriptor in this one and later
 * close it by number. The broker holds only descriptors received through it, its socket is the
 * user's alone, and numbers it never received are refused. Unclaimed hand-overs per peer are
 * capped, and an owner's hook sees each descriptor the broker drops while it is still open and
 * held. Children made with Fork act as the peer, and Pipe objects order the steps between the two
 * processes.
 */
#include "harness/TestSupport.h"

#include "platform/HandleBroker.h"
#include "platform/RuntimeDir.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <vector>

using namespace platform;
using namespace testsupport;

namespace {

// True when the two descriptors refer to one open file (one shared offset).
bool sameOpenFile(int a, int b) {
    // Moves a to 7 bytes past b's current offset, then reads b's offset back. Only a shared open
    // file description makes b follow. a is put back afterwards, so the check leaves both offsets
    // as they were. Two separate opens of one file keep their own offsets and give false.
    const off_t before = ::lseek(b, 0, SEEK_CUR);
    ::lseek(a, before + 7, SEEK_SET);
    const bool same = ::lseek(b, 0, SEEK_CUR) == before + 7;
    ::lseek(a, before, SEEK_SET);
    return same;
}

} // namespace

TEST(HandleBroker, HandsADescriptorOverAndTakesItBack) {
    HandleBroker broker; // this process plays the keying server
    UniqueFd file(::open("/dev/null", O_RDWR | O_CLOEXEC));
    Pipe result, checked;
    // The keyboard side in another process hands its descriptor over.
    const pid_t keyboard = Fork([&] {
        UniqueFd tmp(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
        // release() gives up the number, so UniqueFd does not close it when the child returns. The
        // broker in the parent keeps its copy under the returned number.
        const int remote = DuplicateHandleToProcess(::getppid(), tmp.release(), true);
        result.sendValue(remote);
        checked.receive(); // the test checks the server side
        // The child takes its descriptor back itself; exit code 1 tells Join that the broker
        // refused the close.
        return CloseDuplicateHandle(::getppid(), remote) ? 0 : 1;
    });
    const int remote = result.receiveValue<int>();
    ASSERT_GE(remote, 0);
    EXPECT_TRUE(broker.Holds(remote));
    EXPECT_FALSE(broker.Holds(file.get())) << "a descriptor of our own did not come through it";
    EXPECT_NE(::fcntl(remote, F_GETFD), -1);
    checked.send();
    EXPECT_EQ(Join(keyboard), 0);
    // After the child's successful close request, the broker no longer holds that number.
    EXPECT_FALSE(broker.Holds(remote));
}

TEST(HandleBroker, ItsSocketIsTheUsersAlone) {
    HandleBroker broker;
    struct stat st {};
    // The broker's socket is named broker.<pid> in the runtime folder. Only the permission bits
    // are compared: 0600 is owner read and write, with nothing for group or others.
    ASSERT_EQ(::stat((RuntimeDir() + "broker." + std::to_string(::getpid())).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(HandleBroker, RefusesNumbersItNeverReceived) {
    HandleBroker broker;
    UniqueFd mine(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const pid_t keyboard =
        Fork([&] { return CloseDuplicateHandle(::getppid(), mine.get()) ? 1 : 0; });
    EXPECT_EQ(Join(keyboard), 0);
    EXPECT_NE(::fcntl(mine.get(), F_GETFD), -1) << "the server's own descriptor stays open";
    // A process id with no broker of its own makes the hand-over return -1.
    EXPECT_EQ(DuplicateHandleToProcess(::getpid() + 100000, mine.get(), false), -1)
        << "no broker there";
}

TEST(HandleBroker, SameProcessRoundTripKeepsTheOpenFile) {
    HandleBroker broker;
    UniqueFd file(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    // A hand-over to this very process must give a number sharing the source's open file. A second
    // Close then fails, because the first removed the number from the table.
    const int remote = DuplicateHandleToProcess(::getpid(), file.get(), false);
    ASSERT_GE(remote, 0);
    EXPECT_TRUE(sameOpenFile(file.get(), remote));
    EXPECT_TRUE(broker.Close(remote));
    EXPECT_FALSE(broker.Close(remote));
}

TEST(HandleBroker, APeerCannotFillTheTableWithUnclaimedDescriptors) {
    HandleBroker broker;
    UniqueFd file(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const int claimed = DuplicateHandleToProcess(::getpid(), file.get(), false);
    // A claimed descriptor is in use and so is kept out of the per-peer cap below.
    ASSERT_TRUE(broker.Claim(claimed));
    std::set<int> unclaimed; // numbers of closed descriptors are taken again
    int latest = -1;
    // Fifty unclaimed hand-overs from one peer exceed MaxUnclaimedPerPeer, yet each succeeds
    // because an older unclaimed one is closed to make room. The set collapses numbers that were
    // reused after such a close.
    for (int i = 0; i < 50; ++i) {
        latest = DuplicateHandleToProcess(::getpid(), file.get(), false);
        ASSERT_GE(latest, 0) << "a hand-over past the cap makes room";
        unclaimed.insert(latest);
    }
    const auto held =
        std::count_if(unclaimed.begin(), unclaimed.end(), [&](int fd) { return broker.Holds(fd); });
    // At least the latest hand-over survives, and no more than the cap are still held.
    EXPECT_GE(held, 1);
    EXPECT_LE(held, static_cast<long>(HandleBroker::MaxUnclaimedPerPeer));
    EXPECT_TRUE(broker.Holds(latest)) << "the latest hand-over is kept";
    EXPECT_TRUE(broker.Holds(claimed)) << "a descriptor in use is never closed to make room";
    // Claim fails on a number the broker does not hold, here the test's own descriptor.
    EXPECT_FALSE(broker.Claim(file.get()));
}

TEST(HandleBroker, TheOwnersHookRunsBeforeADescriptorIsLetGo) {
    // What the hook saw of each descriptor: still open, still held.
    struct Seen {
        int fd;
        bool open, held;
    };
    std::mutex lock;
    std::vector<Seen> seen;
    // The hook reads self only when it runs, which is after this pointer is assigned below.
    HandleBroker* self = nullptr;
    auto broker = std::make_unique<HandleBroker>([&](int fd) {
        std::lock_guard guard(lock);
        seen.push_back({fd, ::fcntl(fd, F_GETFD) != -1, self->Holds(fd)});
    });
    self = broker.get();
    UniqueFd file(::open("/dev/null", O_RDWR | O_CLOEXEC));

    // Taken back by the peer that handed it over.
    Pipe handed;
    const pid_t keyboard = Fork([&] {
        UniqueFd mine(::open("/dev/null", O_RDWR | O_CLOEXEC));
        const int remote = DuplicateHandleToProcess(::getppid(), mine.get(), false);
        handed.sendValue(remote);
        return CloseDuplicateHandle(::getppid(), remote) ? 0 : 1;
    });
    const int takenBack = handed.receiveValue<int>();
    // A peer taking back the descriptor it handed over runs the hook, which becomes seen[0].
    ASSERT_EQ(Join(keyboard), 0);
    EXPECT_FALSE(broker->Holds(takenBack));

    // Closed by the owner itself: no hook. Still held when the broker ends: the hook.
    const int closed = DuplicateHandleToProcess(::getpid(), file.get(), false);
    const int kept = DuplicateHandleToProcess(::getpid(), file.get(), false);
    // Close by the owner runs no hook. Destroying the broker runs the hook for kept and then
    // closes it, so exactly two entries are recorded, in this order.
    ASSERT_TRUE(broker->Close(closed));
    broker.reset();
    EXPECT_EQ(::fcntl(kept, F_GETFD), -1) << "closed after the hook";

    std::lock_guard guard(lock);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].fd, takenBack);
    EXPECT_EQ(seen[1].fd, kept);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.open) << s.fd;
        EXPECT_TRUE(s.held) << s.fd;
    }
}
