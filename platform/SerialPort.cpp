#include "platform/SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace platform {

std::string SerialDevicePath(const std::string& name) {
    if (name.empty())
        return {};
    if (name.front() == '/')
        return name;
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    return "/dev/" + name;
}

namespace {

// HUPCL: the kernel drops RTS and DTR when the port's last descriptor closes,
// also when its holder is killed, so a keyed line never stays on.
bool SetHangUpOnClose(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    if ((settings.c_cflag & HUPCL) != 0)
        return true;
    settings.c_cflag |= HUPCL;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

bool SetModemLines(int fd, int lines, bool on, int& error) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines) == 0)
        return true;
    error = errno;
    return false;
}

bool SetModemLines(int fd, int lines, bool on) {
    int error = 0;
    return SetModemLines(fd, lines, on, error);
}

SerialPort SerialPort::failed(int error) {
    SerialPort port;
    port.error_ = error;
    return port;
}

SerialPort SerialPort::open(const std::string& name) {
    const std::string path = SerialDevicePath(name);
    if (path.empty())
        return failed(EINVAL);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return failed(errno);
    // A port must never sit on a standard stream's number: a stray 0 handed around
    // as "no handle" would otherwise switch it.
    if (fd.get() <= 2) {
        UniqueFd high(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
        if (!high)
            return failed(errno);
        fd = std::move(high);
    }
    if (ioctl(fd.get(), TIOCEXCL) != 0 || !SetHangUpOnClose(fd.get()))
        return failed(errno);
    SetModemLines(fd.get(), TIOCM_RTS, false);
    SetModemLines(fd.get(), TIOCM_DTR, false);
    return SerialPort(std::move(fd));
}

} // namespace platform
