#pragma once
// Test support around the ioctl recorder: run a program with the recorder preloaded,
// and read its log.

#include <cstdint>
#include <string>
#include <vector>

namespace keymox_test {

struct IoctlRecord {
    std::int64_t ns = 0;
    int pid = 0;
    int fd = 0;
    std::string request; // "TIOCMBIS", "TIOCMBIC", "TIOCMSET", "TIOCMGET"
    int bits = 0;
};

// The records of a recorder log, in file order; empty when there is no log.
std::vector<IoctlRecord> ReadIoctlLog(const std::string& path);

// One switch of a modem line: its time and whether it switched the line on.
struct LineSwitch {
    std::int64_t ns = 0;
    bool on = false;
};

// The TIOCMBIS/TIOCMBIC switches of the line `bit` (TIOCM_RTS, TIOCM_DTR), in
// order; only those of process pid and descriptor fd when they are given.
std::vector<LineSwitch> LineSwitches(const std::vector<IoctlRecord>& records, int bit, int pid = -1,
                                     int fd = -1);

// The switches that changed the line's level, which starts off.
std::vector<LineSwitch> LevelChanges(const std::vector<LineSwitch>& switches);

struct RunResult {
    int status = -1; // as from waitpid
    std::string out; // standard output
};

// Runs argv with the recorder preloaded and logging to logPath, plus the extra
// environment entries ("NAME=value"), and waits for it.
RunResult RunUnderRecorder(const std::vector<std::string>& argv, const std::string& logPath,
                           const std::vector<std::string>& extraEnv = {});

} // namespace keymox_test
