// The operator's keys and clicks raced against Keymoxd's deaths and hangs,
// round after round: in each round Keymox runs while a random sequence of
// steps plays out (text typed into the main window, TX clicked, the type
// window opened with Ctrl+K, letters typed into whatever has the focus,
// Esc, Return, the current Keymoxd killed or stopped, pauses of random
// length; in half of the rounds the Keymoxd started after the first end
// hangs at the hand-over), and then the close box is clicked at a random
// moment.
// Whatever the order:
// - the close box ends Keymox within its bound, and every Keymoxd with it;
// - PTT rises only for an operator's TX click, Ctrl+K or a key typed into
//   the open type window: each rise is owed to one such step made before it,
//   never to an [RX] that left nothing to key;
// - the CW line is never on when PTT falls, and both lines end off.
//
// Not a timed test beyond the close's bound: that leaves room for a sanitized
// build with every core busy. The seed is printed; KEYMOX_STRESS_SEED repeats
// a run and KEYMOX_STRESS_ROUNDS sets the number of rounds, so that several
// copies can run at once, each with a seed of its own.

#include "tests/e2e/HangingKeymoxd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace e2e;

namespace {

constexpr unsigned kDefaultRounds = 10;
// Steps before the close, at most.
constexpr int kMostSteps = 12;
// Keymoxd ends (kills and stops) in one round, at most: one fewer than the
// restart limit, so that every end but the last is followed by a new one.
constexpr int kMostEnds = 3;
// The close box ends Keymox within this long, at every moment: the bound of
// its end whatever Keymoxd does (a hang's 1.5 s among it), and room for a
// machine with every core busy. With every core busy a close took up to
// 1.9 s in an optimised build and up to 5.0 s in a sanitized one.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kCloseBoundMs = kEndMs + kSlackMs + 1500;
#else
constexpr double kCloseBoundMs = kEndMs + 1500;
#endif

unsigned FromEnvironment(const char* name, unsigned otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0'
               ? static_cast<unsigned>(std::strtoul(value, nullptr, 10))
               : otherwise;
}

enum class Step { TypeMain, Tx, CtrlK, Letters, Esc, Return, Kill, Stop, Pause };

const char* NameOf(Step step) {
    switch (step) {
    case Step::TypeMain:
        return "text";
    case Step::Tx:
        return "TX";
    case Step::CtrlK:
        return "Ctrl+K";
    case Step::Letters:
        return "letters";
    case Step::Esc:
        return "Esc";
    case Step::Return:
        return "Return";
    case Step::Kill:
        return "kill";
    case Step::Stop:
        return "stop";
    case Step::Pause:
        return "pause";
    }
    return "?";
}

// A step as made: when, and whether it may raise PTT (TX, Ctrl+K, a key
// typed while the type window was open).
struct Made {
    Step step;
    std::int64_t ns;
    bool raises;
};

class KeymoxCloseStress : public KeymoxdHangs {
protected:
    // The Keymoxd that runs now (the last one started, alive and not
    // stopped by this test); 0 when none.
    pid_t Current() {
        const std::vector<pid_t> pids = Servers();
        if (pids.empty())
            return 0;
        const pid_t last = pids.back();
        return Ended(last) || stopped_.count(last) != 0 ? 0 : last;
    }

    bool TypeWindowOpen() { return !desk.WindowsTitled(run->pid, "Type").empty(); }

    // Makes one step; false when it was skipped (nothing to kill).
    bool Make(Step step, std::mt19937& random, std::vector<Made>& made);

    // Each rise of PTT owed to one step that may raise it, made before it.
    void ExpectEveryPttRiseOwed(const std::vector<Made>& made, const std::string& round) const;
    // The CW line off at every fall of PTT, and both lines off at the end.
    void ExpectCwOffWhenPttFalls(const std::string& round) const;

    void RunRound(std::mt19937& random, const std::string& round);

    std::map<pid_t, bool> stopped_;
};

bool KeymoxCloseStress::Make(Step step, std::mt19937& random, std::vector<Made>& made) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Taken before the step: what it does may come at once.
    const std::int64_t at = Now();
    bool raises = false;
    switch (step) {
    case Step::TypeMain: {
        static const char* const kTexts[] = {"CQ[RX]", "E E[RX]", "TEST", "EE"};
        window.ClickSendWindow(desk);
        desk.Type(kTexts[pick(4)]);
        break;
    }
    case Step::Tx:
        raises = true;
        window.Click(desk, KeymoxWindow::Button::TX);
        break;
    case Step::CtrlK:
        raises = true;
        desk.Chord({XK_Control_L, XK_k});
        break;
    case Step::Letters: {
        static const char* const kLetters[] = {"E", "T", "EE", "TE"};
        raises = TypeWindowOpen();
        desk.Type(kLetters[pick(4)]);
        break;
    }
    case Step::Esc:
        desk.Chord({XK_Escape});
        break;
    case Step::Return:
        // Answers a box that has the focus, or breaks the line of a send window.
        raises = TypeWindowOpen();
        desk.Chord({XK_Return});
        break;
    case Step::Kill:
    case Step::Stop: {
        const pid_t pid = Current();
        if (pid == 0)
            return false;
        if (step == Step::Stop)
            stopped_[pid] = true;
        ::kill(pid, step == Step::Kill ? SIGKILL : SIGSTOP);
        break;
    }
    case Step::Pause:
        break;
    }
    made.push_back({step, at, raises});
    // Each step is followed by a pause of up to 0.6 s (an end by up to 0.3 s,
    // so that the next step often comes while Keymox waits), a pause step by
    // up to 2 s.
    const int longest = step == Step::Pause                        ? 2000
                        : step == Step::Kill || step == Step::Stop ? 300
                                                                   : 600;
    const int pauseMs = std::uniform_int_distribution<int>(0, longest)(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    return true;
}

void KeymoxCloseStress::ExpectEveryPttRiseOwed(const std::vector<Made>& made,
                                               const std::string& round) const {
    std::vector<bool> used(made.size(), false);
    for (const LineSwitch& s : LevelChanges(Ptt())) {
        if (!s.on)
            continue;
        // The latest step before the rise that no earlier rise took.
        bool owed = false;
        for (std::size_t i = made.size(); i-- > 0;)
            if (made[i].raises && !used[i] && made[i].ns < s.ns) {
                used[i] = owed = true;
                break;
            }
        EXPECT_TRUE(owed) << round << ": PTT rose " << Ms(s.ns - startedAt)
                          << " ms after the start with no TX, Ctrl+K or typed key to answer";
    }
}

void KeymoxCloseStress::ExpectCwOffWhenPttFalls(const std::string& round) const {
    const std::vector<LineSwitch> cw = LevelChanges(CwLine());
    const std::vector<LineSwitch> ptt = LevelChanges(Ptt());
    const auto cwOnAt = [&](std::int64_t ns) {
        bool on = false;
        for (const LineSwitch& s : cw)
            if (s.ns <= ns)
                on = s.on;
        return on;
    };
    for (const LineSwitch& s : ptt) {
        if (s.on)
            continue;
        EXPECT_FALSE(cwOnAt(s.ns)) << round << ": the CW line on when PTT fell, "
                                   << Ms(s.ns - startedAt) << " ms after the start";
    }
    EXPECT_TRUE(ptt.empty() || !ptt.back().on) << round << ": PTT left on";
    EXPECT_TRUE(cw.empty() || !cw.back().on) << round << ": the CW line left on";
}

void KeymoxCloseStress::RunRound(std::mt19937& random, const std::string& round) {
    stopped_.clear();
    // In half of the rounds the second Keymoxd, started after the first
    // end, hangs in its start: as its broker takes the hand-over, right
    // after its answer, or at a random point up to then.
    static const char* const kHandOver[] = {"broker", "port", "after"};
    std::string at;
    if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
        at = kHandOver[std::uniform_int_distribution<int>(0, 2)(random)];
        if (at == "after")
            at += ":" + std::to_string(std::uniform_int_distribution<long>(0, 30000)(random));
    }
    ASSERT_NO_FATAL_FAILURE(Launch(at.empty() ? 0 : 2, at));
    ASSERT_TRUE(window.Open(desk, run->pid)) << round << run->copy.Errors(0);
    ASSERT_NE(WaitForHolder(1), 0) << round << ": Keymoxd did not set up its port";
    window.ClickSendWindow(desk);

    static const Step kSteps[] = {Step::TypeMain, Step::Tx,      Step::Tx,   Step::CtrlK,
                                  Step::Letters,  Step::Letters, Step::Esc,  Step::Return,
                                  Step::Kill,     Step::Stop,    Step::Pause};
    const int steps = std::uniform_int_distribution<int>(3, kMostSteps)(random);
    std::vector<Made> made;
    std::string said;
    int ends = 0;
    bool justEnded = false;
    for (int n = 0; n < steps; ++n) {
        // Right after an end, TX in half of the cases: clicked while Keymox
        // waits for the new Keymoxd, or for the one that was stopped.
        const Step step = justEnded && std::uniform_int_distribution<int>(0, 1)(random) == 0
                              ? Step::Tx
                              : kSteps[std::uniform_int_distribution<std::size_t>(
                                    0, std::size(kSteps) - 1)(random)];
        const bool ending = step == Step::Kill || step == Step::Stop;
        justEnded = false;
        if (ending && ends == kMostEnds)
            continue;
        if (!Make(step, random, made))
            continue;
        ends += ending ? 1 : 0;
        justEnded = ending;
        said += std::string(said.empty() ? "" : ", ") + NameOf(step);
    }
    const std::string named = round + " [" + said + ", close]" +
                              (at.empty() ? "" : " (the second Keymoxd stopped at " + at + ")");

    const std::int64_t asked = Now();
    desk.Close(window.window);
    // Looked at without reaping it: WaitExit then takes its exit code.
    const bool ended = WaitForCondition(static_cast<std::uint32_t>(kCloseBoundMs + kSlackMs), [&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(run->pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                   0 &&
               info.si_pid == run->pid;
    });
    const double tookMs = Ms(Now() - asked);
    EXPECT_TRUE(ended) << named << ": the close box did nothing for " << tookMs << " ms";
    EXPECT_LT(tookMs, kCloseBoundMs) << named << ": the close box ended Keymox late";
    if (!ended)
        return;
    EXPECT_EQ(run->copy.WaitExit(run->pid), 0) << named << run->copy.Errors(0);
    for (const pid_t pid : Servers())
        EXPECT_TRUE(Ended(pid, 2000)) << named << ": Keymoxd " << pid << " outlived Keymox";
    ExpectEveryPttRiseOwed(made, named);
    ExpectCwOffWhenPttFalls(named);
    std::printf("%s: closed in %.0f ms, PTT rose %zu times\n", named.c_str(), tookMs, PttOns());
}

} // namespace

TEST_F(KeymoxCloseStress, TheCloseBoxEndsKeymoxAndPttRisesOnlyForTheOperator) {
    const unsigned seed = FromEnvironment("KEYMOX_STRESS_SEED", std::random_device{}());
    const unsigned rounds = FromEnvironment("KEYMOX_STRESS_ROUNDS", kDefaultRounds);
    std::printf("seed %u, %u rounds (KEYMOX_STRESS_SEED=%u repeats them)\n", seed, rounds, seed);
    std::mt19937 random(seed);
    for (unsigned n = 1; n <= rounds; ++n) {
        const std::string round =
            "round " + std::to_string(n) + " (seed " + std::to_string(seed) + ")";
        RunRound(random, round);
        TearDown();
        ends.clear();
        run.reset();
        if (HasFatalFailure() || HasFailure())
            return;
    }
}
