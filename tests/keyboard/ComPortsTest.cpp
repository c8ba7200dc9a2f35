// Opening, handing over and closing the CW and PTT ports, on pseudo-terminals.

#include "keyboard/core/ComPorts.h"

#include "harness/PseudoTerminal.h"
#include "tests/support/MessageLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A descriptor counts as open only when it is non-negative and the kernel still answers F_GETFD
// for it. This lets the tests tell whether CloseCOMPorts really released a descriptor.
bool IsOpen(int fd) {
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

// The keying server's side of the hand-over: each descriptor handed over is
// duplicated here and given a number of its own, as the server's broker would.
struct FakeServer {
    // One record per call of the duplicate callback: the descriptor passed in and whether the
    // caller asked for it to be closed after copying.
    struct HandOver {
        int fd;
        bool closeSource;
    };
    // Binds the three TPortHandOver callbacks to this server: copy a descriptor and return a
    // remote number, take a remote number back, and record a command line.
    TPortHandOver Link() {
        return {[this](int fd, bool closeSource) {
                    handed.push_back({fd, closeSource});
                    // The copy gets the lowest free number at or above 3, with close-on-exec set.
                    // It therefore stays open after the source is closed.
                    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
                    if (closeSource)
                        ::close(fd);
                    held.push_back(copy);
                    // Remote numbers follow held's indices plus 1000: the first hand-over gives
                    // 1000, the second 1001. The take-back callback subtracts 1000 to find the
                    // copy again.
                    return 1000 + static_cast<int>(held.size()) - 1;
                },
                [this](int remote) {
                    // held.at throws for a remote number that was never handed out, so a stray
                    // take-back fails loudly instead of closing some other descriptor.
                    taken.push_back(remote);
                    ::close(held.at(static_cast<std::size_t>(remote - 1000)));
                },
                [this](const std::string& line) { commands.push_back(line); }};
    }
    // Every call of the duplicate callback, in order.
    std::vector<HandOver> handed;
    // Server-side copies, indexed by remote number minus 1000.
    std::vector<int> held;
    // Remote numbers given back, in order.
    std::vector<int> taken;
    // Each command line sent to the server.
    std::vector<std::string> commands;
};

} // namespace

// Only the exact strings RTS or 0 give RTS, and DTR or 1 give DTR. Other letter case, the empty
// string, other digits and surrounding spaces all give None.
TEST(ComPorts, SignalToControlPinIsExact) {
    const struct {
        const char* signal;
        std::int32_t pin;
    } cases[] = {{"RTS", RTS},  {"0", RTS}, {"DTR", DTR}, {"1", DTR},     {"rts", None},
                 {"Dtr", None}, {"", None}, {"2", None},  {" RTS", None}, {"DTR ", None}};
    for (const auto& c : cases)
        EXPECT_EQ(SignalToControlPin(c.signal), c.pin) << '"' << c.signal << '"';
}

// With two different ports, only the CW descriptor goes to the server. It goes with closeSource
// true, so this program's own copy is closed once copied. The PTT descriptor stays here. The setup
// line carries the remote number 1000; its last field is 0 here, with RTS, and 1 in the failed
// case below, with DTR.
TEST(ComPorts, TwoPortsTheCwOneHandedOverAndClosedHere) {
    PseudoTerminal cw, ptt;
    FakeServer server;
    TCWPTTData cwData, pttData;
    OpenCOMPorts(cwData, pttData, {cw.slavePath(), "RTS"}, {ptt.slavePath(), "DTR"}, server.Link());
    ASSERT_EQ(server.handed.size(), 1u);
    EXPECT_TRUE(server.handed[0].closeSource);
    EXPECT_NE(server.handed[0].fd, pttData.PortHandle);
    EXPECT_EQ(server.commands, (std::vector<std::string>{"SETUPCOMPORT#1#1000#0"}));
    EXPECT_EQ(cwData.PortHandle, 1000);
    EXPECT_TRUE(cwData.Opened);
    EXPECT_TRUE(pttData.Opened);
    EXPECT_EQ(pttData.ControlPin, DTR);
    const int ownPtt = pttData.PortHandle;
    EXPECT_TRUE(IsOpen(ownPtt));

    // Closing gives 1000 back and closes the PTT descriptor here. Both records are reset: handles
    // -1, PTT type cwpttNone, CW name empty.
    CloseCOMPorts(cwData, pttData, server.Link());
    EXPECT_EQ(server.taken, (std::vector<int>{1000}));
    EXPECT_FALSE(IsOpen(ownPtt));
    EXPECT_EQ(cwData.PortHandle, -1);
    EXPECT_EQ(pttData.PortHandle, -1);
    EXPECT_EQ(pttData.PortType, cwpttNone);
    EXPECT_TRUE(cwData.PortName.empty());
}

// When both ports name the same path, it is opened once. The server gets the PTT descriptor itself
// with closeSource false, so the keyboard program keeps it open for PTT.
TEST(ComPorts, OnePortForBothIsOpenedOnceAndShared) {
    PseudoTerminal port;
    FakeServer server;
    TCWPTTData cwData, pttData;
    OpenCOMPorts(cwData, pttData, {port.slavePath(), "RTS"}, {port.slavePath(), "DTR"},
                 server.Link());
    ASSERT_EQ(server.handed.size(), 1u);
    EXPECT_EQ(server.handed[0].fd, pttData.PortHandle) << "a second descriptor of the PTT port";
    EXPECT_FALSE(server.handed[0].closeSource);
    EXPECT_TRUE(IsOpen(pttData.PortHandle)) << "the keyboard program keeps its own";
    EXPECT_EQ(server.commands, (std::vector<std::string>{"SETUPCOMPORT#1#1000#0"}));

    // Reopening closes first: the server gives its copy back.
    OpenCOMPorts(cwData, pttData, {port.slavePath(), "RTS"}, {port.slavePath(), "DTR"},
                 server.Link());
    // The second open first closed the old setup, returning 1000. The new hand-over then got 1001,
    // because held only grows.
    EXPECT_EQ(server.taken, (std::vector<int>{1000}));
    EXPECT_EQ(cwData.PortHandle, 1001);
    CloseCOMPorts(cwData, pttData, server.Link());
}

// When duplication fails, cwData.PortHandle stays -1, but the setup line is still sent. There -1
// appears as 4294967295, its value taken as unsigned 32-bit.
TEST(ComPorts, AFailedHandOverStillSendsTheSetup) {
    PseudoTerminal cw, ptt;
    FakeServer server;
    TPortHandOver link = server.Link();
    // Only the duplicate callback is replaced. It still closes the source when asked, so no
    // descriptor is left open; take-back and commands stay bound to server.
    link.DuplicateHandle = [](int fd, bool closeSource) {
        if (closeSource)
            ::close(fd);
        return -1;
    };
    TCWPTTData cwData, pttData;
    OpenCOMPorts(cwData, pttData, {cw.slavePath(), "DTR"}, {ptt.slavePath(), "RTS"}, link);
    EXPECT_EQ(cwData.PortHandle, -1);
    EXPECT_EQ(server.commands, (std::vector<std::string>{"SETUPCOMPORT#1#4294967295#1"}));
    CloseCOMPorts(cwData, pttData, link);
    // With no remote number held, closing calls take-back for nothing.
    EXPECT_TRUE(server.taken.empty()) << "nothing to take back";
}

// An empty name means no port: nothing is opened, handed over or sent, and no message is shown,
// for CW, for PTT or for both.
TEST(ComPorts, PortsWithoutANameAreLeftClosedSilently) {
    PseudoTerminal cw;
    MessageLog messages;
    FakeServer server;
    TCWPTTData cwData, pttData;
    OpenCOMPorts(cwData, pttData, {"", "RTS"}, {"", "DTR"}, server.Link());
    EXPECT_TRUE(server.handed.empty());
    EXPECT_TRUE(server.commands.empty());
    EXPECT_EQ(pttData.PortType, cwpttNone);

    // CW alone, no PTT port: keying without PTT, and no message either.
    OpenCOMPorts(cwData, pttData, {cw.slavePath(), "RTS"}, {"", "DTR"}, server.Link());
    // CW alone still gets its setup line, with 1000 as the first remote number.
    EXPECT_EQ(server.commands, (std::vector<std::string>{"SETUPCOMPORT#1#1000#0"}));
    EXPECT_FALSE(pttData.Opened);

    // A named port that cannot be opened is reported, naming its line.
    OpenCOMPorts(cwData, pttData, {cw.slavePath(), "RTS"}, {"/dev/keymox-no-such-port", "DTR"},
                 server.Link());
    OpenCOMPorts(cwData, pttData, {"/dev/keymox-no-such-port", "RTS"}, {"", "DTR"}, server.Link());
    // Two messages are expected: the PTT failure from the first open, then the CW failure from the
    // second.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].caption, "Error!");
    EXPECT_TRUE(messages.shown[0].text.starts_with("Error open port for PTT: /dev/keymox-no-"))
        << messages.shown[0].text;
    EXPECT_TRUE(messages.shown[1].text.starts_with("Error open port for CW: /dev/keymox-no-"))
        << messages.shown[1].text;
    CloseCOMPorts(cwData, pttData, server.Link());
}
