#include "Utils/Utils.h"

#include "Utils/Utils_Handle.h"
#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

bool KillProcess(const std::string& ExeName, bool CompareFullPath) {
    const auto pid = static_cast<pid_t>(FindProcessByExe(ExeName, CompareFullPath));
    if (pid == 0 || pid == getpid())
        return false;
    const platform::PidFd process(pid);
    if (!process.valid()) {
        if (process.error() == ESRCH)
            return false; // ended on its own meanwhile
        throw std::runtime_error(std::strerror(process.error()));
    }
    // The id may have passed to another process between the search and the
    // pidfd: check the process behind the pidfd again. While it has not ended,
    // its id cannot be reused, so what the check read was its own.
    if (!ProcessRunsExe(pid, ExeName, CompareFullPath) || process.ended())
        return false;
    if (int error = 0; !process.sendSignal(SIGKILL, error)) {
        if (error == ESRCH)
            return false;
        throw std::runtime_error(std::strerror(error));
    }
    process.waitEnded(-1);
    return true;
}
