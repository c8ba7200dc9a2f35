#pragma once
// Finding a running program by its executable.

#include <cstdint>
#include <string>
#include <sys/types.h>

// Switches a privilege of the own process. Linux has no per-process privilege
// to switch for what these helpers do (only our own user's processes are
// looked at), so this is always true.
bool EnablePrivilege(bool Enable, const std::string& Name);

// True when pid is a live process of our own user whose executable is ExeName:
// with CompareFullPath the full path must be exactly ExeName (symbolic links in
// ExeName resolved), without it the file names must be equal.
bool ProcessRunsExe(pid_t pid, const std::string& ExeName, bool CompareFullPath);

// The lowest process id for which ProcessRunsExe holds, or 0 when there is none.
std::uint32_t FindProcessByExe(const std::string& ExeName, bool CompareFullPath);
