// Keys what the character buffer of channel ID argv[1] carries on the RTS line
// of the serial device argv[2] (a pseudo-terminal in the tests) at 600
// characters per minute, through the port unit, until the end mark.
// Exit code 0 when the keying thread ended by itself.

#include "Utils/CWBuffer.h"
#include "ports/PortMox.h"
#include "server/CWSendThread.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

class PortLine : public CWLine {
public:
    explicit PortLine(TCWPTTData& data) : data_(data) {}
    bool SetLevel(bool on) override {
        SetPortLevel(data_, on);
        return true;
    }

private:
    TCWPTTData& data_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: keying_pty_helper <channel id> <device>\n");
        return 2;
    }
    TCWPTTData data;
    data.NumberRadio = 1;
    data.PortType = cwpttCOMPort;
    data.ControlPin = RTS;
    data.PortHandle = ::open(argv[2], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (data.PortHandle < 0)
        return 3;
    PortLine line(data);
    CWSendThreadSlot slot;
    const auto thread = StartCWSend(
        slot, line, std::make_shared<CWBufferMailbox>(std::make_shared<CWBuffer>(argv[1])), 600,
        3.0, 1.0, 3.0, 0);
    thread->WaitFor();
    ClosePort(data);
    return thread->FatalException().empty() ? 0 : 1;
}
