#pragma once
// Keymox's window closed as by its close box, and both programs' end checked:
// Keymox exits cleanly and the Keymoxd it started ends with it; Keymox ended
// by SIGTERM; what the system tells of a process. Include it after gtest, as
// harness/KeymoxDesk.h.

#include "harness/KeymoxDesk.h"

#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace e2e {

inline void CloseAndWaitBothEnd(Desk& desk, KeymoxRun& run, Window window) {
    const pid_t server = run.ServerPid();
    desk.Close(window);
    EXPECT_EQ(run.copy.WaitExit(run.pid), 0) << run.copy.Errors(0);
    if (server > 0) {
        EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] { return ::kill(server, 0) != 0; }))
            << "Keymoxd did not end";
    }
}

// Sends SIGTERM to Keymox; how long it took to end, and its exit code.
inline std::pair<std::uint64_t, int> SigtermAndWait(KeymoxRun& run) {
    const std::uint64_t sent = platform::TickCount();
    ::kill(run.pid, SIGTERM);
    const int code = run.copy.WaitExit(run.pid);
    return {platform::TickCount() - sent, code};
}

// The first word of a "Name:" line of /proc/<pid>/status; empty when none.
inline std::string StatusField(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) {
            std::istringstream value(line.substr(name.size() + 1));
            std::string word;
            value >> word;
            return word;
        }
    return {};
}

// The process has SIGTERM blocked (from then on, Keymox takes the end signals
// itself): a SIGTERM sent now asks it to end instead of killing it.
inline bool TakesSigterm(pid_t pid) {
    const std::string blocked = StatusField(pid, "SigBlk");
    return !blocked.empty() && (std::stoull(blocked, nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
}

} // namespace e2e
