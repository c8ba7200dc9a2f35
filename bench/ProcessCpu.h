#pragma once
// The CPU time a process has used, as the kernel accounts it in
// /proc/<pid>/stat (user plus system time of all its threads, ended ones
// included), for the benchmark's CPU columns.

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace bench {

// Seconds of CPU time process `pid` has used so far; -1 when it cannot be read.
inline double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks: the fields count from its end.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    // Fields 3 to 13, then utime (14) and stime (15), in clock ticks.
    for (int i = 3; i <= 13; ++i)
        fields >> field;
    unsigned long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime))
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The share of one CPU a process uses over a stretch of wall time, in percent.
class CpuShare {
public:
    explicit CpuShare(pid_t pid)
        : pid_(pid), cpu_(ProcessCpuSeconds(pid)), wall_(std::chrono::steady_clock::now()) {}
    // Since construction; -1 when the process could not be read.
    double Percent() const {
        const double cpu = ProcessCpuSeconds(pid_);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_;
        if (cpu < 0 || cpu_ < 0 || wall.count() <= 0)
            return -1;
        return 100 * (cpu - cpu_) / wall.count();
    }

private:
    pid_t pid_;
    double cpu_;
    std::chrono::steady_clock::time_point wall_;
};

} // namespace bench
