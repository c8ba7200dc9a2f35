/*
 * Checks three helpers of the keying server: the mutex name derived from the executable's path,
 * the splitting of a command batch into lines, and the read event's handling of QUIT. The QUIT
 * test sets up a fresh channel and WorkThreadID, then runs one batch on its own thread.
 */
#include "server/KeymoxdUnit.h"
#include "server/TIPCProc.h"

#include "harness/TestSupport.h"
#include "platform/ThreadQueue.h"

#include <gtest/gtest.h>

using namespace platform;

// The last path component is replaced by Keymoxd whatever its name, slashes become underscores and
// colons are dropped; a bare name gives Keymoxd alone.
TEST(MutexName, IsTheFolderWithoutColonsAndSlashesPlusTheFixedWord) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/opt/keymox/Keymoxd", "_opt_keymox_Keymoxd"},
        {"/home/op/ham:2/Keymoxd.copy", "_home_op_ham2_Keymoxd"},
        {"Keymoxd", "Keymoxd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MutexNameFromPath(c.path), c.name) << c.path;
}

TEST(SplitLines, EachCrLfOrCrLfEndsALine) {
    EXPECT_EQ(SplitLines("QUIT\nCW_ON1\r\nCW_OFF1\rSTOPCW1"),
              (std::vector<std::string>{"QUIT", "CW_ON1", "CW_OFF1", "STOPCW1"}));
    // An empty line between terminators is kept, but a final terminator adds no empty line.
    EXPECT_EQ(SplitLines("A\n\nB\n"), (std::vector<std::string>{"A", "", "B"}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(ReadEventProc, QuitEndsTheMainLoopAndTheRestOfTheBatch) {
    const std::string name = testsupport::UniqueName("proc");
    auto server = TIPCServerMox::Create(name);
    auto client = TIPCClientMox::Create(name);
    Message message;
    PeekMessage(message, PM_NOREMOVE);
    WorkThreadID = GetCurrentThreadId();

    // SETSPEED1 finds no keying thread and does nothing; only the first QUIT should post WM_QUIT.
    ASSERT_TRUE(server->WriteString("SETSPEED1#0100\nQUIT\nQUIT\n"));
    TIPCProc::ReadEventProc(*client);
    ASSERT_TRUE(PeekMessage(message, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_FALSE(PeekMessage(message, PM_REMOVE)) << "the second QUIT must not run";
}
