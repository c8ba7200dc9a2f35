// The whole keying road through the real Keymoxd: the test plays the keyboard
// program (channel server end, character buffer, port hand-over), Keymoxd keys a
// pseudo-terminal's RTS line under the ioctl recorder or a parallel-port pin on
// the in-memory driver, and the logs show what the line did.

#include "tests/e2e/KeyboardSide.h"
#include "tests/e2e/KeyedPattern.h"
#include "tests/e2e/KeymoxdCopy.h"

#include "Utils/CWBuffer.h"
#include "Utils/KeymoxsvcLink.h"
#include "platform/Timing.h"
#include "tests/support/RecorderRun.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>

using namespace e2e;

namespace {

const std::string kEnd = "\x14";
// 300 characters per minute: dot and element gap 20 ms, dash and letter gap 60 ms.
const std::string kStart300 = "STARTCW1#0300030001000300";
constexpr double kDotMs = 20;

using Edge = keymox_test::LineSwitch;
using keymox_test::LevelChanges;

void ExpectKeyed(const std::vector<Edge>& switches, const std::string& pattern) {
    ExpectKeyedPattern(switches, pattern, kDotMs);
}

// The RTS switching of one descriptor of one process in a recorder log.
std::vector<Edge> RtsSwitches(const std::string& log, int pid, int fd) {
    return keymox_test::LineSwitches(keymox_test::ReadIoctlLog(log), TIOCM_RTS, pid, fd);
}

// Pin 17 of LPT1 in the in-memory driver's log: bit 3 of the control register,
// inverted on the connector. The driver's registers start at 0, which reads as
// pin 17 on until the port is opened and the pin set off.
std::vector<Edge> Pin17Switches(const std::string& log) {
    std::vector<Edge> switches;
    std::ifstream in(log);
    std::int64_t ns;
    unsigned port, value;
    while (in >> ns >> port >> value) {
        const bool on = (value & 8) == 0;
        if (port == 0x378 + 2 && (!switches.empty() || !on))
            switches.push_back({ns, on});
    }
    return switches;
}

std::vector<std::string> UnderRecorder(const std::string& log) {
    return {std::string("LD_PRELOAD=") + KEYMOX_IOCTL_RECORDER, "KEYMOX_IOCTL_LOG=" + log,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

} // namespace

TEST(KeyingRoad, KeysParisOnAHandedOverSerialPortsRts) {
    KeymoxdCopy copy;
    const std::string log = copy.File("ioctl.log");
    KeyboardSide keyboard(copy);
    const pid_t pid = copy.Start(UnderRecorder(log));
    ASSERT_TRUE(Connected(keyboard.server));

    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const int port = keyboard.link.DuplicateHandle(pty.slave, false);
    ASSERT_GE(port, 0);
    EXPECT_EQ(keyboard.link.ServerProcess(), pid);
    keyboard.Send("SETUPCOMPORT#1#" + std::to_string(port) + "#0");
    keyboard.Send(kStart300 + "0");
    std::vector<std::string> chunks = Chunks("PARIS");
    chunks.push_back(kEnd);
    ASSERT_TRUE(keyboard.Feed(chunks));
    ASSERT_TRUE(keyboard.WaitReady());
    keyboard.EndTransmission();
    // Closing the ports takes the handle back; then the keyboard program ends Keymoxd.
    EXPECT_TRUE(keyboard.link.CloseDuplicateHandle(port));
    keyboard.Send("QUIT");
    ASSERT_EQ(copy.WaitExit(pid), 0);

    ExpectKeyed(RtsSwitches(log, pid, port), ".--. .- .-. .. ...");
}

TEST(KeyingRoad, KeysParisOnAParallelPortPin) {
    KeymoxdCopy copy;
    copy.AddFile(INPOUT_MEMORY, "libinpout32.so");
    const std::string log = copy.File("inpout.log");
    KeyboardSide keyboard(copy);
    const pid_t pid = copy.Start({"KEYMOX_INPOUT_LOG=" + log});
    ASSERT_TRUE(Connected(keyboard.server));

    keyboard.Send("SETUPLPT#1#LPT1#17");
    keyboard.Send(kStart300 + "0");
    std::vector<std::string> chunks = Chunks("PARIS");
    chunks.push_back(kEnd);
    ASSERT_TRUE(keyboard.Feed(chunks));
    ASSERT_TRUE(keyboard.WaitReady());
    keyboard.EndTransmission();
    keyboard.Send("QUIT");
    ASSERT_EQ(copy.WaitExit(pid), 0);
    EXPECT_EQ(copy.Errors(0), "");

    ExpectKeyed(Pin17Switches(log), ".--. .- .-. .. ...");
}

TEST(KeyingRoad, AKeyboardSideKilledMidTransmissionLeavesTheLineOff) {
    KeymoxdCopy copy;
    const std::string log = copy.File("ioctl.log");
    const pid_t pid = copy.Start(UnderRecorder(log));
    testsupport::Pipe started, port;

    // The keyboard side in a process of its own, keying text that never ends.
    const pid_t keyboardPid = testsupport::Fork([&] {
        KeyboardSide keyboard(copy);
        Pty pty;
        if (!Connected(keyboard.server) || pty.slave < 0)
            return 1;
        const int remote = keyboard.link.DuplicateHandle(pty.slave, false);
        port.sendValue(remote);
        keyboard.Send("SETUPCOMPORT#1#" + std::to_string(remote) + "#0");
        keyboard.Send(kStart300 + "0");
        const auto chunks = Chunks("PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS");
        if (!keyboard.Feed({chunks.begin(), chunks.begin() + 3}))
            return 2;
        started.send();
        keyboard.Feed({chunks.begin() + 3, chunks.end()});
        return 3;
    });
    const int remote = port.receiveValue<int>();
    ASSERT_GE(remote, 0);
    ASSERT_EQ(started.receive(), 'x');
    ::kill(keyboardPid, SIGKILL);
    const std::int64_t killedAt = platform::MonotonicNs();
    ASSERT_EQ(testsupport::Join(keyboardPid), 128 + SIGKILL);

    // Only time can show that the line stays off: a few letters' worth.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(copy.StillRunning(pid));
    // Ended by a signal, Keymoxd still ends in order.
    ::kill(pid, SIGTERM);
    ASSERT_EQ(copy.WaitExit(pid), 0);

    const std::vector<Edge> edges = LevelChanges(RtsSwitches(log, pid, remote));
    ASSERT_GE(edges.size(), 2u);
    EXPECT_FALSE(edges.back().on);
    // The letter being keyed, and at most the one already in the buffer, end
    // the keying: the longest of them (P, with its letter gap) is 200 ms.
    EXPECT_LE((edges.back().ns - killedAt) / 1e6, 2 * 200 + 300);

    // A new keyboard side starts Keymoxd again from the same folder, and it answers.
    KeyboardSide again(copy);
    const pid_t next = copy.Start();
    ASSERT_TRUE(Connected(again.server));
    again.Send("SETUPLPT#1#LPT1#17");
    again.Send("QUIT");
    EXPECT_EQ(copy.WaitExit(next), 0);
}

TEST(KeyingRoad, EndingKeymoxdWhileItKeysOrTunesLeavesTheLineOff) {
    for (const char* how : {"QUIT", "SIGTERM"}) {
        SCOPED_TRACE(how);
        KeymoxdCopy copy;
        const std::string log = copy.File("ioctl.log");
        KeyboardSide keyboard(copy);
        const pid_t pid = copy.Start(UnderRecorder(log));
        ASSERT_TRUE(Connected(keyboard.server));
        Pty pty;
        const int port = keyboard.link.DuplicateHandle(pty.slave, false);
        ASSERT_GE(port, 0);
        keyboard.Send("SETUPCOMPORT#1#" + std::to_string(port) + "#0");
        // Tuning holds the line on; keying a letter with no end goes on meanwhile.
        keyboard.Send("CW_ON1");
        keyboard.Send("STARTCW1#0030030001000300");
        // The second chunk goes in once Keymoxd keys the first one's dash (600 ms).
        ASSERT_TRUE(keyboard.Feed({"T", "E"}));
        if (std::string(how) == "QUIT")
            keyboard.Send("QUIT");
        else
            ::kill(pid, SIGTERM);
        ASSERT_EQ(copy.WaitExit(pid), 0);
        const std::vector<Edge> edges = LevelChanges(RtsSwitches(log, pid, port));
        ASSERT_FALSE(edges.empty());
        EXPECT_FALSE(edges.back().on);
    }
}

TEST(KeyingRoad, AHandOverWithoutAServerGivesNoPort) {
    KeymoxdCopy copy; // never started
    KeymoxsvcLink link(copy.Path());
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    EXPECT_EQ(link.DuplicateHandle(pty.slave, true, 100), -1);
    EXPECT_EQ(::fcntl(pty.slave, F_GETFD), -1) << "the source is closed all the same";
    pty.slave = -1;
    EXPECT_EQ(link.DuplicateHandle(-1, false, 100), -1);
    EXPECT_FALSE(link.CloseDuplicateHandle(-1));
}
