/*
 * Exercises the thread message queue in three ways. A forked child process posts to a thread's
 * queue, and GetMessage returns those messages until WM_QUIT. Posting is refused to a thread with
 * no queue and to a thread that has ended. PeekMessage leaves a message in place with PM_NOREMOVE
 * and takes it with PM_REMOVE.
 */
#include "harness/TestSupport.h"

#include "platform/RegisteredMessage.h"
#include "platform/ThreadQueue.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace testsupport;

TEST(ThreadQueue, MessagesFromAnotherProcessArriveAndQuitEndsTheLoop) {
    // A unique name keeps the registered message id apart from other test runs.
    const std::uint32_t id = RegisterWindowMessage(UniqueName("q") + ".MoxReadMessage");
    std::uint32_t readerId = 0;
    Pipe ready, tid;
    std::vector<Message> got;
    int lastResult = -2;
    std::thread reader([&] {
        Message m;
        PeekMessage(m, PM_NOREMOVE); // makes the queue
        tid.sendValue(GetCurrentThreadId());
        // Blocks until the child has posted everything, so all three messages are queued before
        // GetMessage runs.
        ready.receive();
        // Positive for each message, 0 at WM_QUIT; lastResult starts at -2 so a loop that never
        // ran shows.
        while ((lastResult = GetMessage(m)) > 0)
            got.push_back(m);
    });
    readerId = tid.receiveValue<std::uint32_t>();
    const pid_t child = Fork([&] {
        bool ok = PostThreadMessage(readerId, id, 1, 4242);
        // A wParam wider than 32 bits and a negative lParam check that both keep their full values
        // across processes; putting ok last still attempts every post.
        ok = PostThreadMessage(readerId, id, 0x123456789ull, -7) && ok;
        ok = PostThreadMessage(readerId, WM_QUIT, 0, 0) && ok;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(Join(child), 0);
    ready.send();
    reader.join();
    EXPECT_EQ(lastResult, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, id);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[0].lParam, 4242);
    EXPECT_EQ(got[1].wParam, 0x123456789ull);
    EXPECT_EQ(got[1].lParam, -7);
}

TEST(ThreadQueue, PostingFailsWithoutAQueueAndAfterItsThreadEnded) {
    std::uint32_t noQueue = 0;
    Pipe tid, done;
    std::thread plain([&] {
        tid.sendValue(GetCurrentThreadId());
        done.receive();
    });
    noQueue = tid.receiveValue<std::uint32_t>();
    // This thread never called PeekMessage, so it has no queue.
    EXPECT_FALSE(PostThreadMessage(noQueue, 0xC000, 0, 0));
    done.send();
    plain.join();

    std::uint32_t ended = 0;
    std::thread queued([&] {
        Message m;
        PeekMessage(m, PM_NOREMOVE);
        ended = GetCurrentThreadId();
    });
    queued.join();
    EXPECT_FALSE(PostThreadMessage(ended, 0xC000, 0, 0));
}

TEST(ThreadQueue, PeekLeavesOrTakesTheMessage) {
    Message m;
    // Empties the queue first, so the peeks below see only message 0xC001.
    while (PeekMessage(m, PM_REMOVE)) {
    }
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), 0xC001, 5, 6));
    ASSERT_TRUE(PeekMessage(m, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 5u);
    ASSERT_TRUE(PeekMessage(m, PM_REMOVE));
    EXPECT_EQ(m.lParam, 6);
    EXPECT_FALSE(PeekMessage(m, PM_REMOVE));
}
