// The type window as an operator uses it, under Xvfb with the real programs:
// Ctrl+K pressed while a window of another program has the focus opens it,
// the letters typed there are keyed at once with PTT around them, a second
// Ctrl+K opens no second window, and Esc closes it with both lines off, in
// the middle of a letter too.

#include <gtest/gtest.h>

#include "harness/TestSupport.h"
#include "tests/e2e/ClosingKeymox.h"
#include "tests/e2e/HangingKeymoxd.h"
#include "tests/e2e/KeyedPattern.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace e2e;
using keymox_test::LineSwitch;

namespace {

constexpr int kMainSpeed = 300;
// The type window keeps a speed of its own: a dot of 30 ms.
constexpr int kTypeSpeed = 200;
constexpr double kTypeDotMs = 6000.0 / kTypeSpeed;
constexpr int kTypeTxDelayMs = 200;
const std::string kTest = "- . ... -";

} // namespace

TEST(KeymoxTypeWindow, CtrlKOpensItTypedTextIsKeyedWithPttAndEscLeavesBothLinesOff) {
    Desk desk;
    ASSERT_TRUE(desk.usable()) << "no X display";
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {kMainSpeed, kTypeTxDelayMs, 0}, true};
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
    ExpectKeyedPattern(run.Switches(TIOCM_RTS), kTest, kTypeDotMs);
    ExpectAllLinesOff(run.Records());
}

// Esc while a letter is being keyed: the transmission stops with the CW line
// off, and the program goes on running.
TEST(KeymoxTypeWindow, EscInTheMiddleOfALetterLeavesTheCWLineOffAndTheProgramRunning) {
    Desk desk;
    ASSERT_TRUE(desk.usable()) << "no X display";
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {kMainSpeed, kTypeTxDelayMs, 0}, true};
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

namespace {

// The type window's own speed when none is stored: 100 characters per minute.
constexpr double kTypeWindowDotMs = 60;

// Keymoxd killed (kill -9) or stopped (SIGSTOP) while the type window is open.
class KeymoxTypeWindowKeymoxdEnds : public KeymoxdHangs, public ::testing::WithParamInterface<int> {
protected:
    // Keymoxd number n ends as the test asks.
    bool End(pid_t pid) const {
        return GetParam() == SIGSTOP ? testsupport::StopWholly(pid) : ::kill(pid, SIGKILL) == 0;
    }
    // Opens the type window with Ctrl+K; 0 when it did not come with the focus.
    Window OpenTypeWindow() {
        desk.Chord({XK_Control_L, XK_k});
        Window type = 0;
        WaitForCondition(kPatienceMs, [&] {
            const std::vector<Window> windows = desk.WindowsTitled(run->pid, "Type");
            type = windows.size() == 1 ? windows.front() : 0;
            return type != 0 && desk.Focused() == type;
        });
        return type;
    }
    // The rest of text from the letter `cut` (or the one before it: Keymox
    // may key that one twice) whose elements number `elements`; "-" when
    // none is.
    static std::string KeyedAgain(const std::string& text, std::size_t cut, std::size_t elements) {
        for (std::size_t from = cut > 0 ? cut - 1 : 0; from <= cut; ++from) {
            const std::string pattern = Pattern(text.substr(from));
            if (static_cast<std::size_t>(std::count_if(
                    pattern.begin(), pattern.end(), [](char c) { return c != ' '; })) == elements)
                return text.substr(from);
        }
        return "-";
    }
};

} // namespace

// The type window keying "MMMMMMMM", Keymoxd ends inside the third M. The
// letters not keyed whole stand unsent in the type window again; PTT stays
// down while nobody types; once a new Keymoxd holds the port, the next letter
// typed switches TX on as opening the window does, and the letters that came
// back are keyed first, then the new one.
TEST_P(KeymoxTypeWindowKeymoxdEnds, TheNextLetterTypedSwitchesTxOnAndKeysWhatCameBackFirst) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(window.Open(desk, run->pid)) << run->copy.Errors(0);
    const pid_t first = WaitForHolder(1);
    ASSERT_NE(first, 0) << "Keymoxd did not set up its port";
    Window type = OpenTypeWindow();
    ASSERT_NE(type, 0u) << "no type window with the focus";
    const std::string text = "MMMMMMMM";
    desk.Type(text);
    // The third M's first dash: the fifth element.
    const std::int64_t began = WaitForElement([&] { return CwBy(first); }, 5);
    ASSERT_NE(began, 0) << "keying did not reach the third M";
    SleepUntil(began + 100'000'000);
    ASSERT_TRUE(End(first));
    const std::int64_t endedAt = Now();
    ASSERT_NE(WaitForHolder(2), 0) << "no new Keymoxd took the port";
    ASSERT_TRUE(CwOffThenPtt(endedAt));
    // The box that tells of it stays up while the type window is open.
    EXPECT_EQ(desk.AwaitWindowsTitled(run->pid, "Error!").size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(PttOns(), 1u) << "PTT rose with nobody typing";

    ASSERT_FALSE(desk.WindowsTitled(run->pid, "Type").empty()) << "the type window closed";
    desk.Focus(type);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return desk.Focused() == type; }));
    const std::int64_t typedAt = Now();
    desk.Type("E");
    const pid_t second = Server(2);
    // Keyed again from the third M (the one cut), or the second.
    std::string again = "-";
    ASSERT_TRUE(WaitForCondition(15000,
                                 [&] {
                                     const std::vector<LineSwitch> keyed =
                                         LevelChanges(CwBy(second));
                                     again = KeyedAgain(text + "E", 2, OnEdges(keyed, 0, Now()));
                                     return again != "-" && !keyed.empty() && !keyed.back().on;
                                 }))
        << "TX did not key the letters again: " << OnEdges(CwBy(second), 0, Now())
        << " elements; PTT up " << PttOns() << " times";
    EXPECT_EQ(PttOns(), 2u);
    const std::int64_t pttOn = LevelChanges(Ptt()).back().ns;
    ExpectKeyedPattern(CwBy(second), Pattern(again), kTypeWindowDotMs);
    // Esc: the type window closes, PTT off.
    desk.Chord({XK_Escape});
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return desk.WindowsTitled(run->pid, "Type").empty() && LevelChanges(Ptt()).size() == 4;
    })) << "Esc did not close the type window with PTT off";
    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    if (GetParam() == SIGSTOP)
        ExpectLinesOffInOrder(first);
    std::printf("Keymoxd %s inside the third M: TX on again %.0f ms after E was typed; keyed "
                "\"%s\" again; closing took %.0f ms\n",
                GetParam() == SIGSTOP ? "stopped" : "killed", Ms(pttOn - typedAt), again.c_str(),
                endMs);
}

INSTANTIATE_TEST_SUITE_P(KillAndStop, KeymoxTypeWindowKeymoxdEnds,
                         ::testing::Values(SIGKILL, SIGSTOP),
                         [](const auto& info) { return info.param == SIGKILL ? "Kill" : "Stop"; });

// The main window keying "PARIS KLMNO[RX]", Keymoxd ends inside A's dash;
// 0.25 s later, while Keymox still waits on it, Ctrl+K and "EE" typed into
// the type window. After the box, Esc closes the type window, and a second
// Esc answers the box (the pointer over the main window): the main window's
// letters that came back stay there unsent, and TX keys them, its [RX]
// ending the transmission.
TEST_P(KeymoxTypeWindowKeymoxdEnds, ClosingTheTypeWindowLeavesTheMainWindowsTextForTx) {
    ASSERT_NO_FATAL_FAILURE(StartIdle());
    const pid_t first = Server(1);
    const std::string text = "PARIS KLMNO";
    window.TypeAndSend(desk, text + "[RX]");
    // A's dash: the sixth element.
    const std::int64_t began = WaitForElement([&] { return CwBy(first); }, 6);
    ASSERT_NE(began, 0) << "keying did not reach A's dash";
    SleepUntil(began + 100'000'000);
    ASSERT_TRUE(End(first));
    const std::int64_t endedAt = Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const Window type = OpenTypeWindow();
    ASSERT_NE(type, 0u) << "no type window with the focus";
    desk.Type("EE");
    ASSERT_NE(WaitForHolder(2), 0) << "no new Keymoxd took the port";
    EXPECT_FALSE(KeymoxCwOffs(endedAt).empty()) << "Keymox did not switch the CW line off itself";
    const std::vector<Window> boxes = desk.AwaitWindowsTitled(run->pid, "Error!");
    ASSERT_EQ(boxes.size(), 1u);
    desk.Focus(type);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return desk.Focused() == type; }));
    // The pointer over the main window's text, as after a click there.
    const int pointX = window.left + window.width / 2;
    const int pointY = window.top + window.height - 15;
    const auto [boxX, boxY, boxWidth, boxHeight] = desk.Geometry(boxes.front());
    ASSERT_FALSE(pointX >= boxX && pointX < boxX + boxWidth && pointY >= boxY &&
                 pointY < boxY + boxHeight)
        << "the box lies over the main window's text";
    desk.Point(pointX, pointY);
    desk.Chord({XK_Escape});
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return desk.WindowsTitled(run->pid, "Type").empty();
    })) << "Esc did not close the type window";
    // The box has the focus now: the Esc that answers it reaches it, not the
    // main window under the pointer.
    EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] { return desk.Focused() == boxes.front(); }))
        << "the box did not take the focus";
    desk.Chord({XK_Escape});
    EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return desk.WindowsTitled(run->pid, "Error!").empty();
    })) << "the Esc did not answer the box";
    // PTT down again (a type window opened after the restart keyed its "EE").
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        const std::vector<LineSwitch> ptt = LevelChanges(Ptt());
        return !ptt.empty() && !ptt.back().on;
    })) << "PTT stayed on after Esc";
    const std::size_t pttOns = PttOns();

    desk.Focus(window.window);
    window.Click(desk, KeymoxWindow::Button::TX);
    const std::int64_t txAt = Now();
    const pid_t second = Server(2);
    ASSERT_TRUE(WaitForCondition(15000, [&] {
        return PttOns() == pttOns + 1 && LevelChanges(Ptt()).size() == 2 * (pttOns + 1);
    })) << "TX did not end by the [RX]: the main window's text is gone";
    // From A (the one cut), or P.
    std::vector<LineSwitch> keyed;
    for (const LineSwitch& s : CwBy(second))
        if (s.ns > txAt)
            keyed.push_back(s);
    const std::string again = KeyedAgain(text, 1, OnEdges(keyed, 0, Now()));
    ASSERT_NE(again, "-") << OnEdges(keyed, 0, Now()) << " elements keyed";
    ExpectKeyedPattern(keyed, Pattern(again), kDotMs);
    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    std::printf("Keymoxd %s inside A, the type window opened 0.25 s after and closed after the "
                "box: TX keyed \"%s\" from the main window; closing took %.0f ms\n",
                GetParam() == SIGSTOP ? "stopped" : "killed", again.c_str(), endMs);
}
