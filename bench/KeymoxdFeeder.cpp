// Plays the keyboard program, through its own link to the keying server, for
// the keying benchmark: starts a copy of Keymoxd under the ioctl recorder,
// hands it a pseudo-terminal as its keying port, starts keying at the given
// speed and priority, feeds the text one character at a time through the
// character buffer, waits for the end of the transmission and ends Keymoxd, so
// that the recorder's log holds every edge. It also measures Keymoxd's share of
// one CPU in three stretches: connected with the port set up and nothing
// started (IDLE seconds), keying started with nothing to key (IDLE seconds
// again), and keying the text; it prints them in percent as one line "cpu IDLE
// WAITING KEYING".
//
// Usage: keymox_bench_feeder RECORDER LOG TEXT CPM PRIORITY IDLE
// (KEYMOX_BIN_DIR names the folder holding Keymoxd).

#include "harness/Feeding.h"

#include "bench/ProcessCpu.h"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace e2e;

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "keymox_bench_feeder: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7)
        return fail("usage: keymox_bench_feeder RECORDER LOG TEXT CPM PRIORITY IDLE");
    const std::string recorder = argv[1], log = argv[2], text = argv[3];
    const int cpm = std::atoi(argv[4]);
    const int priority = std::atoi(argv[5]);
    const std::chrono::duration<double> idle(std::atof(argv[6]));

    KeymoxdCopy copy;
    TKeymoxsvcLink keyboard(copy.Folder());
    Load(keyboard);
    const pid_t pid = copy.Start({"LD_PRELOAD=" + recorder, "KEYMOX_IOCTL_LOG=" + log});
    if (!Connected(keyboard))
        return fail("Keymoxd did not connect");
    Pty pty;
    if (pty.slave < 0)
        return fail("no pseudo-terminal");
    const int port = keyboard.Keymoxsvc_DuplicateHandle(pty.slave, false);
    if (port < 0)
        return fail("the port could not be handed over");
    keyboard.SendCommandToKeymoxsvc(TKeymoxsvcLink::SetupComPortCommand(1, port, 0));
    const bench::CpuShare idleCpu(pid);
    std::this_thread::sleep_for(idle);
    const double idlePercent = idleCpu.Percent();

    // Dash 3.00, element gap 1.00 and letter gap 3.00 dots.
    keyboard.SendCommandToKeymoxsvc(
        TKeymoxsvcLink::StartCWCommand(1, cpm, 300, 100, 300, priority));
    const bench::CpuShare waitingCpu(pid);
    std::this_thread::sleep_for(idle);
    const double waitingPercent = waitingCpu.Percent();

    std::vector<std::string> chunks = Chunks(text);
    chunks.push_back("\x14"); // the end mark
    const bench::CpuShare keyingCpu(pid);
    if (!Feed(keyboard, chunks) || !WaitReady(keyboard))
        return fail("Keymoxd stopped taking text");
    std::printf("cpu %.2f %.2f %.2f\n", idlePercent, waitingPercent, keyingCpu.Percent());
    if (!EndTransmission(keyboard))
        return fail("Keymoxd did not confirm the stop");
    keyboard.Keymoxsvc_CloseDuplicateHandle(port);
    keyboard.DeinitKeymoxsvc();
    return copy.WaitExit(pid) == 0 ? 0 : fail("Keymoxd did not end cleanly");
}
