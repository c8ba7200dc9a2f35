// Keymox under Xvfb while another process holds its runtime folder's lock:
// at start it says which folder is locked and ends (at once and without a
// box when SIGTERM comes while it waits), while it runs SIGTERM still ends
// it, and a Keymoxd that dies meanwhile is started again once the lock is
// free.

#include <gtest/gtest.h>

#include "tests/e2e/DeskArtifact.h"
// After the Qt headers: X11's macros clash with them.
#include "tests/e2e/ClosingKeymox.h"

#include "Utils/Utils_Handle.h"
#include "platform/RuntimeDir.h"
#include "tests/support/LockHolder.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>

using namespace e2e;

namespace {

// The ends below come well within 2 s on a machine at rest (the figures
// printed); the bound leaves room for a sanitized build with every core busy.
constexpr std::uint64_t kEndMs = 5000;

class KeymoxLockedFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desk.usable()) << "no X display"; }

    // This test process takes the lock of the runtime folder that Keymox and
    // Keymoxd share with it (XDG_RUNTIME_DIR is passed on).
    void HoldLock() {
        lock.reset(::open((platform::RuntimeDir() + ".lock").c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        ASSERT_TRUE(lock);
        ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
    }

    Desk desk;
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {100, 200, 100}, true};
    platform::UniqueFd lock;
};

} // namespace

TEST_F(KeymoxLockedFolder, AtStartItSaysWhichFolderIsLockedAndEnds) {
    ASSERT_NO_FATAL_FAILURE(HoldLock());
    const std::uint64_t started = platform::TickCount();
    ASSERT_GT(run.Start(), 0);
    std::vector<Window> boxes = desk.AwaitWindowsTitled(run.pid, "Error!");
    ASSERT_FALSE(boxes.empty()) << run.copy.Errors(0);
    const std::uint64_t boxMs = platform::TickCount() - started;
    EXPECT_GE(boxMs, platform::RuntimeDirLockMs);
    EXPECT_LT(boxMs, 8000u) << "the box came late";
    EXPECT_EQ(desk.WindowsTitled(run.pid, "").size(), 1u) << "the box alone, no window";
    // The box as the operator sees it, once it has drawn itself, kept for a
    // person to read (X does not tell a box's text; the message itself is
    // checked by the platform's tests and by Keymoxd's log line).
    Picture box;
    EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] {
        box = desk.Grab(boxes.front());
        return std::any_of(box.pixels.begin(), box.pixels.end(),
                           [](std::uint32_t p) { return (p & 0xff) > 0x80; });
    }));
    EXPECT_TRUE(SaveArtifact(box, QStringLiteral("e2e_keymox_runtime_folder_locked.png")));

    desk.Focus(boxes.front());
    desk.Chord({XK_Return});
    EXPECT_EQ(run.copy.WaitExit(run.pid), 1) << run.copy.Errors(0);
    EXPECT_EQ(FindProcessByExe(run.copy.Path(), true), 0u) << "nothing is started";
    std::printf("Runtime folder locked at start: the box came after %llu ms\n",
                static_cast<unsigned long long>(boxMs));
}

TEST_F(KeymoxLockedFolder, SigtermWhileItWaitsAtStartEndsItWithoutABox) {
    ASSERT_NO_FATAL_FAILURE(HoldLock());
    ASSERT_GT(run.Start(), 0);
    // Past its start, and well inside the wait for the lock on a machine at rest.
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return TakesSigterm(run.pid); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto [tookMs, code] = SigtermAndWait(run);
    EXPECT_EQ(code, 0) << "a box was shown or it failed otherwise: " << run.copy.Errors(0);
    EXPECT_LT(tookMs, kEndMs);
    std::printf("SIGTERM while waiting for the lock at start ended Keymox in %llu ms\n",
                static_cast<unsigned long long>(tookMs));
}

TEST_F(KeymoxLockedFolder, HeldWhileItRunsSigtermStillEndsIt) {
    ASSERT_GT(run.Start(), 0);
    KeymoxWindow window;
    ASSERT_TRUE(window.Open(desk, run.pid)) << run.copy.Errors(0);
    ASSERT_TRUE(WaitForCondition(kPatienceMs,
                                 [&] { return FindProcessByExe(run.copy.Path(), true) != 0; }));
    // The port handed over before the lock is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(HoldLock());
    const auto [tookMs, code] = SigtermAndWait(run);
    EXPECT_EQ(code, 0) << run.copy.Errors(0);
    EXPECT_LT(tookMs, kEndMs);
    lock.reset();
    EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return FindProcessByExe(run.copy.Path(), true) == 0;
    })) << "Keymoxd did not end";
    std::printf("Runtime folder locked while Keymox runs: SIGTERM ended it in %llu ms\n",
                static_cast<unsigned long long>(tookMs));
}

// Keymoxd killed while another process holds the lock: the box names the
// folder and the holder, nothing else is started while the lock is held, and
// once it is let go a new Keymoxd takes the keying port without Keymox being
// started anew, and TX keys.
TEST_F(KeymoxLockedFolder, KeymoxdKilledWhileTheLockIsHeldIsStartedAgainOnceItIsFree) {
    ASSERT_GT(run.Start(), 0);
    KeymoxWindow window;
    ASSERT_TRUE(window.Open(desk, run.pid)) << run.copy.Errors(0);
    pid_t first = 0;
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return (first = run.ServerPid()) > 0; }))
        << "no Keymoxd took the port";

    std::optional<testsupport::LockHolder> holder(platform::RuntimeDir());
    const std::uint64_t killed = platform::TickCount();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    std::vector<Window> boxes = desk.AwaitWindowsTitled(run.pid, "Error!");
    ASSERT_FALSE(boxes.empty()) << run.copy.Errors(0);
    const std::uint64_t boxMs = platform::TickCount() - killed;
    ASSERT_EQ(boxes.size(), 1u);
    const Window lockedBox = boxes.front();
    Picture box;
    EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] {
        box = desk.Grab(lockedBox);
        return std::any_of(box.pixels.begin(), box.pixels.end(),
                           [](std::uint32_t p) { return (p & 0xff) > 0x80; });
    }));
    EXPECT_TRUE(SaveArtifact(box, QStringLiteral("e2e_keymoxd_killed_runtime_folder_locked.png")));
    // Held a while longer: nothing takes the port meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto newServer = [&] {
        for (const keymox_test::IoctlRecord& r : run.Records())
            if (r.pid != run.pid && r.pid != first)
                return static_cast<pid_t>(r.pid);
        return pid_t{0};
    };
    EXPECT_EQ(newServer(), 0) << "a Keymoxd took the port while the lock was held";

    holder.reset();
    const std::uint64_t freed = platform::TickCount();
    pid_t second = 0;
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return (second = newServer()) != 0; }))
        << "no new Keymoxd took the port once the lock was free";
    const std::uint64_t newMs = platform::TickCount() - freed;
    // The box that tells of it takes the place of the first one.
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        boxes = desk.WindowsTitled(run.pid, "Error!");
        return boxes.size() == 1 && boxes.front() != lockedBox;
    }));
    EXPECT_EQ(window.CloseTheOneBox(desk, run.pid, "Error!"), 1u);

    window.TypeAndSend(desk, "E [RX]");
    EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] {
        const auto rts = run.SwitchesBy(second, TIOCM_RTS);
        return std::any_of(rts.begin(), rts.end(),
                           [](const keymox_test::LineSwitch& s) { return s.on; });
    })) << "the new Keymoxd keyed nothing";
    EXPECT_EQ(FindProcessByExe(run.copy.Path(), true), static_cast<std::uint32_t>(second));
    CloseAndWaitBothEnd(desk, run, window.window);
    std::printf("Keymoxd killed with the runtime folder locked: the box after %llu ms; the lock "
                "let go, a new Keymoxd held the port after %llu ms\n",
                static_cast<unsigned long long>(boxMs), static_cast<unsigned long long>(newMs));
}
