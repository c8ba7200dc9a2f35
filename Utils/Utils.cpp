#include "Utils/Utils.h"

#include "Utils/Utils_Handle.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/MainThreadWait.h"
#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// Ends the process held through its pidfd and waits for its end.
bool killHeld(const platform::PidFd& process, const std::string& ExeName, bool CompareFullPath) {
    // The id may have passed to another process between the search and the
    // pidfd: check the process behind the pidfd again. While it has not ended,
    // its id cannot be reused, so what the check read was its own.
    if (!ProcessRunsExe(process.pid(), ExeName, CompareFullPath) || process.ended())
        return false;
    if (int error = 0; !process.sendSignal(SIGKILL, error)) {
        if (error == ESRCH)
            return false;
        throw std::runtime_error(std::strerror(error));
    }
    return WaitEventMox(process.fd(), KillProcessWaitMs) == platform::WAIT_OBJECT_0;
}

// Ends the process by its id alone, where no pidfd can be had (a kernel
// before 5.3, a filter that refuses the call), and waits for its end.
bool killById(pid_t pid, const std::string& ExeName, bool CompareFullPath) {
    // Its start time tells it from a later process given the same id.
    const auto started = platform::ProcessStartTime(pid);
    if (!started || !ProcessRunsExe(pid, ExeName, CompareFullPath) ||
        platform::ProcessStartTime(pid) != started)
        return false;
    // Checked right before the signal, but not held: should the process end
    // and its id pass to a new process in the microseconds between the check
    // and kill(), that one would get the signal. A race accepted where no
    // pidfd can be had.
    if (::kill(pid, SIGKILL) != 0) {
        const int error = errno;
        if (error == ESRCH)
            return false;
        throw std::runtime_error(std::strerror(error));
    }
    // Looked at every 10 ms; the main thread serves between the looks.
    const std::uint64_t start = platform::TickCount();
    for (;;) {
        if (platform::ProcessStartTime(pid) != started)
            return true;
        if (platform::TickCount() - start >= KillProcessWaitMs)
            return false;
        platform::ServeWhileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

bool KillProcess(const std::string& ExeName, bool CompareFullPath) {
    const auto pid = static_cast<pid_t>(FindProcessByExe(ExeName, CompareFullPath));
    if (pid == 0 || pid == getpid())
        return false;
    const platform::PidFd process(pid);
    if (process.valid())
        return killHeld(process, ExeName, CompareFullPath);
    if (process.error() == ESRCH)
        return false; // ended on its own meanwhile
    return killById(pid, ExeName, CompareFullPath);
}
