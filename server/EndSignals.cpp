/*
 * Turns the end signals and the starter's exit into calls of the handler, on a thread of its own.
 * The constructor blocks the signals and starts the thread; the destructor sets the stop event and
 * joins it. Each pass polls the stop event, the signal descriptor and the starter's pidfd, and
 * calls the handler until it accepts.
 */
#include "server/EndSignals.h"

#include "platform/EndSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

EndSignalWatcher::EndSignalWatcher(Handler handler, platform::PidFd starter)
    : handler_(std::move(handler)), starter_(std::move(starter)) {
    signals_ = platform::BlockEndSignals();
    // On this path no thread starts, so the destructor returns at once.
    if (!signals_ || !stop_.valid()) {
        // Without the watcher the signals must still end the program.
        const sigset_t set = platform::EndSignalSet();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        std::fprintf(stderr, "Keymoxd: cannot watch the end signals\n");
        return;
    }
    thread_ = std::thread([this] { Watch(); });
}

EndSignalWatcher::~EndSignalWatcher() {
    if (!thread_.joinable())
        return;
    stop_.set();
    thread_.join();
}

void EndSignalWatcher::Watch() {
    try {
        bool pending = false; // a signal came that the handler could not act on yet
        // A negative descriptor is left out of the poll: the starter once it has ended.
        int starter = starter_.valid() ? starter_.fd() : -1;
        for (;;) {
            pollfd fds[3] = {
                {stop_.handle(), POLLIN, 0}, {signals_.get(), POLLIN, 0}, {starter, POLLIN, 0}};
            // While a signal waits unhandled, the poll wakes every 10 ms to call the handler
            // again.
            if (::poll(fds, 3, pending ? 10 : -1) < 0 && errno != EINTR)
                return;
            if (fds[0].revents != 0)
                return;
            if (fds[1].revents != 0) {
                signalfd_siginfo info{};
                // Takes every queued signal; any number of them counts as one pending end.
                while (::read(signals_.get(), &info, sizeof info) == sizeof info)
                    pending = true;
            }
            if (fds[2].revents != 0) {
                std::fprintf(stderr, "Keymoxd: the Keymox that started it has ended: Keymoxd "
                                     "ends with every line off\n");
                // Dropped from later polls, so the ended starter is reported only once.
                starter = -1;
                pending = true;
            }
            if (pending && handler_())
                pending = false;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Keymoxd: the end signal watcher failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Keymoxd: the end signal watcher failed\n");
    }
}
