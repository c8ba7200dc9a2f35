#pragma once
// Small helpers for tests that run a second process.

#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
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

// Every thread of process pid is stopped (state T or t); false when one is
// not, or the process is gone.
inline bool WhollyStopped(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr)
        return false;
    bool stopped = true, any = false;
    while (const dirent* task = ::readdir(dir)) {
        if (task->d_name[0] == '.')
            continue;
        any = true;
        std::ifstream stat(tasks + "/" + task->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command's name, which may hold ") ".
        const std::size_t at = line.rfind(") ");
        const char state = at == std::string::npos || at + 2 >= line.size() ? 0 : line[at + 2];
        if (state != 'T' && state != 't')
            stopped = false;
    }
    ::closedir(dir);
    return any && stopped;
}

// Stops process pid with SIGSTOP and waits until every one of its threads has
// stopped (up to waitMs): the signal reaches them one after another, and a
// thread not yet stopped still answers what comes to it. False when the
// signal could not be sent or the stop did not come in time.
inline bool StopWholly(pid_t pid, int waitMs = 10000) {
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!WhollyStopped(pid)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace testsupport
