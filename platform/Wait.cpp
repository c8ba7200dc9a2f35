/*
 * Waits on several handles with one poll and recomputes the remaining timeout from TickCount on
 * each pass.
 */
#include "platform/Wait.h"

#include <cerrno>
#include <poll.h>
#include <time.h>
#include <vector>

namespace platform {

std::uint64_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint32_t WaitForAny(std::initializer_list<HANDLE> handles, std::uint32_t timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(handles.size());
    for (HANDLE h : handles) {
        if (h < 0)
            return WAIT_FAILED;
        fds.push_back({h, POLLIN, 0});
    }
    const std::uint64_t start = TickCount();
    for (;;) {
        int wait = -1;
        if (timeoutMs != INFINITE) {
            const std::uint64_t spent = TickCount() - start;
            // With a 500 ms timeout interrupted after 180 ms, the next poll waits 320 ms.
            wait = spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
        }
        const int n = ::poll(fds.data(), fds.size(), wait);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return WAIT_FAILED;
        }
        if (n == 0)
            return WAIT_TIMEOUT;
        // The lowest signalled index wins; hang-up and error count as signalled, and a closed
        // descriptor fails the wait.
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents & POLLNVAL)
                return WAIT_FAILED;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                return WAIT_OBJECT_0 + static_cast<std::uint32_t>(i);
        }
    }
}

} // namespace platform
