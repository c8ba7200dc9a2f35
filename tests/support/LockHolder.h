#pragma once
// Another process holding the guard lock of a runtime folder (its file
// ".lock") from its construction until its destruction, as a program of the
// user's that keeps it would.

#include "harness/TestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace testsupport {

class LockHolder {
public:
    // dir: the folder, with a trailing '/'.
    explicit LockHolder(const std::string& dir) {
        Pipe ready;
        pid_ = Fork([&] {
            const int fd = ::open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                return 1;
            ready.send();
            ::pause();
            return 0;
        });
        ready.receive();
    }
    ~LockHolder() {
        ::kill(pid_, SIGKILL);
        Join(pid_);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

} // namespace testsupport
