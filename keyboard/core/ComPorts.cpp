/*
 * Opens, hands over and closes the PTT and CW ports kept in two TCWPTTData records. OpenCOMPorts
 * closes both ports first and fills each record from its settings. It then opens PTT, opens CW or
 * lets it share PTT's descriptor, and gives the CW descriptor to the keying server through the
 * TPortHandOver callbacks. CloseCOMPorts undoes these steps.
 */
#include "keyboard/core/ComPorts.h"

#include "keyboard/core/KeymoxsvcLinkUnit.h"
#include "platform/SerialPort.h"

#include <cstdint>
#include <sys/ioctl.h>

std::int32_t SignalToControlPin(const std::string& Signal) {
    // Matching is exact, so "rts" or " RTS" gives None.
    if (Signal == "RTS" || Signal == "0")
        return RTS;
    if (Signal == "DTR" || Signal == "1")
        return DTR;
    return None;
}

namespace {

void Describe(TCWPTTData& Data, const TComPortSettings& Settings, bool IsPTT) {
    std::lock_guard lock(Data.Lock);
    Data.Opened = false;
    Data.IsPTT = IsPTT;
    Data.NumberRadio = 1;
    Data.PortType = cwpttCOMPort;
    // -1 marks a record with no descriptor, and OpenCOMPorts tests for it after each open.
    Data.PortHandle = -1;
    Data.PortName = Settings.PortName;
    Data.LPTBase = 0;
    Data.ControlPin = SignalToControlPin(Settings.Signal);
}

// A port without a name is not configured: nothing to open and nothing to
// report (an operator without a PTT line is told nothing at every start).
void OpenNamedPort(TCWPTTData& Data) {
    if (Data.PortName.empty()) {
        Data.PortType = cwpttNone;
        return;
    }
    OpenPort(Data);
}

} // namespace

void SetupComPort(TCWPTTData& CWData, bool CloseSourceHandle, const TPortHandOver& Link) {
    // From here on PortHandle holds the server's number rather than a local descriptor, which is
    // why CloseCOMPorts returns it with CloseDuplicateHandle instead of closing it.
    CWData.PortHandle = Link.DuplicateHandle(CWData.PortHandle, CloseSourceHandle);
    Link.SendCommand(TKeymoxsvcLink::SetupComPortCommand(1, CWData.PortHandle, CWData.ControlPin));
}

void OpenCOMPorts(TCWPTTData& CWData, TCWPTTData& PTTData, const TComPortSettings& CW,
                  const TComPortSettings& PTT, const TPortHandOver& Link) {
    CloseCOMPorts(CWData, PTTData, Link);
    Describe(CWData, CW, false);
    Describe(PTTData, PTT, true);
    OpenNamedPort(PTTData);
    if (PTTData.PortHandle != -1)
        PTTData.Opened = true;
    // Equal names share one open: if both are "/dev/ttyS0", only PTT is opened and CW gets a
    // second descriptor of it. If both are empty, PTT stays unopened and so CW stays closed too.
    if (CWData.PortName == PTTData.PortName) {
        if (PTTData.Opened) {
            CWData.PortHandle = PTTData.PortHandle;
            CWData.Opened = true;
            // false keeps PTT's own descriptor open, since the keyboard program still switches the
            // PTT line on it.
            SetupComPort(CWData, false, Link);
        }
    } else {
        OpenNamedPort(CWData);
        if (CWData.PortHandle != -1) {
            CWData.Opened = true;
            SetupComPort(CWData, true, Link);
        }
    }
    SetPortLevel(PTTData, false);
}

void LinesOff(TCWPTTData& CWData, TCWPTTData& PTTData) {
    // Where CW has a port of its own, the server holds that line, so only PTT is switched here.
    if (PTTData.Opened && CWData.Opened && CWData.PortName == PTTData.PortName)
        COMPinOn(PTTData, CWData.ControlPin, false);
    SetPortLevel(PTTData, false);
}

void CWLineOffWithoutServer(TCWPTTData& CWData, TCWPTTData& PTTData) {
    if (!CWData.Opened)
        return;
    if (CWData.PortName == PTTData.PortName) {
        if (PTTData.Opened)
            COMPinOn(PTTData, CWData.ControlPin, false);
        return;
    }
    // Opening switches both lines off at once; the explicit call is for the
    // record of what was switched.
    const platform::SerialPort Port = platform::SerialPort::open(CWData.PortName);
    if (Port.valid())
        platform::SetModemLines(Port.fd(), TIOCM_RTS | TIOCM_DTR, false);
}

void LinesOffWithoutServer(TCWPTTData& CWData, TCWPTTData& PTTData) {
    CWLineOffWithoutServer(CWData, PTTData);
    LinesOff(CWData, PTTData);
}

void CloseCOMPorts(TCWPTTData& CWData, TCWPTTData& PTTData, const TPortHandOver& Link) {
    // The lines go off before either port is closed or taken back.
    LinesOff(CWData, PTTData);
    ClosePort(PTTData);
    // After the hand-over the CW descriptor is the server's, never ours to close.
    if (CWData.PortHandle != -1)
        Link.CloseDuplicateHandle(CWData.PortHandle);
    CWData.PortHandle = -1;
    ClearCWPTTData(CWData);
    ClearCWPTTData(PTTData);
}
