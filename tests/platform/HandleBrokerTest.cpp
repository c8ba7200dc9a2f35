#include "tests/support/TestSupport.h"

#include "platform/HandleBroker.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace platform;
using namespace testsupport;

namespace {

// True when the two descriptors refer to one open file (one shared offset).
bool sameOpenFile(int a, int b) {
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
        const int remote = DuplicateHandleToProcess(::getppid(), tmp.release(), true);
        result.sendValue(remote);
        checked.receive(); // the test checks the server side
        return CloseDuplicateHandle(::getppid(), remote) ? 0 : 1;
    });
    const int remote = result.receiveValue<int>();
    ASSERT_GE(remote, 0);
    EXPECT_TRUE(broker.Holds(remote));
    EXPECT_FALSE(broker.Holds(file.get())) << "a descriptor of our own did not come through it";
    EXPECT_NE(::fcntl(remote, F_GETFD), -1);
    checked.send();
    EXPECT_EQ(Join(keyboard), 0);
    EXPECT_FALSE(broker.Holds(remote));
}

TEST(HandleBroker, RefusesNumbersItNeverReceived) {
    HandleBroker broker;
    UniqueFd mine(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const pid_t keyboard =
        Fork([&] { return CloseDuplicateHandle(::getppid(), mine.get()) ? 1 : 0; });
    EXPECT_EQ(Join(keyboard), 0);
    EXPECT_NE(::fcntl(mine.get(), F_GETFD), -1) << "the server's own descriptor stays open";
    EXPECT_EQ(DuplicateHandleToProcess(::getpid() + 100000, mine.get(), false), -1)
        << "no broker there";
}

TEST(HandleBroker, SameProcessRoundTripKeepsTheOpenFile) {
    HandleBroker broker;
    UniqueFd file(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    const int remote = DuplicateHandleToProcess(::getpid(), file.get(), false);
    ASSERT_GE(remote, 0);
    EXPECT_TRUE(sameOpenFile(file.get(), remote));
    EXPECT_TRUE(broker.Close(remote));
    EXPECT_FALSE(broker.Close(remote));
}
