#pragma once
// The per-user folder that holds every named object, thread queue and socket:
// $XDG_RUNTIME_DIR/keymox/, else /tmp/keymox-<uid>/. It is created 0700; a
// folder with another owner or a group- or world-writable mode is refused.

#include "platform/UniqueFd.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class RuntimeDirError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder with a trailing '/'; created and checked on first use.
// Throws RuntimeDirError with a message for the operator when it is unsafe.
const std::string& RuntimeDir();

// Creates the folder (path with a trailing '/') 0700 if needed and checks that
// it is safe: a folder of ours that no one else can write. Throws RuntimeDirError.
void CheckRuntimeDir(const std::string& dir);

// The file name of a named object: a leading "Global\" or "Local\" dropped,
// '/' and '\' replaced by '_', names past 200 bytes cut to a prefix plus a hash.
std::string ObjectFileName(std::string_view name);

// Holds the folder's exclusive guard lock for its lifetime: creation, opening
// and removal of named objects run under it.
class RuntimeDirGuard {
public:
    RuntimeDirGuard();

private:
    UniqueFd fd_;
};

} // namespace platform
