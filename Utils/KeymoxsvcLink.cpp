#include "Utils/KeymoxsvcLink.h"

#include "Utils/Utils_Handle.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/EndSignals.h"
#include "platform/HandleBroker.h"

#include <fcntl.h>
#include <unistd.h>

int KeymoxsvcLink::DuplicateHandle(int fd, bool closeSource, std::uint32_t timeoutMs,
                                   const std::function<bool()>& giveUp) {
    int remote = -1;
    // A descriptor that is not open would be tried again and again for nothing.
    if (fd >= 0 && ::fcntl(fd, F_GETFD) != -1) {
        WaitForCondition(timeoutMs, [&] {
            if (platform::EndSignalPending() || (giveUp && giveUp()))
                return true;
            if (const std::uint32_t pid = FindProcessByExe(serverPath_, true); pid != 0) {
                process_ = static_cast<pid_t>(pid);
                remote = platform::DuplicateHandleToProcess(process_, fd, false);
            }
            return remote >= 0;
        });
    }
    if (closeSource && fd >= 0)
        ::close(fd);
    return remote;
}

bool KeymoxsvcLink::CloseDuplicateHandle(int remoteFd, int& error) {
    error = ENOENT;
    if (remoteFd == -1 || process_ == 0)
        return false;
    return platform::CloseDuplicateHandle(process_, remoteFd, TakeBackMs, error);
}
