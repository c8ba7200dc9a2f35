// Switches lines through the port unit, for tests that run it under the ioctl
// recorder:
//     port_line_helper com   a serial record on a pseudo-terminal
//     port_line_helper rig   rig lines, version 1 radio 2 and version 2 radio 1, each
//                            on a pseudo-terminal named in the rig server's settings
//                            file ($KEYMOX_RIG_SERVER_INI, written here)
// It prints what the test checks beside the log.

#include "harness/PseudoTerminal.h"
#include "ports/PortMox.h"
#include "server/OmniRigUnit.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/ioctl.h>

namespace {

int serialScenario() {
    PseudoTerminal pty;
    TCWPTTData data;
    data.NumberRadio = 1;
    data.PortType = cwpttCOMPort;
    data.PortName = pty.slavePath();
    data.ControlPin = RTS;
    OpenPort(data);
    std::printf("fd %d\n", data.PortHandle);
    SetPortLevel(data, true);
    SetPortLevel(data, false);
    data.ControlPin = DTR;
    SetPortLevel(data, true);
    SetPortLevel(data, false);
    data.ControlPin = None;
    SetPortLevel(data, true);

    // A handle of 0 is no port: standard input, here a terminal too, is never switched
    // or closed.
    const int other = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    dup2(other, 0);
    close(other);
    TCWPTTData zero;
    zero.PortType = cwpttCOMPort;
    zero.PortHandle = 0;
    zero.ControlPin = RTS;
    SetPortLevel(zero, true);
    ClosePort(zero);
    std::printf("stdin %s\n", fcntl(0, F_GETFD) >= 0 ? "open" : "closed");

    data.ControlPin = RTS;
    ClosePort(data);
    SetPortLevel(data, true);
    return 0;
}

// The lines of each terminal, read through descriptors of the helper's own (opened
// before the rig server takes the ports for itself).
void printLines(int first, int second) {
    int a = -1, b = -1;
    ioctl(first, TIOCMGET, &a);
    ioctl(second, TIOCMGET, &b);
    std::printf("lines %d %d\n", a, b);
}

TCWPTTData rigRecord(std::int32_t radio, TCWPTTPortType type, std::int32_t pin) {
    TCWPTTData data;
    data.NumberRadio = radio;
    data.PortType = type;
    data.ControlPin = pin;
    return data;
}

int rigScenario() {
    PseudoTerminal first, second;
    {
        std::ofstream ini(std::getenv("KEYMOX_RIG_SERVER_INI"));
        ini << "[Version1]\nRig2=" << first.slavePath()
            << "\n[Version2]\nRig1=" << second.slavePath() << "\n";
    }
    const int firstFd = open(first.slavePath().c_str(), O_RDWR | O_NOCTTY);
    const int secondFd = open(second.slavePath().c_str(), O_RDWR | O_NOCTTY);

    std::printf("connected %d %d\n", AddConnectToOmniRig(2, false) ? 1 : 0,
                AddConnectToOmniRig(1, true) ? 1 : 0);
    printLines(firstFd, secondFd);
    TCWPTTData v1 = rigRecord(2, cwpttOmniRig, RTS);
    TCWPTTData v2 = rigRecord(1, cwpttOmniRig_v2, DTR);
    SetPortLevel(v1, true);
    SetPortLevel(v2, true);
    printLines(firstFd, secondFd);
    SetPortLevel(v1, false);
    v2.ControlPin = None;
    SetPortLevel(v2, false);
    printLines(firstFd, secondFd);
    CloseConnectToOmniRig(2, false);
    CloseConnectToOmniRig(1, true);
    v2.ControlPin = DTR;
    SetPortLevel(v2, false); // no connection any more: nothing
    printLines(firstFd, secondFd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "com") == 0)
        return serialScenario();
    if (argc > 1 && std::strcmp(argv[1], "rig") == 0)
        return rigScenario();
    return 2;
}
