#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string locateDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') {
        const std::string dir = std::string(xdg) + "/keymox/";
        CheckRuntimeDir(dir);
        return dir;
    }
    return ChooseRuntimeDir("/tmp/keymox-" + std::to_string(getuid()) + "/", FallbackRuntimeDir());
}

} // namespace

std::string FallbackRuntimeDir() {
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return {};
        cache = std::string(home) + "/.cache";
    }
    return cache + "/keymox-runtime/";
}

std::string ChooseRuntimeDir(const std::string& shared, const std::string& fallback) {
    try {
        CheckRuntimeDir(shared);
        return shared;
    } catch (const RuntimeDirError& refused) {
        if (fallback.empty())
            throw;
        // The folder above the fallback is the user's own (the home's cache).
        std::error_code ignored;
        std::filesystem::create_directories(
            fallback.substr(0, fallback.rfind('/', fallback.size() - 2)), ignored);
        try {
            CheckRuntimeDir(fallback);
        } catch (const RuntimeDirError& e) {
            throw RuntimeDirError(std::string(refused.what()) + "\n" + e.what());
        }
        return fallback;
    }
}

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
    // Never destroyed: a thread still ending as the process exits (a channel
    // reader left behind, a queue going away) names its objects here after
    // the static destructors have run.
    static std::string& dir = *new std::string(); // NOLINT(cppcoreguidelines-owning-memory)
    std::call_once(once, [] {
        std::string d = locateDir();
        RemoveStaleEntries(d);
        dir = std::move(d);
    });
    return dir;
}

namespace {

// The id after `prefix` in a file name; 0 when the name is not prefix + digits.
pid_t idAfter(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size() ||
        name.size() > prefix.size() + 9)
        return 0;
    pid_t id = 0;
    for (const char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return 0;
        id = id * 10 + (c - '0');
    }
    return id;
}

// True only when no process or thread has this id: /proc lists every thread
// id, also those it does not show in a listing.
bool idIsGone(pid_t id) {
    struct stat st {};
    return ::stat(("/proc/" + std::to_string(id)).c_str(), &st) != 0 && errno == ENOENT;
}

} // namespace

void RemoveStaleEntries(const std::string& dir) {
    const RuntimeDirGuard guard(dir);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), &::closedir);
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        const pid_t broker = idAfter(name, "broker.");
        const pid_t queue = idAfter(name, "q.");
        if (broker == 0 && queue == 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(folder.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != ::getuid() || !(broker != 0 ? S_ISSOCK(st.st_mode) : S_ISFIFO(st.st_mode)))
            continue;
        if (idIsGone(broker != 0 ? broker : queue))
            ::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
    }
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

RuntimeDirGuard::RuntimeDirGuard(const std::string& dir) {
    const std::string lockPath = dir + ".lock";
    fd_.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_)
        throw RuntimeDirError("Cannot open " + lockPath + ": " + std::strerror(errno));
    while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
}

} // namespace platform
