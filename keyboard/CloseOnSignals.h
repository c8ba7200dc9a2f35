#pragma once
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP: a session
// ending, Ctrl+C in the terminal) close a window the way its close box does,
// from the window's own event loop.

#include "platform/UniqueFd.h"

class QWidget;

// Blocks the signals in the calling thread, and so in every thread it starts
// afterwards, and returns a descriptor they can be read from. Call it before
// any other thread is started.
platform::UniqueFd BlockEndSignals();

// Closes Window each time one of the signals arrives on Signals (taken over;
// the watch lives as long as Window).
void CloseOnEndSignals(QWidget& Window, platform::UniqueFd Signals);
