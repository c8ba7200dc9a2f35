#pragma once
// A fixture for Keymox end to end with Keymoxd made to hang: Keymox under
// Xvfb with its ports on pseudo-terminals, every modem-line call recorded on
// one clock, and the LD_PRELOAD tool keymox_stop_keymoxd stopping a chosen
// Keymoxd at a chosen moment (tests/tools/StopKeymoxd.h). It follows every
// Keymoxd started, tells the CW line and PTT apart in the records, pings the
// window while it waits, and leaves nothing running.

#include <gtest/gtest.h>

#include "harness/KeymoxDesk.h"
#include "tests/e2e/KeyedPattern.h"
#include "tests/e2e/LineTimes.h"
#include "tests/tools/StopKeymoxd.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

using keymox_test::IoctlRecord;
using keymox_test::LevelChanges;
using keymox_test::LineSwitch;

// A dot of 63 ms and a dash of 205 ms: long enough to stop Keymoxd inside.
inline constexpr int kSpeed = 95;
inline constexpr double kDotMs = 6000.0 / kSpeed;
inline constexpr int kTxDelayMs = 200;
inline constexpr int kRxDelayMs = 100;

// Keymox's own bound on every wait for Keymoxd, and what a loaded sanitized
// build may add to it.
inline constexpr double kHangMs = 1500;
inline constexpr double kSlackMs = 3000;
// How long PTT may stay up for a Keymoxd that hangs as a transmission starts:
// the TX delay, Keymox's one bound for every wait on Keymoxd, the RX delay,
// and at most a second that a machine with every core busy adds. A second
// bound after the first (3.3 s) does not pass.
inline constexpr double kHungPttUpMs = kTxDelayMs + kHangMs + kRxDelayMs + 1000;
// Keymox ends within 2 s of the close box or SIGTERM, whatever Keymoxd does.
inline constexpr double kEndMs = 2000;
// The window answers a ping within 0.5 s at rest, whatever Keymox waits for.
inline constexpr double kPingBoundMs = 1500;

inline double Ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// Keymox's calls on its CW port opened again for a moment to switch the CW
// line off without Keymoxd: every opening clears RTS and then DTR, and this
// one then clears both in one call, which Keymox makes in no other case.
inline std::vector<bool> CwPortAgain(const std::vector<IoctlRecord>& records, pid_t keymox) {
    std::vector<bool> again(records.size(), false);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const IoctlRecord& r = records[i];
        if (r.pid != keymox || r.request != "TIOCMBIC" || r.bits != (TIOCM_RTS | TIOCM_DTR))
            continue;
        again[i] = true;
        int opening = 2;
        for (std::size_t j = i; j-- > 0 && opening > 0;) {
            if (records[j].pid != keymox || records[j].fd != r.fd)
                continue;
            if (records[j].request != "TIOCMBIC")
                break;
            again[j] = true;
            --opening;
        }
    }
    return again;
}

class KeymoxdHangs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desk.usable()) << "no X display"; }

    // A test that failed half-way leaves nothing running: Keymox first (it
    // would start another Keymoxd), then every Keymoxd, a stopped one too.
    void TearDown() override {
        if (!run)
            return;
        if (run->pid > 0 && run->copy.StillRunning(run->pid))
            run->copy.Kill(run->pid);
        Servers();
        for (const auto& [pid, end] : ends) {
            int error = 0;
            if (end.valid() && !end.ended() && end.sendSignal(SIGKILL, error))
                end.waitEnded(static_cast<int>(kPatienceMs));
        }
    }

    // Starts Keymox; Keymoxd number stopRun (from 1, 0: none) stops at `at`
    // ("start", "broker", …: StopKeymoxd.h); `more`: further environment
    // entries for both programs.
    void Launch(int stopRun = 0, const std::string& at = "",
                const std::vector<std::string>& more = {}) {
        run = std::make_unique<KeymoxRun>(KEYMOX_IOCTL_RECORDER,
                                          KeymoxSettings{kSpeed, kTxDelayMs, kRxDelayMs}, true);
        run->preload = {KEYMOX_STOP_KEYMOXD};
        run->environment = {"KEYMOX_STOP_LIST=" + run->copy.File("keymoxd.list"),
                            "KEYMOX_STOP_RUN=" + std::to_string(stopRun), "KEYMOX_STOP_AT=" + at};
        run->environment.insert(run->environment.end(), more.begin(), more.end());
        startedAt = Now();
        ASSERT_GT(run->Start(), 0);
    }

    // Keymox started, its window open and its first Keymoxd holding the port.
    void StartIdle() {
        ASSERT_NO_FATAL_FAILURE(Launch());
        ASSERT_TRUE(window.Open(desk, run->pid)) << run->copy.Errors(0);
        ASSERT_NE(WaitForHolder(1), 0) << "Keymoxd did not set up its port";
    }

    // Every Keymoxd started so far, in order; each is held through a pidfd
    // from the moment it is seen.
    std::vector<pid_t> Servers() {
        std::ifstream in(run->copy.File("keymoxd.list"));
        std::stringstream text;
        text << in.rdbuf();
        const std::string list = text.str();
        std::vector<pid_t> pids;
        for (std::size_t at = 0; at + kListLineLength <= list.size(); at += kListLineLength)
            pids.push_back(static_cast<pid_t>(std::atoi(list.c_str() + at)));
        for (const pid_t pid : pids)
            if (ends.count(pid) == 0)
                ends.emplace(pid, platform::PidFd(pid));
        return pids;
    }
    pid_t Server(std::size_t n) {
        const std::vector<pid_t> pids = Servers();
        return pids.size() >= n ? pids[n - 1] : 0;
    }
    // Keymoxd number n (from 1) has set up the port handed to it: it has
    // switched its line.
    bool Holds(std::size_t n) {
        const pid_t pid = Server(n);
        const std::vector<IoctlRecord> records = run->Records();
        return pid != 0 && std::any_of(records.begin(), records.end(),
                                       [&](const IoctlRecord& r) { return r.pid == pid; });
    }
    // Keymoxd number n once it holds the port; 0 when it did not come to.
    pid_t WaitForHolder(std::size_t n) {
        return WaitForCondition(kPatienceMs, [&] { return Holds(n); }) ? Server(n) : 0;
    }
    bool Ended(pid_t pid, int waitMs = 0) {
        Servers();
        const platform::PidFd& end = ends.at(pid);
        return !end.valid() || end.waitEnded(waitMs);
    }

    // Pings the window again and again until done() holds (or kPatienceMs
    // have passed): false when it never held. worstMs: the longest answer
    // (a ping without one counts as kPatienceMs).
    bool PingUntil(const std::function<bool()>& done, double& worstMs, int& pings) {
        worstMs = 0;
        pings = 0;
        const std::int64_t until = Now() + std::int64_t{kPatienceMs} * 1'000'000;
        while (!done()) {
            if (Now() > until)
                return false;
            const double tookMs = desk.Ping(window.window, static_cast<int>(kPatienceMs));
            worstMs = std::max(worstMs, tookMs < 0 ? double{kPatienceMs} : tookMs);
            ++pings;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The CW line as everybody switched it: every Keymoxd, and Keymox on
    // its CW port opened again.
    std::vector<LineSwitch> CwLine() const {
        const std::vector<IoctlRecord> records = run->Records();
        const std::vector<bool> again = CwPortAgain(records, run->pid);
        std::vector<IoctlRecord> cw;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].pid != run->pid || again[i])
                cw.push_back(records[i]);
        std::stable_sort(cw.begin(), cw.end(),
                         [](const IoctlRecord& a, const IoctlRecord& b) { return a.ns < b.ns; });
        return keymox_test::LineSwitches(cw, TIOCM_RTS);
    }
    // PTT: Keymox's switches of DTR but on its CW port.
    std::vector<LineSwitch> Ptt() const {
        const std::vector<IoctlRecord> records = run->Records();
        const std::vector<bool> again = CwPortAgain(records, run->pid);
        std::vector<IoctlRecord> ptt;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].pid == run->pid && !again[i])
                ptt.push_back(records[i]);
        return keymox_test::LineSwitches(ptt, TIOCM_DTR);
    }
    // When Keymox switched the CW line off itself after `after`.
    std::vector<std::int64_t> KeymoxCwOffs(std::int64_t after) const {
        std::vector<std::int64_t> offs;
        for (const IoctlRecord& r : run->Records())
            if (r.pid == run->pid && r.ns > after && r.request == "TIOCMBIC" &&
                r.bits == (TIOCM_RTS | TIOCM_DTR))
                offs.push_back(r.ns);
        return offs;
    }
    // A transmission that Keymoxd did not finish, ended after `after`: when
    // Keymox first switched the CW line off itself, and when PTT then went
    // off. Nothing, with the failure reported, when PTT stayed on, Keymox
    // did not switch the CW line off, or PTT went off first.
    struct TEnding {
        std::int64_t cwOff;
        std::int64_t pttOff;
    };
    std::optional<TEnding> CwOffThenPtt(std::int64_t after) const {
        if (!WaitForCondition(kPatienceMs, [&] { return LevelChanges(Ptt()).size() == 2; })) {
            ADD_FAILURE() << "PTT stayed on";
            return std::nullopt;
        }
        const std::int64_t pttOff = LevelChanges(Ptt()).back().ns;
        const std::vector<std::int64_t> offs = KeymoxCwOffs(after);
        if (offs.empty()) {
            ADD_FAILURE() << "Keymox did not switch the CW line off itself";
            return std::nullopt;
        }
        EXPECT_LT(offs.front(), pttOff) << "PTT off before the CW line";
        return TEnding{offs.front(), pttOff};
    }
    std::size_t PttOns() const {
        const std::vector<LineSwitch> changes = LevelChanges(Ptt());
        return static_cast<std::size_t>(std::count_if(changes.begin(), changes.end(),
                                                      [](const LineSwitch& s) { return s.on; }));
    }
    std::vector<LineSwitch> CwBy(pid_t pid) const { return run->SwitchesBy(pid, TIOCM_RTS); }

    // Keymox told of the new Keymoxd in one box, which is closed again.
    void ExpectOneBoxAndCloseIt() {
        EXPECT_EQ(window.CloseTheOneBox(desk, run->pid, "Error!"), 1u) << run->copy.Errors(0);
    }

    // Closes Keymox with its close box, or ends it with SIGTERM; the ms it
    // took to end. Every Keymoxd it started has ended with it.
    double EndKeymox(bool sigterm = false) {
        const std::int64_t asked = Now();
        if (sigterm)
            ::kill(run->pid, SIGTERM);
        else
            desk.Close(window.window);
        EXPECT_EQ(run->copy.WaitExit(run->pid), 0) << run->copy.Errors(0);
        const double tookMs = Ms(Now() - asked);
        for (const pid_t pid : Servers())
            EXPECT_TRUE(Ended(pid, 2000)) << "Keymoxd " << pid << " outlived Keymox";
        return tookMs;
    }

    // Every line off, each time in the right order: CW off before PTT off.
    // Without the records of `stopped`, which could not switch its line off
    // (Keymox did that on its own descriptor).
    void ExpectLinesOffInOrder(pid_t stopped = 0) const {
        ExpectPttAroundKeying(CwLine(), Ptt(), kRxDelayMs);
        std::vector<IoctlRecord> records = run->Records();
        std::erase_if(records, [&](const IoctlRecord& r) { return r.pid == stopped; });
        ExpectAllLinesOff(records);
    }

    Desk desk;
    KeymoxWindow window;
    std::unique_ptr<KeymoxRun> run;
    std::map<pid_t, platform::PidFd> ends;
    std::int64_t startedAt = 0;
};

} // namespace e2e
