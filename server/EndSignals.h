#pragma once
// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP), and
// the end of the Keymox that started the program, into an orderly end: the
// signals are blocked and taken by a watching thread, which also watches that
// Keymox through its pidfd and calls a handler, so the program ends the way
// "QUIT" ends it and leaves its lines off.

#include "platform/Event.h"
#include "platform/Process.h"
#include "platform/UniqueFd.h"

#include <functional>
#include <thread>

class EndSignalWatcher {
public:
    // Called on the watching thread for a signal or the starter's end; it
    // returns false while it cannot act yet and is then called again every
    // 10 ms until it can.
    using Handler = std::function<bool()>;

    // Blocks the signals in the calling thread, and so in every thread it
    // starts afterwards; construct it before any other thread is started.
    // When `starter` is valid, its process ending counts as a signal.
    explicit EndSignalWatcher(Handler handler, platform::PidFd starter = {});
    // Stops watching; the signals stay blocked.
    ~EndSignalWatcher();
    EndSignalWatcher(const EndSignalWatcher&) = delete;
    EndSignalWatcher& operator=(const EndSignalWatcher&) = delete;

private:
    void Watch();

    Handler handler_;
    platform::UniqueFd signals_;
    platform::PidFd starter_;
    platform::Event stop_;
    std::thread thread_;
};
