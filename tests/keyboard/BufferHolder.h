#pragma once
// Holds the character buffer's mutex from a thread of its own, as a keying
// server stopped in the middle of a buffer access does, until it is dropped.

#include "Utils/CWBuffer.h"
#include "platform/NamedMutex.h"

#include <latch>
#include <semaphore>
#include <string>
#include <thread>

class BufferHolder {
public:
    // Returns once the mutex of the buffer of channel `id` is held.
    explicit BufferHolder(const std::string& id)
        : thread_([this, id] {
              platform::NamedMutex mutex(CWBuffer::mutexName(id));
              const platform::NamedMutexLock lock(mutex, platform::INFINITE);
              held_.count_down();
              release_.acquire();
          }) {
        held_.wait();
    }
    ~BufferHolder() { release_.release(); }
    BufferHolder(const BufferHolder&) = delete;
    BufferHolder& operator=(const BufferHolder&) = delete;

private:
    std::latch held_{1};
    std::binary_semaphore release_{0};
    std::jthread thread_;
};
