#pragma once
// The keyboard program's side of handing its keying port to the keying server:
// the server's process is found by its executable path, the open descriptor is
// handed to the server's port broker, and later taken back (which closes it in
// the server). The server accepts in its port set-up command only numbers that
// came this way.

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

class KeymoxsvcLink {
public:
    // How long a hand-over looks for the server and its broker and waits for
    // the broker's answer: a server that takes longer hangs.
    static constexpr std::uint32_t FindServerMs = 1500;

    // The server is the process running exactly `serverPath`.
    explicit KeymoxsvcLink(std::string serverPath) : serverPath_(std::move(serverPath)) {}

    // Hands fd to the server: looks for its process and its broker, and waits
    // for the broker's answer, for up to timeoutMs in all (a server just
    // started may not have its broker yet). The wait gives up at once when
    // giveUp (when given) holds — the server that was started has ended, so
    // none will come — and when an end signal waits for the program. Returns
    // the descriptor's number inside the server, or -1; error then says why:
    // ETIMEDOUT, no server answered in time (one that hangs); ESRCH, giveUp
    // held; EINTR, an end signal; EBADF, fd is not open. With closeSource, fd
    // is closed here whether or not the hand-over works. On the main thread
    // the wait keeps serving (platform::ServeWhileWaiting).
    int DuplicateHandle(int fd, bool closeSource, std::uint32_t timeoutMs,
                        const std::function<bool()>& giveUp, int& error);
    int DuplicateHandle(int fd, bool closeSource, std::uint32_t timeoutMs = FindServerMs,
                        const std::function<bool()>& giveUp = {}) {
        int error = 0;
        return DuplicateHandle(fd, closeSource, timeoutMs, giveUp, error);
    }

    // How long a take-back waits for the server's answer. The server stops
    // keying on the port before it gives it back, which takes an element at
    // most; a server silent for longer has stopped answering.
    static constexpr std::uint32_t TakeBackMs = 1500;

    // Takes a number handed over by DuplicateHandle back and closes it in the
    // server; nothing for -1. False when that fails; error then says why
    // (ETIMEDOUT: the server did not answer within TakeBackMs; ENOENT: it did
    // not hold the number). On the main thread the wait keeps serving.
    bool CloseDuplicateHandle(int remoteFd, int& error);
    bool CloseDuplicateHandle(int remoteFd) {
        int error = 0;
        return CloseDuplicateHandle(remoteFd, error);
    }

    // The server process of the last hand-over; 0 before one was found.
    pid_t ServerProcess() const { return process_; }

private:
    std::string serverPath_;
    pid_t process_ = 0;
};
