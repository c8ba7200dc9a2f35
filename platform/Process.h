#pragma once
// Processes: listing them, holding one through a pidfd (which a reused process
// id never aliases), and starting a program without a shell.

#include "platform/UniqueFd.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A pidfd: one process, for signals and waits, whatever its id turns into later.
class PidFd {
public:
    PidFd() = default;
    // Opens a pidfd for pid; on failure valid() is false and error() holds errno.
    explicit PidFd(pid_t pid);

    bool valid() const { return static_cast<bool>(fd_); }
    int error() const { return error_; }
    int fd() const { return fd_.get(); }
    pid_t pid() const { return pid_; }

    // True once the process has ended (an unreaped zombie has ended too).
    bool ended() const;
    // Waits up to timeoutMs (a negative value: no limit) for the end; true when it ended.
    bool waitEnded(int timeoutMs) const;
    // Sends sig to exactly this process; false with the errno in error when it fails.
    bool sendSignal(int sig, int& error) const;

private:
    UniqueFd fd_;
    int error_ = 0;
    pid_t pid_ = 0;
};

// A pidfd of the calling process's parent when the parent runs the program at
// `path` (exact comparison with its /proc/<pid>/exe) under our own user; an
// invalid one otherwise (another program or user, or the parent has gone).
PidFd ParentRunning(const std::string& path);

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
