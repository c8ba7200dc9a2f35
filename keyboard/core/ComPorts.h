#pragma once
// The main form's two control lines without the form: the PTT port, which the
// keyboard program switches itself around every transmission, and the CW
// keying port, which it opens and hands to the keying server. When both name
// the same port it is opened once: the server gets a second descriptor of it
// and keys its line while the keyboard program switches the other.

#include "ports/PortMox.h"

#include <cstdint>
#include <functional>
#include <string>

// A port's settings ("COMPort" and "Signal" of its section).
struct TComPortSettings {
    std::string PortName;
    std::string Signal;
};

// What the ports need of the link to the keying server.
struct TPortHandOver {
    // Hands a descriptor to the server: its number there, or -1. With
    // closeSource ours is closed whatever happens.
    std::function<int(int fd, bool closeSource)> DuplicateHandle;
    // Takes a number handed over back and closes it in the server; nothing for -1.
    std::function<void(int remoteFd)> CloseDuplicateHandle;
    std::function<void(const std::string& command)> SendCommand;
};

// "RTS" or "0": RTS; "DTR" or "1": DTR; anything else (exact and
// case-sensitive): no line.
std::int32_t SignalToControlPin(const std::string& Signal);

// Closes both ports, then opens them from the settings: the PTT port first,
// the CW port (or a second descriptor of the PTT port when the names are
// equal) handed to the keying server; the PTT line off. A port without a
// name is left closed without a message; one that cannot be opened is
// reported by the port unit.
void OpenCOMPorts(TCWPTTData& CWData, TCWPTTData& PTTData, const TComPortSettings& CW,
                  const TComPortSettings& PTT, const TPortHandOver& Link);

// Hands the CW descriptor to the keying server and tells it which line to key.
void SetupComPort(TCWPTTData& CWData, bool CloseSourceHandle, const TPortHandOver& Link);

// Switches off the lines the keyboard program holds: the CW line where CW
// shares the PTT port (the keying server has the CW line of a port of its
// own), then PTT.
void LinesOff(TCWPTTData& CWData, TCWPTTData& PTTData);

// When no keying server confirms that the CW line is off (it has died, or
// hung and been ended): the CW line off without it. Where CW shares the PTT
// port, on our own descriptor of that port. A CW port of its own went with
// the server's descriptor, and a port that keeps its lines as they were when
// that descriptor closed (a pseudo-terminal, some adapters) would go on
// keying: it is opened again for a moment, which switches its lines off.
void CWLineOffWithoutServer(TCWPTTData& CWData, TCWPTTData& PTTData);

// After the keying server has died, when nobody is left to confirm a stop:
// the CW line off first (CWLineOffWithoutServer), then PTT.
void LinesOffWithoutServer(TCWPTTData& CWData, TCWPTTData& PTTData);

// The lines off (LinesOff: a pseudo-terminal and some adapters keep a line
// as it was when the port closes), the PTT port closed, the CW port taken
// back from the keying server (which switches it off and closes it), and
// both records cleared.
void CloseCOMPorts(TCWPTTData& CWData, TCWPTTData& PTTData, const TPortHandOver& Link);
