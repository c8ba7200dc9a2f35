#include "platform/Process.h"

#include "platform/Event.h"
#include "platform/ModulePath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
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

// Blocks every signal in the calling thread while it lives, so that a thread
// started meanwhile takes none: a program that takes its signals from a
// signalfd on a thread of its own (Keymoxd's end signals) must never have one
// land on a watching thread, whenever that was started.
class AllSignalsBlocked {
public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old_);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t old_{};
};

void reportWatchFailure(pid_t pid, const char* what) {
    std::fprintf(stderr, "Watching process %d failed: %s\n", static_cast<int>(pid), what);
}

// The fields of a process's or thread's stat file after its command name,
// the state (field 3) first; empty when it cannot be read. The name in
// parentheses may hold blanks and parentheses itself: the fields are counted
// after its last ')'.
std::vector<std::string> StatFields(const std::string& statPath) {
    std::ifstream in(statPath);
    std::string text;
    std::getline(in, text);
    const std::size_t name = text.rfind(')');
    if (name == std::string::npos)
        return {};
    std::istringstream words(text.substr(name + 1));
    std::vector<std::string> fields;
    for (std::string word; words >> word;)
        fields.push_back(std::move(word));
    return fields;
}

} // namespace

// A process held without a pidfd: an event set once it has ended.
class PidFd::Watch {
public:
    virtual ~Watch() = default;
    virtual int fd() const = 0;
    // kill() on the process's id reaches it and no other process.
    virtual bool reachable() const = 0;
};

// A child watched by a detached thread that waits for its end without reaping
// it. The holder and the thread each arrive once, the holder when it goes and
// the thread when the child has ended; the second one reaps the child.
class PidFd::ChildWatch final : public PidFd::Watch {
public:
    // Throws std::system_error when no thread can be started.
    ChildWatch(pid_t child, std::shared_ptr<Event> ended)
        : child_(child), ended_(std::move(ended)) {
        const AllSignalsBlocked quiet;
        std::thread([child, ended = ended_, arrived = arrived_] {
            try {
                siginfo_t info{};
                while (::waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
                }
                // A failed wait leaves nothing to wait for either. Counted
                // before the end is told: a holder that goes once it has seen
                // the end reaps the child itself, at once.
                const bool last = arrived->fetch_add(1) == 1;
                ended->set();
                if (last)
                    ReapEnded(child);
            } catch (const std::exception& e) {
                reportWatchFailure(child, e.what());
            } catch (...) {
                reportWatchFailure(child, "unknown error");
            }
        }).detach();
    }
    ~ChildWatch() override {
        if (arrived_->fetch_add(1) == 1)
            ReapEnded(child_);
    }
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

    int fd() const override { return ended_->handle(); }
    // Not reaped while held: its id stays its own, also as a zombie. (Our
    // programs never reap children indiscriminately, as waitpid(-1) would.)
    bool reachable() const override { return true; }

private:
    pid_t child_;
    std::shared_ptr<Event> ended_;
    std::shared_ptr<std::atomic<int>> arrived_ = std::make_shared<std::atomic<int>>(0);
};

// Our parent, looked at every ParentPollMs by a thread that ends with the holder.
class PidFd::ParentWatch final : public PidFd::Watch {
public:
    // Watches only when usable(); throws std::system_error when no thread can be started.
    explicit ParentWatch(pid_t parent) : parent_(parent) {
        if (!usable())
            return;
        const AllSignalsBlocked quiet;
        thread_ = std::thread([this] { run(); });
    }
    ~ParentWatch() override {
        if (!thread_.joinable())
            return;
        stop_.set();
        thread_.join();
    }
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;

    bool usable() const { return ended_.valid() && stop_.valid(); }
    int fd() const override { return ended_.handle(); }
    // Still our parent: it has not ended, so its id is still its own. (It may
    // end right after this look: a race of microseconds, where nothing in
    // our programs signals its starter anyway.)
    bool reachable() const override { return ::getppid() == parent_; }

private:
    void run() {
        try {
            for (;;) {
                if (::getppid() != parent_) {
                    ended_.set();
                    return;
                }
                pollfd stop{stop_.handle(), POLLIN, 0};
                if (::poll(&stop, 1, ParentPollMs) > 0)
                    return;
            }
        } catch (const std::exception& e) {
            reportWatchFailure(parent_, e.what());
        } catch (...) {
            reportWatchFailure(parent_, "unknown error");
        }
    }

    pid_t parent_;
    Event ended_;
    Event stop_;
    std::thread thread_;
};

PidFd::PidFd(pid_t pid) : fd_(pidfdOpen(pid)), pid_(pid) {
    if (!fd_)
        error_ = errno;
}

PidFd::PidFd() = default;
PidFd::~PidFd() = default;
PidFd::PidFd(PidFd&& other) noexcept = default;
PidFd& PidFd::operator=(PidFd&& other) noexcept = default;

PidFd PidFd::OfChild(pid_t child) {
    PidFd held(child);
    if (held.valid()) {
        // Until it is reaped, the id cannot stand for another process.
        ReapInBackground(child);
        return held;
    }
    auto ended = std::make_shared<Event>();
    if (!ended->valid()) {
        held.error_ = ended->error();
        ReapInBackground(child);
        return held;
    }
    held.watch_ = std::make_unique<ChildWatch>(child, std::move(ended));
    held.error_ = 0;
    return held;
}

int PidFd::fd() const {
    return watch_ ? watch_->fd() : fd_.get();
}

bool PidFd::ended() const {
    return waitEnded(0);
}

bool PidFd::waitEnded(int timeoutMs) const {
    const int handle = fd();
    if (handle < 0)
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
        pollfd p{handle, POLLIN, 0};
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
    if (watch_)
        error = !watch_->reachable() ? ESRCH : ::kill(pid_, sig) == 0 ? 0 : errno;
    else
        error = !fd_ ? EBADF : pidfdSendSignal(fd_.get(), sig) == 0 ? 0 : errno;
    return error == 0;
}

PidFd ParentRunning(const std::string& path) {
    const pid_t parent = ::getppid();
    PidFd fd(parent);
    if (!fd.valid() && fd.error() != ESRCH) {
        // No pidfd to be had (a kernel before 5.3, a filter refusing the call).
        auto watch = std::make_unique<PidFd::ParentWatch>(parent);
        if (!watch->usable())
            return PidFd();
        fd.watch_ = std::move(watch);
        fd.error_ = 0;
    }
    // Still our parent once it is held: then what is held and the checks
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

std::optional<unsigned long long> ProcessStartTime(pid_t pid) {
    // Field 22 of the stat file, the 20th after the name.
    const std::vector<std::string> fields = StatFields("/proc/" + std::to_string(pid) + "/stat");
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X" || fields[0] == "x")
        return std::nullopt;
    return std::strtoull(fields[19].c_str(), nullptr, 10);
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
// "T", "t", "Z" …); 0 when it cannot be read.
char StateIn(const std::string& statPath) {
    const std::vector<std::string> fields = StatFields(statPath);
    return fields.empty() ? 0 : fields[0][0];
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
