// Runs a program where no pidfd can be had: pidfd_open fails with ENOSYS for
// it and everything it starts, as on a kernel before 5.3.
//     keymox_no_pidfd PROGRAM [ARGUMENT...]

#include "tests/tools/NoPidfdFilter.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: keymox_no_pidfd PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (!keymox_test::RefusePidfdOpen()) {
        std::perror("keymox_no_pidfd: the filter could not be installed");
        return 126;
    }
    ::execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
