// A Keymoxd that hangs, at each moment of Keymox's life, end to end under
// Xvfb with the real programs, their ports on pseudo-terminals and every
// modem-line call recorded on one clock. Keymoxd is stopped (SIGSTOP: the way
// a process stuck on a failing USB adapter looks to others) before its main
// runs, as its port broker takes the hand-over after a restart, inside a
// dash while keying, before a pause, before Esc, and idle before Setup's OK,
// the close box or SIGTERM. Each time Keymox ends that Keymoxd within its
// bound, switches the CW line off itself before PTT, tells so in one box and
// starts a new Keymoxd that takes the port; its window answers meanwhile, TX
// keys again what was not keyed whole, and nothing it started outlives it.
// The figures are printed; the bounds leave room for a sanitized build with
// every core busy (the targets at rest are in the comments).

// GoogleTest's and Qt's headers come before X11's, whose macros they would meet.
#include <gtest/gtest.h>

#include "tests/e2e/DeskArtifact.h"

#include "Utils/InterProcessCommunicationUnit.h"
#include "harness/TestSupport.h"
#include "tests/e2e/HangingKeymoxd.h"
#include "tests/support/BufferHolder.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace e2e;

namespace {

// The channel ID of the Keymoxd of `run`, whose character buffer a test holds
// in the place of a Keymoxd stopped in the middle of an access.
std::string KeymoxdID(const KeymoxRun& run) {
    return ChannelIDFromPath((std::filesystem::canonical(run.copy.Folder()) / "Keymoxd").string());
}

// The window comes within about 2 s when the first Keymoxd hangs at start.
constexpr double kWindowMs = 2000;

const std::string kText = "PARIS";
// A's dash: the sixth element of the text.
constexpr std::size_t kADash = 6;

std::size_t ElementCount(const std::string& letters) {
    std::size_t count = 0;
    for (const char c : letters)
        count += MorseOf(c).size();
    return count;
}

// The first letter of `letters` not keyed whole by a line stopped at `at`
// (changes: the line's level changes), and whether the line was stopped
// inside that letter's last element. Keymox tells a letter whole from
// Keymoxd's taking the next one, or from Keymoxd's running on after the
// letter's last element: it may key again the letter before the cut one,
// unless the stop came while that cut letter's last element was being keyed
// (the letter before was whole when that letter was taken).
struct Cut {
    std::size_t letter;
    bool insideLastElement;
};
Cut CutLetter(const std::string& letters, const std::vector<LineSwitch>& changes, std::int64_t at) {
    const std::size_t begun = OnEdges(changes, 0, at + 1);
    const bool on = OnAt(changes, at);
    std::size_t elements = 0;
    for (std::size_t letter = 0; letter < letters.size(); ++letter) {
        elements += MorseOf(letters[letter]).size();
        if (begun < elements || (begun == elements && on))
            return {letter, begun == elements};
    }
    return {letters.size(), false};
}

} // namespace

// The first Keymoxd hangs before its main runs: the first hand-over, made
// before the window shows, gives up after its bound.
TEST_F(KeymoxdHangs, AtStartTheWindowComesAndANewKeymoxdKeys) {
    ASSERT_NO_FATAL_FAILURE(Launch(1, "start"));
    const pid_t first = [&] {
        WaitForCondition(kPatienceMs, [&] { return Server(1) != 0; });
        return Server(1);
    }();
    ASSERT_NE(first, 0) << "no Keymoxd started";
    ASSERT_TRUE(window.Open(desk, run->pid)) << run->copy.Errors(0);
    const double windowMs = Ms(Now() - startedAt);
    EXPECT_LT(windowMs, kWindowMs + 2 * kSlackMs) << "the window came late";
    EXPECT_TRUE(Ended(first, static_cast<int>(kSlackMs))) << "the stopped Keymoxd lives on";
    const std::vector<std::int64_t> offs = KeymoxCwOffs(startedAt);
    ASSERT_FALSE(offs.empty()) << "Keymox did not switch the CW line off itself";

    const pid_t second = WaitForHolder(2);
    ASSERT_NE(second, 0) << "no new Keymoxd took the port";
    ExpectOneBoxAndCloseIt();
    EXPECT_EQ(PttOns(), 0u) << "PTT raised before TX";

    window.TypeAndSend(desk, "E[RX]");
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return LevelChanges(Ptt()).size() == 2; }))
        << "no transmission through the new Keymoxd";
    ExpectKeyedPattern(CwBy(second), Pattern("E"), kDotMs);
    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    ExpectLinesOffInOrder(first);
    std::printf("Keymoxd stopped at start: window after %.0f ms (target %.0f), CW line off by "
                "Keymox %.0f ms after the start, the new Keymoxd keyed E; closing took %.0f ms\n",
                windowMs, kWindowMs, Ms(offs.front() - startedAt), endMs);
}

// SIGTERM while the first hand-over waits for a Keymoxd stopped at start.
TEST_F(KeymoxdHangs, SigtermDuringTheFirstHandOverEndsKeymoxAndTheStoppedKeymoxd) {
    ASSERT_NO_FATAL_FAILURE(Launch(1, "start"));
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
        const pid_t first = Server(1);
        return first != 0 && platform::ActivityOf(first) == platform::ProcessActivity::Stopped;
    })) << "Keymoxd did not stop";
    // Keymox goes on to the hand-over at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double endMs = EndKeymox(true);
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    EXPECT_EQ(PttOns(), 0u);
    ExpectLinesOffInOrder(Server(1));
    std::printf("SIGTERM while the first hand-over waited for a stopped Keymoxd: Keymox and it "
                "ended within %.0f ms\n",
                endMs);
}

// The first Keymoxd dies; the second stops as its broker takes the hand-over
// (the main thread waits for the answer); a third takes the port.
TEST_F(KeymoxdHangs, HandOverAfterARestartGivesUpWhileTheWindowAnswers) {
    ASSERT_NO_FATAL_FAILURE(Launch(2, "broker"));
    ASSERT_TRUE(window.Open(desk, run->pid)) << run->copy.Errors(0);
    const pid_t first = WaitForHolder(1);
    ASSERT_NE(first, 0) << "Keymoxd did not set up its port";
    const std::int64_t killedAt = Now();
    ASSERT_EQ(::kill(first, SIGKILL), 0);

    bool secondStopped = false;
    double worstMs = 0;
    int pings = 0;
    ASSERT_TRUE(PingUntil(
        [&] {
            const pid_t second = Server(2);
            secondStopped =
                secondStopped ||
                (second != 0 && platform::ActivityOf(second) == platform::ProcessActivity::Stopped);
            return Holds(3);
        },
        worstMs, pings))
        << "no third Keymoxd took the port";
    const double thirdMs = Ms(Now() - killedAt);
    const pid_t second = Server(2);
    EXPECT_TRUE(secondStopped) << "the second Keymoxd was never seen stopped";
    EXPECT_TRUE(Ended(second)) << "the stopped Keymoxd lives on";
    EXPECT_TRUE(CwBy(second).empty()) << "the stopped Keymoxd switched its line";
    EXPECT_GE(KeymoxCwOffs(killedAt).size(), 2u)
        << "Keymox switched the CW line off itself after each end";
    EXPECT_LT(worstMs, kPingBoundMs) << "the window stopped answering";
    EXPECT_LT(thirdMs, kHangMs + 2 * kSlackMs);
    ExpectOneBoxAndCloseIt();

    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    EXPECT_EQ(PttOns(), 0u);
    ExpectLinesOffInOrder();
    std::printf("Keymoxd killed, the next one stopped in its broker: a third held the port %.0f "
                "ms after the kill; %d pings, the worst answered in %.1f ms (target 500); closing "
                "took %.0f ms\n",
                thirdMs, pings, worstMs, endMs);
}

namespace {

// What the operator does after Keymoxd has stopped inside a dash.
enum class After { Nothing, Pause, Esc };

class KeymoxdHangsKeying : public KeymoxdHangs, public ::testing::WithParamInterface<After> {};

} // namespace

// Keymoxd stopped inside A's dash in "PARIS": the send thread finds it
// stopped once its bound has passed since Keymoxd's last progress (a pause
// waits for the same; Esc waits for the stop's confirmation as long), Keymox
// ends it and switches the CW line off itself before PTT, and a new Keymoxd
// takes the port. After a pause or nothing, TX keys the rest again from the
// letter that was cut (or the one after it when that one had been keyed
// whole).
TEST_P(KeymoxdHangsKeying, InsideADashTheTransmissionEndsAndTxKeysTheRest) {
    ASSERT_NO_FATAL_FAILURE(StartIdle());
    const pid_t first = Server(1);
    window.TypeAndSend(desk, kText + "[RX]");
    const std::int64_t began = WaitForElement([&] { return CwBy(first); }, kADash);
    ASSERT_NE(began, 0) << "keying did not reach A's dash";
    SleepUntil(began + 100'000'000);
    ASSERT_TRUE(testsupport::StopWholly(first));
    const std::int64_t stoppedAt = Now();
    const std::vector<LineSwitch> keyed = LevelChanges(CwBy(first));
    const bool inside = OnAt(keyed, stoppedAt);
    if (GetParam() == After::Pause)
        window.Click(desk, KeymoxWindow::Button::Pause);
    if (GetParam() == After::Esc)
        desk.Chord({XK_Escape});

    double worstMs = 0;
    int pings = 0;
    ASSERT_TRUE(PingUntil([&] { return Holds(2); }, worstMs, pings))
        << "no new Keymoxd took the port";
    EXPECT_TRUE(Ended(first)) << "the stopped Keymoxd lives on";
    const std::optional<TEnding> ending = CwOffThenPtt(stoppedAt);
    ASSERT_TRUE(ending);
    const double cwOffMs = Ms(ending->cwOff - stoppedAt);
    EXPECT_LT(cwOffMs, kHangMs + kSlackMs);
    EXPECT_LT(worstMs, kPingBoundMs) << "the window stopped answering";
    ExpectOneBoxAndCloseIt();

    std::string again = "-";
    if (GetParam() != After::Esc) {
        window.Click(desk, KeymoxWindow::Button::TX);
        ASSERT_TRUE(WaitForCondition(15000, [&] { return LevelChanges(Ptt()).size() == 4; }))
            << "TX keyed nothing after the new Keymoxd came";
        // From the cut letter on; never a letter skipped, and at most the
        // one before it keyed again.
        const Cut cut = CutLetter(kText, keyed, stoppedAt);
        const std::vector<LineSwitch> second = CwBy(Server(2));
        const std::size_t elements = OnEdges(second, 0, Now());
        for (std::size_t from = cut.letter > 0 ? cut.letter - 1 : 0; from <= cut.letter; ++from)
            if (ElementCount(kText.substr(from)) == elements)
                again = kText.substr(from);
        ASSERT_NE(again, "-") << elements << " elements keyed after letter " << cut.letter
                              << " was cut";
        if (cut.insideLastElement) {
            EXPECT_EQ(again, kText.substr(cut.letter)) << "a letter keyed whole was keyed again";
        }
        ExpectKeyedPattern(second, Pattern(again), kDotMs);
    }
    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    ExpectLinesOffInOrder(first);
    std::printf("Keymoxd stopped %s A's dash%s: Keymox switched the CW line off %.0f ms after "
                "the stop, PTT %.0f ms after that; %d pings, the worst answered in %.1f ms; TX "
                "keyed \"%s\" afterwards; closing took %.0f ms\n",
                inside ? "inside" : "after",
                GetParam() == After::Pause ? ", then Pause"
                : GetParam() == After::Esc ? ", then Esc"
                                           : "",
                cwOffMs, Ms(ending->pttOff - ending->cwOff), pings, worstMs, again.c_str(), endMs);
}

INSTANTIATE_TEST_SUITE_P(Moments, KeymoxdHangsKeying,
                         ::testing::Values(After::Nothing, After::Pause, After::Esc),
                         [](const auto& info) {
                             return info.param == After::Nothing ? "Keying"
                                    : info.param == After::Pause ? "Pause"
                                                                 : "Esc";
                         });

namespace {

class KeymoxdEndsInTheLastLetter : public KeymoxdHangs,
                                   public ::testing::WithParamInterface<int> {};

} // namespace

// "EE T[RX]": Keymoxd killed (kill -9) or stopped inside T's dash, the [RX]
// already taken from the text. Keymox switches the CW line off itself before
// PTT, and a new Keymoxd takes the port. TX then keys T again, and the [RX]
// that went back into the text with it ends the transmission: PTT drops by
// itself.
TEST_P(KeymoxdEndsInTheLastLetter, TxKeysItAgainAndTheRxAfterItEndsTheTransmission) {
    ASSERT_NO_FATAL_FAILURE(StartIdle());
    const pid_t first = Server(1);
    window.TypeAndSend(desk, "EE T[RX]");
    // T's dash: the third element.
    const std::int64_t began = WaitForElement([&] { return CwBy(first); }, 3);
    ASSERT_NE(began, 0) << "keying did not reach T's dash";
    SleepUntil(began + 100'000'000);
    // Taken before the end: Keymox may notice a kill and switch the line off
    // before this thread runs again on a busy machine.
    const std::int64_t endedAt = Now();
    ASSERT_TRUE(GetParam() == SIGSTOP ? testsupport::StopWholly(first)
                                      : ::kill(first, GetParam()) == 0);

    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return Holds(2); }))
        << "no new Keymoxd took the port";
    EXPECT_TRUE(Ended(first)) << "the first Keymoxd lives on";
    const std::optional<TEnding> ending = CwOffThenPtt(endedAt);
    ASSERT_TRUE(ending);
    // The box as the operator sees it: what became of the text.
    const std::vector<Window> boxes = desk.AwaitWindowsTitled(run->pid, "Error!");
    ASSERT_FALSE(boxes.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(SaveArtifact(desk.Grab(boxes.front()),
                             GetParam() == SIGSTOP
                                 ? QStringLiteral("e2e_keymoxd_stopped_in_the_last_letter.png")
                                 : QStringLiteral("e2e_keymoxd_killed_in_the_last_letter.png")));
    ExpectOneBoxAndCloseIt();

    window.Click(desk, KeymoxWindow::Button::TX);
    const std::int64_t txAt = Now();
    ASSERT_TRUE(WaitForCondition(15000, [&] { return LevelChanges(Ptt()).size() == 4; }))
        << "PTT stayed on after T: the [RX] was lost";
    const double secondMs = Ms(LevelChanges(Ptt()).back().ns - txAt);
    ExpectKeyedPattern(CwBy(Server(2)), Pattern("T"), kDotMs);
    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    if (GetParam() == SIGSTOP) {
        ExpectLinesOffInOrder(first);
    } else {
        // A death drops PTT at once, without the RX delay (checked above:
        // after the CW line); the dead Keymoxd could switch nothing off.
        std::vector<IoctlRecord> records = run->Records();
        std::erase_if(records, [&](const IoctlRecord& r) { return r.pid == first; });
        ExpectAllLinesOff(records);
    }
    std::printf("Keymoxd %s inside T's dash: Keymox switched the CW line off %.0f ms after, PTT "
                "%.0f ms after that; TX keyed T again and PTT dropped by itself %.0f ms after "
                "the click\n",
                GetParam() == SIGSTOP ? "stopped" : "killed", Ms(ending->cwOff - endedAt),
                Ms(ending->pttOff - ending->cwOff), secondMs);
}

INSTANTIATE_TEST_SUITE_P(KillAndStop, KeymoxdEndsInTheLastLetter,
                         ::testing::Values(SIGKILL, SIGSTOP),
                         [](const auto& info) { return info.param == SIGKILL ? "Kill" : "Stop"; });

// Keymoxd idle, holding the port, stopped; Setup's OK takes the port back.
TEST_F(KeymoxdHangs, TakeBackOnSetupOkEndsTheStoppedKeymoxdAndANewOneTakesThePort) {
    ASSERT_NO_FATAL_FAILURE(StartIdle());
    const pid_t first = Server(1);
    ASSERT_TRUE(testsupport::StopWholly(first));
    const Window setup = window.OpenSetup(desk, run->pid);
    ASSERT_NE(setup, 0u) << "no Setup window";
    const std::int64_t okAt = Now();
    KeymoxWindow::ClickSetupOK(desk, setup);

    double worstMs = 0;
    int pings = 0;
    ASSERT_TRUE(PingUntil([&] { return Holds(2); }, worstMs, pings))
        << "no new Keymoxd took the port";
    EXPECT_TRUE(Ended(first)) << "the stopped Keymoxd lives on";
    const std::vector<std::int64_t> offs = KeymoxCwOffs(okAt);
    ASSERT_FALSE(offs.empty()) << "Keymox did not switch the CW line off itself";
    const double cwOffMs = Ms(offs.front() - okAt);
    EXPECT_LT(cwOffMs, kHangMs + kSlackMs);
    EXPECT_LT(worstMs, kPingBoundMs) << "the window stopped answering";
    ExpectOneBoxAndCloseIt();

    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    EXPECT_EQ(PttOns(), 0u);
    ExpectLinesOffInOrder();
    std::printf("Keymoxd stopped idle, Setup's OK: Keymox switched the CW line off %.0f ms "
                "after OK; %d pings, the worst answered in %.1f ms; closing took %.0f ms\n",
                cwOffMs, pings, worstMs, endMs);
}

namespace {

class KeymoxdHangsClosing : public KeymoxdHangs, public ::testing::WithParamInterface<bool> {};

} // namespace

// Keymoxd idle, holding the port, stopped; the close box or SIGTERM.
TEST_P(KeymoxdHangsClosing, KeymoxEndsInTimeAndLeavesNothingRunning) {
    ASSERT_NO_FATAL_FAILURE(StartIdle());
    const pid_t first = Server(1);
    ASSERT_TRUE(testsupport::StopWholly(first));
    const std::int64_t closedAt = Now();
    const double endMs = EndKeymox(GetParam());
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    EXPECT_FALSE(KeymoxCwOffs(closedAt).empty()) << "Keymox did not switch the CW line off itself";
    EXPECT_EQ(PttOns(), 0u);
    ExpectLinesOffInOrder();
    std::printf("Keymoxd stopped idle, %s: Keymox and Keymoxd ended within %.0f ms (target "
                "%.0f)\n",
                GetParam() ? "SIGTERM" : "close box", endMs, kEndMs);
}

INSTANTIATE_TEST_SUITE_P(CloseBoxAndSigterm, KeymoxdHangsClosing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sigterm" : "CloseBox"; });

// Keymoxd killed; its replacement takes the port, switches its line off and
// stops right after that; "CQ[RX]" waits in the send window and TX is clicked
// at once. Keymox finds it hanging within its bound of its last answer, ends
// it, switches the CW line off itself, then PTT, and a third Keymoxd takes the
// port.
TEST_F(KeymoxdHangs, TxToAReplacementStoppedAfterItsFirstLineCallDropsPttInTime) {
    ASSERT_NO_FATAL_FAILURE(StartIdle());
    const pid_t first = Server(1);
    window.ClickSendWindow(desk);
    desk.Type("CQ[RX]");
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const pid_t second = WaitForHolder(2);
    ASSERT_NE(second, 0) << "no new Keymoxd took the port";
    ASSERT_TRUE(testsupport::StopWholly(second));
    const std::int64_t stoppedAt = Now();
    window.Click(desk, KeymoxWindow::Button::TX);

    const std::optional<TEnding> ending = CwOffThenPtt(stoppedAt);
    ASSERT_TRUE(ending);
    const std::vector<LineSwitch> ptt = LevelChanges(Ptt());
    ASSERT_EQ(ptt.size(), 2u);
    const double upMs = Ms(ptt.back().ns - ptt.front().ns);
    EXPECT_LT(upMs, kHungPttUpMs) << "PTT stayed up past the bound";
    EXPECT_TRUE(Ended(second, static_cast<int>(kSlackMs))) << "the stopped Keymoxd lives on";
    EXPECT_TRUE(CwBy(second).size() <= 1u) << "the stopped Keymoxd keyed";
    ASSERT_NE(WaitForHolder(3), 0) << "no third Keymoxd took the port";
    const double endMs = EndKeymox();
    ExpectLinesOffInOrder(second);
    std::printf("TX to a replacement stopped after its first line call: PTT up %.0f ms, the CW "
                "line off by Keymox %.0f ms before PTT; closing took %.0f ms\n",
                upMs, Ms(ending->pttOff - ending->cwOff), endMs);
}

// Keymoxd stopped idle while it holds the character buffer (the test holds
// the buffer's mutex in its place); TX, then Esc 1.3 s into the
// transmission's first clear of the buffer. The Esc cuts that wait short and
// the stop waits only for the rest of the one bound from the clear's start:
// Keymox ends Keymoxd and switches the CW line off itself, then PTT, and a
// new Keymoxd takes the port.
TEST_F(KeymoxdHangs, EscDuringTheFirstClearOfAHungKeymoxdEndsWithinTheBound) {
    ASSERT_NO_FATAL_FAILURE(StartIdle());
    const pid_t first = Server(1);
    window.ClickSendWindow(desk);
    desk.Type("CQ[RX]");
    std::optional<BufferHolder> held(std::in_place, KeymoxdID(*run));
    ASSERT_TRUE(testsupport::StopWholly(first));
    window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return PttOns() == 1; })) << "PTT did not rise";
    const std::int64_t pttOn = LevelChanges(Ptt()).front().ns;
    SleepUntil(pttOn + std::int64_t{kTxDelayMs + 1300} * 1'000'000);
    desk.Chord({XK_Escape});

    const std::optional<TEnding> ending = CwOffThenPtt(pttOn);
    held.reset();
    ASSERT_TRUE(ending);
    const double upMs = Ms(ending->pttOff - pttOn);
    EXPECT_LT(upMs, kHungPttUpMs) << "the stop waited a bound of its own";
    EXPECT_TRUE(Ended(first, static_cast<int>(kSlackMs))) << "the stopped Keymoxd lives on";
    ASSERT_NE(WaitForHolder(2), 0) << "no new Keymoxd took the port";
    const double endMs = EndKeymox();
    ExpectLinesOffInOrder(first);
    std::printf("Esc 1.3 s into the first clear of a hung Keymoxd: PTT up %.0f ms, the CW line "
                "off by Keymox %.0f ms before PTT; closing took %.0f ms\n",
                upMs, Ms(ending->pttOff - ending->cwOff), endMs);
}

// TX with nothing typed yet: Keymoxd starts keying and looks at the buffer
// every millisecond; it stops while it holds the buffer (the test holds it in
// its place). Keymox's looks at the buffer go unanswered, and once the bound
// has passed it ends that Keymoxd, switches the CW line off itself, then PTT;
// PTT does not stay up with nothing ever keyed.
TEST_F(KeymoxdHangs, AKeymoxdStoppedHoldingTheBufferBeforeTheFirstLetterDropsPttInTime) {
    ASSERT_NO_FATAL_FAILURE(StartIdle());
    const pid_t first = Server(1);
    window.ClickSendWindow(desk);
    window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return PttOns() == 1; })) << "PTT did not rise";
    const std::int64_t pttOn = LevelChanges(Ptt()).front().ns;
    // The TX delay, then Keymoxd keying, idle.
    SleepUntil(pttOn + std::int64_t{kTxDelayMs + 300} * 1'000'000);
    std::optional<BufferHolder> held(std::in_place, KeymoxdID(*run));
    ASSERT_TRUE(testsupport::StopWholly(first));
    const std::int64_t stoppedAt = Now();

    const std::optional<TEnding> ending = CwOffThenPtt(stoppedAt);
    held.reset();
    ASSERT_TRUE(ending);
    const double offMs = Ms(ending->pttOff - stoppedAt);
    EXPECT_LT(offMs, kHangMs + kRxDelayMs + 1000) << "PTT stayed up past the bound";
    EXPECT_TRUE(Ended(first, static_cast<int>(kSlackMs))) << "the stopped Keymoxd lives on";
    ASSERT_NE(WaitForHolder(2), 0) << "no new Keymoxd took the port";
    const double endMs = EndKeymox();
    ExpectLinesOffInOrder(first);
    std::printf("Keymoxd stopped holding the buffer before the first letter: PTT off %.0f ms "
                "after the stop, the CW line off by Keymox %.0f ms before; closing took %.0f ms\n",
                offMs, Ms(ending->pttOff - ending->cwOff), endMs);
}
