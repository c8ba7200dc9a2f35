#pragma once
// An event object (CreateEvent, SetEvent, ResetEvent) as an eventfd: once set it
// stays signalled until reset, and its handle is waited on with the other
// waitable handles in one poll.

#include "platform/UniqueFd.h"
#include "platform/Wait.h"

namespace platform {

class Event {
public:
    // A new event, not set; on failure valid() is false and error() holds errno.
    Event();

    bool valid() const { return static_cast<bool>(fd_); }
    int error() const { return error_; }
    HANDLE handle() const { return fd_.get(); }

    // Signals the event; every wait on it returns until it is reset.
    void set();
    // Clears the event.
    void reset();

private:
    UniqueFd fd_;
    int error_ = 0;
};

} // namespace platform
