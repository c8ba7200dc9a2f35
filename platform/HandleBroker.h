#pragma once
// Handing an open descriptor (a serial port) to another process of ours and
// taking it back. The receiving process runs a HandleBroker: a thread serving
// an AF_UNIX stream socket in the runtime folder named after its process id.
// A descriptor handed over arrives with SCM_RIGHTS and the broker answers the
// number it now has there; taking it back sends it back and closes the
// broker's copy. Only peers of our own user are served, and the receiving
// process accepts only numbers that really came through its broker.
//
// A descriptor is held for what it is used for: the process claims the ones
// it puts to use. Each peer may leave only a few unclaimed: a hand-over past
// that cap first closes the peer's unclaimed ones, so no peer can fill the
// process's descriptor table.
//
// Before the broker lets go of a descriptor that may be in use (one a peer
// takes back, and each one still held when the broker ends) it calls its
// owner's hook with the descriptor still open and held, so the owner can stop
// using it and leave its lines off first.

#include "platform/Event.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace platform {

class HandleBroker {
public:
    // Called on the broker's thread (or the destroying one) before a held
    // descriptor is let go; not called for Close, which the owner asks for.
    // It must not destroy the broker.
    using BeforeClose = std::function<void(int fd)>;

    // Starts serving; throws std::runtime_error when the socket cannot be made.
    explicit HandleBroker(BeforeClose beforeClose = {});
    // Stops serving and closes every descriptor still held, each after the hook.
    ~HandleBroker();
    HandleBroker(const HandleBroker&) = delete;
    HandleBroker& operator=(const HandleBroker&) = delete;

    // Descriptors one peer may have handed over and left unclaimed.
    static constexpr std::size_t MaxUnclaimedPerPeer = 4;

    // True when fd is a descriptor this broker received and still holds.
    bool Holds(int fd) const;
    // Marks a held descriptor as in use, so it is never closed to make room;
    // false when fd is not held.
    bool Claim(int fd);
    // Closes a held descriptor (the process is done with it); false when fd is not held.
    bool Close(int fd);

private:
    void Serve();
    void Handle(int connection);
    void TakeBack(int connection, int fd);
    // Runs the owner's hook for fd; whatever it throws is reported here.
    void RunBeforeClose(int fd) const;

    const BeforeClose beforeClose_;
    std::string path_;
    UniqueFd listener_;
    Event stop_;
    // Closes the unclaimed descriptors of `peer` once it has left the most
    // allowed. Called with lock_ held.
    void MakeRoomFor(pid_t peer);

    struct Held {
        pid_t peer;
        bool claimed;
    };
    mutable std::mutex lock_;
    std::map<int, Held> held_;
    std::thread thread_;
};

// One request to the broker of another process: sent at once, its reply
// awaited by the caller with whatever wait suits it (fd() polls readable once
// the reply has come, or the broker has gone). A broker that has stopped
// answering so keeps nobody waiting longer than the caller allows.
class BrokerCall {
public:
    // Hands fd (left open here) to the broker of process pid.
    static BrokerCall HandOver(pid_t pid, int fd);
    // Asks the broker of process pid to give remoteFd back and close it there.
    static BrokerCall TakeBack(pid_t pid, int remoteFd);

    // The request went out; otherwise error() says why (no broker: ENOENT,
    // ECONNREFUSED; not our user's: EPERM).
    bool sent() const { return static_cast<bool>(socket_); }
    int error() const { return error_; }
    // Readable once the reply can be read.
    int fd() const { return socket_.get(); }
    // The reply, to be read once fd() is readable (it does not wait longer
    // than replyMs): for a hand-over the descriptor's number at the broker,
    // for a take-back the number taken back (the copy that came back is
    // closed); -1 when none came, error then says why (ENOENT: the broker
    // does not hold the number; ETIMEDOUT: no reply; ECONNRESET: the broker
    // went).
    int Reply(int& error, std::uint32_t replyMs = 0);

private:
    BrokerCall(pid_t pid, char kind, int number, int fd);
    // A request that could not go out.
    explicit BrokerCall(int error) : error_(error) {}

    UniqueFd socket_;
    int error_ = 0;
};

// Hands fd to the process pid (through its broker); closes fd here first when
// closeSource is set, whether or not the hand-over works. Returns the number
// of the descriptor inside that process, or -1. Waits for the broker's reply
// up to BrokerReplyMs.
int DuplicateHandleToProcess(pid_t pid, int fd, bool closeSource);

// How long a hand-over or a take-back waits for the broker's reply.
inline constexpr std::uint32_t BrokerReplyMs = 5000;

// Takes a descriptor handed to process pid back and closes it there; the copy
// that comes back is closed too. False when that fails; error then says why:
// ENOENT, the broker does not hold it; ETIMEDOUT, no reply came within
// replyMs (a process that has stopped answering); another errno, no broker
// could be reached.
bool CloseDuplicateHandle(pid_t pid, int remoteFd, std::uint32_t replyMs, int& error);
inline bool CloseDuplicateHandle(pid_t pid, int remoteFd) {
    int error = 0;
    return CloseDuplicateHandle(pid, remoteFd, BrokerReplyMs, error);
}

} // namespace platform
