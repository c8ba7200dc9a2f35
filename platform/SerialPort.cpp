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

bool SetModemLines(int fd, int lines, bool on) {
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines) == 0;
}

SerialPort::~SerialPort() {
    close();
}

SerialPort::SerialPort(SerialPort&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SerialPort SerialPort::Open(const std::string& name) {
    const std::string path = SerialDevicePath(name);
    if (path.empty()) {
        errno = EINVAL;
        return {};
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    // A port must never sit on a standard stream's number: a stray 0 handed around
    // as "no handle" would otherwise switch it.
    if (fd <= 2) {
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int saved = errno;
        ::close(fd);
        if (high < 0) {
            errno = saved;
            return {};
        }
        fd = high;
    }
    SerialPort port(fd);
    if (ioctl(fd, TIOCEXCL) != 0 || !SetHangUpOnClose(fd)) {
        const int saved = errno;
        port.close();
        errno = saved;
        return {};
    }
    SetModemLines(fd, TIOCM_RTS, false);
    SetModemLines(fd, TIOCM_DTR, false);
    return port;
}

int SerialPort::release() {
    return std::exchange(fd_, -1);
}

void SerialPort::close() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

} // namespace platform
