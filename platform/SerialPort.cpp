#include "platform/SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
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

bool SetModemLines(int fd, int lines, bool on) {
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines) == 0;
}

SerialPort SerialPort::Open(const std::string& name) {
    const std::string path = SerialDevicePath(name);
    if (path.empty()) {
        errno = EINVAL;
        return {};
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return {};
    // A port must never sit on a standard stream's number: a stray 0 handed around
    // as "no handle" would otherwise switch it.
    if (fd.get() <= 2) {
        UniqueFd high(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
        const int saved = errno;
        fd = std::move(high);
        if (!fd) {
            errno = saved;
            return {};
        }
    }
    if (ioctl(fd.get(), TIOCEXCL) != 0) {
        const int saved = errno;
        fd.reset();
        errno = saved;
        return {};
    }
    SetModemLines(fd.get(), TIOCM_RTS, false);
    SetModemLines(fd.get(), TIOCM_DTR, false);
    return SerialPort(std::move(fd));
}

} // namespace platform
