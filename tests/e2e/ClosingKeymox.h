#pragma once
// Keymox's window closed as by its close box, and both programs' end checked:
// Keymox exits cleanly and the Keymoxd it started ends with it. Include it
// after gtest, as harness/KeymoxDesk.h.

#include "harness/KeymoxDesk.h"

#include <csignal>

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

} // namespace e2e
