// Stands in for Keymox where a test needs Keymoxd's parent: copied beside
// Keymoxd, it starts Keymoxd from its own folder as Keymox does, writes
// Keymoxd's process id as one line on standard output and waits until it is
// killed.

#include "platform/ModulePath.h"
#include "platform/Process.h"

#include <cstdio>
#include <unistd.h>

int main() {
    const std::string folder = platform::ModuleFolder();
    int error = 0;
    const pid_t keymoxd = platform::SpawnProcess(folder + "Keymoxd", {}, folder, error);
    if (keymoxd < 0) {
        std::fprintf(stderr, "cannot start Keymoxd: error %d\n", error);
        return 1;
    }
    std::printf("%d\n", static_cast<int>(keymoxd));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
