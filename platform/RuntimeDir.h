#pragma once
// The per-user folder that holds every named object, thread queue and socket:
// $XDG_RUNTIME_DIR/keymox/, else /tmp/keymox-<uid>/, and when that one is
// unsafe (someone else made it) a folder in the user's own cache folder
// ($XDG_CACHE_HOME, else ~/.cache) named keymox-runtime/. Both programs follow
// the same rule, so they meet in the same folder. It is created 0700; a folder
// with another owner or a group- or world-writable mode is refused.

#include "platform/UniqueFd.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class RuntimeDirError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder's guard lock could not be had: another process held it past the
// limit (the message names the folder, and the holder when it can be told),
// or the program was asked to end while it waited.
class RuntimeDirLocked : public RuntimeDirError {
public:
    using RuntimeDirError::RuntimeDirError;
};

// The folder with a trailing '/'; created and checked on first use, when what
// dead processes left there is removed too (RemoveStaleEntries). Throws
// RuntimeDirError with a message for the operator when it is unsafe.
const std::string& RuntimeDir();

// Creates the folder (path with a trailing '/') 0700 if needed and checks that
// it is safe: a folder of ours that no one else can write. Throws RuntimeDirError.
void CheckRuntimeDir(const std::string& dir);

// The fallback folder in the user's cache folder (with a trailing '/'); empty
// without a home.
std::string FallbackRuntimeDir();

// `shared` when it is safe (CheckRuntimeDir), else `fallback` (with the folder
// above it created), checked the same way. Throws RuntimeDirError when neither
// can be used.
std::string ChooseRuntimeDir(const std::string& shared, const std::string& fallback);

// Removes what processes that are gone left in the folder (path with a
// trailing '/'): their port brokers' sockets ("broker.<pid>") and their
// threads' queues ("q.<tid>"). Only sockets and FIFOs of ours by those names
// go, and only when no process or thread of that id exists any more.
void RemoveStaleEntries(const std::string& dir);

// The file name of a named object: a leading "Global\" or "Local\" dropped,
// '/' and '\' replaced by '_', names past 200 bytes cut to a prefix plus a hash.
std::string ObjectFileName(std::string_view name);

// The longest a guard waits for the folder's lock.
inline constexpr std::uint32_t RuntimeDirLockMs = 1500;
// Once a guard of this process has given up on a folder's lock, the next ones
// wait only this long until the lock has been had again: a run of closes or
// creations does not wait the whole limit each.
inline constexpr std::uint32_t RuntimeDirLockAgainMs = 20;

// The folder's lock held elsewhere, in words for the operator: "The folder F
// is locked: another process (pid N) has held its lock file .lock for more
// than 1.5 s." (dir with a trailing '/'); the holder is named when
// /proc/locks tells it. The start's message and Keymox's own both begin so.
std::string RuntimeDirLockedSaid(const std::string& dir);

// How many times a guard of the calling thread has given up on a folder's
// lock (RuntimeDirLocked). An object that could not be opened while this
// number grew was refused by the lock, not by a file at its name.
std::uint64_t RuntimeDirLockGiveUps();

// The folder's lock is free at this moment: it is tried without waiting and
// let go at once. False when it is held, or its file cannot be opened.
bool RuntimeDirLockFree(const std::string& dir);

// Holds the folder's exclusive guard lock for its lifetime: creation, opening
// and removal of named objects run under it. The lock is waited for at most
// RuntimeDirLockMs, and not at all once an end signal waits for the program
// (platform::EndAsked); a main thread that waits
// keeps its event loop turning (ServeWhileWaiting). Throws RuntimeDirLocked
// when the lock cannot be had, RuntimeDirError when its file cannot be opened.
class RuntimeDirGuard {
public:
    RuntimeDirGuard() : RuntimeDirGuard(RuntimeDir()) {}
    // The guard of the folder `dir` (with a trailing '/').
    explicit RuntimeDirGuard(const std::string& dir);

private:
    UniqueFd fd_;
};

} // namespace platform
