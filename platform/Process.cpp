#include "platform/Process.h"

#include "platform/ModulePath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// Direct system calls: the C library's wrappers are not usable from C++ in every release.
int pidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u));
}

int pidfdSendSignal(int fd, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0u));
}

} // namespace

PidFd::PidFd(pid_t pid) : fd_(pidfdOpen(pid)), pid_(pid) {
    if (!fd_)
        error_ = errno;
}

bool PidFd::ended() const {
    return waitEnded(0);
}

bool PidFd::waitEnded(int timeoutMs) const {
    if (!fd_)
        return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd p{fd_.get(), POLLIN, 0};
        const int n = poll(&p, 1, wait);
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

bool PidFd::sendSignal(int sig, int& error) const {
    error = !fd_ ? EBADF : pidfdSendSignal(fd_.get(), sig) == 0 ? 0 : errno;
    return error == 0;
}

PidFd ParentRunning(const std::string& path) {
    const pid_t parent = ::getppid();
    PidFd fd(parent);
    // Still our parent once the pidfd is open: then the pidfd and the checks
    // below name the same process, whatever becomes of its id.
    if (!fd.valid() || ::getppid() != parent)
        return PidFd();
    if (ProcessUid(parent) != ::getuid() || ProcessExePath(parent) != path)
        return PidFd();
    return fd;
}

std::vector<pid_t> ListProcesses() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return pids;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id > 0)
            pids.push_back(static_cast<pid_t>(id));
    }
    closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<uid_t> ProcessUid(pid_t pid) {
    struct stat st {};
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

namespace {

// Owns the spawn attribute objects for one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& args,
                   const std::string& directory, int& error, int output) {
    SpawnSetup setup;
    int rc =
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0 && output >= 0)
        rc = posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO);
    if (rc == 0 && output >= 0)
        rc = posix_spawn_file_actions_adddup2(&setup.actions, output, STDERR_FILENO);
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (rc == 0 && !directory.empty())
        rc = posix_spawn_file_actions_addchdir_np(&setup.actions, directory.c_str());
    if (rc == 0) {
        // A new session, and the default signal mask and dispositions, whatever ours are.
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&setup.attributes, &all);
        posix_spawnattr_setsigmask(&setup.attributes, &none);
        rc = posix_spawnattr_setflags(
            &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    if (rc != 0) {
        error = rc;
        return -1;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    rc = posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (rc != 0) {
        error = rc;
        return -1;
    }
    error = 0;
    return child;
}

void ReapInBackground(pid_t child) {
    std::thread([child] {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void ReapEnded(pid_t child) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

namespace {

// The state letter of a process or thread from its stat file ("R", "S", "D",
// "T", "t", "Z" …); 0 when it cannot be read. The name in parentheses may
// hold anything, so the state is the first letter after its last ')'.
char StateIn(const std::string& statPath) {
    const UniqueFd fd(::open(statPath.c_str(), O_RDONLY | O_CLOEXEC));
    char text[512];
    const ssize_t got = fd ? ::read(fd.get(), text, sizeof text - 1) : -1;
    if (got <= 0)
        return 0;
    const std::string_view stat(text, static_cast<std::size_t>(got));
    const std::size_t close = stat.rfind(')');
    return close != std::string_view::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

} // namespace

ProcessActivity ActivityOf(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const char state = StateIn(proc + "/stat");
    if (state == 'T' || state == 't')
        return ProcessActivity::Stopped;
    if (state == 0 || state == 'Z' || state == 'X')
        return ProcessActivity::Gone;
    const std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir((proc + "/task").c_str()),
                                                    &::closedir);
    if (!tasks)
        return ProcessActivity::Gone;
    while (const dirent* task = ::readdir(tasks.get()))
        if (task->d_name[0] != '.' && StateIn(proc + "/task/" + task->d_name + "/stat") == 'D')
            return ProcessActivity::InKernel;
    return ProcessActivity::Running;
}

} // namespace platform
