#pragma once
// Holds a named mutex from a thread of its own, as a keying server stopped
// in the middle of an access does, until it is dropped: the character
// buffer's (BufferHolder) or any other, the channel's among them.

#include "Utils/CWBuffer.h"
#include "platform/NamedMutex.h"

#include <latch>
#include <semaphore>
#include <string>
#include <thread>

class MutexHolder {
public:
    // Returns once the mutex of that name is held.
    explicit MutexHolder(const std::string& name)
        : thread_([this, name] {
              platform::NamedMutex mutex(name);
              const platform::NamedMutexLock lock(mutex, platform::INFINITE);
              held_.count_down();
              release_.acquire();
          }) {
        held_.wait();
    }
    ~MutexHolder() { release_.release(); }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

private:
    std::latch held_{1};
    std::binary_semaphore release_{0};
    std::jthread thread_;
};

// The mutex of the character buffer of channel `id`.
class BufferHolder : public MutexHolder {
public:
    explicit BufferHolder(const std::string& id) : MutexHolder(CWBuffer::mutexName(id)) {}
};
