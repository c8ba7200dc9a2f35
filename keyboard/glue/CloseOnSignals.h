#pragma once
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP: a session
// ending, Ctrl+C in the terminal) close the program's windows the way their
// close boxes do, from the program's own event loop; a message box waiting
// for the operator is closed too, and later messages go to stderr and syslog
// instead of a box, so that nothing waits for a click on the way out. A
// window's close box does so too while a modal window blocks the window.

#include "platform/EndSignals.h"

class QObject;
class QWidget;

// Closes every window of the program each time one of the signals arrives on
// Signals (taken over, from platform::BlockEndSignals; the watch lives as long
// as Owner), and notes its arrival (platform::EndSignalArrived: a window that
// is shown only later must not keep the program running, and no wait keeps
// it from ending).
void CloseOnEndSignals(QObject& Owner, platform::UniqueFd Signals);

// The close box of Window closes it also while a modal window of the program
// (the type window, a box, a dialog) blocks it, where Qt would drop the
// request: Window is closed as by its close box without one (for the main
// form, the program ends and its other windows close, the modal one among
// them), from the event loop once a wait's turn of it is over. Only on X;
// the watch lives as long as Window.
void CloseWhenBlocked(QWidget& Window);
