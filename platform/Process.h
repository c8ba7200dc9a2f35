#pragma once
// Processes: listing them, holding one through a pidfd (which a reused process
// id never aliases), and starting a program without a shell.

#include "platform/UniqueFd.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A pidfd: one process, for signals and waits, whatever its id turns into later.
// Where no pidfd can be had (a kernel before 5.3, a filter that refuses the
// call), a child of ours and our parent are held by a watching thread
// instead (OfChild, ParentRunning): fd() is then an eventfd that becomes
// readable when the process has ended, and signals go through kill(), which
// the holding keeps safe (see there).
class PidFd {
public:
    PidFd();
    // Opens a pidfd for pid; on failure valid() is false and error() holds errno.
    explicit PidFd(pid_t pid);
    ~PidFd();
    PidFd(PidFd&& other) noexcept;
    PidFd& operator=(PidFd&& other) noexcept;

    // Holds `child`, a process this one started and has not reaped, and sees
    // that it is reaped once it has ended, so no zombie stays. With a pidfd,
    // it is reaped at once from a detached thread. Without one, a thread waits
    // for its end without reaping it (waitid with WNOWAIT), so its id stays
    // its own for as long as this holds it and kill() reaches exactly it; the
    // child is reaped when the holder goes (by that thread when it still runs
    // then). Invalid, with the errno in error(), only when neither can be set
    // up; the child is then reaped from a detached thread.
    static PidFd OfChild(pid_t child);

    bool valid() const { return static_cast<bool>(fd_) || watch_ != nullptr; }
    int error() const { return error_; }
    // Readable once the process has ended; -1 when invalid.
    int fd() const;
    pid_t pid() const { return pid_; }

    // True once the process has ended (an unreaped zombie has ended too).
    bool ended() const;
    // Waits up to timeoutMs (a negative value: no limit) for the end; true when it ended.
    bool waitEnded(int timeoutMs) const;
    // Sends sig to exactly this process; false with the errno in error when it fails.
    bool sendSignal(int sig, int& error) const;

private:
    // A process held without a pidfd.
    class Watch;
    class ChildWatch;
    class ParentWatch;
    friend PidFd ParentRunning(const std::string& path);

    UniqueFd fd_;
    int error_ = 0;
    pid_t pid_ = 0;
    std::unique_ptr<Watch> watch_;
};

// A pidfd of the calling process's parent when the parent runs the program at
// `path` (exact comparison with its /proc/<pid>/exe) under our own user; an
// invalid one otherwise (another program or user, or the parent has gone).
// Without pidfds the parent is watched through getppid(), looked at every
// ParentPollMs: it changes when the parent ends, as we are handed to another.
PidFd ParentRunning(const std::string& path);
inline constexpr int ParentPollMs = 100;

// The start time of a running process (clock ticks since boot, from
// /proc/<pid>/stat), which tells it from a later process given the same id;
// nothing once it has ended (a zombie included) or is gone.
std::optional<unsigned long long> ProcessStartTime(pid_t pid);

// Ids of the processes listed in /proc, ascending.
std::vector<pid_t> ListProcesses();

// The user owning a process (the owner of /proc/<pid>); nothing when it is gone.
std::optional<uid_t> ProcessUid(pid_t pid);

// Starts the executable at path with args (argv[0] is path) directly, without a
// shell, in a new session, with standard input from /dev/null and no descriptor
// beyond 0..2 inherited; directory, when not empty, becomes its working folder.
// With an output descriptor, standard output and error go to it; otherwise
// they are ours. Returns the child's id, or -1 with the errno in error.
pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& args,
                   const std::string& directory, int& error, int output = -1);

// Reaps a child of ours once it ends, from a detached thread, so no zombie stays.
// Prefer PidFd::OfChild, which also holds the child until then.
void ReapInBackground(pid_t child);

// Waits for a child of ours that is known to have ended, and reaps it.
void ReapEnded(pid_t child);

// What a process is doing as far as the system tells: running or sleeping as
// usual; one of its threads waiting in the kernel without being
// interruptible (for a moment, as a device's driver does, or for good on a
// device that does not answer); stopped (by a signal or a debugger); gone.
enum class ProcessActivity { Running, InKernel, Stopped, Gone };
ProcessActivity ActivityOf(pid_t pid);

} // namespace platform
