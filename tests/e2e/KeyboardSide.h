#pragma once
// The keyboard program's side of the link to a Keymoxd copy: the channel's
// server end, the character buffer fed one chunk at a time, the port hand-over,
// and a pseudo-terminal standing in for the serial port. The end-to-end tests
// and the keying benchmark play the keyboard program with it.

#include "tests/e2e/KeymoxdCopy.h"

#include "Utils/CWBuffer.h"
#include "Utils/KeymoxsvcLink.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// Polls every millisecond, as the keyboard program's send thread does.
template <class F> bool PollFor(std::uint32_t ms, F condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The keyboard program's side of the link.
class KeyboardSide {
public:
    explicit KeyboardSide(const KeymoxdCopy& copy)
        : server(TIPCServerMox::Create(copy.ID())), buffer(copy.ID()), link(copy.Path()) {}

    bool Send(const std::string& command) { return server->WriteString(command + "\n"); }
    // Each chunk goes into the buffer once Keymoxd has emptied it.
    bool Feed(const std::vector<std::string>& chunks) {
        for (const std::string& chunk : chunks) {
            if (!PollFor(kPatienceMs, [&] { return buffer.Read(CWBuffer::KeyboardWaitMs) == ""; }))
                return false;
            buffer.Write(chunk, CWBuffer::KeyboardWaitMs);
        }
        return true;
    }
    bool WaitReady() {
        return PollFor(kPatienceMs, [&] { return buffer.IsReadyToRx(CWBuffer::KeyboardWaitMs); });
    }
    // "(R" came: stop keying and empty the buffer, as after every transmission.
    void EndTransmission() {
        Send("STOPCW1");
        buffer.Clear(CWBuffer::KeyboardWaitMs);
    }

    std::shared_ptr<TIPCServerMox> server;
    CWBuffer buffer;
    KeymoxsvcLink link;
};

inline std::vector<std::string> Chunks(const std::string& text) {
    std::vector<std::string> chunks;
    for (const char c : text)
        chunks.emplace_back(1, c);
    return chunks;
}

// A pseudo-terminal standing in for the keyboard program's serial port.
struct Pty {
    Pty() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    int master = -1;
    int slave = -1;
};

} // namespace e2e
