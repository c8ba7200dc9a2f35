// The whole keying road through the real Keymoxd: the test drives the keyboard
// program's own link (channel server end, character buffer, port hand-over),
// Keymoxd keys a pseudo-terminal's RTS line under the ioctl recorder or a
// parallel-port pin on the in-memory driver, and the logs show what the line did.

#include "harness/Feeding.h"
#include "harness/KeymoxdCopy.h"
#include "tests/e2e/KeyedPattern.h"

#include "Utils/CWBuffer.h"
#include "Utils/KeymoxsvcLink.h"
#include "harness/RecorderRun.h"
#include "platform/SerialPort.h"
#include "platform/Timing.h"

#include <chrono>
#include <cstdio>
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

std::vector<Edge> DtrSwitches(const std::string& log, int pid, int fd) {
    return keymox_test::LineSwitches(keymox_test::ReadIoctlLog(log), TIOCM_DTR, pid, fd);
}

// The last call on a line is an explicit off, made at or after `fromNs`.
void ExpectLastCallOff(const std::vector<Edge>& switches, std::int64_t fromNs = 0) {
    ASSERT_FALSE(switches.empty());
    EXPECT_FALSE(switches.back().on) << "the last call is an explicit off";
    EXPECT_GE(switches.back().ns, fromNs);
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
    TKeymoxsvcLink keyboard(copy.Folder());
    Load(keyboard);
    const pid_t pid = copy.Start(UnderRecorder(log));
    ASSERT_TRUE(Connected(keyboard));

    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const int port = keyboard.Keymoxsvc_DuplicateHandle(pty.slave, false);
    ASSERT_GE(port, 0);
    EXPECT_EQ(keyboard.KeymoxsvcProcessId(), pid);
    keyboard.SendCommandToKeymoxsvc(TKeymoxsvcLink::SetupComPortCommand(1, port, 0));
    keyboard.SendCommandToKeymoxsvc(kStart300 + "0");
    std::vector<std::string> chunks = Chunks("PARIS");
    chunks.push_back(kEnd);
    ASSERT_TRUE(Feed(keyboard, chunks));
    ASSERT_TRUE(WaitReady(keyboard));
    EXPECT_TRUE(EndTransmission(keyboard)) << "the stop confirmed";
    // Closing the ports takes the handle back; then the keyboard program ends Keymoxd.
    EXPECT_TRUE(keyboard.Keymoxsvc_CloseDuplicateHandle(port));
    keyboard.SendCommandToKeymoxsvc("QUIT");
    ASSERT_EQ(copy.WaitExit(pid), 0);

    ExpectKeyed(RtsSwitches(log, pid, port), ".--. .- .-. .. ...");
}

TEST(KeyingRoad, KeysParisOnAParallelPortPin) {
    KeymoxdCopy copy;
    copy.AddFile(INPOUT_MEMORY, "libinpout32.so");
    const std::string log = copy.File("inpout.log");
    TKeymoxsvcLink keyboard(copy.Folder());
    Load(keyboard);
    const pid_t pid = copy.Start({"KEYMOX_INPOUT_LOG=" + log});
    ASSERT_TRUE(Connected(keyboard));

    keyboard.SendCommandToKeymoxsvc("SETUPLPT#1#LPT1#17");
    keyboard.SendCommandToKeymoxsvc(kStart300 + "0");
    std::vector<std::string> chunks = Chunks("PARIS");
    chunks.push_back(kEnd);
    ASSERT_TRUE(Feed(keyboard, chunks));
    ASSERT_TRUE(WaitReady(keyboard));
    EXPECT_TRUE(EndTransmission(keyboard)) << "the stop confirmed";
    keyboard.SendCommandToKeymoxsvc("QUIT");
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
        TKeymoxsvcLink keyboard(copy.Folder());
        Load(keyboard);
        Pty pty;
        if (!Connected(keyboard) || pty.slave < 0)
            return 1;
        const int remote = keyboard.Keymoxsvc_DuplicateHandle(pty.slave, false);
        port.sendValue(remote);
        keyboard.SendCommandToKeymoxsvc(TKeymoxsvcLink::SetupComPortCommand(1, remote, 0));
        keyboard.SendCommandToKeymoxsvc(kStart300 + "0");
        const auto chunks = Chunks("PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS");
        if (!Feed(keyboard, {chunks.begin(), chunks.begin() + 3}))
            return 2;
        started.send();
        Feed(keyboard, {chunks.begin() + 3, chunks.end()});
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
    // the keying: the longest of them (P, with its letter gap) is 200 ms,
    // against the seconds of text still to come. The bound leaves room for a
    // busy machine's late wake-ups.
    EXPECT_LE((edges.back().ns - killedAt) / 1e6, 2 * 200 + 2000);

    // A new keyboard side starts Keymoxd again from the same folder, and it answers.
    TKeymoxsvcLink again(copy.Folder());
    Load(again);
    const pid_t next = copy.Start();
    ASSERT_TRUE(Connected(again));
    again.SendCommandToKeymoxsvc("SETUPLPT#1#LPT1#17");
    again.SendCommandToKeymoxsvc("QUIT");
    EXPECT_EQ(copy.WaitExit(next), 0);
}

TEST(KeyingRoad, EndingKeymoxdWhileItKeysOrTunesLeavesTheLineOff) {
    for (const char* how : {"QUIT", "SIGTERM"}) {
        SCOPED_TRACE(how);
        KeymoxdCopy copy;
        const std::string log = copy.File("ioctl.log");
        TKeymoxsvcLink keyboard(copy.Folder());
        Load(keyboard);
        const pid_t pid = copy.Start(UnderRecorder(log));
        ASSERT_TRUE(Connected(keyboard));
        Pty pty;
        const int port = keyboard.Keymoxsvc_DuplicateHandle(pty.slave, false);
        ASSERT_GE(port, 0);
        keyboard.SendCommandToKeymoxsvc(TKeymoxsvcLink::SetupComPortCommand(1, port, 0));
        // Tuning holds the line on; keying a letter with no end goes on meanwhile.
        keyboard.SendCommandToKeymoxsvc("CW_ON1");
        keyboard.SendCommandToKeymoxsvc("STARTCW1#0030030001000300");
        // The second chunk goes in once Keymoxd keys the first one's dash (600 ms).
        ASSERT_TRUE(Feed(keyboard, {"T", "E"}));
        if (std::string(how) == "QUIT")
            keyboard.SendCommandToKeymoxsvc("QUIT");
        else
            ::kill(pid, SIGTERM);
        ASSERT_EQ(copy.WaitExit(pid), 0);
        const std::vector<Edge> edges = LevelChanges(RtsSwitches(log, pid, port));
        ASSERT_FALSE(edges.empty());
        EXPECT_FALSE(edges.back().on);
        // Both lines of the port it still held, before the port's close.
        ExpectLastCallOff(RtsSwitches(log, pid, port));
        ExpectLastCallOff(DtrSwitches(log, pid, port));
    }
}

TEST(KeyingRoad, APortTakenBackMidElementHasItsLineSwitchedOffBeforeItGoes) {
    KeymoxdCopy copy;
    const std::string log = copy.File("ioctl.log");
    TKeymoxsvcLink keyboard(copy.Folder());
    Load(keyboard);
    const pid_t pid = copy.Start(UnderRecorder(log));
    ASSERT_TRUE(Connected(keyboard));
    Pty pty;
    const int port = keyboard.Keymoxsvc_DuplicateHandle(pty.slave, false);
    ASSERT_GE(port, 0);
    keyboard.SendCommandToKeymoxsvc(TKeymoxsvcLink::SetupComPortCommand(1, port, 0));
    keyboard.SendCommandToKeymoxsvc("STARTCW1#0030030001000300");
    // The second chunk goes in as Keymoxd keys the first one's dash (600 ms).
    ASSERT_TRUE(Feed(keyboard, {"T", "E"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::int64_t takenAt = platform::MonotonicNs();
    EXPECT_TRUE(keyboard.Keymoxsvc_CloseDuplicateHandle(port));
    const std::int64_t backAt = platform::MonotonicNs();
    keyboard.SendCommandToKeymoxsvc("QUIT");
    ASSERT_EQ(copy.WaitExit(pid), 0);

    const std::vector<Edge> switches = RtsSwitches(log, pid, port);
    const std::vector<Edge> edges = LevelChanges(switches);
    ASSERT_GE(edges.size(), 2u);
    EXPECT_TRUE(edges[edges.size() - 2].on && edges[edges.size() - 2].ns < takenAt)
        << "the dash was being keyed when the port was taken back";
    // Switched off while the broker gave the port back, which it closes after that.
    ExpectLastCallOff(switches, takenAt);
    EXPECT_LE(switches.back().ns, backAt);
}

TEST(KeyingRoad, WhenTheKeymoxThatStartedItDiesItSwitchesEveryLineOffAndEnds) {
    KeymoxdCopy copy;
    copy.AddFile(KEYMOX_STAND_IN, "Keymox");
    const std::string log = copy.File("ioctl.log");
    TKeymoxsvcLink keyboard(copy.Folder());
    Load(keyboard);
    std::vector<std::string> env = UnderRecorder(log);
    env.push_back("KEYMOX_IOCTL_LOG_LIVE=1");
    const pid_t keymox = copy.Start(env, "Keymox");
    const platform::PidFd& keymoxd = copy.StartedBy(keymox);
    ASSERT_TRUE(keymoxd.valid());
    ASSERT_TRUE(Connected(keyboard));

    // One port for keying (RTS) and PTT (DTR), as in the README's example.
    // Keymox holds PTT on through its own descriptor; on a pseudo-terminal
    // that call only stands for it, while the recorder in Keymoxd emulates the
    // port's lines, which start on as on a real open.
    Pty pty;
    platform::SetModemLines(pty.slave, TIOCM_DTR, true);
    const int port = keyboard.Keymoxsvc_DuplicateHandle(pty.slave, false);
    ASSERT_GE(port, 0);
    keyboard.SendCommandToKeymoxsvc(TKeymoxsvcLink::SetupComPortCommand(1, port, 0));
    keyboard.SendCommandToKeymoxsvc("CW_ON1"); // Tune
    ASSERT_TRUE(PollFor(kPatienceMs, [&] {
        const auto rts = RtsSwitches(log, keymoxd.pid(), port);
        return !rts.empty() && rts.back().on;
    }));

    ASSERT_EQ(::kill(keymox, SIGKILL), 0);
    const std::int64_t killedAt = platform::MonotonicNs();
    const bool ended = keymoxd.waitEnded(2000);
    const double endedMs = (platform::MonotonicNs() - killedAt) / 1e6;
    EXPECT_EQ(copy.WaitExit(keymox), 128 + SIGKILL);
    ASSERT_TRUE(ended) << "it still runs";

    const std::vector<Edge> rts = RtsSwitches(log, keymoxd.pid(), port);
    const std::vector<Edge> dtr = DtrSwitches(log, keymoxd.pid(), port);
    ExpectLastCallOff(rts, killedAt);
    ExpectLastCallOff(dtr, killedAt);
    if (!rts.empty() && !dtr.empty())
        std::printf("Keymox killed: RTS off after %.1f ms, DTR off after %.1f ms, Keymoxd "
                    "ended after %.1f ms\n",
                    (rts.back().ns - killedAt) / 1e6, (dtr.back().ns - killedAt) / 1e6, endedMs);
    EXPECT_NE(copy.Errors(0).find("Keymox that started it has ended"), std::string::npos)
        << copy.Errors(0);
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

TEST(KeyingRoad, AStopRightAfterAStartLeavesTheRadioReadyToKey) {
    KeymoxdCopy copy;
    copy.AddFile(INPOUT_MEMORY, "libinpout32.so");
    TKeymoxsvcLink keyboard(copy.Folder());
    Load(keyboard);
    const pid_t pid = copy.Start();
    ASSERT_TRUE(Connected(keyboard));
    keyboard.SendCommandToKeymoxsvc("SETUPLPT#1#LPT1#17");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Tune or ESC right after a start: start and stop in one write, or in two.
        if (round % 2 == 0) {
            keyboard.SendCommandToKeymoxsvc(kStart300 + "0\nSTOPCW1");
        } else {
            keyboard.SendCommandToKeymoxsvc(kStart300 + "0");
            keyboard.SendCommandToKeymoxsvc("STOPCW1");
        }
        keyboard.SendCommandToKeymoxsvc(kStart300 + "0");
        ASSERT_TRUE(Feed(keyboard, {"E", kEnd}));
        ASSERT_TRUE(WaitReady(keyboard)) << "the radio keys again";
        EXPECT_TRUE(EndTransmission(keyboard)) << "the stop confirmed";
    }
    keyboard.SendCommandToKeymoxsvc("QUIT");
    EXPECT_EQ(copy.WaitExit(pid), 0);
}
