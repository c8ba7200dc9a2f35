// Tune with text in the send window, as an operator does it under Xvfb with
// the real programs, their ports on pseudo-terminals and every modem-line
// call recorded: the text typed, Tune clicked, one steady carrier on the CW
// line with PTT on and nothing of the text keyed; Tune clicked again, the CW
// line off and then PTT off; TX then keys the text that waited.

#include <gtest/gtest.h>

#include "tests/e2e/DeskArtifact.h"
#include "tests/e2e/KeyedPattern.h"
#include "tests/e2e/LineTimes.h"

#include <chrono>
#include <thread>

using namespace e2e;
using keymox_test::LevelChanges;
using keymox_test::LineSwitch;

namespace {

constexpr int kSpeed = 300; // a dot of 20 ms
constexpr double kDotMs = 6000.0 / kSpeed;
constexpr int kTxDelayMs = 100;
constexpr int kRxDelayMs = 50;
constexpr int kTuneMs = 500;

// The switches from time ns on.
std::vector<LineSwitch> From(const std::vector<LineSwitch>& switches, std::int64_t ns) {
    std::vector<LineSwitch> later;
    for (const LineSwitch& s : switches)
        if (s.ns >= ns)
            later.push_back(s);
    return later;
}

} // namespace

TEST(KeymoxTune, TheCarrierOnlyWhileTuningThenTxKeysTheText) {
    Desk desk;
    ASSERT_TRUE(desk.usable()) << "no X display";
    KeymoxRun run(KEYMOX_IOCTL_RECORDER, {kSpeed, kTxDelayMs, kRxDelayMs}, true);
    ASSERT_GT(run.Start(), 0);
    KeymoxWindow window;
    ASSERT_TRUE(window.Open(desk, run.pid)) << run.copy.Errors(0);
    pid_t server = 0;
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return (server = run.ServerPid()) > 0; }))
        << "Keymoxd did not set up its port";
    // The CW line as Keymoxd switches it, and PTT as Keymox switches it.
    const auto Cw = [&] { return run.SwitchesBy(server, TIOCM_RTS); };
    const auto Ptt = [&] { return run.SwitchesBy(run.pid, TIOCM_DTR); };

    window.ClickSendWindow(desk);
    desk.Type("MMMM[RX]");
    window.Click(desk, KeymoxWindow::Button::Tune);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        return OnAt(LevelChanges(Cw()), Now()) && OnAt(LevelChanges(Ptt()), Now());
    })) << "Tune keyed no steady carrier with PTT";
    std::this_thread::sleep_for(std::chrono::milliseconds(kTuneMs));
    // The window while tuning: Tune down, the text not marked as sent.
    EXPECT_TRUE(
        SaveArtifact(desk.Grab(window.window), QStringLiteral("e2e_keymox_tuning_with_text.png")));
    EXPECT_EQ(LevelChanges(Cw()).size(), 1u) << "the carrier was cut: text keyed while tuning";

    window.Click(desk, KeymoxWindow::Button::Tune);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return LevelChanges(Ptt()).size() == 2; }))
        << "PTT stayed on after Tune";
    const std::int64_t tuneEnd = LevelChanges(Ptt()).back().ns;
    ASSERT_EQ(LevelChanges(Cw()).size(), 2u) << "one carrier, no element";

    window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(15000, [&] { return LevelChanges(Ptt()).size() == 4; }))
        << "TX did not key the text and end";
    const pid_t keymox = run.pid;
    desk.Close(window.window);
    EXPECT_EQ(run.copy.WaitExit(keymox), 0) << run.copy.Errors(0);

    const std::vector<LineSwitch> cw = LevelChanges(Cw()), ptt = LevelChanges(Ptt());
    ASSERT_EQ(ptt.size(), 4u);
    ASSERT_GE(cw.size(), 2u);
    // The carrier: on after PTT, steady for the whole tuning, off before PTT.
    EXPECT_TRUE(cw[0].on);
    EXPECT_FALSE(cw[1].on);
    EXPECT_LT(ptt[0].ns, cw[0].ns);
    EXPECT_GE((cw[1].ns - cw[0].ns) / 1e6, kTuneMs) << "the carrier was not steady";
    EXPECT_LT(cw[1].ns, ptt[1].ns) << "PTT off before the CW line";
    std::printf("Tune released: carrier of %.1f ms, PTT off %.1f ms after the CW line\n",
                (cw[1].ns - cw[0].ns) / 1e6, (ptt[1].ns - cw[1].ns) / 1e6);
    ExpectPttAroundKeying(Cw(), Ptt(), kRxDelayMs);
    // TX afterwards: MMMM whole, inside the second PTT.
    ExpectKeyedPattern(From(Cw(), tuneEnd), "-- -- -- --", kDotMs);
    EXPECT_LT(ptt[2].ns, cw[2].ns);
    ExpectAllLinesOff(run.Records());
}
