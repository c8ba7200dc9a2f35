#include "ports/PortMox.h"

#include "harness/PseudoTerminal.h"
#include "harness/RecorderRun.h"
#include "platform/MessageBox.h"
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

using namespace keymox_test;
using ::testing::MatchesRegex;

namespace {

struct Shown {
    std::string text;
    std::string caption;
    unsigned flags;
};

constexpr unsigned kErrorBox = platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                               platform::MB_SETFOREGROUND | platform::MB_TOPMOST;
constexpr unsigned kErrorDialog = platform::MB_ICONERROR | platform::MB_OKCANCEL;

// Collects the message boxes the unit shows.
class PortMoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned flags) {
                shown.push_back({text, caption, flags});
                return platform::IDOK;
            });
    }
    void TearDown() override { platform::SetMessageBoxHandler({}); }

    std::vector<Shown> shown;
};

struct Call {
    std::string request;
    int bits;
    bool operator==(const Call&) const = default;
};

} // namespace

// Under the recorder: the open clears RTS then DTR, each level switches exactly the
// chosen line, "none" switches nothing, a handle of 0 is never used, and a closed
// record switches nothing.
TEST(PortMoxSerial, SwitchesOnlyTheChosenLineOfAPseudoTerminal) {
    TempFolder dir;
    const auto result = RunUnderRecorder({PORT_LINE_HELPER, "com"}, dir / "log");
    ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.out;
    int fd = -1;
    ASSERT_EQ(std::sscanf(result.out.c_str(), "fd %d", &fd), 1) << result.out;
    EXPECT_GT(fd, 2);
    EXPECT_NE(result.out.find("stdin open"), std::string::npos) << result.out;

    std::vector<Call> calls;
    for (const auto& r : ReadIoctlLog(dir / "log")) {
        EXPECT_EQ(r.fd, fd) << r.request;
        calls.push_back({r.request, r.bits});
    }
    const std::vector<Call> expected = {
        {"TIOCMBIC", TIOCM_RTS}, {"TIOCMBIC", TIOCM_DTR}, // open: both lines off
        {"TIOCMBIS", TIOCM_RTS}, {"TIOCMBIC", TIOCM_RTS}, // RTS on, off
        {"TIOCMBIS", TIOCM_DTR}, {"TIOCMBIC", TIOCM_DTR}, // DTR on, off
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(PortMoxTest, ClosePortTwiceClosesOnce) {
    PseudoTerminal pty;
    TCWPTTData data;
    data.PortType = cwpttCOMPort;
    data.PortName = pty.slavePath();
    OpenPort(data);
    ASSERT_GT(data.PortHandle, 2);
    const int fd = data.PortHandle;
    ClosePort(data);
    EXPECT_EQ(data.PortHandle, -1);
    EXPECT_EQ(data.PortType, cwpttCOMPort);

    // The number is free again and taken by the next open; a second close leaves it be.
    const int reused = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(reused, fd);
    ClosePort(data);
    EXPECT_GE(fcntl(reused, F_GETFD), 0);
    close(reused);
    EXPECT_TRUE(shown.empty());
}

TEST_F(PortMoxTest, AnOpenedSerialPortDropsItsLinesWhenItsLastHolderDies) {
    PseudoTerminal pty;
    // A terminal whose hang-up on close was switched off before we open it.
    const int other = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(other, &settings), 0);
    settings.c_cflag &= ~HUPCL;
    ASSERT_EQ(tcsetattr(other, TCSANOW, &settings), 0);

    TCWPTTData data;
    data.PortType = cwpttCOMPort;
    data.PortName = pty.slavePath();
    OpenPort(data);
    ASSERT_GT(data.PortHandle, 2);
    ASSERT_EQ(tcgetattr(data.PortHandle, &settings), 0);
    EXPECT_NE(settings.c_cflag & HUPCL, 0u) << "RTS and DTR drop when the last descriptor closes";
    ClosePort(data);
    close(other);
    EXPECT_TRUE(shown.empty());
}

TEST_F(PortMoxTest, SerialOpenFailureReportsAndLeavesNoPort) {
    TempFolder dir;
    std::ofstream(dir / "plain") << "not a terminal";
    // The message names the line the record serves.
    bool isPTT = false;
    for (const std::string& name : {std::string("ttyKeymoxNoSuchPort"), std::string("dev/tty"),
                                    std::string(".."), dir / "plain", std::string()}) {
        SCOPED_TRACE(name);
        shown.clear();
        TCWPTTData data;
        data.IsPTT = isPTT = !isPTT;
        data.NumberRadio = 2;
        data.PortType = cwpttCOMPort;
        data.PortName = name;
        data.ControlPin = DTR;
        OpenPort(data);
        EXPECT_EQ(data.PortType, cwpttNone);
        EXPECT_EQ(data.PortHandle, -1);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, std::string("Error open port for ") + (isPTT ? "PTT" : "CW") +
                                     ": " + name + "\r\nRadio №2");
        EXPECT_EQ(shown[0].caption, "Error!");
        EXPECT_EQ(shown[0].flags, kErrorBox);
    }
}

TEST(PortMoxRecord, ClearForgetsThePortButKeepsTheRadio) {
    TCWPTTData data;
    data.Opened = true;
    data.IsPTT = true;
    data.NumberRadio = 2;
    data.PortType = cwpttLPTPort;
    data.PortName = "LPT1";
    data.PortHandle = 7;
    data.LPTBase = 0x378;
    data.ControlPin = 5;
    ClearCWPTTData(data);
    EXPECT_TRUE(data.Opened && data.IsPTT);
    EXPECT_EQ(data.NumberRadio, 2);
    EXPECT_EQ(data.PortType, cwpttNone);
    EXPECT_EQ(data.PortName, "");
    EXPECT_EQ(data.PortHandle, -1);
    EXPECT_EQ(data.LPTBase, 0);
    EXPECT_EQ(data.ControlPin, -1);
    SetPortLevel(data, true); // a cleared record has nothing to switch
}

namespace {

using TInp32 = std::uint8_t (*)(std::uint16_t);
using TOut32 = void (*)(std::uint16_t, std::uint8_t);

struct Write {
    unsigned port;
    unsigned value;
    bool operator==(const Write&) const = default;
};

// The in-memory driver, loaded by the unit and by the test (one copy, so the test
// sees and presets the unit's registers), with its write log in a folder of its own.
class PortMoxParallel : public PortMoxTest {
protected:
    void SetUp() override {
        PortMoxTest::SetUp();
        SetInpOutLibraryPath(INPOUT_MEMORY);
        setenv("KEYMOX_INPOUT_LOG", (dir / "inpout.log").c_str(), 1);
        module = dlopen(INPOUT_MEMORY, RTLD_NOW);
        ASSERT_NE(module, nullptr);
        inp = reinterpret_cast<TInp32>(dlsym(module, "Inp32"));
        out = reinterpret_cast<TOut32>(dlsym(module, "Out32"));
    }
    void TearDown() override {
        unsetenv("KEYMOX_INPOUT_LOG");
        SetInpOutLibraryPath("");
        if (module != nullptr)
            dlclose(module);
        PortMoxTest::TearDown();
    }

    static TCWPTTData lpt(const std::string& name, std::int32_t pin) {
        TCWPTTData data;
        data.NumberRadio = 1;
        data.PortType = cwpttLPTPort;
        data.PortName = name;
        data.ControlPin = pin;
        return data;
    }

    // The writes logged since the last call.
    std::vector<Write> writes() {
        std::vector<Write> found;
        std::ifstream in(dir / "inpout.log");
        long long ns;
        unsigned port, value;
        while (in >> ns >> port >> value)
            found.push_back({port, value});
        std::vector<Write> fresh(found.begin() + static_cast<long>(seen), found.end());
        seen = found.size();
        return fresh;
    }

    TempFolder dir;
    void* module = nullptr;
    TInp32 inp = nullptr;
    TOut32 out = nullptr;
    std::size_t seen = 0;
};

} // namespace

// Each pin's register and bit, inverted where the port inverts the pin; the other
// seven bits are written back as read.
TEST_F(PortMoxParallel, PinTableSetsOneBitAndKeepsTheOthers) {
    TCWPTTData data = lpt("LPT1", 2);
    OpenPort(data);
    ASSERT_EQ(data.LPTBase, 0x378);
    ASSERT_TRUE(shown.empty());

    struct Case {
        std::int32_t pin;
        bool state;
        std::uint16_t reg;
        std::uint8_t before;
        std::uint8_t after;
    } cases[] = {
        {1, true, 0x37A, 0xFF, 0xFE},  {1, false, 0x37A, 0x00, 0x01},
        {14, true, 0x37A, 0xFF, 0xFD}, {14, false, 0x37A, 0x00, 0x02},
        {16, true, 0x37A, 0x00, 0x04}, {16, false, 0x37A, 0xFF, 0xFB},
        {17, true, 0x37A, 0xFF, 0xF7}, {17, false, 0x37A, 0x00, 0x08},
        {2, true, 0x378, 0x00, 0x01},  {2, false, 0x378, 0xFF, 0xFE},
        {5, false, 0x378, 0xFF, 0xF7}, {5, true, 0x378, 0x50, 0x58},
        {9, true, 0x378, 0x00, 0x80},  {9, false, 0x378, 0xA5, 0x25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pin " << c.pin << " " << c.state);
        out(c.reg, c.before);
        LPTPinOn(data, c.pin, c.state);
        EXPECT_EQ(inp(c.reg), c.after);
    }
    // Pins without a register bit change nothing.
    out(0x378, 0x5A);
    out(0x37A, 0xA5);
    writes();
    for (std::int32_t pin : {0, 10, 11, 15, 18, 25, -1})
        LPTPinOn(data, pin, true);
    EXPECT_TRUE(writes().empty());
}

TEST_F(PortMoxParallel, OpenLpt2SetsBaseThenPin1AndControlPinOff) {
    out(0x27A, 0x04); // pin 16 on, pin 1 on (bit 0 clear)
    writes();
    TCWPTTData data = lpt("LPT2", 16);
    OpenPort(data);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(data.LPTBase, 0x278);
    EXPECT_EQ(data.PortType, cwpttLPTPort);
    EXPECT_GT(data.PortHandle, 0);
    EXPECT_EQ(writes(), (std::vector<Write>{{0x27A, 0x05}, {0x27A, 0x01}}));

    SetPortLevel(data, true);
    EXPECT_EQ(writes(), (std::vector<Write>{{0x27A, 0x05}}));
    ClosePort(data);
}

// A name other than LPT1 to LPT3 gives no base address: ports 0 and 2 (the DMA
// controller's) are never read or written.
TEST_F(PortMoxParallel, UnknownNameTouchesNoPort) {
    TCWPTTData data = lpt("LPT4", 1);
    OpenPort(data);
    EXPECT_EQ(data.LPTBase, 0);
    SetPortLevel(data, true);
    LPTPinOn(data, 1, true);
    LPTPinOn(data, 2, true);
    EXPECT_TRUE(writes().empty());
    ClosePort(data);

    TCWPTTData empty = lpt("", 2);
    OpenPort(empty);
    EXPECT_EQ(empty.PortType, cwpttNone);
    EXPECT_EQ(empty.PortHandle, -1);
    EXPECT_TRUE(shown.empty());
}

// The driver is process-wide: a record's close keeps it for the other record, and
// once the last one has let it go no line goes through it.
TEST_F(PortMoxParallel, ReleasedDriverIsNeverCalled) {
    TCWPTTData first = lpt("LPT1", 2);
    TCWPTTData second = lpt("LPT1", 3);
    OpenPort(first);
    OpenPort(second);
    ASSERT_NE(first.PortHandle, second.PortHandle);
    writes();

    ClosePort(first);
    EXPECT_EQ(first.PortHandle, -1);
    EXPECT_EQ(first.LPTBase, 0x378);
    SetPortLevel(second, true);
    EXPECT_EQ(writes().size(), 1u);

    ClosePort(second);
    SetPortLevel(second, true);
    SetPortLevel(first, true);
    EXPECT_TRUE(writes().empty());
}

TEST_F(PortMoxParallel, DriverFailuresReportAndCloseThePort) {
    struct Case {
        const char* library;
        const char* message; // a regular expression
        bool kindKept;
    } cases[] = {
        {"/nonexistent/libinpout32.so", "loadLibrary\\(/nonexistent/libinpout32\\.so\\) failed",
         false},
        {INPOUT_NO_INP32, "getProcAddress\\([0-9]+, Inp32\\) failed", true},
        {INPOUT_NO_OUT32, "getProcAddress\\([0-9]+, Out32\\) failed", true},
        {INPOUT_NO_IS_OPEN, "getProcAddress\\([0-9]+, IsInpOutDriverOpen\\) failed", true},
        {INPOUT_CLOSED, "LPT Driver not opened!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        shown.clear();
        SetInpOutLibraryPath(c.library);
        TCWPTTData data = lpt("LPT3", 2);
        OpenPort(data);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_THAT(shown[0].text, MatchesRegex(c.message));
        EXPECT_EQ(shown[0].caption, "Error");
        EXPECT_EQ(shown[0].flags, kErrorDialog);
        EXPECT_EQ(data.PortType, c.kindKept ? cwpttLPTPort : cwpttNone);
        EXPECT_EQ(data.PortHandle, -1);
        EXPECT_EQ(data.LPTBase, 0x3BC);
        // Whatever was bound of the failed library is not called.
        SetPortLevel(data, true);
        LPTPinOn(data, 2, true);
    }
    EXPECT_TRUE(writes().empty());
}

// A line call the port refuses is told as such, with the system's reason: a
// serial port that has gone (a hung-up terminal, as an unplugged adapter) and
// a parallel port whose register does not keep the bit written. A record with
// nothing to switch succeeds.
TEST_F(PortMoxParallel, ALineCallThePortRefusesFailsWithItsReason) {
    auto pty = std::make_unique<PseudoTerminal>();
    TCWPTTData com;
    com.NumberRadio = 1;
    com.PortType = cwpttCOMPort;
    com.ControlPin = RTS;
    com.PortHandle = ::open(pty->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GT(com.PortHandle, 2);
    pty->hangUp();
    int error = 0;
    EXPECT_FALSE(SetPortLevel(com, true, error));
    EXPECT_EQ(error, EIO);
    com.ControlPin = None;
    error = 0;
    EXPECT_TRUE(SetPortLevel(com, true, error));
    EXPECT_EQ(error, 0);
    ClosePort(com);

    TCWPTTData kept = lpt("LPT1", 2);
    OpenPort(kept);
    EXPECT_TRUE(SetPortLevel(kept, true, error));
    EXPECT_TRUE(SetPortLevel(kept, false, error));
    EXPECT_EQ(error, 0);
    ClosePort(kept);
}
