#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string locateDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/keymox/";
    return "/tmp/keymox-" + std::to_string(getuid()) + "/";
}

} // namespace

void CheckRuntimeDir(const std::string& dir) {
    const std::string path = dir.substr(0, dir.size() - 1);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw RuntimeDirError("Cannot create the folder " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw RuntimeDirError("Cannot read the folder " + path + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw RuntimeDirError(path + " is not a folder; remove it and start again.");
    if (st.st_uid != getuid())
        throw RuntimeDirError("The folder " + path +
                              " belongs to another user; it is not safe to use.");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw RuntimeDirError("The folder " + path +
                              " can be written by other users; it is not safe to use.");
}

namespace {

std::string hashHex(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    for (int i = 15; i >= 0; --i, h >>= 4)
        buf[i] = "0123456789abcdef"[h & 0xF];
    buf[16] = 0;
    return buf;
}

} // namespace

const std::string& RuntimeDir() {
    static std::once_flag once;
    static std::string dir;
    std::call_once(once, [] {
        std::string d = locateDir();
        CheckRuntimeDir(d);
        dir = std::move(d);
    });
    return dir;
}

std::string ObjectFileName(std::string_view name) {
    for (std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
        if (name.starts_with(prefix)) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    std::string file(name);
    for (char& c : file)
        if (c == '/' || c == '\\')
            c = '_';
    constexpr std::size_t kMax = 200;
    if (file.size() > kMax)
        file = file.substr(0, kMax - 17) + "~" + hashHex(file);
    return file;
}

RuntimeDirGuard::RuntimeDirGuard() {
    const std::string lockPath = RuntimeDir() + ".lock";
    fd_.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_)
        throw RuntimeDirError("Cannot open " + lockPath + ": " + std::strerror(errno));
    while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
}

} // namespace platform
