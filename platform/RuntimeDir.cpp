/*
 * Finds, creates and checks the per-user runtime folder once per process, and removes what dead
 * processes left in it. It also turns object names into file names and serializes work in the
 * folder through an flock on its .lock file. RuntimeDir() goes through locateDir, then
 * ChooseRuntimeDir or CheckRuntimeDir, then RemoveStaleEntries, and publishes the folder's name
 * only after that first sweep. RuntimeDirGuard retries a non-blocking flock until a time limit and
 * keeps serving waiting work. It records, for the whole process, the folders it gave up on, so
 * later guards wait only the short limit, and it counts give-ups per thread.
 */
#include "platform/RuntimeDir.h"

#include "platform/EndSignals.h"
#include "platform/MainThreadWait.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

std::string locateDir() {
    // An absolute XDG_RUNTIME_DIR is the only choice: if its keymox folder fails the check, the
    // error is thrown without trying a fallback. A missing or relative value leads to /tmp with
    // the cache folder as fallback.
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
    // XDG_CACHE_HOME is used only when absolute. A missing or relative HOME gives an empty result,
    // which ChooseRuntimeDir takes to mean there is no fallback.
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
        // rfind starts before the trailing '/', so "/home/u/.cache/keymox-runtime/" yields
        // "/home/u/.cache". Errors are ignored here because CheckRuntimeDir reports any that
        // matter.
        std::filesystem::create_directories(
            fallback.substr(0, fallback.rfind('/', fallback.size() - 2)), ignored);
        try {
            CheckRuntimeDir(fallback);
        } catch (const RuntimeDirError& e) {
            // Both refusals go into the message, so the operator sees why each folder was
            // rejected.
            throw RuntimeDirError(std::string(refused.what()) + "\n" + e.what());
        }
        return fallback;
    }
}

void CheckRuntimeDir(const std::string& dir) {
    // The trailing '/' is dropped so that lstat looks at the entry itself. With the slash, a
    // symlink would be followed to its target, and a symlink must fail the S_ISDIR test.
    const std::string path = dir.substr(0, dir.size() - 1);
    // An existing folder keeps its mode; it is only checked below.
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
    // Group and others may still read and search the folder; only their write bits are refused.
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
    // Fills the buffer from the right with the low nibble each time, so the 16 digits read most
    // significant first.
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
    // If locateDir throws, call_once counts as not done, so a later call tries again from the
    // start.
    std::call_once(once, [] {
        std::string d = locateDir();
        // The sweep comes before the name is stored, so no caller sees the folder before the
        // leftovers are cleared.
        RemoveStaleEntries(d);
        dir = std::move(d);
    });
    return dir;
}

namespace {

// The id after `prefix` in a file name; 0 when the name is not prefix + digits.
pid_t idAfter(std::string_view name, std::string_view prefix) {
    // At most 9 digits, so id * 10 cannot overflow a 32-bit pid_t. "q.12a" gives 0, and so does
    // "q.0", which is handled as no id.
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
    // Only ENOENT counts as gone. Any other failure, such as EACCES, leaves the entry in place.
    return ::stat(("/proc/" + std::to_string(id)).c_str(), &st) != 0 && errno == ENOENT;
}

} // namespace

void RemoveStaleEntries(const std::string& dir) {
    // The folder is passed explicitly: the default guard calls RuntimeDir(), which is still inside
    // its call_once when this runs from it.
    const RuntimeDirGuard guard(dir);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), &::closedir);
    // A folder that cannot be listed is left untouched, without an error.
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        const pid_t broker = idAfter(name, "broker.");
        const pid_t queue = idAfter(name, "q.");
        if (broker == 0 && queue == 0)
            continue;
        struct stat st {};
        // The stat does not follow symlinks, so a link never matches. broker.* must be a socket
        // and q.* a FIFO, both owned by us.
        if (::fstatat(::dirfd(folder.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != ::getuid() || !(broker != 0 ? S_ISSOCK(st.st_mode) : S_ISFIFO(st.st_mode)))
            continue;
        // A failed unlink is ignored; the next sweep tries the entry again.
        if (idIsGone(broker != 0 ? broker : queue))
            ::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
    }
}

std::string ObjectFileName(std::string_view name) {
    // Only the first matching prefix is dropped: "Global\a/b" becomes "a_b".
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

namespace {

// The pause between two tries of the folder's lock.
constexpr std::chrono::milliseconds kLockRetry{2};

// The folders whose lock a guard of this process gave up on and has not had
// since. Never destroyed, like the folder's name: a thread may take a guard
// while the process exits.
std::mutex& gGaveUpLock = *new std::mutex; // NOLINT(cppcoreguidelines-owning-memory)
std::set<std::string>& gGaveUpOn =
    *new std::set<std::string>; // NOLINT(cppcoreguidelines-owning-memory)

bool gaveUpBefore(const std::string& dir) {
    const std::lock_guard lock(gGaveUpLock);
    // Lets the guard choose the short limit for a folder already given up on.
    return gGaveUpOn.count(dir) != 0;
}

void noteGaveUp(const std::string& dir, bool gaveUp) {
    const std::lock_guard lock(gGaveUpLock);
    if (gaveUp)
        gGaveUpOn.insert(dir);
    else
        gGaveUpOn.erase(dir);
}

// The process holding the flock on fd's file, as /proc/locks lists it; 0 when
// it cannot be told, or is this process.
pid_t lockHolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    char file[64];
    // Builds the device and inode field as /proc/locks writes it: major and minor as two hex
    // digits each, and the inode in decimal.
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line
        // has "->" before the type.
        std::istringstream fields(line);
        std::string number, type, mode, access, where;
        long pid = 0;
        fields >> number >> type >> mode >> access >> pid >> where;
        // A waiter's line has "->" in the type field, so it never matches FLOCK. A line too short
        // to fill every field leaves the stream failed, and our own lock is skipped.
        if (fields && type == "FLOCK" && where == file && pid > 0 && pid != ::getpid()) {
            struct stat proc {};
            // A pid is named only while /proc still has an entry for it.
            return ::stat(("/proc/" + std::to_string(pid)).c_str(), &proc) == 0
                       ? static_cast<pid_t>(pid)
                       : 0;
        }
    }
    return 0;
}

std::string lockedSaid(const std::string& dir, pid_t holder) {
    const std::string folder = dir.substr(0, dir.size() - 1);
    // RuntimeDirLockMs 1500 gives "1" + "." + "5" + " s"; only tenths are shown.
    const std::string limit = std::to_string(RuntimeDirLockMs / 1000) + "." +
                              std::to_string(RuntimeDirLockMs % 1000 / 100) + " s";
    return "The folder " + folder + " is locked: another process" +
           (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string()) +
           " has held its lock file .lock for more than " + limit + ".";
}

std::string heldElsewhere(const std::string& dir, pid_t holder) {
    return lockedSaid(dir, holder) +
           " End that process, or wait until it lets go, and start again.";
}

// Counted per thread, so a caller can compare the value before and after its own open to learn
// whether the lock refused it.
thread_local std::uint64_t tGiveUps = 0;

UniqueFd openLockFile(const std::string& dir) {
    return UniqueFd(
        ::open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

} // namespace

std::string RuntimeDirLockedSaid(const std::string& dir) {
    const UniqueFd fd = openLockFile(dir);
    return lockedSaid(dir, fd ? lockHolder(fd.get()) : 0);
}

std::uint64_t RuntimeDirLockGiveUps() {
    return tGiveUps;
}

bool RuntimeDirLockFree(const std::string& dir) {
    const UniqueFd fd = openLockFile(dir);
    int result = -1;
    // EINTR is retried; any other failure, or a file that cannot be opened, leaves a nonzero
    // result and gives false.
    while (fd && (result = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // Closing the file lets go of the lock.
    return result == 0;
}

RuntimeDirGuard::RuntimeDirGuard(const std::string& dir) {
    fd_ = openLockFile(dir);
    if (!fd_)
        throw RuntimeDirError("Cannot open " + dir + ".lock: " + std::strerror(errno));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // 20 ms when an earlier guard of this process gave up on the folder and no guard has had its
    // lock since, otherwise 1500 ms.
    const std::chrono::milliseconds limit(gaveUpBefore(dir) ? RuntimeDirLockAgainMs
                                                            : RuntimeDirLockMs);
    Clock::time_point served = start;
    for (;;) {
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            // Success clears the give-up mark, so the next guard waits the full limit again.
            noteGaveUp(dir, false);
            return;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            return; // a lock the system refuses outright is not waited for
        // Checked before each sleep, so an end request stops the wait within about one 2 ms retry.
        if (EndAsked()) {
            ++tGiveUps;
            throw RuntimeDirLocked("Stopped waiting for the lock of the folder " +
                                   dir.substr(0, dir.size() - 1) +
                                   ": the program was asked to end.");
        }
        const Clock::time_point now = Clock::now();
        if (now - start >= limit) {
            noteGaveUp(dir, true);
            ++tGiveUps;
            // The holder is looked up through our own descriptor of the same .lock file.
            throw RuntimeDirLocked(heldElsewhere(dir, lockHolder(fd_.get())));
        }
        // Serves waiting work at most once per MainWaitSliceMs, counting from the last time it was
        // served.
        if (now - served >= std::chrono::milliseconds(MainWaitSliceMs)) {
            ServeWhileWaiting();
            served = Clock::now();
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

} // namespace platform
