#pragma once
// Where the running program lives, and the executable of another process.

#include <string>
#include <sys/types.h>

namespace platform {

// Full path of the running program's executable (from /proc/self/exe).
std::string ModuleFileName();

// The folder of ModuleFileName(), with a trailing '/'.
std::string ModuleFolder();

// Full executable path of a process, without a trailing " (deleted)";
// empty when it cannot be read (gone, or another user's).
std::string ProcessExePath(pid_t pid);

} // namespace platform
