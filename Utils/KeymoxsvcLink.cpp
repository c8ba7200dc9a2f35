#include "Utils/KeymoxsvcLink.h"

#include "Utils/Utils_Handle.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/EndSignals.h"
#include "platform/HandleBroker.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

int KeymoxsvcLink::DuplicateHandle(int fd, bool closeSource, std::uint32_t timeoutMs,
                                   const std::function<bool()>& giveUp, int& error) {
    int remote = -1;
    error = EBADF;
    // A descriptor that is not open would be tried again and again for nothing.
    if (fd >= 0 && ::fcntl(fd, F_GETFD) != -1) {
        error = ETIMEDOUT;
        // The request sent to the server's broker, while its answer is awaited.
        std::optional<platform::BrokerCall> call;
        WaitForCondition(timeoutMs, [&] {
            if (platform::EndAsked()) {
                error = EINTR;
                return true;
            }
            if (giveUp && giveUp()) {
                error = ESRCH;
                return true;
            }
            if (call) {
                if (platform::WaitForSingleObject(call->fd(), 0) != platform::WAIT_OBJECT_0)
                    return false;
                int replyError = 0;
                remote = call->Reply(replyError);
                call.reset();
                // A broker that went without answering: the server is looked for again.
                if (remote < 0)
                    return false;
                error = 0;
                return true;
            }
            if (const std::uint32_t pid = FindProcessByExe(serverPath_, true); pid != 0) {
                process_ = static_cast<pid_t>(pid);
                if (platform::BrokerCall sent = platform::BrokerCall::HandOver(process_, fd);
                    sent.sent())
                    call.emplace(std::move(sent));
            }
            return false;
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
    platform::BrokerCall call = platform::BrokerCall::TakeBack(process_, remoteFd);
    if (!call.sent()) {
        error = call.error();
        return false;
    }
    // The server stops keying on the port before it answers; a server that
    // went answers at once (the connection closes).
    if (WaitEventMox(call.fd(), TakeBackMs) != platform::WAIT_OBJECT_0) {
        error = ETIMEDOUT;
        return false;
    }
    return call.Reply(error) == remoteFd;
}
