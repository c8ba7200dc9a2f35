#pragma once
// General helpers of both programs.

#include <cstdint>
#include <string>

// How long KillProcess waits for the process it ended.
inline constexpr std::uint32_t KillProcessWaitMs = 1500;

// Ends the first process that FindProcessByExe finds for ExeName (SIGKILL) and
// waits up to KillProcessWaitMs for its end; true when a process was ended
// within that time. A process stuck in the kernel does not end even on
// SIGKILL: the caller then goes on without it ended. The calling process
// itself is never ended. The process is held through a pidfd and checked
// again right before the signal, so a process id reused in between is never
// hit; where no pidfd can be had, it is checked again right before the
// signal by its id. On the main thread the wait serves synchronized calls and
// turns the event loop (platform::ServeWhileWaiting).
// Throws std::runtime_error with the system's error text when the process
// cannot be signalled.
bool KillProcess(const std::string& ExeName, bool CompareFullPath);
