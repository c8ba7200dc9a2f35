/*
 * Builds the set of end signals, blocks them and opens a signalfd on them. It answers whether the
 * program is asked to end, from the kernel's pending set or from a flag set once a signal has been
 * read.
 */
#include "platform/EndSignals.h"

#include <atomic>
#include <pthread.h>
#include <sys/signalfd.h>

namespace platform {
namespace {

// Set by NoteEndSignalArrived and never cleared.
std::atomic<bool> gArrived{false};

} // namespace

sigset_t EndSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

UniqueFd BlockEndSignals() {
    const sigset_t set = EndSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // SFD_NONBLOCK: a read with no signal waiting fails at once instead of waiting.
    return UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

bool EndSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    // When the pending set cannot be read, no end signal counts as pending.
    if (::sigpending(&pending) != 0)
        return false;
    const sigset_t ends = EndSignalSet();
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&ends, sig) == 1 && sigismember(&pending, sig) == 1)
            return true;
    return false;
}

void NoteEndSignalArrived() {
    gArrived = true;
}

bool EndSignalArrived() {
    return gArrived;
}

bool EndAsked() {
    return EndSignalArrived() || EndSignalPending();
}

} // namespace platform
