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
// it (from its descriptor).
bool EndSignalPending();

// The program has taken one of the signals from its descriptor and ends.
void NoteEndSignalArrived();
bool EndSignalArrived();

// The program is asked to end: a signal waits for it (EndSignalPending) or has
// arrived. A wait that would keep it from ending gives up.
bool EndAsked();

} // namespace platform
