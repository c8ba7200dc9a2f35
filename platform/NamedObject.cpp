#include "platform/NamedObject.h"

#include "platform/RuntimeDir.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

int flockRetry(int fd, int op) {
    int r;
    while ((r = ::flock(fd, op)) != 0 && errno == EINTR) {
    }
    return r;
}

} // namespace

NamedObject::NamedObject(std::string_view kind, std::string_view name, std::size_t size, Mode mode,
                         const Initialiser& initialise) {
    path_ = RuntimeDir() + std::string(kind) + "." + ObjectFileName(name);
    // A folder whose lock is held elsewhere fails the object as a refused one.
    std::optional<RuntimeDirGuard> guard;
    try {
        guard.emplace();
    } catch (const RuntimeDirLocked&) {
        error_ = EWOULDBLOCK;
        return;
    }
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    if (mode == Mode::OpenOrCreate)
        flags |= O_CREAT;
    UniqueFd fd(::open(path_.c_str(), flags, 0600));
    if (!fd) {
        error_ = errno;
        return;
    }
    // Only our own regular file with no other name counts: a FIFO, a device
    // or a hard link planted at the name is refused, never written through.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() ||
        st.st_nlink != 1) {
        error_ = EACCES;
        return;
    }
    // An exclusive lock that succeeds at once means no live holder: the file is
    // new or left over from a holder that has gone.
    if (flockRetry(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        if (mode == Mode::OpenOnly) {
            ::unlink(path_.c_str());
            error_ = ENOENT;
            return;
        }
        if (::ftruncate(fd.get(), 0) != 0 || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 ||
            (initialise && !initialise(fd.get()))) {
            error_ = errno;
            ::unlink(path_.c_str());
            return;
        }
        size_ = size;
    } else {
        existed_ = true;
        size_ = static_cast<std::size_t>(st.st_size);
    }
    if (flockRetry(fd.get(), LOCK_SH) != 0) {
        error_ = errno;
        return;
    }
    fd_ = std::move(fd);
}

NamedObject::~NamedObject() {
    if (!fd_)
        return;
    try {
        RuntimeDirGuard guard;
        // Only the last holder gets the exclusive lock; it removes the file.
        if (flockRetry(fd_.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(path_.c_str());
        fd_.reset();
    } catch (...) {
        // The folder became unusable, or its lock is held elsewhere past the
        // limit: the file stays and is re-initialised by its next holder.
    }
}

} // namespace platform
