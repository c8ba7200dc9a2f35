/*
 * Keeps a manual-reset event in an eventfd counter: set adds one, reset reads it back to zero, and
 * the descriptor polls readable while the counter is nonzero.
 */
#include "platform/Event.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

Event::Event() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!fd_)
        error_ = errno;
}

void Event::set() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd_.get(), &one, sizeof one);
}

void Event::reset() {
    std::uint64_t count = 0;
    // One read empties the whole counter, however many sets came before.
    [[maybe_unused]] const auto n = ::read(fd_.get(), &count, sizeof count);
}

} // namespace platform
