/*
 * Passes descriptors between processes of the same user over AF_UNIX stream sockets named by
 * process id. Each connection carries one Request and one ReplyRecord, and a descriptor travels as
 * SCM_RIGHTS. The broker's thread polls its listener and its stop event and serves one connection
 * at a time. Received descriptors go into held_, a map guarded by lock_ that Holds, Claim and
 * Close also touch from other threads. BrokerCall is the client side: its constructor connects and
 * sends, and Reply later reads the answer.
 */
#include "platform/HandleBroker.h"

#include "platform/RuntimeDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr char kHandOver = 'D';
constexpr char kTakeBack = 'C';

// For a take-back, fd is the number at the broker; a hand-over sends -1 and attaches the
// descriptor instead.
struct Request {
    char kind;
    std::int32_t fd;
};

struct ReplyRecord {
    std::int32_t fd; // the number at the broker, or -1
};

// Example: process 4242 listens at RuntimeDir() followed directly by "broker.4242".
std::string brokerPath(pid_t pid) {
    return RuntimeDir() + "broker." + std::to_string(pid);
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating null in sun_path.
    if (path.size() >= sizeof addr.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// The peer's credentials; nothing when they cannot be read.
std::optional<ucred> peerOf(int socket) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::nullopt;
    return cred;
}

bool peerIsOurUser(int socket) {
    const std::optional<ucred> peer = peerOf(socket);
    return peer && peer->uid == ::getuid();
}

// Sends a fixed-size record, with a descriptor attached when fd >= 0.
template <class T> bool sendRecord(int socket, const T& record, int fd) {
    iovec iov{const_cast<T*>(&record), sizeof record};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Room for exactly one descriptor; when fd is negative, msg_control stays null and nothing is
    // attached.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    // A partial send counts as failure; MSG_NOSIGNAL turns a vanished peer into an error instead
    // of SIGPIPE.
    return ::sendmsg(socket, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof record);
}

// Receives a fixed-size record and the descriptor attached to it (-1 when none).
template <class T> bool receiveRecord(int socket, T& record, UniqueFd& fd) {
    iovec iov{&record, sizeof record};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    if (got != static_cast<ssize_t>(sizeof record)) {
        if (got >= 0)
            errno = ECONNRESET; // the peer went before its record was whole
        return false;
    }
    // Each SCM_RIGHTS message found replaces the one before, and reset closes the replaced
    // descriptor, so at most one stays open.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c), sizeof received);
            fd.reset(received);
        }
    }
    return true;
}

// A connection to the broker of pid that never blocks; invalid, with errno
// set, when none can be made.
UniqueFd connectTo(pid_t pid) {
    const sockaddr_un addr = addressOf(brokerPath(pid));
    // Non-blocking, so a broker whose backlog is full fails the connect at once instead of holding
    // the caller.
    UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s || ::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return UniqueFd();
    // Checked after connecting, so a socket at that path owned by another user is refused with
    // EPERM.
    if (!peerIsOurUser(s.get())) {
        errno = EPERM;
        return UniqueFd();
    }
    return s;
}

} // namespace

HandleBroker::HandleBroker(BeforeClose beforeClose)
    : beforeClose_(std::move(beforeClose)), path_(brokerPath(::getpid())) {
    const sockaddr_un addr = addressOf(path_);
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // stop_ is checked here because Serve polls its handle.
    if (!listener_ || !stop_.valid())
        throw std::runtime_error("Cannot create the handle broker's socket");
    {
        RuntimeDirGuard guard;
        ::unlink(path_.c_str()); // left by a dead process with the same id
        // Mode 0600 limits the socket to its owner; the backlog is 4 waiting connections.
        if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::chmod(path_.c_str(), 0600) != 0 || ::listen(listener_.get(), 4) != 0)
            throw std::runtime_error("Cannot bind the handle broker's socket: " +
                                     std::string(std::strerror(errno)));
    }
    // Started only once the socket listens, since Serve uses listener_ and stop_ from the first
    // poll.
    thread_ = std::thread([this] { Serve(); });
}

HandleBroker::~HandleBroker() {
    // The thread is stopped and joined first, so no hand-over or take-back runs while the held
    // descriptors are closed.
    stop_.set();
    thread_.join();
    ::unlink(path_.c_str());
    // Nothing is handed over or taken back any more; the hook runs unlocked,
    // as it may ask what the broker holds.
    std::vector<int> held;
    {
        std::lock_guard lock(lock_);
        // Only the numbers are copied out, so the hook runs without lock_; a hook calling Holds
        // would otherwise block on the non-recursive mutex.
        for (const auto& [fd, entry] : held_)
            held.push_back(fd);
    }
    for (const int fd : held)
        RunBeforeClose(fd);
    // Relocked; a descriptor the owner closed through Close during the hooks is already gone from
    // held_ and is not closed twice.
    std::lock_guard lock(lock_);
    for (const auto& [fd, entry] : held_)
        ::close(fd);
    held_.clear();
}

void HandleBroker::RunBeforeClose(int fd) const {
    if (!beforeClose_)
        return;
    // Exceptions stop here, so a failing hook neither ends the serving loop nor leaves the
    // destructor.
    try {
        beforeClose_(fd);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Handle broker: before closing %d: %s\n", fd, e.what());
    } catch (...) {
        std::fprintf(stderr, "Handle broker: before closing %d: unknown exception\n", fd);
    }
}

bool HandleBroker::Holds(int fd) const {
    std::lock_guard lock(lock_);
    return held_.count(fd) != 0;
}

bool HandleBroker::Claim(int fd) {
    std::lock_guard lock(lock_);
    const auto found = held_.find(fd);
    if (found == held_.end())
        return false;
    found->second.claimed = true;
    return true;
}

void HandleBroker::MakeRoomFor(pid_t peer) {
    const auto unclaimed = [&](const auto& entry) {
        return entry.second.peer == peer && !entry.second.claimed;
    };
    // Example, cap 4: a peer with 3 unclaimed descriptors keeps them all, and the new one makes 4;
    // its next hand-over finds 4, closes all four, and the new one leaves it with 1.
    if (static_cast<std::size_t>(std::count_if(held_.begin(), held_.end(), unclaimed)) <
        MaxUnclaimedPerPeer)
        return;
    for (auto it = held_.begin(); it != held_.end();) {
        if (unclaimed(*it)) {
            ::close(it->first);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
}

// No hook here: the owner asking to close is already done with the descriptor.
bool HandleBroker::Close(int fd) {
    std::lock_guard lock(lock_);
    if (held_.erase(fd) == 0)
        return false;
    ::close(fd);
    return true;
}

void HandleBroker::Serve() {
    for (;;) {
        try {
            pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.handle(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            }
            // Stop is checked before accept, so a connection waiting at shutdown is not served.
            if (fds[1].revents != 0)
                return;
            // The connection is closed by UniqueFd at the end of each pass; a peer of another user
            // gets no reply.
            UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection && peerIsOurUser(connection.get()))
                Handle(connection.get());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Handle broker: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Handle broker: unknown exception\n");
        }
    }
}

void HandleBroker::Handle(int connection) {
    // A peer that connects and sends nothing holds the one serving thread up for at most 2
    // seconds.
    timeval timeout{2, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Request request{};
    UniqueFd received;
    if (!receiveRecord(connection, request, received))
        return;
    // A hand-over arriving without a descriptor, or an unknown kind, gets no reply; the closed
    // connection makes the caller's Reply report ECONNRESET.
    if (request.kind == kHandOver && received) {
        const std::optional<ucred> peer = peerOf(connection);
        if (!peer)
            return;
        // Saved before release, which gives up ownership of the number held_ is keyed on.
        const int fd = received.get();
        {
            std::lock_guard lock(lock_);
            // Room is made before inserting, so the new descriptor is never among those closed.
            MakeRoomFor(peer->pid);
            held_[received.release()] = Held{peer->pid, false};
        }
        sendRecord(connection, ReplyRecord{fd}, -1);
    } else if (request.kind == kTakeBack) {
        TakeBack(connection, request.fd);
    }
}

void HandleBroker::TakeBack(int connection, int fd) {
    // The owner stops using the descriptor first. Only this thread receives
    // descriptors, so while the hook runs the number cannot come to stand for
    // another one of ours; the owner may close it meanwhile, which the erase
    // below finds.
    if (Holds(fd))
        RunBeforeClose(fd);
    // The erase under the lock decides: if the owner closed the number during the hook, the peer
    // gets -1.
    std::unique_lock lock(lock_);
    if (held_.erase(fd) == 0) {
        lock.unlock();
        sendRecord(connection, ReplyRecord{-1}, -1);
        return;
    }
    // The broker's copy is closed when this function returns, after sendmsg has passed the
    // descriptor to the peer.
    const UniqueFd held(fd);
    lock.unlock();
    sendRecord(connection, ReplyRecord{fd}, held.get());
}

BrokerCall::BrokerCall(pid_t pid, char kind, int number, int fd) {
    socket_ = connectTo(pid);
    // A fresh connection has room for a request: it is never held up here.
    if (!socket_ || !sendRecord(socket_.get(), Request{kind, number}, fd)) {
        error_ = errno;
        socket_.reset();
    }
}

// A negative descriptor is refused with EBADF without connecting.
BrokerCall BrokerCall::HandOver(pid_t pid, int fd) {
    if (fd < 0)
        return BrokerCall(EBADF);
    return BrokerCall(pid, kHandOver, -1, fd);
}

BrokerCall BrokerCall::TakeBack(pid_t pid, int remoteFd) {
    return BrokerCall(pid, kTakeBack, remoteFd, -1);
}

// ENOENT stays the error when the broker answers -1.
int BrokerCall::Reply(int& error, std::uint32_t replyMs) {
    error = ENOENT;
    if (!socket_) {
        error = error_;
        return -1;
    }
    pollfd p{socket_.get(), POLLIN, 0};
    int ready = 0;
    // EINTR retries with the full timeout again; replyMs 0 only checks whether the reply is
    // already there.
    while ((ready = ::poll(&p, 1, static_cast<int>(replyMs))) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
        error = ETIMEDOUT;
        return -1;
    }
    ReplyRecord reply{-1};
    UniqueFd cameBack; // a descriptor taken back; closed on return
    if (!receiveRecord(socket_.get(), reply, cameBack)) {
        // The socket never blocks, so EAGAIN here means nothing arrived yet and is reported as
        // ETIMEDOUT.
        error = errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        return -1;
    }
    if (reply.fd < 0)
        return -1;
    error = 0;
    return reply.fd;
}

int DuplicateHandleToProcess(pid_t pid, int fd, bool closeSource) {
    int error = 0;
    const int result = BrokerCall::HandOver(pid, fd).Reply(error, BrokerReplyMs);
    // The source is closed only after Reply, whatever its result.
    if (closeSource && fd >= 0)
        ::close(fd);
    return result;
}

bool CloseDuplicateHandle(pid_t pid, int remoteFd, std::uint32_t replyMs, int& error) {
    error = ENOENT;
    if (remoteFd < 0)
        return false;
    // Success only when the broker gives back exactly the number asked for.
    return BrokerCall::TakeBack(pid, remoteFd).Reply(error, replyMs) == remoteFd;
}

} // namespace platform
