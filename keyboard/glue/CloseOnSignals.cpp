#include "keyboard/glue/CloseOnSignals.h"

#include "Utils/UtilsForms.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>

void CloseOnEndSignals(QObject& Owner, platform::UniqueFd Signals) {
    if (!Signals)
        return;
    const int Fd = Signals.release();
    auto* Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, &Owner);
    QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [Fd] {
        signalfd_siginfo info;
        while (read(Fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        platform::NoteEndSignalArrived();
        // Ending must not wait on a dialog: what would be a box (a settings
        // file that cannot be written) goes to stderr and syslog from now on.
        SetMsgLogOnly(true);
        QApplication::closeAllWindows();
    });
    QObject::connect(Notifier, &QObject::destroyed, [Fd] { close(Fd); });
}
