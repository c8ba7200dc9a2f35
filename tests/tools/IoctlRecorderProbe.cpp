// Switches the lines of a pseudo-terminal and prints what TIOCMGET reads:
//     ioctl_recorder_probe exit|signal|fork
// then ends by returning from main, by SIGTERM, or after a forked child has set DTR.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void get(int fd) {
    int lines = -1;
    ioctl(fd, TIOCMGET, &lines);
    std::printf("lines %d\n", lines);
}

} // namespace

int main(int argc, char** argv) {
    const char* ending = argc > 1 ? argv[1] : "exit";
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 2;
    const int fd = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return 2;
    std::printf("fd %d\n", fd);
    get(fd);
    int bits = TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &bits);
    get(fd);
    ioctl(fd, TIOCMBIS, &bits);
    bits = 0;
    ioctl(fd, TIOCMSET, &bits);
    get(fd);
    std::fflush(stdout);

    if (std::strcmp(ending, "signal") == 0) {
        std::raise(SIGTERM);
    } else if (std::strcmp(ending, "fork") == 0) {
        const pid_t child = fork();
        if (child == 0) {
            bits = TIOCM_DTR;
            ioctl(fd, TIOCMBIS, &bits);
            std::exit(0);
        }
        waitpid(child, nullptr, 0);
    }
    return 0;
}
