// The type window as an operator uses it, under Xvfb with the real programs:
// Ctrl+K pressed while a window of another program has the focus opens it,
// the letters typed there are keyed at once with PTT around them, a second
// Ctrl+K opens no second window, and Esc closes it with both lines off, in
// the middle of a letter too.

#include <gtest/gtest.h>

#include "tests/e2e/ClosingKeymox.h"
#include "tests/e2e/KeyedPattern.h"

#include <csignal>
#include <fstream>
#include <unistd.h>

using namespace e2e;
using keymox_test::LineSwitch;

namespace {

constexpr int kMainSpeed = 300;
// The type window keeps a speed of its own: a dot of 30 ms.
constexpr int kTypeSpeed = 200;
constexpr double kDotMs = 6000.0 / kTypeSpeed;
constexpr int kTxDelayMs = 200;
const std::string kTest = "- . ... -";

} // namespace

TEST(KeymoxTypeWindow, CtrlKOpensItTypedTextIsKeyedWithPttAndEscLeavesBothLinesOff) {
    Desk desk;
    ASSERT_TRUE(desk.usable()) << "no X display";
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {kMainSpeed, kTxDelayMs, 0}, true};
    std::ofstream(run.copy.File("Keymox.ini"), std::ios::app)
        << "[TypeForm]\r\nSpeedEdit_Value=" << kTypeSpeed << "\r\n";
    ASSERT_GT(run.Start(), 0);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return desk.WindowOf(run.pid) != 0; }))
        << run.copy.Errors(0);
    const Window other = desk.OwnFocusedWindow();
    ASSERT_EQ(desk.Focused(), other);

    desk.Chord({XK_Control_L, XK_k});
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return desk.WindowsTitled(run.pid, "Type").size() == 1;
    })) << "no type window";
    const Window typeWindow = desk.WindowsTitled(run.pid, "Type").front();
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return desk.Focused() == typeWindow; }))
        << "the type window did not take the focus";
    // Showing switched TX on: PTT is up before anything is typed.
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return run.OnCount(TIOCM_DTR) == 1; }));

    desk.Type("TEST");
    ASSERT_TRUE(WaitForCondition(15000, [&] {
        return keymox_test::LevelChanges(run.Switches(TIOCM_RTS)).size() >= 12;
    })) << "TEST was not keyed";

    // Ctrl+K again, from the open window: still one type window.
    desk.Chord({XK_Control_L, XK_k});
    ::usleep(300 * 1000);
    EXPECT_EQ(desk.WindowsTitled(run.pid, "Type").size(), 1u);

    desk.Chord({XK_Escape});
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return desk.WindowsTitled(run.pid, "Type").empty();
    })) << "Esc did not close the type window";
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        const auto dtr = keymox_test::LevelChanges(run.Switches(TIOCM_DTR));
        return dtr.size() == 2 && !dtr.back().on;
    })) << "PTT stayed on after Esc";

    CloseAndWaitBothEnd(desk, run, desk.WindowOf(run.pid));

    const std::vector<LineSwitch> dtr = keymox_test::LevelChanges(run.Switches(TIOCM_DTR));
    const std::vector<LineSwitch> rts = keymox_test::LevelChanges(run.Switches(TIOCM_RTS));
    ASSERT_EQ(dtr.size(), 2u);
    ASSERT_FALSE(rts.empty());
    EXPECT_LT(dtr[0].ns, rts.front().ns) << "keyed before PTT";
    EXPECT_GT(dtr[1].ns, rts.back().ns) << "PTT dropped while keying";
    ExpectKeyedPattern(run.Switches(TIOCM_RTS), kTest, kDotMs);
    ExpectAllLinesOff(run.Records());
}

// Esc while a letter is being keyed: the transmission stops with the CW line
// off, and the program goes on running.
TEST(KeymoxTypeWindow, EscInTheMiddleOfALetterLeavesTheCWLineOffAndTheProgramRunning) {
    Desk desk;
    ASSERT_TRUE(desk.usable()) << "no X display";
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {kMainSpeed, kTxDelayMs, 0}, true};
    ASSERT_GT(run.Start(), 0);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return desk.WindowOf(run.pid) != 0; }))
        << run.copy.Errors(0);
    desk.Chord({XK_Control_L, XK_k});
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        const std::vector<Window> typeWindow = desk.WindowsTitled(run.pid, "Type");
        return typeWindow.size() == 1 && desk.Focused() == typeWindow.front();
    })) << "no type window with the focus";
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return run.OnCount(TIOCM_DTR) == 1; }));
    desk.Type("OOOOOOOOOO");
    ASSERT_TRUE(WaitForCondition(15000, [&] { return run.OnCount(TIOCM_RTS) >= 3; }));
    desk.Chord({XK_Escape});
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return desk.WindowsTitled(run.pid, "Type").empty() && run.OnCount(TIOCM_DTR) == 1 &&
               !keymox_test::LevelChanges(run.Switches(TIOCM_DTR)).back().on;
    }));
    ::usleep(500 * 1000);
    ASSERT_NE(desk.WindowOf(run.pid), 0u) << "closing the type window ended Keymox";
    // Both programs still run: nothing but the end of keying switched the line off.
    const std::vector<LineSwitch> rts = keymox_test::LevelChanges(run.Switches(TIOCM_RTS));
    ASSERT_FALSE(rts.empty());
    EXPECT_FALSE(rts.back().on) << "the CW line stays keyed after Esc";
    EXPECT_LT(run.OnCount(TIOCM_RTS), 30u) << "the transmission went on after Esc";

    desk.Close(desk.WindowOf(run.pid));
    EXPECT_EQ(run.copy.WaitExit(run.pid), 0) << run.copy.Errors(0);
    ExpectAllLinesOff(run.Records());
}
