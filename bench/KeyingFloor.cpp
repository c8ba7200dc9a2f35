// The keying benchmark's floor: does what the keying thread does to time its
// edges and nothing else. On a thread of the keying thread's priority and
// timer slack it sleeps to absolute deadlines on the given intervals, the
// last stretch of each spun by the keying thread's own precise sleep, starts
// a new timeline after an edge later than the keying thread's tolerance (so
// its drift is what such late edges cost), and records when each edge was due
// and when it came. No buffer, no channel, no line: what it misses is the
// limit this machine sets for Keymoxd.
//
// Usage: keymox_keying_floor PRIORITY < INTERVALS
// PRIORITY: the start command's priority code; INTERVALS: the milliseconds
// between one edge and the next, blank-separated. Prints one line per edge,
// the first edge included: "DUE_NS CAME_NS" on the monotonic clock.

#include "platform/Thread.h"
#include "platform/Timing.h"
#include "server/CWSendThread.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t NsPerMs = 1000000;
// Before its first edge the keying thread has polled for text every
// millisecond for a while; so does the probe, this many times.
constexpr int IdlePolls = 100;

struct Edge {
    std::int64_t due;
    std::int64_t came;
};

class FloorThread : public platform::TThread {
public:
    explicit FloorThread(std::vector<std::int32_t> intervalsMs)
        : intervals_(std::move(intervalsMs)) {
        edges_.reserve(intervals_.size() + 1);
    }
    const std::vector<Edge>& Edges() const { return edges_; }

protected:
    void Execute() override {
        platform::TimerSlackGuard slack;
        std::int64_t deadline = platform::MonotonicNs();
        for (int i = 0; i < IdlePolls; ++i) {
            deadline += NsPerMs;
            platform::SleepUntilNs(deadline);
        }
        // The timeline starts anew at the first edge, as after idle polling.
        deadline = platform::MonotonicNs();
        edges_.push_back({deadline, deadline});
        for (const std::int32_t ms : intervals_) {
            deadline += ms * NsPerMs;
            platform::SleepPreciselyUntilNs(deadline);
            const std::int64_t came = platform::MonotonicNs();
            edges_.push_back({deadline, came});
            if (came - deadline > TCWSendThread::LateToleranceNs)
                deadline = came;
        }
    }

private:
    std::vector<std::int32_t> intervals_;
    std::vector<Edge> edges_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: keymox_keying_floor PRIORITY < INTERVALS\n");
        return 1;
    }
    std::vector<std::int32_t> intervals;
    for (std::int32_t ms = 0; std::cin >> ms;)
        intervals.push_back(ms);
    if (intervals.empty() || !std::cin.eof()) {
        std::fprintf(stderr, "keymox_keying_floor: no intervals, or one that is not a number\n");
        return 1;
    }
    auto thread = platform::TThread::Create<FloorThread>(true, std::move(intervals));
    thread->SetPriority(GetCWPriority(std::atoi(argv[1])));
    thread->Start();
    thread->WaitFor();
    for (const Edge& edge : thread->Edges())
        std::printf("%lld %lld\n", static_cast<long long>(edge.due),
                    static_cast<long long>(edge.came));
    return 0;
}
