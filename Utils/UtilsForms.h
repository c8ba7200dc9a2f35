#pragma once
// The Qt half of the unit Utils: the message box that any thread may call, the
// hooks that let the Qt main loop serve synchronized calls and route the
// message boxes of Qt-free code through MSG, two form-style helpers and the
// list of serial ports.

#include <QString>
#include <QStringList>

class QAction;
class QCoreApplication;
class QSocketNotifier;
class QWidget;

// Shows a message box on the main thread and returns the button pressed
// (IDOK, IDYES …). Flags are message-box flags (buttons and icon); every box
// is application-modal, on top and brought to the front. From another thread
// with Wait the caller blocks until the box is closed; without Wait it returns
// 0 at once and the box appears when the main thread next serves synchronized
// calls. On the main thread the box is always shown at once.
// With platform::MB_MODELESS the box blocks nothing: the call returns IDOK at
// once from any thread, Wait or not; the box stays on top until it is closed,
// and the other windows stay usable. Long lines wrap inside the box, and a
// long text is cut (CutMessageText) so that the box fits the screen.
// After SetMsgLogOnly(true) no box is shown: each message goes to stderr and syslog
// (platform::LogMessageBox) and the call returns IDOK.
int MSG(const QString& Text, const QString& Caption, unsigned Flags, bool Wait);

// With true, MSG shows no box from now on (the program is ending on a signal
// and must not wait on a dialog); any thread.
void SetMsgLogOnly(bool Value);

// Text as a message box shows it: lines longer than Width characters broken
// at the last space before that width (a word longer than Width stays whole).
QString WrapMessageText(const QString& Text, int Width);

// Text as a message box shows it at most: wrapped at Width
// (WrapMessageText), each line cut to MaxLineLength characters and the text
// to MaxLines lines. A line cut short ends in "…"; when lines are left out,
// the last line is "…". Only as much of Text as that can show is looked at,
// so a text of megabytes costs no more than a short one.
QString CutMessageText(const QString& Text, int Width, int MaxLineLength, int MaxLines);

// Makes the Qt event loop of app serve synchronized calls of worker threads
// (a notifier on the synchronize event, owned by app).
QSocketNotifier* InstallSynchronizeNotifier(QCoreApplication& app);

// Makes every wait of the main thread (platform::ServeWhileWaiting) turn the
// Qt event loop: the windows keep answering (painted, moved, asked by the
// window manager) while what the operator does, and what the socket
// notifiers bring, waits for the event loop's own turn after the wait.
void InstallWaitTurns();

// Sends every message box of Qt-free code through MSG, waiting for the answer.
void InstallMsgAsMessageBoxHandler();

enum TFormStyle { fsNormal = 0, fsStayOnTop = 3 };

// Switches Form between normal and stay-on-top without running its show
// handler (its showEvent and the show-event filters installed before this
// call) again; a visible form stays visible.
void SetFormStyleKeep(QWidget& Form, TFormStyle Style);

// Inverts Item's check mark, makes Form stay on top while it is checked, and
// gives the same mark to Form's actions named "OntopMenu" and
// "OntopMenuCaptionPanel" when it has them. Qt toggles a checkable action
// itself before it emits triggered(), so call this from a handler that did not
// come through such a toggle (or undo it first).
void ToggleStayOnTop(QWidget& Form, QAction& Item);

// Fills Strings with the serial ports of this machine (FromSystem): the
// entries of /sys/class/tty that have a device driver, without the 8250-type
// ports ("ttyS…") whose UART is unknown, in natural order, then the stable
// names of the adapters under /dev/serial/by-id as absolute paths (a name
// that stays the same whichever ttyUSB number the adapter gets). Without
// FromSystem the fixed names "ttyS0" … "ttyS29".
void FillComPortList(QStringList& Strings, bool FromSystem);

// The serial ports found under a tty class folder laid out like /sys/class/tty.
QStringList SerialPortNames(const QString& TtyClassFolder);

// The absolute paths of the links in a folder laid out like /dev/serial/by-id
// that lead to a device, sorted by name.
QStringList StableSerialPortNames(const QString& ByIdFolder);
