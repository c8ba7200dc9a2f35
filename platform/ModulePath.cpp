/*
 * Reads the executable paths of this and other processes from their /proc exe links, through one
 * helper that also drops the suffix the kernel adds once the file is deleted.
 */
#include "platform/ModulePath.h"

#include <limits.h>
#include <unistd.h>

namespace platform {
namespace {

std::string readLink(const std::string& link) {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0)
        return {};
    buffer.resize(static_cast<std::size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (buffer.size() > deleted.size() && buffer.ends_with(deleted))
        buffer.resize(buffer.size() - deleted.size());
    return buffer;
}

} // namespace

std::string ModuleFileName() {
    return readLink("/proc/self/exe");
}

std::string ModuleFolder() {
    std::string path = ModuleFileName();
    // For "/opt/k/app" this keeps "/opt/k/"; with no '/' at all, npos + 1 wraps to 0 and the
    // result is empty.
    return path.substr(0, path.rfind('/') + 1);
}

std::string ProcessExePath(pid_t pid) {
    return readLink("/proc/" + std::to_string(pid) + "/exe");
}

} // namespace platform
