/*
 * Finds a running process whose owner, as platform::ProcessUid reports it, is the effective user
 * and whose executable matches a given program, either by the exact resolved path or by the file
 * name alone. wantedPath turns the given name into the form to compare once, and matches checks
 * one pid against it. ProcessRunsExe tests a single pid, and FindProcessByExe returns the first
 * match in platform::ListProcesses' order, or 0. EnablePrivilege does nothing and reports success.
 */
#include "Utils/Utils_Handle.h"

#include "platform/ModulePath.h"
#include "platform/Process.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

std::string fileNamePart(const std::string& path) {
    // With no '/' in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole string is
    // the name.
    return path.substr(path.rfind('/') + 1);
}

// The path the kernel reports for a process started from ExeName.
std::string wantedPath(const std::string& ExeName, bool CompareFullPath) {
    if (!CompareFullPath)
        return fileNamePart(ExeName);
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(ExeName.c_str(), nullptr),
                                                         &std::free);
    // When realpath fails, for example for a missing file, the name is compared as given.
    return resolved ? std::string(resolved.get()) : ExeName;
}

bool matches(pid_t pid, const std::string& wanted, bool CompareFullPath) {
    if (platform::ProcessUid(pid) != geteuid())
        return false;
    const std::string exe = platform::ProcessExePath(pid);
    if (exe.empty())
        return false;
    return CompareFullPath ? exe == wanted : fileNamePart(exe) == wanted;
}

} // namespace

bool EnablePrivilege(bool /*Enable*/, const std::string& /*Name*/) {
    return true;
}

bool ProcessRunsExe(pid_t pid, const std::string& ExeName, bool CompareFullPath) {
    return !ExeName.empty() && matches(pid, wantedPath(ExeName, CompareFullPath), CompareFullPath);
}

std::uint32_t FindProcessByExe(const std::string& ExeName, bool CompareFullPath) {
    if (ExeName.empty())
        return 0;
    const std::string wanted = wantedPath(ExeName, CompareFullPath);
    for (const pid_t pid : platform::ListProcesses()) {
        if (matches(pid, wanted, CompareFullPath))
            return static_cast<std::uint32_t>(pid);
    }
    return 0;
}
