#include "harness/RecorderRun.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

using namespace keymox_test;

namespace {

struct Call {
    std::string request;
    int bits;
    bool operator==(const Call&) const = default;
};

std::vector<Call> callsOf(const std::vector<IoctlRecord>& records, int pid) {
    std::vector<Call> calls;
    for (const auto& r : records)
        if (r.pid == pid)
            calls.push_back({r.request, r.bits});
    return calls;
}

const std::vector<Call> kProbeCalls = {
    {"TIOCMGET", TIOCM_RTS | TIOCM_DTR},
    {"TIOCMBIC", TIOCM_RTS},
    {"TIOCMGET", TIOCM_DTR},
    {"TIOCMBIS", TIOCM_RTS},
    {"TIOCMSET", 0},
    {"TIOCMGET", 0},
};

} // namespace

// The lines of a pseudo-terminal start as a serial port's after open (RTS and DTR on)
// and follow every call; the log is written however the process ends.
TEST(IoctlRecorder, EmulatesPtyLinesAndLogsOnExitAndSignal) {
    for (const std::string ending : {"exit", "signal"}) {
        SCOPED_TRACE(ending);
        TempFolder dir;
        const auto result = RunUnderRecorder({IOCTL_RECORDER_PROBE, ending}, dir / "log");
        if (ending == "signal") {
            ASSERT_TRUE(WIFSIGNALED(result.status));
            EXPECT_EQ(WTERMSIG(result.status), SIGTERM);
        } else {
            ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
        }
        EXPECT_NE(result.out.find("lines 6\nlines 2\nlines 0\n"), std::string::npos) << result.out;

        const auto records = ReadIoctlLog(dir / "log");
        ASSERT_EQ(records.size(), kProbeCalls.size());
        EXPECT_EQ(callsOf(records, records[0].pid), kProbeCalls);
        int fd = -1;
        std::sscanf(result.out.c_str(), "fd %d", &fd);
        for (std::size_t k = 0; k < records.size(); ++k) {
            EXPECT_EQ(records[k].fd, fd);
            if (k > 0) {
                EXPECT_GE(records[k].ns, records[k - 1].ns);
            }
        }
    }
}

// A forked child logs only its own calls, under its own pid; the parent's lines
// are written once.
TEST(IoctlRecorder, ForkedChildKeepsOnlyItsOwnLines) {
    TempFolder dir;
    const auto result = RunUnderRecorder({IOCTL_RECORDER_PROBE, "fork"}, dir / "log");
    ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
    const auto records = ReadIoctlLog(dir / "log");
    ASSERT_EQ(records.size(), kProbeCalls.size() + 1);
    const int parent = records.back().pid; // the parent ends, and writes, last
    int child = 0;
    for (const auto& r : records)
        if (r.pid != parent)
            child = r.pid;
    ASSERT_NE(child, 0);
    EXPECT_EQ(callsOf(records, parent), kProbeCalls);
    EXPECT_EQ(callsOf(records, child), (std::vector<Call>{{"TIOCMBIS", TIOCM_DTR}}));
}

// A live log that cannot be written (its folder is gone) holds no call: the
// program goes on and ends as it would.
TEST(IoctlRecorder, LiveLogThatCannotBeWrittenHoldsNothing) {
    TempFolder dir;
    const auto result = RunUnderRecorder({IOCTL_RECORDER_PROBE, "exit"}, dir / "gone/log",
                                         {"KEYMOX_IOCTL_LOG_LIVE=1"});
    ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
    EXPECT_NE(result.out.find("lines 6\nlines 2\nlines 0\n"), std::string::npos) << result.out;
}
