/*
 * Tests CWBuffer, a named shared block of Size bytes guarded by a named mutex, from two sides. The
 * keyboard writes text; the server reads it, clears it and then writes the ready reply, which
 * IsReadyToRx reports until the keyboard clears it. The two processes take turns through two
 * pipes. Each access waits at most the given milliseconds for the mutex and fails rather than
 * blocking.
 */
#include "harness/TestSupport.h"

#include "Utils/CWBuffer.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace testsupport;

namespace {

// Short, so that attempts made while another process holds the mutex fail quickly.
constexpr std::uint32_t kShortWaitMs = 50;

} // namespace

TEST(CWBuffer, CarriesChunksAndTheReplyBetweenTwoProcesses) {
    const std::string id = UniqueName("cwbuf");
    CWBuffer keyboard(id);
    ASSERT_TRUE(keyboard.mapped());
    Pipe toChild, toParent;
    // The child's return value is the exit code that Join hands back; each nonzero code names the
    // step that failed.
    const pid_t child = Fork([&] {
        CWBuffer server(id); // opens what the parent created
        if (!server.mapped())
            return 1;
        toChild.receive();
        if (server.read(CWBuffer::ServerWaitMs) != std::optional<std::string>("E"))
            return 2;
        if (!server.clear(CWBuffer::ServerWaitMs))
            return 3;
        toParent.send();
        toChild.receive();
        if (!server.writeReady(CWBuffer::ServerWaitMs))
            return 4;
        toParent.send();
        return 0;
    });
    EXPECT_EQ(keyboard.read(CWBuffer::KeyboardWaitMs), std::optional<std::string>(""))
        << "a new buffer is empty";
    ASSERT_TRUE(keyboard.write("E", CWBuffer::KeyboardWaitMs));
    toChild.send();
    toParent.receive();
    EXPECT_EQ(keyboard.read(CWBuffer::KeyboardWaitMs), std::optional<std::string>(""));
    // After the server's clear nothing is ready yet; the reply shows only after writeReady.
    EXPECT_FALSE(keyboard.IsReadyToRx(CWBuffer::KeyboardWaitMs));
    toChild.send();
    toParent.receive();
    EXPECT_TRUE(keyboard.IsReadyToRx(CWBuffer::KeyboardWaitMs));
    EXPECT_EQ(Join(child), 0);
    EXPECT_TRUE(keyboard.IsReadyToRx(CWBuffer::KeyboardWaitMs)) << "the reply stays until cleared";
    ASSERT_TRUE(keyboard.clear(CWBuffer::KeyboardWaitMs));
    EXPECT_EQ(keyboard.read(CWBuffer::KeyboardWaitMs), std::optional<std::string>(""));
}

TEST(CWBuffer, NeverReadsOrWritesPastItsBytes) {
    const std::string id = UniqueName("cwbuf");
    CWBuffer buffer(id);
    ASSERT_TRUE(buffer.mapped());

    // The 300 characters are cut to MaxText, so the closing zero still fits within Size.
    ASSERT_TRUE(buffer.write(std::string(300, 'x'), kShortWaitMs));
    EXPECT_EQ(buffer.read(kShortWaitMs), std::string(CWBuffer::MaxText, 'x'))
        << "cut to 255 characters and the zero";

    // A foreign writer that left no zero at all: the read stops at the end.
    platform::NamedMapping raw(CWBuffer::mapName(id), CWBuffer::Size,
                               platform::NamedMapping::Mode::OpenOnly);
    ASSERT_TRUE(raw.valid());
    // Every byte is filled, so there is no zero and the read takes exactly Size bytes.
    std::memset(raw.data(), 'y', CWBuffer::Size);
    EXPECT_EQ(buffer.read(kShortWaitMs), std::string(CWBuffer::Size, 'y'));
}

TEST(CWBuffer, SkipsAccessWhileTheMutexIsHeldAndRecoversFromADeadHolder) {
    const std::string id = UniqueName("cwbuf");
    CWBuffer buffer(id);
    ASSERT_TRUE(buffer.write("A", kShortWaitMs));
    Pipe toChild, toParent;
    const pid_t child = Fork([&] {
        platform::NamedMutex mutex(CWBuffer::mutexName(id));
        if (mutex.wait(1000) != platform::WAIT_OBJECT_0)
            return 1;
        toParent.send();
        toChild.receive();
        ::_exit(0); // dies holding the mutex
    });
    toParent.receive();
    // While the child holds the mutex, each access gives up after the short wait: write returns
    // false, read returns nullopt and IsReadyToRx returns false.
    EXPECT_FALSE(buffer.write("B", kShortWaitMs));
    EXPECT_EQ(buffer.read(kShortWaitMs), std::nullopt);
    EXPECT_FALSE(buffer.IsReadyToRx(kShortWaitMs));
    toChild.send();
    EXPECT_EQ(Join(child), 0);
    // The child exits still holding the mutex; the next wait takes it over, and the earlier "A" is
    // still there.
    EXPECT_EQ(buffer.read(CWBuffer::ServerWaitMs), std::optional<std::string>("A"))
        << "the skipped write changed nothing; an abandoned mutex is usable";
    EXPECT_TRUE(buffer.write("B", CWBuffer::ServerWaitMs));
}
