// Keymox as an operator uses it, under Xvfb: started from a folder of its own
// whose "Keymox.ini" puts the CW line on one pseudo-terminal's RTS and PTT on
// another's DTR, with the ioctl recorder preloaded (Keymoxd inherits it). The
// test types and pastes into the send window and presses TX with real key and
// button events, closes the window, and reads in the recorder's log what the
// lines did.

#include <gtest/gtest.h>

// First: it puts Qt before Xlib.
#include "tests/e2e/DeskArtifact.h"

#include "tests/e2e/ClipboardOwner.h"
#include "tests/e2e/ClosingKeymox.h"
#include "tests/e2e/KeyedPattern.h"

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
    void CloseAndWait() { CloseAndWaitBothEnd(desk, run, window.window); }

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

// A click on TX leaves the keyboard focus in the send window: what is typed
// afterwards, a lower-case macro included, is sent.
TEST_F(KeymoxTyping, TextTypedAfterAClickOnTXIsSent) {
    window.ClickSendWindow(desk);
    window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return run.OnCount(TIOCM_DTR) == 1; }))
        << "TX did not switch PTT on";
    desk.Type("e[rx]");
    ASSERT_TRUE(WaitForCondition(15000, [&] {
        return keymox_test::LevelChanges(run.Switches(TIOCM_DTR)).size() == 2;
    })) << "PTT stayed on: the typing went elsewhere";
    CloseAndWait();

    // Order and count only: durations stretch on a busy machine.
    EXPECT_EQ(run.OnCount(TIOCM_RTS), 1u) << "E is one element";
    ExpectPttAroundKeying(run.Switches(TIOCM_RTS), run.Switches(TIOCM_DTR), kRxDelayMs);
    ExpectAllLinesOff(run.Records());
}

// Control characters pasted between the letters (U+0015 and U+0014 stand for
// the buffer's speed and end marks) are passed over: the letters around them
// are keyed and the text's end switches PTT off.
TEST_F(KeymoxTyping, PastedControlCharactersAreSkipped) {
    const ClipboardOwner clipboard("PA\x15RI\x14S[RX]");
    ASSERT_TRUE(clipboard.owned());
    window.ClickSendWindow(desk);
    desk.Chord({XK_Control_L, XK_v});
    window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return run.OnCount(TIOCM_RTS) >= 4; }))
        << "the pasted text was not sent";
    // The window while it sends: the pasted text, its sent part marked.
    EXPECT_TRUE(
        SaveArtifact(desk.Grab(window.window), QStringLiteral("e2e_keymox_paste_sending.png")));
    ASSERT_TRUE(WaitForCondition(15000, [&] {
        return keymox_test::LevelChanges(run.Switches(TIOCM_DTR)).size() == 2;
    })) << "PTT stayed on";
    CloseAndWait();

    EXPECT_EQ(run.OnCount(TIOCM_RTS), 14u) << "PARIS has 14 elements";
    ExpectPttAroundKeying(run.Switches(TIOCM_RTS), run.Switches(TIOCM_DTR), kRxDelayMs);
    ExpectAllLinesOff(run.Records());
}
