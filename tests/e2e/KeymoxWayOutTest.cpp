// Every way out of a transmission as an operator takes it, under Xvfb with
// the real programs: their ports on pseudo-terminals and every modem-line
// call of Keymox and Keymoxd recorded on one clock. Esc (the key and the
// button) at moments inside and between elements, the window closed and
// SIGTERM in the middle of an element, Setup's OK during a transmission,
// Keymox killed while tuning with CW and PTT on one port, and Keymoxd killed
// or stopped (hanging) in the middle. Each way ends with the CW line switched
// off explicitly (by Keymox itself where Keymoxd cannot), and only then PTT
// off.

#include <gtest/gtest.h>

#include "harness/KeymoxDesk.h"
#include "harness/TestSupport.h"
#include "tests/e2e/KeyedPattern.h"
#include "tests/e2e/LineTimes.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

using namespace e2e;
using keymox_test::IoctlRecord;
using keymox_test::LevelChanges;
using keymox_test::LineSwitch;

namespace {

// A dot of 63 ms and a dash of 205 ms: long enough to land inside.
constexpr int kSpeed = 95;
constexpr double kDashMs = 3.25 * 6000.0 / kSpeed;
constexpr int kTxDelayMs = 200;
constexpr int kRxDelayMs = 100;
const std::string kMs = "MMMMMMMMMMMMMMMM [RX]"; // 32 dashes: far longer than any test waits

class KeymoxWayOut : public ::testing::Test {
protected:
    // Starts Keymox (and so Keymoxd) and waits until Keymoxd has set up its port.
    void Start(bool onePort = false) {
        ASSERT_TRUE(desk.usable()) << "no X display";
        run = std::make_unique<KeymoxRun>(
            KEYMOX_IOCTL_RECORDER, KeymoxSettings{kSpeed, kTxDelayMs, kRxDelayMs, 3.25, onePort},
            true);
        ASSERT_GT(run->Start(), 0);
        ASSERT_TRUE(window.Open(desk, run->pid)) << run->copy.Errors(0);
        ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return (server = run->ServerPid()) > 0; }))
            << "Keymoxd did not set up its port";
        serverEnd.emplace(server);
    }

    // The CW line as Keymoxd switches it, and PTT as Keymox switches it.
    std::vector<LineSwitch> Cw() const { return run->SwitchesBy(server, TIOCM_RTS); }
    std::vector<LineSwitch> Ptt() const { return run->SwitchesBy(run->pid, TIOCM_DTR); }
    std::size_t PttChanges() const { return LevelChanges(Ptt()).size(); }

    // Waits for the CW line's element number `count` since Keymox started;
    // the time it began, 0 when it did not come.
    std::int64_t WaitForElement(std::size_t count) const {
        return e2e::WaitForElement([&] { return Cw(); }, count);
    }
    std::size_t Elements() const { return OnEdges(Cw(), 0, Now()); }

    void WaitBothEnd() {
        EXPECT_EQ(run->copy.WaitExit(run->pid), 0) << run->copy.Errors(0);
        EXPECT_TRUE(serverEnd->waitEnded(static_cast<int>(kPatienceMs))) << "Keymoxd did not end";
    }
    void CloseAndWait() {
        desk.Close(window.window);
        WaitBothEnd();
    }

    Desk desk;
    KeymoxWindow window;
    std::unique_ptr<KeymoxRun> run;
    pid_t server = 0;
    std::optional<platform::PidFd> serverEnd;
};

// Esc as a key or as the button, pressed `delayMs` after element number
// `element` of the transmission began.
struct EscPress {
    bool button;
    std::size_t element;
    int delayMs;
};

} // namespace

TEST_F(KeymoxWayOut, EscInsideOrBetweenElementsEndsTheCWLineBeforePtt) {
    // Inside the first, second and third dash; the last in the gap after a dash.
    const EscPress presses[] = {{false, 1, 30}, {false, 2, 110}, {false, 3, 180},
                                {true, 1, 70},  {true, 2, 150},  {true, 3, 240}};
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::int64_t> pressedAt;
    for (const EscPress& press : presses) {
        SCOPED_TRACE("press " + std::to_string(pressedAt.size()));
        const std::size_t before = Elements();
        window.TypeAndSend(desk, kMs);
        const std::int64_t began = WaitForElement(before + press.element);
        ASSERT_NE(began, 0) << "keying did not start";
        SleepUntil(began + std::int64_t{press.delayMs} * 1'000'000);
        pressedAt.push_back(Now());
        if (press.button)
            window.Click(desk, KeymoxWindow::Button::ESC);
        else
            desk.Chord({XK_Escape});
        ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
            return PttChanges() == 2 * pressedAt.size();
        })) << "PTT stayed on";
    }
    CloseAndWait();

    const std::vector<LineSwitch> cw = Cw(), ptt = LevelChanges(Ptt());
    ExpectPttAroundKeying(cw, Ptt(), kRxDelayMs);
    ASSERT_EQ(ptt.size(), 2 * pressedAt.size());
    int inside[2] = {0, 0};
    for (std::size_t i = 0; i < pressedAt.size(); ++i) {
        SCOPED_TRACE("press " + std::to_string(i));
        const std::int64_t pttOff = ptt[2 * i + 1].ns;
        const std::int64_t next =
            i + 1 < pressedAt.size() ? ptt[2 * i + 2].ns : std::numeric_limits<std::int64_t>::max();
        // The CW line's last off in this transmission.
        std::int64_t cwOff = 0;
        for (const LineSwitch& c : LevelChanges(cw))
            if (!c.on && c.ns < next)
                cwOff = c.ns;
        const bool keyed = OnAt(LevelChanges(cw), pressedAt[i]);
        inside[presses[i].button ? 1 : 0] += keyed ? 1 : 0;
        // The element being keyed is completed, no more (one more may begin
        // before a busy machine has handled the press).
        EXPECT_LE(OnEdges(cw, pressedAt[i], next), 1u);
        EXPECT_LT((cwOff - pressedAt[i]) / 1e6, 2 * kDashMs + 1000);
        std::printf("%s %s element %zu +%d ms: CW off %.1f ms after the press, PTT off %.1f ms "
                    "after CW off\n",
                    presses[i].button ? "ESC button" : "Esc key", keyed ? "inside" : "after",
                    presses[i].element, presses[i].delayMs, (cwOff - pressedAt[i]) / 1e6,
                    (pttOff - cwOff) / 1e6);
    }
    EXPECT_GE(inside[0], 1) << "no Esc key landed inside an element";
    EXPECT_GE(inside[1], 1) << "no ESC button click landed inside an element";
    ExpectAllLinesOff(run->Records());
}

namespace {

enum class Closing { Window, Sigterm };

class KeymoxClosing : public KeymoxWayOut, public ::testing::WithParamInterface<Closing> {};

} // namespace

TEST_P(KeymoxClosing, InTheMiddleOfAnElementEndsTheCWLineBeforePttAndBothPrograms) {
    ASSERT_NO_FATAL_FAILURE(Start());
    window.TypeAndSend(desk, kMs);
    const std::int64_t began = WaitForElement(2);
    ASSERT_NE(began, 0) << "keying did not start";
    SleepUntil(began + 100'000'000);
    const std::int64_t closedAt = Now();
    if (GetParam() == Closing::Window)
        desk.Close(window.window);
    else
        ::kill(run->pid, SIGTERM);
    WaitBothEnd();

    const std::vector<LineSwitch> cw = Cw(), ptt = Ptt();
    ASSERT_FALSE(cw.empty());
    ASSERT_FALSE(ptt.empty());
    ExpectPttAroundKeying(cw, ptt, kRxDelayMs);
    EXPECT_FALSE(cw.back().on) << "Keymoxd's last call on the CW line";
    EXPECT_FALSE(ptt.back().on) << "Keymox's last call on PTT";
    EXPECT_LT(LevelChanges(cw).back().ns, LevelChanges(ptt).back().ns) << "PTT off before CW off";
    EXPECT_LE(OnEdges(cw, closedAt, ptt.back().ns), 1u) << "keying went on after the close";
    std::printf("closed %s an element: CW off %.1f ms after, PTT off %.1f ms after CW off\n",
                OnAt(LevelChanges(cw), closedAt) ? "inside" : "after",
                (LevelChanges(cw).back().ns - closedAt) / 1e6,
                (LevelChanges(ptt).back().ns - LevelChanges(cw).back().ns) / 1e6);
    ExpectAllLinesOff(run->Records());
}

INSTANTIATE_TEST_SUITE_P(WindowAndSignal, KeymoxClosing,
                         ::testing::Values(Closing::Window, Closing::Sigterm),
                         [](const auto& info) {
                             return info.param == Closing::Window ? "Window" : "Sigterm";
                         });

// The README's own example: CW on RTS and PTT on DTR of one port, which
// Keymoxd's copy of the port keeps open after Keymox is gone.
TEST_F(KeymoxWayOut, KeymoxKilledWhileTuningOnOnePortLeavesBothLinesOffAndKeymoxdEnds) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    window.Click(desk, KeymoxWindow::Button::Tune);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return OnAt(LevelChanges(Cw()), Now()) && OnAt(LevelChanges(Ptt()), Now());
    })) << "Tune keyed no steady carrier with PTT";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const std::int64_t killedAt = Now();
    run->copy.Kill(run->pid);
    ASSERT_TRUE(serverEnd->waitEnded(3000)) << "Keymoxd outlived the Keymox that started it";
    const double endedMs = (Now() - killedAt) / 1e6;

    // Keymoxd's own calls after the kill: both lines of the port it holds off.
    std::optional<double> rtsOffMs, dtrOffMs;
    for (const IoctlRecord& r : run->Records())
        if (r.pid == server && r.ns > killedAt && r.request == "TIOCMBIC") {
            if ((r.bits & TIOCM_RTS) != 0 && !rtsOffMs)
                rtsOffMs = (r.ns - killedAt) / 1e6;
            if ((r.bits & TIOCM_DTR) != 0 && !dtrOffMs)
                dtrOffMs = (r.ns - killedAt) / 1e6;
        }
    ASSERT_TRUE(rtsOffMs) << "Keymoxd left the CW line on";
    ASSERT_TRUE(dtrOffMs) << "Keymoxd left PTT on";
    EXPECT_FALSE(run->SwitchesBy(server, TIOCM_RTS).back().on);
    EXPECT_FALSE(run->SwitchesBy(server, TIOCM_DTR).back().on);
    EXPECT_LT(endedMs, 3000);
    std::printf("Keymox killed while tuning: Keymoxd switched RTS off after %.1f ms, DTR off "
                "after %.1f ms, and ended after %.1f ms\n",
                *rtsOffMs, *dtrOffMs, endedMs);
}

// Keymoxd killed while tuning, CW and PTT on ports of their own: nobody is
// left to confirm a stop, and a pseudo-terminal keeps the CW line as the dead
// Keymoxd left it. Keymox switches the CW line off itself (its port opened
// again for a moment) and only then PTT, and starts a new Keymoxd.
TEST_F(KeymoxWayOut, KeymoxdKilledWhileTuningHasTheCWLineSwitchedOffBeforePtt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    window.Click(desk, KeymoxWindow::Button::Tune);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return OnAt(LevelChanges(Cw()), Now()) && OnAt(LevelChanges(Ptt()), Now());
    })) << "Tune keyed no steady carrier with PTT";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const std::int64_t killedAt = Now();
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return PttChanges() == 2; }))
        << "PTT stayed on after Keymoxd died";
    const std::int64_t pttOff = LevelChanges(Ptt()).back().ns;
    const int pttFd = [&] {
        for (const IoctlRecord& r : run->Records())
            if (r.pid == run->pid && r.request == "TIOCMBIS" && (r.bits & TIOCM_DTR) != 0)
                return r.fd;
        return -1;
    }();
    std::optional<double> cwOffMs;
    for (const IoctlRecord& r : run->Records())
        if (r.pid == run->pid && r.fd != pttFd && r.ns > killedAt && r.ns < pttOff &&
            r.request == "TIOCMBIC" && (r.bits & TIOCM_RTS) != 0 && !cwOffMs)
            cwOffMs = (r.ns - killedAt) / 1e6;
    ASSERT_TRUE(cwOffMs) << "PTT went off with nobody switching the CW line off first";
    std::printf("Keymoxd killed while tuning: Keymox switched the CW line off after %.1f ms, PTT "
                "off after %.1f ms\n",
                *cwOffMs, (pttOff - killedAt) / 1e6);

    // A new Keymoxd takes the port over; in the end every line is off but the
    // dead one's, whose descriptor went with it.
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        const std::vector<IoctlRecord> records = run->Records();
        return std::any_of(records.begin(), records.end(), [&](const IoctlRecord& r) {
            return r.pid != run->pid && r.pid != server;
        });
    })) << "no new Keymoxd set up its port";
    desk.Close(window.window);
    EXPECT_EQ(run->copy.WaitExit(run->pid), 0) << run->copy.Errors(0);
    std::vector<IoctlRecord> records = run->Records();
    std::erase_if(records, [&](const IoctlRecord& r) { return r.pid == server; });
    ExpectAllLinesOff(records);
}

// Keymoxd stopped in the middle of a dash (the way a process hangs on a
// failing USB adapter), then Esc: nobody confirms the stop, and the stopped
// Keymoxd would hold the CW line on for as long as it stays stuck. Keymox
// ends it, switches the CW line off itself (its port opened again for a
// moment) and only then PTT, and a new Keymoxd keys the next text.
TEST_F(KeymoxWayOut, KeymoxdStoppedDuringADashIsEndedAndTheCWLineSwitchedOffBeforePtt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    window.TypeAndSend(desk, "MMMMMMMM [RX]");
    const std::int64_t began = WaitForElement(2);
    ASSERT_NE(began, 0) << "keying did not start";
    SleepUntil(began + 100'000'000);
    ASSERT_TRUE(testsupport::StopWholly(server));
    const std::int64_t stoppedAt = Now();
    const bool inside = OnAt(LevelChanges(Cw()), stoppedAt);
    desk.Chord({XK_Escape});
    const std::int64_t escAt = Now();
    ASSERT_TRUE(serverEnd->waitEnded(static_cast<int>(kPatienceMs)))
        << "the stopped Keymoxd lives on";

    // PTT on its own port (the CW port opened again switches its DTR too).
    const int pttFd = [&] {
        for (const IoctlRecord& r : run->Records())
            if (r.pid == run->pid && r.request == "TIOCMBIS" && (r.bits & TIOCM_DTR) != 0)
                return r.fd;
        return -1;
    }();
    ASSERT_NE(pttFd, -1);
    const auto pttChanges = [&] {
        return LevelChanges(keymox_test::LineSwitches(run->Records(), TIOCM_DTR, run->pid, pttFd));
    };
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return pttChanges().size() == 2; }))
        << "PTT stayed on";
    const std::int64_t pttOff = pttChanges().back().ns;
    std::optional<std::int64_t> cwOff;
    for (const IoctlRecord& r : run->Records())
        if (r.pid == run->pid && r.fd != pttFd && r.ns > escAt && r.request == "TIOCMBIC" &&
            (r.bits & TIOCM_RTS) != 0 && !cwOff)
            cwOff = r.ns;
    ASSERT_TRUE(cwOff) << "nobody switched the CW line off";
    EXPECT_LT(*cwOff, pttOff) << "PTT off before the CW line";
    if (inside) {
        EXPECT_TRUE(Cw().back().on) << "the stopped Keymoxd's line was on until Keymox's off";
    }
    std::printf("Keymoxd stopped %s a dash, Esc: Keymox switched the CW line off %.1f ms after "
                "Esc, PTT off %.1f ms after that\n",
                inside ? "inside" : "after", (*cwOff - escAt) / 1e6, (pttOff - *cwOff) / 1e6);

    // A new Keymoxd takes the port over and keys the next text.
    pid_t next = 0;
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        for (const IoctlRecord& r : run->Records())
            if (r.pid != run->pid && r.pid != server)
                next = r.pid;
        return next != 0;
    })) << "no new Keymoxd set up its port";
    // The box that tells of it comes after the new Keymoxd has the port.
    EXPECT_EQ(window.CloseTheOneBox(desk, run->pid, "Error!"), 1u) << run->copy.Errors(0);
    window.TypeAndSend(desk, "E[RX]");
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return pttChanges().size() == 4; }))
        << "no transmission after the new Keymoxd came; Keymox said:\n"
        << run->copy.Errors(0);
    EXPECT_EQ(OnEdges(run->SwitchesBy(next, TIOCM_RTS), 0, Now()), 1u)
        << "E keyed by the new Keymoxd";
    desk.Close(window.window);
    EXPECT_EQ(run->copy.WaitExit(run->pid), 0) << run->copy.Errors(0);
    std::vector<IoctlRecord> records = run->Records();
    std::erase_if(records, [&](const IoctlRecord& r) { return r.pid == server; });
    ExpectAllLinesOff(records);
}

TEST_F(KeymoxWayOut, SetupOkDuringATransmissionEndsTheCWLineBeforePttAndThePortsKeyAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    window.TypeAndSend(desk, kMs);
    ASSERT_NE(WaitForElement(1), 0) << "keying did not start";
    const Window setup = window.OpenSetup(desk, run->pid);
    ASSERT_NE(setup, 0u) << "no Setup window";
    // OK in the middle of an element.
    const std::int64_t began = WaitForElement(Elements() + 1);
    ASSERT_NE(began, 0) << "keying stopped while Setup was open";
    SleepUntil(began + 100'000'000);
    const std::int64_t okAt = Now();
    KeymoxWindow::ClickSetupOK(desk, setup);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return PttChanges() == 2; }))
        << "PTT stayed on after Setup's OK";
    ASSERT_TRUE(WaitForCondition(kPatienceMs,
                                 [&] { return desk.WindowsTitled(run->pid, "Setup").empty(); }));

    // The ports opened again key the next transmission; Esc first clears
    // what was left unsent.
    desk.Focus(window.window);
    window.ClickSendWindow(desk);
    desk.Chord({XK_Escape});
    window.TypeAndSend(desk, "E[RX]");
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return PttChanges() == 4; }))
        << "no transmission after Setup";
    CloseAndWait();

    const std::vector<LineSwitch> cw = Cw(), ptt = LevelChanges(Ptt());
    const std::vector<double> margins = ExpectPttAroundKeying(cw, Ptt(), kRxDelayMs);
    EXPECT_EQ(margins.size(), 2u);
    EXPECT_LE(OnEdges(cw, okAt, ptt[1].ns), 1u) << "keying went on after OK";
    EXPECT_EQ(OnEdges(cw, ptt[2].ns, ptt[3].ns), 1u) << "E keyed after Setup";
    std::printf("Setup's OK %s an element: PTT off %.1f ms after CW off\n",
                OnAt(LevelChanges(cw), okAt) ? "inside" : "after",
                margins.empty() ? 0.0 : margins.front());
    ExpectAllLinesOff(run->Records());
}
