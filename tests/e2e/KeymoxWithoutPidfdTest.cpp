// Keymox under Xvfb where no pidfd can be had: Keymox is started through a
// tool that makes pidfd_open fail with ENOSYS for it and every program it
// starts (as on a kernel before 5.3, or in a sandbox that refuses the call),
// with its ports on pseudo-terminals and every modem-line call recorded.
// Keymox watches the Keymoxd it started, and Keymoxd the Keymox that started
// it, without pidfds: a short text is keyed as usual with PTT around it and no
// restart, and a Keymoxd whose Keymox is killed ends with its line off.

#include <gtest/gtest.h>

#include "tests/e2e/ClosingKeymox.h"
#include "tests/e2e/KeyedPattern.h"
#include "tests/e2e/LineTimes.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace e2e;
using keymox_test::IoctlRecord;
using keymox_test::LevelChanges;
using keymox_test::LineSwitch;

namespace {

constexpr int kSpeed = 300; // a dot of 20 ms
constexpr int kTxDelayMs = 100;
constexpr int kRxDelayMs = 50;

class KeymoxWithoutPidfd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.usable()) << "no X display";
        ASSERT_GT(run.Start(KEYMOX_NO_PIDFD), 0);
        ASSERT_TRUE(window.Open(desk, run.pid)) << run.copy.Errors(0);
        ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return (server = run.ServerPid()) > 0; }))
            << "Keymoxd did not set up its port";
        // Both run under the filter (seccomp mode 2), Keymoxd as Keymox's child.
        ASSERT_EQ(StatusField(run.pid, "Seccomp"), "2");
        ASSERT_EQ(StatusField(server, "Seccomp"), "2");
        ASSERT_EQ(StatusField(server, "PPid"), std::to_string(run.pid));
    }

    // The CW line as Keymoxd switches it, and PTT as Keymox switches it.
    std::vector<LineSwitch> Cw() const { return run.SwitchesBy(server, TIOCM_RTS); }
    std::vector<LineSwitch> Ptt() const { return run.SwitchesBy(run.pid, TIOCM_DTR); }

    Desk desk;
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {kSpeed, kTxDelayMs, kRxDelayMs}, true};
    KeymoxWindow window;
    pid_t server = 0;
};

} // namespace

TEST_F(KeymoxWithoutPidfd, ATextIsKeyedWithPttAroundItAndKeymoxdIsNotStartedAgain) {
    const std::int64_t sent = Now();
    window.TypeAndSend(desk, "E[RX]");
    ASSERT_TRUE(WaitForCondition(15000, [&] { return LevelChanges(Ptt()).size() == 2; }))
        << "TX did not key the text and end: " << run.copy.Errors(0);
    // Room for a restart that should not come: the end of a Keymoxd taken
    // for ended is seen at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(desk.WindowsTitled(run.pid, "Error!").empty()) << "a box about Keymoxd came";
    for (const IoctlRecord& r : run.Records())
        EXPECT_TRUE(r.pid == run.pid || r.pid == server) << "another Keymoxd, " << r.pid << ", ran";
    CloseAndWaitBothEnd(desk, run, window.window);

    const std::vector<LineSwitch> cw = LevelChanges(Cw()), ptt = LevelChanges(Ptt());
    ASSERT_EQ(cw.size(), 2u) << "E is one element";
    ASSERT_EQ(ptt.size(), 2u);
    EXPECT_TRUE(cw[0].on);
    EXPECT_FALSE(cw[1].on);
    ExpectPttAroundKeying(Cw(), Ptt(), kRxDelayMs);
    ExpectAllLinesOff(run.Records());
    std::printf("without pidfds: the element keyed %.1f ms after TX was pressed, %.1f ms long; "
                "PTT off %.1f ms after the CW line\n",
                (cw[0].ns - sent) / 1e6, (cw[1].ns - cw[0].ns) / 1e6, (ptt[1].ns - cw[1].ns) / 1e6);
}

TEST_F(KeymoxWithoutPidfd, KeymoxdWhoseKeymoxIsKilledEndsWithItsLineOff) {
    window.ClickSendWindow(desk);
    desk.Type("MMMMMMMMMMMMMMMM[RX]");
    window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return LevelChanges(Cw()).size() >= 2; }))
        << "keying never started";
    // Watched from here, where pidfds work: its end, not its reaping by
    // whoever it passes to.
    const platform::PidFd serverEnd(server);
    ASSERT_TRUE(serverEnd.valid());
    const std::int64_t killedAt = Now();
    run.copy.Kill(run.pid);
    ASSERT_TRUE(serverEnd.waitEnded(static_cast<int>(kPatienceMs)))
        << "Keymoxd outlived the Keymox that started it";
    const double endedMs = (Now() - killedAt) / 1e6;
    const std::vector<LineSwitch> cw = Cw();
    ASSERT_FALSE(cw.empty());
    EXPECT_FALSE(cw.back().on) << "Keymoxd left the CW line on";
    EXPECT_LT(endedMs, 5000);
    std::printf("without pidfds: Keymoxd switched the CW line off %.1f ms and ended %.1f ms "
                "after its Keymox was killed\n",
                (cw.back().ns - killedAt) / 1e6, endedMs);
}
