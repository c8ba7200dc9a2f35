#pragma once
// One control line (a keying line or a PTT line) and how to switch it: a serial
// port's RTS or DTR line, one pin of a parallel port through the driver library
// libinpout32.so, or the RTS or DTR bit of a radio through the rig server.

#include <cstdint>
#include <mutex>
#include <string>

enum TCWPTTPortType : std::uint8_t {
    cwpttNone,
    cwpttCOMPort,
    cwpttLPTPort,
    cwpttLPTN6TR,
    cwpttWinKey2,
    cwpttRadioPort,
    cwpttOmniRig,
    cwpttOmniRig_v2,
    cwpttPTTviaCAT,
    cwpttTCI,
    cwpttHamlib,
};

// ControlPin values of serial and rig lines.
inline constexpr std::int32_t RTS = 0;
inline constexpr std::int32_t DTR = 1;
inline constexpr std::int32_t None = 2;

struct TCWPTTData {
    bool Opened = false;          // kept for the callers; this unit neither reads nor writes it
    bool IsPTT = false;           // a PTT line (else a keying line): named in the open messages
    std::int32_t NumberRadio = 0; // 1 or 2: the rig of the rig kinds, and named in messages
    TCWPTTPortType PortType = cwpttNone;
    // Serial kinds: the port's file descriptor; parallel kinds: this process's number
    // of the loaded driver library. -1 = none; serial descriptors 0 and below are
    // never switched or closed.
    int PortHandle = -1;
    std::string PortName;      // "ttyUSB0", "/dev/serial/by-id/...", or LPT1, LPT2, LPT3
    std::uint16_t LPTBase = 0; // I/O base address of the parallel port; 0 = none
    // Serial and rig kinds: RTS, DTR or None; parallel kinds: the connector pin
    // (1 to 9, 14, 16, 17); -1 after clearing.
    std::int32_t ControlPin = -1;

    // Guards the record: every operation below holds it, so a line is never switched
    // while another thread opens or closes it. A caller that describes a record that
    // another thread may be switching holds it across the change.
    mutable std::recursive_mutex Lock;

    TCWPTTData() = default;
    // A copy takes the description, read under the source's lock, and a lock of its own.
    TCWPTTData(const TCWPTTData& other);
    TCWPTTData& operator=(const TCWPTTData& other);
};
using PCWPTTData = TCWPTTData*;

// Forgets the port: no kind, no name, no pin, no handle, no base. Opened, IsPTT and
// NumberRadio keep their values; an open port is not closed.
void ClearCWPTTData(TCWPTTData& data);
// Opens what the record names (serial and parallel kinds; others need no opening).
void OpenPort(TCWPTTData& data);
// Closes what OpenPort opened; the kind and base address stay.
void ClosePort(TCWPTTData& data);
// Sets the record's control line on (true) or off (false). The forms with
// `error` tell whether the port took the call: false when a serial port
// refused it, error then the system's reason. A record with nothing to switch
// succeeds, and so does a parallel port, whose driver reports nothing. A rig
// server's error reaches the caller as an exception.
void SetPortLevel(TCWPTTData& data, bool Lvl);
bool SetPortLevel(TCWPTTData& data, bool Lvl, int& error);
// Sets RTS (Pin 0) or DTR (Pin 1) of the serial descriptor.
void COMPinOn(TCWPTTData& data, std::int32_t Pin, bool SetLevel);
bool COMPinOn(TCWPTTData& data, std::int32_t Pin, bool SetLevel, int& error);
// Sets one parallel-port pin (1 to 9, 14, 16, 17), keeping the register's other bits.
void LPTPinOn(TCWPTTData& data, std::int32_t Pin, bool State);

// The driver library that OpenPort loads: libinpout32.so in the program's folder,
// unless a test names another file here (an empty path restores the default).
void SetInpOutLibraryPath(const std::string& path);
