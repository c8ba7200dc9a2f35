/*
 * Gives each thread a message queue made on first use: a FIFO in the runtime folder named by its
 * kernel thread id, which the thread opens itself, plus a thread-local list of decoded messages.
 * Posters open the FIFO write-only, check that it is a FIFO owned by this user, and write one
 * whole packet. drain moves the bytes that have arrived into the list before PeekMessage,
 * GetMessage or TakeQuitMessage looks at it. A thread whose queue cannot be made gets nullptr from
 * currentQueue, and the FIFO is unlinked when the thread's queue object is destroyed at thread
 * exit.
 */
#include "platform/ThreadQueue.h"

#include "platform/RuntimeDir.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The wire form of one message; 24 bytes, far below PIPE_BUF, so a write is atomic.
struct Packet {
    std::uint32_t message;
    std::uint32_t reserved;
    std::uint64_t wParam;
    std::int64_t lParam;
};

std::string queuePath(std::uint32_t threadId) {
    return RuntimeDir() + "q." + std::to_string(threadId);
}

class Queue {
public:
    Queue() : path_(queuePath(GetCurrentThreadId())) {
        // A folder whose lock is held elsewhere leaves the thread without a
        // queue, as a FIFO that cannot be made does.
        std::optional<RuntimeDirGuard> guard;
        try {
            guard.emplace();
        } catch (const RuntimeDirLocked&) {
            return;
        }
        ::unlink(path_.c_str()); // a FIFO left by a dead thread of the same id
        if (::mkfifo(path_.c_str(), 0600) != 0)
            return;
        // Opening read-write keeps a reader and a writer on the FIFO, so this non-blocking open
        // succeeds and an empty read gives EAGAIN rather than end-of-file.
        fd_.reset(::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
        if (!fd_)
            ::unlink(path_.c_str());
    }
    ~Queue() {
        if (fd_) {
            ::unlink(path_.c_str());
            fd_.reset();
        }
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    bool usable() const { return static_cast<bool>(fd_); }
    HANDLE handle() const { return fd_.get(); }
    std::deque<Message>& messages() { return messages_; }

    // Reads every packet that has arrived into the local list.
    void drain() {
        // Holds up to 64 packets per read.
        char buffer[sizeof(Packet) * 64];
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
            // An empty non-blocking FIFO reads -1 with EAGAIN, which ends the drain.
            if (n <= 0)
                return;
            // carry_ keeps the bytes of an incomplete packet for the next read: 30 bytes would
            // give one message and leave 6.
            carry_.append(buffer, static_cast<std::size_t>(n));
            while (carry_.size() >= sizeof(Packet)) {
                Packet p{};
                std::memcpy(&p, carry_.data(), sizeof p);
                carry_.erase(0, sizeof p);
                messages_.push_back({p.message, p.wParam, p.lParam});
            }
        }
    }

private:
    std::string path_;
    UniqueFd fd_;
    std::deque<Message> messages_;
    std::string carry_;
};

thread_local std::unique_ptr<Queue> tQueue;

Queue* currentQueue() {
    if (!tQueue) {
        try {
            tQueue = std::make_unique<Queue>();
        } catch (const RuntimeDirError&) {
            return nullptr;
        }
    }
    // An unusable Queue stays in tQueue, so later calls return nullptr without trying again; after
    // a RuntimeDirError tQueue stays empty and the next call retries.
    return tQueue->usable() ? tQueue.get() : nullptr;
}

} // namespace

std::uint32_t GetCurrentThreadId() {
    return static_cast<std::uint32_t>(::gettid());
}

// On Linux the main thread's id equals the process id.
std::uint32_t MainThreadId() {
    return static_cast<std::uint32_t>(::getpid());
}

bool IsMainThread() {
    return GetCurrentThreadId() == MainThreadId();
}

bool PostThreadMessage(std::uint32_t threadId, std::uint32_t message, std::uint64_t wParam,
                       std::int64_t lParam) {
    // Id 0, a TThread's ThreadID before Start, gets nothing.
    if (threadId == 0)
        return false;
    try {
        const std::string path = queuePath(threadId);
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
        struct stat st {};
        // The open fails (ENXIO) while no thread holds the FIFO open for reading.
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != getuid())
            return false;
        const Packet p{message, 0, wParam, lParam};
        // A full FIFO refuses the whole 24-byte write (EAGAIN), so false means nothing was queued.
        return ::write(fd.get(), &p, sizeof p) == static_cast<ssize_t>(sizeof p);
    } catch (const RuntimeDirError&) {
        return false;
    }
}

bool PeekMessage(Message& message, unsigned removeFlag) {
    Queue* q = currentQueue();
    if (q == nullptr)
        return false;
    q->drain();
    if (q->messages().empty())
        return false;
    message = q->messages().front();
    if (removeFlag & PM_REMOVE)
        q->messages().pop_front();
    return true;
}

int GetMessage(Message& message) {
    Queue* q = currentQueue();
    if (q == nullptr)
        return -1;
    for (;;) {
        q->drain();
        if (!q->messages().empty()) {
            message = q->messages().front();
            q->messages().pop_front();
            // WM_QUIT is taken off the queue too.
            return message.message == WM_QUIT ? 0 : 1;
        }
        pollfd p{q->handle(), POLLIN, 0};
        // Sleeps until bytes arrive; an interrupted poll retries, and any other failure returns
        // -1.
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            return -1;
    }
}

HANDLE ThreadQueueHandle() {
    Queue* q = currentQueue();
    // The handle polls readable while bytes wait in the FIFO; it does not drain them.
    return q == nullptr ? INVALID_HANDLE : q->handle();
}

bool TakeQuitMessage() {
    Queue* q = currentQueue();
    if (q == nullptr)
        return false;
    q->drain();
    auto& list = q->messages();
    const auto quit = std::find_if(list.begin(), list.end(),
                                   [](const Message& m) { return m.message == WM_QUIT; });
    if (quit == list.end())
        return false;
    // Only the first WM_QUIT goes; the rest keep their order.
    list.erase(quit);
    return true;
}

} // namespace platform
