// The keying benchmark's whole road: the real Keymox, under the X server of
// DISPLAY, keys a text through its send thread and Keymoxd onto a
// pseudo-terminal under the ioctl recorder. It starts Keymox from a folder of
// its own, measures Keymoxd's share of one CPU while connected and idle (IDLE
// seconds), types the text and "[RX]" into the send window, presses TX,
// measures Keymoxd's share over the text's nominal keying time (KEYING
// milliseconds), waits some more for a late end, and closes the window. Prints
// "cpu IDLE KEYING" in percent. The recorder writes its log when a program
// ends: once both have, LOG receives it.
//
// Usage: keymox_bench_road RECORDER LOG TEXT CPM IDLE KEYING
// (KEYMOX_BIN_DIR names the folder holding Keymox and Keymoxd).

#include "bench/ProcessCpu.h"
#include "harness/KeymoxDesk.h"
#include "platform/ModulePath.h"
#include "platform/Process.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace e2e;

namespace {

// The PTT delays: short, the benchmark looks at the CW line only.
constexpr int TxDelayMs = 50;
constexpr int RxDelayMs = 50;
// Time given to a transmission beyond its nominal length, for lateness.
constexpr std::chrono::milliseconds SpareTime{3000};

int fail(const char* what) {
    std::fprintf(stderr, "keymox_bench_road: %s\n", what);
    return 1;
}

// The process running exactly `path`; 0 when there is none.
pid_t ProcessRunning(const std::string& path) {
    for (const pid_t pid : platform::ListProcesses())
        if (platform::ProcessExePath(pid) == path)
            return pid;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7)
        return fail("usage: keymox_bench_road RECORDER LOG TEXT CPM IDLE KEYING");
    const std::string recorder = argv[1], log = argv[2], text = argv[3];
    const int cpm = std::atoi(argv[4]);
    const std::chrono::duration<double> idle(std::atof(argv[5]));
    const std::chrono::milliseconds keying(std::atoi(argv[6]) + TxDelayMs + RxDelayMs);

    Desk desk;
    if (!desk.usable())
        return fail("no X display");
    // Dash 3.00 dots, as in the benchmark's other rows.
    KeymoxRun run(recorder, {cpm, TxDelayMs, RxDelayMs, 3.0}, false);
    if (run.Start() <= 0)
        return fail("Keymox did not start");
    KeymoxWindow window;
    if (!window.Open(desk, run.pid))
        return fail("Keymox showed no window, or its buttons were not found");
    pid_t server = 0;
    if (!WaitForCondition(kPatienceMs,
                          [&] { return (server = ProcessRunning(run.copy.Path())) != 0; }))
        return fail("Keymox started no Keymoxd");

    const bench::CpuShare idleCpu(server);
    std::this_thread::sleep_for(idle);
    const double idlePercent = idleCpu.Percent();

    const bench::CpuShare keyingCpu(server);
    window.TypeAndSend(desk, text + "[RX]");
    std::this_thread::sleep_for(keying);
    std::printf("cpu %.2f %.2f\n", idlePercent, keyingCpu.Percent());
    std::this_thread::sleep_for(SpareTime);

    const platform::PidFd serverEnd(server);
    desk.Close(window.window);
    if (run.copy.WaitExit(run.pid) != 0)
        return fail("Keymox did not end cleanly");
    if (!serverEnd.waitEnded(static_cast<int>(kPatienceMs)))
        return fail("Keymoxd did not end");
    std::filesystem::copy_file(run.Log(), log, std::filesystem::copy_options::overwrite_existing);
    return 0;
}
