/*
 * Keeps a pthread mutex in a named object's file. The initialiser sets the mutex up only in a new
 * or re-initialised file, and each holder then maps it for itself. wait() turns the lock's results
 * into the wait codes.
 */
#include "platform/NamedMutex.h"

#include <cerrno>
#include <sys/mman.h>
#include <time.h>

namespace platform {
namespace {

bool initialiseMutex(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    const bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                    pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

} // namespace

NamedMutex::NamedMutex(std::string_view name, Mode mode)
    : object_("mtx", name, sizeof(pthread_mutex_t), mode, [](int fd) {
          void* view =
              ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
          if (view == MAP_FAILED)
              return false;
          const bool ok = initialiseMutex(static_cast<pthread_mutex_t*>(view));
          ::munmap(view, sizeof(pthread_mutex_t));
          return ok;
      }) {
    // An object created with a smaller size cannot hold the mutex and is left unmapped.
    if (!object_.valid() || object_.size() < sizeof(pthread_mutex_t))
        return;
    void* view = ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED,
                        object_.fd(), 0);
    if (view == MAP_FAILED)
        return;
    mutex_ = static_cast<pthread_mutex_t*>(view);
}

NamedMutex::~NamedMutex() {
    if (mutex_ != nullptr)
        ::munmap(mutex_, sizeof(pthread_mutex_t));
}

std::uint32_t NamedMutex::wait(std::uint32_t timeoutMs) {
    if (mutex_ == nullptr)
        return WAIT_FAILED;
    int r;
    if (timeoutMs == INFINITE) {
        r = pthread_mutex_lock(mutex_);
    } else {
        timespec deadline{};
        // The deadline is absolute on CLOCK_MONOTONIC, the clock passed to
        // pthread_mutex_clocklock. For example, 2500 ms from 10 s and 800000000 ns gives 12 s and
        // 1300000000 ns, which carries to 13 s and 300000000 ns.
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        r = pthread_mutex_clocklock(mutex_, CLOCK_MONOTONIC, &deadline);
    }
    switch (r) {
    case 0:
        return WAIT_OBJECT_0;
    case EOWNERDEAD:
        // Without marking it consistent, the robust mutex becomes unrecoverable once this owner
        // unlocks it.
        pthread_mutex_consistent(mutex_);
        return WAIT_ABANDONED;
    case ETIMEDOUT:
        return WAIT_TIMEOUT;
    default:
        return WAIT_FAILED;
    }
}

void NamedMutex::release() {
    if (mutex_ != nullptr)
        pthread_mutex_unlock(mutex_); // EPERM for a thread that does not own it: nothing happens
}

} // namespace platform
