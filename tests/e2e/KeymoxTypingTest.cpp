// Keymox as an operator uses it, under Xvfb: started from a folder of its own
// whose "Keymox.ini" puts the CW line on one pseudo-terminal's RTS and PTT on
// another's DTR, with the ioctl recorder preloaded (Keymoxd inherits it). The
// test types into the send window and presses TX with real key and button
// events, closes the window, and reads in the recorder's log what the lines did.

#include <gtest/gtest.h>

#include "tests/e2e/KeyedPattern.h"
#include "tests/e2e/KeymoxDesk.h"

#include <csignal>

using namespace e2e;
using keymox_test::IoctlRecord;
using keymox_test::LineSwitch;

namespace {

constexpr int kSpeed = 300; // a dot of 20 ms
constexpr double kDotMs = 6000.0 / kSpeed;
constexpr int kTxDelayMs = 200;
constexpr int kRxDelayMs = 100;
const std::string kParis = ".--. .- .-. .. ...";

class KeymoxTyping : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.usable()) << "no X display";
        ASSERT_GT(run.Start(), 0);
        ASSERT_TRUE(window.Open(desk, run.pid)) << run.copy.Errors(0);
    }

    // Types into the send window and presses TX.
    void TypeAndSend(const std::string& text) { window.TypeAndSend(desk, text); }

    // Closes the window and waits for both programs to end.
    void CloseAndWait() {
        const pid_t server = run.ServerPid();
        desk.Close(window.window);
        EXPECT_EQ(run.copy.WaitExit(run.pid), 0) << run.copy.Errors(0);
        if (server > 0) {
            EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] { return ::kill(server, 0) != 0; }))
                << "Keymoxd did not end";
        }
    }

    Desk desk;
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {kSpeed, kTxDelayMs, kRxDelayMs}, true};
    KeymoxWindow window;
};

} // namespace

TEST_F(KeymoxTyping, ParisGoesOutWithPttAroundIt) {
    TypeAndSend("PARIS[RX]");
    ASSERT_TRUE(WaitForCondition(15000, [&] {
        const auto dtr = keymox_test::LevelChanges(run.Switches(TIOCM_DTR));
        return dtr.size() >= 2;
    })) << "PTT never went on and off";
    CloseAndWait();

    const std::vector<LineSwitch> dtr = keymox_test::LevelChanges(run.Switches(TIOCM_DTR));
    const std::vector<LineSwitch> rts = keymox_test::LevelChanges(run.Switches(TIOCM_RTS));
    ASSERT_EQ(dtr.size(), 2u);
    ASSERT_FALSE(rts.empty());
    EXPECT_TRUE(dtr[0].on);
    EXPECT_GE((rts.front().ns - dtr[0].ns) / 1e6, kTxDelayMs - 1) << "the TX delay";
    ExpectKeyedPattern(run.Switches(TIOCM_RTS), kParis, kDotMs);
    EXPECT_GE((dtr[1].ns - rts.back().ns) / 1e6, kRxDelayMs - 1) << "the RX delay";
    ExpectAllLinesOff(run.Records());
}

TEST_F(KeymoxTyping, ClosingInTheMiddleOfAWordLeavesNothingOn) {
    TypeAndSend("PARIS PARIS PARIS[RX]");
    ASSERT_TRUE(WaitForCondition(15000, [&] { return run.OnCount(TIOCM_RTS) >= 3; }))
        << "keying never started";
    CloseAndWait();
    EXPECT_LT(run.OnCount(TIOCM_RTS), 30u) << "the transmission went on to its end";
    ExpectAllLinesOff(run.Records());
}
