#pragma once
// A named mutex shared between processes: a robust, recursive, process-shared
// pthread mutex inside a named object. A holder that dies leaves the mutex
// "abandoned": the next waiter gets it with WAIT_ABANDONED and it works on.

#include "platform/NamedObject.h"
#include "platform/Wait.h"

#include <cstdint>
#include <pthread.h>
#include <string_view>

namespace platform {

class NamedMutex {
public:
    using Mode = NamedObject::Mode;

    // Opens or creates the mutex, not owned.
    explicit NamedMutex(std::string_view name, Mode mode = Mode::OpenOrCreate);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool valid() const { return mutex_ != nullptr; }
    // A live mutex of this name was there before (the single-instance test).
    bool alreadyExisted() const { return object_.alreadyExisted(); }

    // WAIT_OBJECT_0 (owned), WAIT_ABANDONED (owned; the previous owner died),
    // WAIT_TIMEOUT or WAIT_FAILED. Recursive: the owner may wait again.
    std::uint32_t wait(std::uint32_t timeoutMs);
    // Releases one level of ownership; does nothing when this thread is not the owner.
    void release();

private:
    NamedObject object_;
    pthread_mutex_t* mutex_ = nullptr;
};

// Owns a NamedMutex for a scope once a wait succeeded (signalled or abandoned).
class NamedMutexLock {
public:
    NamedMutexLock(NamedMutex& mutex, std::uint32_t timeoutMs)
        : mutex_(mutex), result_(mutex.wait(timeoutMs)) {}
    ~NamedMutexLock() {
        if (owned())
            mutex_.release();
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;

    std::uint32_t result() const { return result_; }
    bool owned() const { return result_ == WAIT_OBJECT_0 || result_ == WAIT_ABANDONED; }

private:
    NamedMutex& mutex_;
    std::uint32_t result_;
};

} // namespace platform
