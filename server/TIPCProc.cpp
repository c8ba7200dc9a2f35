#include "server/TIPCProc.h"

#include "Utils/TextForms.h"
#include "platform/Codec1251.h"
#include "server/KeymoxdUnit.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// The radio a command's radio field names: "1" is radio 1, anything else radio 2.
struct Radio {
    TCWPTTData& Data;
    TCWPortLine& Line;
    CWSendThreadSlot& Thread;
};

Radio RadioOf(std::string_view field) {
    if (field == "1")
        return {CWData1, CWLine1, CWSendThread1};
    return {CWData2, CWLine2, CWSendThread2};
}

// The fields of a '#' command; field 0 is the keyword. Two '#' in a row give
// an empty field; a '#' at the end adds none.
std::vector<std::string> Fields(std::string line) {
    std::replace(line.begin(), line.end(), '#', '\n');
    return SplitLines(line);
}

// A whole field as a number of type T: leading blanks, an optional sign (for
// signed types) and decimal digits; nothing for anything else.
template <class T> std::optional<T> Number(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    return ParseNumber<T>(text);
}

// Before the record is described anew or its port closed: the radio's keying
// stops (an element being keyed is completed) and its line is switched off,
// then a serial port that came through the broker goes back to it (unless the
// new description names the same descriptor again). A line that keys is never
// left on, nor a port closed under it.
void LeavePort(const Radio& radio, int keepHandle) {
    StopCWSend(radio.Thread, radio.Line);
    int leaving = -1;
    {
        std::lock_guard lock(radio.Data.Lock);
        SwitchPortLine(radio.Data, false);
        if (radio.Data.PortType == cwpttCOMPort && radio.Data.PortHandle != keepHandle)
            leaving = radio.Data.PortHandle;
    }
    if (leaving >= 0)
        CloseSerialPort(leaving);
}

void SetupComPort(const std::vector<std::string>& f) {
    const auto handle = Number<std::uint64_t>(f[2]);
    const auto pin = Number<std::int32_t>(f[3]);
    if (!handle || !pin)
        return; // the keyboard program always sends numbers: a garbled line is ignored
    // The descriptor's number in this process; only one the broker received counts.
    int fd = static_cast<std::int32_t>(static_cast<std::uint32_t>(*handle));
    if (!PortBroker || !PortBroker->Claim(fd))
        fd = -1;
    const Radio radio = RadioOf(f[1]);
    LeavePort(radio, fd);
    TCWPTTData& data = radio.Data;
    std::lock_guard lock(data.Lock);
    ClearCWPTTData(data);
    data.PortHandle = fd;
    // Read now, while the device is there: a failure names it.
    if (fd >= 0)
        data.PortName = SerialPortPath(fd);
    data.ControlPin = *pin;
    data.PortType = cwpttCOMPort;
    SwitchPortLine(data, false);
}

void SetupOmniRig(const std::vector<std::string>& f) {
    const auto pin = Number<std::int32_t>(f[3]);
    if (!pin)
        return;
    const Radio radio = RadioOf(f[1]);
    LeavePort(radio, -1);
    TCWPTTData& data = radio.Data;
    std::lock_guard lock(data.Lock);
    ClearCWPTTData(data);
    data.PortType = f[2] == "1" ? cwpttOmniRig : cwpttOmniRig_v2;
    data.ControlPin = *pin;
}

void SetupLpt(const std::vector<std::string>& f) {
    const auto pin = Number<std::int32_t>(f[3]);
    if (!pin)
        return;
    const Radio radio = RadioOf(f[1]);
    LeavePort(radio, -1);
    TCWPTTData& data = radio.Data;
    std::lock_guard lock(data.Lock);
    ClearCWPTTData(data);
    data.PortName = f[2];
    data.ControlPin = *pin;
    data.PortType = cwpttLPTPort;
    OpenPort(data);
    SwitchPortLine(data, false);
}

void ClosePortOf(const std::vector<std::string>& f) {
    const Radio radio = RadioOf(f[1]);
    // A serial descriptor is the broker's: it goes back there (a number it
    // does not hold may belong to something else by now).
    LeavePort(radio, -1);
    TCWPTTData& data = radio.Data;
    std::lock_guard lock(data.Lock);
    if (data.PortType == cwpttCOMPort)
        data.PortHandle = -1;
    else
        ClosePort(data);
}

void StartCW(const Radio& radio, const std::string& line) {
    StartKeying(radio.Thread, radio.Line, StrToIntFromTo(line, 10, 13),
                StrToIntFromTo(line, 14, 17) / 100.0, StrToIntFromTo(line, 18, 21) / 100.0,
                StrToIntFromTo(line, 22, 25) / 100.0,
                StrToIntFromTo(line, 26, std::numeric_limits<std::int32_t>::max()));
}

void SetSpeed(const Radio& radio, const std::string& line) {
    if (const auto thread = radio.Thread.Get())
        thread->NewCWSpeed = StrToIntFromTo(line, 11, 14);
}

// A '#' command with exactly `count` fields; any other count does nothing.
bool HasFields(const std::string& line, std::size_t count, std::vector<std::string>& fields) {
    fields = Fields(line);
    return fields.size() == count;
}

} // namespace

void TIPCProc::ReadEventProc(TIPCCustomMox& Sender) {
    for (const std::string& line : SplitLines(platform::cp1251ToUtf8(Sender.ReadString())))
        if (!ExecuteCommand(Sender, line))
            break;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string StrFromTo(std::string_view S, std::int32_t BeginPos, std::int32_t EndPos) {
    const std::int64_t first = std::max<std::int64_t>(BeginPos, 1) - 1;
    const std::int64_t last = std::min<std::int64_t>(EndPos, static_cast<std::int64_t>(S.size()));
    if (last <= first)
        return {};
    std::string_view part =
        S.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
    while (!part.empty() && IsBlank(part.front()))
        part.remove_prefix(1);
    while (!part.empty() && IsBlank(part.back()))
        part.remove_suffix(1);
    return std::string(part);
}

std::int32_t StrToIntFromTo(std::string_view S, std::int32_t BeginPos, std::int32_t EndPos) {
    return Number<std::int32_t>(StrFromTo(S, BeginPos, EndPos)).value_or(0);
}

bool ExecuteCommand(TIPCCustomMox& Sender, const std::string& Line) {
    std::vector<std::string> f;
    if (Line == "QUIT") {
        // Ends the main thread's message loop; text arriving later stays unread.
        Sender.SetOnReadEvent(nullptr);
        RequestQuit();
        return false;
    }
    if (Line.starts_with("SETUPCOMPORT#")) {
        if (HasFields(Line, 4, f))
            SetupComPort(f);
    } else if (Line.starts_with("SETUPOMNIRIG#")) {
        if (HasFields(Line, 4, f))
            SetupOmniRig(f);
    } else if (Line.starts_with("SETUPLPT#")) {
        if (HasFields(Line, 4, f))
            SetupLpt(f);
    } else if (Line.starts_with("CLOSEPORT#")) {
        if (HasFields(Line, 2, f))
            ClosePortOf(f);
    } else if (Line.starts_with("STARTCW1#")) {
        StartCW(RadioOf("1"), Line);
    } else if (Line.starts_with("STARTCW2#")) {
        StartCW(RadioOf("2"), Line);
    } else if (Line == "STOPCW1" || Line == "STOPCW2") {
        // Waits for the keying thread; commands arriving meanwhile stay queued
        // and run after this batch, in the order written. The ready reply in
        // the buffer then tells the keyboard program that the line is off.
        const Radio radio = RadioOf(Line == "STOPCW1" ? "1" : "2");
        CWBufferMailbox reply(CWMap);
        StopCWSendAndReply(radio.Thread, radio.Line, reply);
    } else if (Line.starts_with("SETSPEED1#")) {
        SetSpeed(RadioOf("1"), Line);
    } else if (Line.starts_with("SETSPEED2#")) {
        SetSpeed(RadioOf("2"), Line);
    } else if (Line == "CW_ON1" || Line == "CW_ON2" || Line == "CW_OFF1" || Line == "CW_OFF2") {
        const Radio radio = RadioOf(Line.ends_with('1') ? "1" : "2");
        // Keying by hand: a port that refuses it ends Keymoxd as keying does.
        if (!radio.Line.SetLevel(Line.starts_with("CW_ON")))
            radio.Line.KeyingFailed();
    }
    return true; // anything else is ignored
}
