#pragma once
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP: a session
// ending, Ctrl+C in the terminal) close the program's windows the way their
// close boxes do, from the program's own event loop; a message box waiting
// for the operator is closed too.

#include "platform/UniqueFd.h"

class QObject;

// Blocks the signals in the calling thread, and so in every thread it starts
// afterwards, and returns a descriptor they can be read from. Call it before
// any other thread is started.
platform::UniqueFd BlockEndSignals();

// Closes every window of the program each time one of the signals arrives on
// Signals (taken over; the watch lives as long as Owner).
void CloseOnEndSignals(QObject& Owner, platform::UniqueFd Signals);

// One of the signals has arrived since the program started (a window that is
// shown only later must not keep the program running).
bool EndSignalArrived();
