#pragma once
// The signals that ask a program to end: SIGTERM, SIGINT and SIGHUP (a
// session ending, Ctrl+C in the terminal). Both programs read them from a
// signalfd instead of handling them asynchronously.

#include "platform/UniqueFd.h"

#include <csignal>

namespace platform {

// SIGTERM, SIGINT and SIGHUP.
sigset_t EndSignalSet();

// Blocks the end signals in the calling thread, and so in every thread it
// starts afterwards, and returns a descriptor they can be read from; invalid
// when none can be made. Call it before any other thread is started.
UniqueFd BlockEndSignals();

// One of the signals has been sent and waits, blocked, for the program to take
// it (from its descriptor): a wait that keeps the program from reading that
// descriptor gives up on it, so that the program ends when asked.
bool EndSignalPending();

} // namespace platform
