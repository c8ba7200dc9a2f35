/*
 * Runs a program with the ioctl recorder preloaded and collects its standard output and wait
 * status, then turns the recorder's log into records. RunUnderRecorder comes first; ReadIoctlLog
 * reads the log it named, LineSwitches narrows the records to one modem line, and LevelChanges
 * keeps only the switches that changed that line's level.
 */
#include "harness/RecorderRun.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace keymox_test {

std::vector<IoctlRecord> ReadIoctlLog(const std::string& path) {
    std::vector<IoctlRecord> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        IoctlRecord r;
        // A line missing any of the five fields is skipped, so a cut-off last line is dropped.
        if (fields >> r.ns >> r.pid >> r.fd >> r.request >> r.bits)
            records.push_back(r);
    }
    return records;
}

std::vector<LineSwitch> LineSwitches(const std::vector<IoctlRecord>& records, int bit, int pid,
                                     int fd) {
    std::vector<LineSwitch> switches;
    for (const IoctlRecord& r : records) {
        // A negative pid or fd means no filter on it; a record counts only when its bits include
        // bit.
        if ((pid >= 0 && r.pid != pid) || (fd >= 0 && r.fd != fd) || (r.bits & bit) == 0)
            continue;
        // TIOCMSET and TIOCMGET records are left out even when they carry the bit.
        if (r.request == "TIOCMBIS" || r.request == "TIOCMBIC")
            switches.push_back({r.ns, r.request == "TIOCMBIS"});
    }
    return switches;
}

std::vector<LineSwitch> LevelChanges(const std::vector<LineSwitch>& switches) {
    std::vector<LineSwitch> changes;
    bool level = false;
    // Example: on, on, off, off, on gives on, off, on; a leading off would be dropped since the
    // level starts off.
    for (const LineSwitch& s : switches)
        if (s.on != level) {
            changes.push_back(s);
            level = s.on;
        }
    return changes;
}

RunResult RunUnderRecorder(const std::vector<std::string>& argv, const std::string& logPath,
                           const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    // Inherited entries of the three names set below are dropped, so the added ones are the only
    // ones.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("KEYMOX_IOCTL_LOG=") &&
            !entry.starts_with("ASAN_OPTIONS="))
            env.push_back(entry);
    }
    env.push_back(std::string("LD_PRELOAD=") + KEYMOX_IOCTL_RECORDER);
    env.push_back("KEYMOX_IOCTL_LOG=" + logPath);
    // Turns off ASan's check that its runtime comes first among loaded libraries, which the
    // preloaded recorder would fail.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());

    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the child; dup2 gives its standard output a copy without
    // the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    // args[0] is taken as a path; posix_spawn does not search PATH.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the write end here, read would never return 0 and the loop below would not
    // end.
    close(pipeFds[1]);

    RunResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    // Thrown only after both pipe ends are closed.
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv.at(0));
    waitpid(pid, &result.status, 0);
    return result;
}

} // namespace keymox_test
