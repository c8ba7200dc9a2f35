#pragma once
// General helpers of both programs.

#include <string>

// Ends the first process that FindProcessByExe finds for ExeName and waits until
// it has ended; true when a process was ended. The calling process itself is
// never ended. The process is held through a pidfd and checked again right
// before the signal, so a process id reused in between is never hit.
// Throws std::runtime_error with the system's error text when the process
// cannot be signalled.
bool KillProcess(const std::string& ExeName, bool CompareFullPath);
