// A restart's hand-over raced, end to end, round after round: Keymoxd is
// killed, its replacement stops (SIGSTOP) at a point of its start chosen at
// random (before its main, as its broker's socket appears under the runtime
// folder's lock, as its broker takes the hand-over, once its broker has
// answered, or a random number of microseconds after its start), and TX is
// clicked at a random moment within a second of the kill, or not at all; in
// half of the rounds Keymox lags behind each start of Keymoxd, as on a loaded
// machine.
// Whatever the order, Keymox ends the stopped Keymoxd within its bound, its
// window answers meanwhile, PTT rises only for a Keymoxd that took the port
// (and then goes off after Keymox switched the CW line off itself), and a new
// Keymoxd keys the text with PTT around it.
//
// Not a timed test: the bounds leave room for a sanitized build with every
// core busy. The seed is printed; KEYMOX_STRESS_SEED repeats a run and
// KEYMOX_STRESS_ROUNDS sets the number of rounds.

#include "tests/e2e/HangingKeymoxd.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <random>
#include <string>
#include <unistd.h>

using namespace e2e;

namespace {

constexpr int kDefaultRounds = 16;
// TX is clicked within this long after the kill.
constexpr int kTxWithinMs = 1000;
// A "random point" stops the replacement this many microseconds after its
// start at most: its start up to the hand-over's answer, on a quiet machine.
constexpr long kLatestStopUs = 30000;
// Keymox lags behind a start of Keymoxd this long at most (as on a loaded
// machine), in half of the rounds.
constexpr long kLongestLagUs = 60000;
// How long nothing may change before a round counts as settled.
constexpr std::int64_t kSettleNs = 600'000'000;

const std::string kCQ = "-.-. --.-";

unsigned FromEnvironment(const char* name, unsigned otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0'
               ? static_cast<unsigned>(std::strtoul(value, nullptr, 10))
               : otherwise;
}

// One round: where the replacement stops, when TX is clicked after the kill
// (-1: not at all), and how long Keymox lags behind each start of Keymoxd.
struct Round {
    std::string at;
    int txAfterMs;
    long lagUs;
};

Round RandomRound(std::mt19937& random) {
    static const char* const kPoints[] = {"start", "bind", "broker", "port", "after"};
    std::string at = kPoints[std::uniform_int_distribution<int>(0, 4)(random)];
    if (at == "after")
        at += ":" + std::to_string(std::uniform_int_distribution<long>(0, kLatestStopUs)(random));
    const bool tx = std::uniform_int_distribution<int>(0, 4)(random) != 0;
    const int txAfterMs = tx ? std::uniform_int_distribution<int>(0, kTxWithinMs)(random) : -1;
    const bool lags = std::uniform_int_distribution<int>(0, 1)(random) != 0;
    return {at, txAfterMs,
            lags ? std::uniform_int_distribution<long>(0, kLongestLagUs)(random) : 0};
}

// Process pid has a descriptor of the file at path open.
bool HoldsFile(pid_t pid, const std::string& path) {
    char wanted[PATH_MAX];
    if (::realpath(path.c_str(), wanted) == nullptr)
        return false;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        char target[PATH_MAX];
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == wanted)
            found = true;
    }
    ::closedir(dir);
    return found;
}

class KeymoxdHandOverStress : public KeymoxdHangs {
protected:
    // Closes every box of Keymox titled "Error!"; how many there were.
    std::size_t CloseBoxes() {
        const std::vector<Window> boxes = desk.WindowsTitled(run->pid, "Error!");
        for (const Window box : boxes)
            desk.Close(box);
        WaitForCondition(kPatienceMs,
                         [&] { return desk.WindowsTitled(run->pid, "Error!").empty(); });
        desk.Focus(window.window);
        return boxes.size();
    }

    // The PTT periods since `from`: each rise of PTT with its fall (0 while on).
    std::vector<std::pair<std::int64_t, std::int64_t>> PttPeriods(std::int64_t from) const {
        std::vector<std::pair<std::int64_t, std::int64_t>> periods;
        for (const LineSwitch& s : LevelChanges(Ptt())) {
            if (s.ns < from)
                continue;
            if (s.on)
                periods.emplace_back(s.ns, 0);
            else if (!periods.empty() && periods.back().second == 0)
                periods.back().second = s.ns;
        }
        return periods;
    }

    // PTT rose for a Keymoxd that then keyed nothing: Keymox found it hanging
    // within the bound, switched the CW line off itself, and only then PTT.
    void ExpectEveryIdlePttEndedInTime(std::int64_t from, const std::string& round) const {
        const std::vector<LineSwitch> cw = LevelChanges(CwLine());
        for (const auto& [on, off] : PttPeriods(from)) {
            ASSERT_NE(off, 0) << round << ": PTT stayed on";
            if (OnEdges(cw, on, off) > 0)
                continue;
            const std::vector<std::int64_t> offs = KeymoxCwOffs(on);
            ASSERT_FALSE(offs.empty() || offs.front() > off)
                << round << ": PTT went off without Keymox switching the CW line off first";
            EXPECT_LT(Ms(offs.front() - on), kTxDelayMs + kHangMs + kSlackMs)
                << round << ": the hung Keymoxd was found late";
            EXPECT_LT(Ms(off - on), kHungPttUpMs) << round << ": PTT stayed up past the bound";
        }
    }

    // One round; `round` names it in every failure.
    void RunRound(const Round& r, const std::string& round);
};

void KeymoxdHandOverStress::RunRound(const Round& r, const std::string& round) {
    ASSERT_NO_FATAL_FAILURE(Launch(2, r.at, {"KEYMOX_SPAWN_LAG_US=" + std::to_string(r.lagUs)}));
    ASSERT_TRUE(window.Open(desk, run->pid)) << round << run->copy.Errors(0);
    const pid_t first = WaitForHolder(1);
    ASSERT_NE(first, 0) << round << ": Keymoxd did not set up its port";
    window.ClickSendWindow(desk);
    desk.Type("CQ[RX]");
    const std::int64_t killedAt = Now();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const std::int64_t txAt =
        r.txAfterMs < 0 ? killedAt : killedAt + std::int64_t{r.txAfterMs} * 1'000'000;

    // The race: pings all along, TX at its moment; settled once a third
    // Keymoxd holds the port, or once the second stands still for a while.
    bool clicked = r.txAfterMs < 0;
    std::int64_t clickedAt = 0;
    pid_t second = 0;
    std::int64_t secondStoppedAt = 0, secondEndedAt = 0, stillSince = 0;
    std::size_t lastRecords = 0;
    double worstMs = 0;
    const std::int64_t until = killedAt + std::int64_t{kPatienceMs} * 1'000'000;
    for (;;) {
        const std::int64_t now = Now();
        ASSERT_LT(now, until) << round << ": no third Keymoxd took the port, and the second "
                              << "did not settle";
        if (!clicked && now >= txAt) {
            window.Click(desk, KeymoxWindow::Button::TX);
            clicked = true;
            clickedAt = Now();
            // What the click does counts as a change: the round settles
            // only once it has had its time.
            stillSince = Now();
        }
        const double tookMs = desk.Ping(window.window, static_cast<int>(kPatienceMs));
        worstMs = std::max(worstMs, tookMs < 0 ? double{kPatienceMs} : tookMs);
        if (second == 0)
            second = Server(2);
        if (second != 0 && secondStoppedAt == 0 &&
            platform::ActivityOf(second) == platform::ProcessActivity::Stopped)
            secondStoppedAt = Now();
        if (second != 0 && secondEndedAt == 0 && Ended(second))
            secondEndedAt = Now();
        if (clicked && Holds(3))
            break;
        // Stopped and not ended: settled once nothing has happened for a
        // while, and either it holds the port (Keymox handed it over and has
        // no reason to look at it) or Keymox's bound has long passed.
        const std::size_t records = run->Records().size();
        const std::vector<LineSwitch> ptt = LevelChanges(Ptt());
        const bool stoppedStill =
            secondStoppedAt != 0 && secondEndedAt == 0 && (ptt.empty() || !ptt.back().on);
        if (!stoppedStill || records != lastRecords) {
            lastRecords = records;
            stillSince = Now();
        } else if (clicked && Now() - stillSince > kSettleNs &&
                   (HoldsFile(second, run->cw.slavePath()) ||
                    Ms(Now() - secondStoppedAt) > kHangMs + kSlackMs)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(second, 0) << round << ": no second Keymoxd started";
    EXPECT_NE(secondStoppedAt, 0) << round << ": the second Keymoxd was never seen stopped";
    EXPECT_LT(worstMs, kPingBoundMs) << round << ": the window stopped answering";

    // A stopped Keymoxd left alive must hold the keying port: Keymox handed
    // it over and had no reason yet to look at it. TX then finds it hanging.
    if (secondEndedAt == 0) {
        ASSERT_TRUE(HoldsFile(second, run->cw.slavePath()))
            << round << ": a stopped Keymoxd without the port was not ended";
        EXPECT_TRUE(PttPeriods(killedAt).empty())
            << round << ": PTT rose for a stopped Keymoxd that is still there";
        CloseBoxes();
        const std::int64_t txAgain = Now();
        window.Click(desk, KeymoxWindow::Button::TX);
        double worstAgainMs = 0;
        int pings = 0;
        ASSERT_TRUE(PingUntil([&] { return Holds(3); }, worstAgainMs, pings))
            << round << ": TX did not find the stopped Keymoxd";
        EXPECT_LT(worstAgainMs, kPingBoundMs) << round << ": the window stopped answering";
        EXPECT_TRUE(Ended(second)) << round;
        secondEndedAt = Now();
        EXPECT_LT(Ms(secondEndedAt - txAgain), kTxDelayMs + kHangMs + 2 * kSlackMs) << round;
    } else if (secondStoppedAt != 0) {
        // Found stopped, ended in time: within the hand-over's bound, or
        // the hang's once TX reached it (TX clicked after it stopped).
        const std::int64_t from = std::max(secondStoppedAt, clickedAt);
        EXPECT_LT(Ms(secondEndedAt - from), kTxDelayMs + kHangMs + kSlackMs)
            << round << ": the stopped Keymoxd was ended late";
    }
    // It stopped long before TX could reach it: it keyed nothing.
    EXPECT_EQ(OnEdges(CwBy(second), 0, Now()), 0u) << round << ": the stopped Keymoxd keyed";
    // The third Keymoxd keys the text, with PTT around it.
    const pid_t third = WaitForHolder(3);
    ASSERT_NE(third, 0) << round << ": no third Keymoxd took the port";
    EXPECT_EQ(window.CloseTheOneBox(desk, run->pid, "Error!"), 1u)
        << round << ": not one box told of the restart";
    // Unless TX reached it already.
    const bool keyedAlready = OnEdges(CwBy(third), 0, Now()) > 0;
    const std::size_t before = LevelChanges(Ptt()).size();
    if (!keyedAlready)
        window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(kPatienceMs,
                                 [&] {
                                     const std::vector<LineSwitch> ptt = LevelChanges(Ptt());
                                     return (keyedAlready || ptt.size() >= before + 2) &&
                                            !ptt.empty() && !ptt.back().on;
                                 }))
        << round << ": no transmission through the third Keymoxd";
    ExpectKeyedPattern(CwBy(third), kCQ, kDotMs);
    EXPECT_FALSE(KeymoxCwOffs(killedAt).empty())
        << round << ": Keymox did not switch the CW line off after the kill";
    // Where the second stopped before its broker's answer it never had the
    // port: PTT rose only around keying by the third.
    if (r.at == "start" || r.at == "bind" || r.at == "broker") {
        const std::vector<LineSwitch> cw = LevelChanges(CwLine());
        for (const auto& [on, off] : PttPeriods(killedAt))
            EXPECT_GT(OnEdges(cw, on, off == 0 ? Now() : off), 0u)
                << round << ": PTT rose while no Keymoxd held the port";
    }
    ASSERT_NO_FATAL_FAILURE(ExpectEveryIdlePttEndedInTime(killedAt, round));

    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs) << round;
    ExpectLinesOffInOrder(second);
    std::printf("%s: second Keymoxd %s; worst ping %.0f ms; the third keyed CQ\n", round.c_str(),
                secondStoppedAt == 0
                    ? "never seen stopped"
                    : ("ended " +
                       std::to_string(static_cast<int>(Ms(secondEndedAt - secondStoppedAt))) +
                       " ms after it was seen stopped")
                          .c_str(),
                worstMs);
}

} // namespace

// The case on purpose: Keymox lags behind the start (as on a loaded
// machine), so the replacement's broker takes the runtime folder's lock first
// and stops holding it; Keymox's own objects wait for that lock in vain.
TEST_F(KeymoxdHandOverStress, AReplacementStoppedWithTheRuntimeFoldersLockIsEnded) {
    RunRound({"bind", 500, 50000}, "stopped holding the runtime folder's lock");
}

TEST_F(KeymoxdHandOverStress, AReplacementStoppedAnywhereInItsStartIsEndedAndANewOneKeys) {
    const unsigned seed = FromEnvironment("KEYMOX_STRESS_SEED", std::random_device{}());
    const unsigned rounds = FromEnvironment("KEYMOX_STRESS_ROUNDS", kDefaultRounds);
    std::printf("seed %u, %u rounds (KEYMOX_STRESS_SEED=%u repeats them)\n", seed, rounds, seed);
    std::mt19937 random(seed);
    for (unsigned n = 1; n <= rounds; ++n) {
        const Round r = RandomRound(random);
        const std::string round =
            "round " + std::to_string(n) + " (seed " + std::to_string(seed) + ", stopped at " +
            r.at + ", Keymox " + std::to_string(r.lagUs / 1000) + " ms behind, TX " +
            (r.txAfterMs < 0 ? std::string("none") : std::to_string(r.txAfterMs) + " ms") +
            " after the kill)";
        RunRound(r, round);
        TearDown();
        ends.clear();
        run.reset();
        if (HasFatalFailure() || HasFailure())
            return;
    }
}
