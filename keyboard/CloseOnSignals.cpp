/*
 * Turns SIGTERM, SIGINT and SIGHUP into readable events: BlockEndSignals blocks them and opens a
 * signalfd, which CloseOnEndSignals then watches from the window's event loop to close the window.
 */
#include "keyboard/CloseOnSignals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/signalfd.h>

namespace {

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

platform::UniqueFd BlockEndSignals() {
    const sigset_t set = EndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return platform::UniqueFd(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

void CloseOnEndSignals(QWidget& Window, platform::UniqueFd Signals) {
    if (!Signals)
        return;
    // Released because the descriptor is closed by the notifier's destroyed handler instead.
    const int Fd = Signals.release();
    auto* Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, &Window);
    QObject::connect(Notifier, &QSocketNotifier::activated, &Window, [Fd, &Window] {
        signalfd_siginfo info;
        // Reads until empty so signals already pending do not fire the notifier again.
        while (read(Fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        Window.close();
    });
    QObject::connect(Notifier, &QObject::destroyed, [Fd] { close(Fd); });
}
