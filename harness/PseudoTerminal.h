#pragma once
// A pseudo-terminal for tests: the master end held open, the slave's path to open.

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

class PseudoTerminal {
public:
    PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_ = ptsname(master_);
    }
    ~PseudoTerminal() { hangUp(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    const std::string& slavePath() const { return slave_; }
    // Closes the master end: the terminal is hung up and its path goes, as a
    // serial port does when its USB adapter is unplugged.
    void hangUp() {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

private:
    int master_;
    std::string slave_;
};
