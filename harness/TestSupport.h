#pragma once
// Small helpers for tests that run a second process.

#include <atomic>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A name no other test (or test process) uses.
inline std::string UniqueName(const std::string& what) {
    static std::atomic<int> counter{0};
    return "keymox-test-" + what + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

// A one-byte signal between two processes in one direction.
class Pipe {
public:
    Pipe() {
        if (::pipe(fds_) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~Pipe() {
        for (int fd : fds_)
            if (fd >= 0)
                ::close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void send(char c = 'x') { [[maybe_unused]] auto n = ::write(fds_[1], &c, 1); }
    char receive() {
        char c = 0;
        return ::read(fds_[0], &c, 1) == 1 ? c : 0;
    }
    template <class T> void sendValue(const T& v) {
        [[maybe_unused]] auto n = ::write(fds_[1], &v, sizeof v);
    }
    template <class T> T receiveValue() {
        T v{};
        [[maybe_unused]] auto n = ::read(fds_[0], &v, sizeof v);
        return v;
    }

private:
    int fds_[2];
};

// Runs `body` in a child process; its return value is the exit code.
template <class F> pid_t Fork(F body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}

// Waits for a child; its exit code, or 128 + signal.
inline int Join(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace testsupport
