#pragma once
// Handing an open descriptor (a serial port) to another process of ours and
// taking it back. The receiving process runs a HandleBroker: a thread serving
// an AF_UNIX stream socket in the runtime folder named after its process id.
// A descriptor handed over arrives with SCM_RIGHTS and the broker answers the
// number it now has there; taking it back sends it back and closes the
// broker's copy. Only peers of our own user are served, and the receiving
// process accepts only numbers that really came through its broker.

#include "platform/Event.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>

namespace platform {

class HandleBroker {
public:
    // Starts serving; throws std::runtime_error when the socket cannot be made.
    HandleBroker();
    // Stops serving and closes every descriptor still held.
    ~HandleBroker();
    HandleBroker(const HandleBroker&) = delete;
    HandleBroker& operator=(const HandleBroker&) = delete;

    // True when fd is a descriptor this broker received and still holds.
    bool Holds(int fd) const;
    // Closes a held descriptor (the process is done with it); false when fd is not held.
    bool Close(int fd);

private:
    void Serve();
    void Handle(int connection);

    std::string path_;
    UniqueFd listener_;
    Event stop_;
    mutable std::mutex lock_;
    std::set<int> held_;
    std::thread thread_;
};

// Hands fd to the process pid (through its broker); closes fd here first when
// closeSource is set, whether or not the hand-over works. Returns the number
// of the descriptor inside that process, or -1.
int DuplicateHandleToProcess(pid_t pid, int fd, bool closeSource);

// Takes a descriptor handed to process pid back and closes it there; the copy
// that comes back is closed too. False when the broker does not hold it.
bool CloseDuplicateHandle(pid_t pid, int remoteFd);

} // namespace platform
