#pragma once
// Serial lines: a port is named by a device name under /dev ("ttyUSB0") or by an
// absolute path ("/dev/serial/by-id/..."). A port is opened for this process alone
// and with its RTS and DTR lines off; only the modem lines are ever used.

#include "platform/UniqueFd.h"

#include <string>
#include <utility>

namespace platform {

// The device path of a port name; empty for a name that is neither a plain device
// name nor an absolute path (empty, ".", "..", or a relative path).
std::string SerialDevicePath(const std::string& name);

// Switches modem lines (TIOCM_RTS, TIOCM_DTR) of a serial descriptor on or off.
// False when the port refused; error then says why (EIO: the port has gone, as
// a USB adapter does when it is unplugged).
bool SetModemLines(int fd, int lines, bool on, int& error);
bool SetModemLines(int fd, int lines, bool on);

// An open serial port, closed when the object goes.
class SerialPort {
public:
    SerialPort() = default;

    // Opens the port read-write, non-blocking, not as controlling terminal, with
    // exclusive use (TIOCEXCL) and hang-up on last close (HUPCL: RTS and DTR drop
    // when the last descriptor closes, also when its holder dies), and clears RTS
    // and DTR at once (Linux raises both on open). The descriptor is never 0, 1 or 2.
    // On failure valid() is false and error() tells why (EINVAL for a bad name,
    // ENOTTY for a file that is no terminal).
    static SerialPort open(const std::string& name);

    bool valid() const { return static_cast<bool>(fd_); }
    int error() const { return error_; }
    int fd() const { return fd_.get(); }
    // Hands the descriptor over to the caller, who closes it.
    int release() { return fd_.release(); }
    void close() { fd_.reset(); }

private:
    explicit SerialPort(UniqueFd fd) : fd_(std::move(fd)) {}
    static SerialPort failed(int error);

    UniqueFd fd_;
    int error_ = 0;
};

} // namespace platform
