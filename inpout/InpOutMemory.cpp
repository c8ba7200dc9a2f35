// The test build of the driver library: all 65536 port registers live in memory,
// the driver is always usable, and every write is appended to the file named by
// KEYMOX_INPOUT_LOG (when set) as one line
//     <CLOCK_MONOTONIC nanoseconds> <port> <value>
// in decimal, written at once, so a log survives any end of the process.

#include "inpout/InpOut.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <time.h>
#include <unistd.h>

namespace {

std::mutex gLock;
std::array<uint8_t, 0x10000> gRegisters{};

void logWrite(uint16_t port, uint8_t value) {
    const char* path = std::getenv("KEYMOX_INPOUT_LOG");
    if (path == nullptr || *path == '\0')
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld %u %u\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                                static_cast<unsigned>(port), static_cast<unsigned>(value));
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, line, static_cast<size_t>(n)) != n) {
        // Nothing to report to: a short log shows itself to the test reading it.
    }
    close(fd);
}

} // namespace

uint8_t Inp32(uint16_t port) {
    std::lock_guard lock(gLock);
    return gRegisters[port];
}

void Out32(uint16_t port, uint8_t value) {
    std::lock_guard lock(gLock);
    gRegisters[port] = value;
    logWrite(port, value);
}

int IsInpOutDriverOpen() {
    return 1;
}
