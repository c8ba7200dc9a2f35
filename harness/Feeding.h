#pragma once
// What the keyboard program's send thread does with its link to Keymoxd,
// reduced to what the end-to-end tests and the keying benchmark need: chunks
// fed one at a time through the character buffer, the wait for the end
// reply, and the end of a transmission. They drive the keyboard program's own
// link, TKeymoxsvcLink, made for a copy of Keymoxd that they start themselves.
// A pseudo-terminal stands in for the serial port.

#include "harness/KeymoxdCopy.h"

#include "keyboard/core/GetCharThread.h"
#include "keyboard/core/KeymoxsvcLinkUnit.h"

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

// The link's channel end and buffer for the copy; the test starts Keymoxd.
inline void Load(TKeymoxsvcLink& link) {
    link.LoadKeymoxsvc(true);
}

// Waits until Keymoxd has connected to the link's channel end.
inline bool Connected(const TKeymoxsvcLink& link) {
    return Connected(link.KeymoxsvcIPCServer());
}

// Each chunk goes into the buffer once Keymoxd has emptied it.
inline bool Feed(TSendLink& link, const std::vector<std::string>& chunks) {
    for (const std::string& chunk : chunks) {
        if (!PollFor(kPatienceMs, [&] { return link.KeymoxsvcReadFromMapFile() == ""; }))
            return false;
        link.KeymoxsvcWriteToMapFile(chunk);
    }
    return true;
}

// Keymoxd has written its end reply "(R".
inline bool WaitReady(TSendLink& link) {
    return PollFor(kPatienceMs, [&] {
        return link.KeymoxsvcReadFromMapFile() == std::string(CWBuffer::ReadyReply);
    });
}

// Stops the keying as the keyboard program does at the end of every
// transmission: the buffer emptied (so that no earlier reply passes for the
// answer), the stop sent, Keymoxd's "(R" (its line is off) waited for as long
// as the send thread waits, and the buffer emptied again. False when the
// answer did not come.
inline bool EndTransmission(TSendLink& link) {
    link.ClearTXBuffer();
    link.SendCommandToKeymoxsvc(TKeymoxsvcLink::StopCWCommand(1));
    const bool confirmed = PollFor(TGetCharThread::StopConfirmMs, [&] {
        return link.KeymoxsvcReadFromMapFile() == std::string(CWBuffer::ReadyReply);
    });
    link.ClearTXBuffer();
    return confirmed;
}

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
