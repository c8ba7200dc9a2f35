// Keymox as an operator uses it, under Xvfb: started from a folder of its own
// whose "Keymox.ini" puts the CW line on one pseudo-terminal's RTS and PTT on
// another's DTR, with the ioctl recorder preloaded (Keymoxd inherits it). The
// test types into the send window and presses TX with real key and button
// events, closes the window, and reads in the recorder's log what the lines did.

#include "tests/e2e/KeyedPattern.h"
#include "tests/e2e/KeymoxdCopy.h"
#include "tests/server/PseudoTerminal.h"
#include "tests/support/RecorderRun.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/ioctl.h>
#include <tuple>
// After gtest: Xlib's macros (None, Bool …) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace e2e;
using keymox_test::IoctlRecord;
using keymox_test::LineSwitch;

namespace {

constexpr int kSpeed = 300; // a dot of 20 ms
constexpr double kDotMs = 6000.0 / kSpeed;
constexpr int kTxDelayMs = 200;
constexpr int kRxDelayMs = 100;
const std::string kParis = ".--. .- .-. .. ...";

// Key and button events as a person at the keyboard makes them, and the
// window of a process.
class Desk {
public:
    Desk() : display_(XOpenDisplay(nullptr)) {}
    ~Desk() {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    bool usable() const { return display_ != nullptr; }

    // The largest viewable top-level window of process pid; 0 when none yet.
    Window WindowOf(pid_t pid) {
        const Atom wmPid = XInternAtom(display_, "_NET_WM_PID", False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        long area = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) ==
            0)
            return 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) == 0 || a.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], wmPid, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data != nullptr) {
                const long owner = *reinterpret_cast<long*>(data);
                XFree(data);
                if (owner == pid && long{a.width} * a.height > area) {
                    found = children[i];
                    area = long{a.width} * a.height;
                }
            }
        }
        XFree(children);
        return found;
    }

    // The window's place and size on the screen.
    std::tuple<int, int, int, int> Geometry(Window w) {
        XWindowAttributes a;
        XGetWindowAttributes(display_, w, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    void Focus(Window w) {
        XRaiseWindow(display_, w);
        XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }

    void Click(int x, int y) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, 0);
        XTestFakeButtonEvent(display_, 1, True, 0);
        XTestFakeButtonEvent(display_, 1, False, 0);
        XSync(display_, False);
    }

    // Types text of letters, digits, blanks and brackets; capitals with Shift.
    void Type(const std::string& text) {
        const std::map<char, KeySym> named = {
            {'[', XK_bracketleft}, {']', XK_bracketright}, {' ', XK_space}};
        for (const char c : text) {
            const bool upper = c >= 'A' && c <= 'Z';
            const auto it = named.find(c);
            const KeySym sym =
                it != named.end()
                    ? it->second
                    : XStringToKeysym(std::string(1, upper ? char(c - 'A' + 'a') : c).c_str());
            if (upper)
                Key(XK_Shift_L, true);
            Key(sym, true);
            Key(sym, false);
            if (upper)
                Key(XK_Shift_L, false);
        }
    }

    // Asks the window to close, as its close box does.
    void Close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &e);
        XSync(display_, False);
    }

private:
    void Key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
        XSync(display_, False);
    }

    Display* display_;
};

// One copy of Keymox and Keymoxd in a folder with its settings and two
// pseudo-terminals, and what the recorder saw.
class KeymoxRun {
public:
    KeymoxRun() {
        const char* bin = std::getenv("KEYMOX_BIN_DIR");
        copy.AddFile(std::string(bin != nullptr ? bin : ".") + "/Keymox", "Keymox");
        std::ofstream ini(copy.File("Keymox.ini"));
        ini << "[CW]\r\nCOMPort=" << cw.slavePath() << "\r\nSignal=RTS\r\n"
            << "[PTT]\r\nCOMPort=" << ptt.slavePath() << "\r\nSignal=DTR\r\n"
            << "[CWForm]\r\nSpeedEdit_Value=" << kSpeed << "\r\nTXDelay_Value=" << kTxDelayMs
            << "\r\nRXDelay_Value=" << kRxDelayMs << "\r\n";
    }

    pid_t Start() {
        pid = copy.Start({std::string("LD_PRELOAD=") + KEYMOX_IOCTL_RECORDER,
                          "KEYMOX_IOCTL_LOG=" + Log(), "KEYMOX_IOCTL_LOG_LIVE=1",
                          "ASAN_OPTIONS=verify_asan_link_order=0"},
                         "Keymox");
        return pid;
    }
    std::string Log() const { return copy.File("ioctl.log"); }
    std::vector<IoctlRecord> Records() const { return keymox_test::ReadIoctlLog(Log()); }

    // The switches of one line on the descriptor that first switched it on.
    std::vector<LineSwitch> Switches(int bit) const {
        const std::vector<IoctlRecord> records = Records();
        const auto first = std::find_if(records.begin(), records.end(), [&](const IoctlRecord& r) {
            return r.request == "TIOCMBIS" && (r.bits & bit) != 0;
        });
        if (first == records.end())
            return {};
        return keymox_test::LineSwitches(records, bit, first->pid, first->fd);
    }
    std::size_t OnCount(int bit) const {
        const std::vector<LineSwitch> changes = keymox_test::LevelChanges(Switches(bit));
        return static_cast<std::size_t>(std::count_if(changes.begin(), changes.end(),
                                                      [](const LineSwitch& s) { return s.on; }));
    }

    // Every line of every descriptor ends off.
    void ExpectAllLinesOff() const {
        std::map<std::tuple<int, int, int>, bool> level;
        for (const IoctlRecord& r : Records())
            if (r.request == "TIOCMBIS" || r.request == "TIOCMBIC")
                for (const int bit : {TIOCM_RTS, TIOCM_DTR})
                    if ((r.bits & bit) != 0)
                        level[{r.pid, r.fd, bit}] = r.request == "TIOCMBIS";
        for (const auto& [line, on] : level)
            EXPECT_FALSE(on) << "pid " << std::get<0>(line) << " fd " << std::get<1>(line)
                             << (std::get<2>(line) == TIOCM_RTS ? " RTS" : " DTR") << " left on";
    }

    // The keying server's process, once it has switched its line.
    pid_t ServerPid() const {
        for (const IoctlRecord& r : Records())
            if (r.pid != pid)
                return r.pid;
        return 0;
    }

    KeymoxdCopy copy;
    PseudoTerminal cw, ptt;
    pid_t pid = -1;
};

class KeymoxTyping : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.usable()) << "no X display";
        ASSERT_GT(run.Start(), 0);
        ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] {
            return (window = desk.WindowOf(run.pid)) != 0;
        })) << run.copy.Errors(0);
        desk.Focus(window);
        std::tie(left, top, width, height) = desk.Geometry(window);
    }

    // Types into the send window and presses TX.
    void TypeAndSend(const std::string& text) {
        desk.Click(left + width / 2, top + height - 15);
        desk.Type(text);
        // TX is the first of four buttons right of the speed box in the row
        // above the send window.
        const int speedRight = 200, rowTop = 84 + 5;
        desk.Click(left + speedRight + (width - speedRight) / 8, top + rowTop + 12);
    }

    // Closes the window and waits for both programs to end.
    void CloseAndWait() {
        const pid_t server = run.ServerPid();
        desk.Close(window);
        EXPECT_EQ(run.copy.WaitExit(run.pid), 0) << run.copy.Errors(0);
        if (server > 0) {
            EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] { return ::kill(server, 0) != 0; }))
                << "Keymoxd did not end";
        }
    }

    Desk desk;
    KeymoxRun run;
    Window window = 0;
    int left = 0, top = 0, width = 0, height = 0;
};

} // namespace

TEST_F(KeymoxTyping, ParisGoesOutWithPttAroundIt) {
    TypeAndSend("PARIS[RX]");
    ASSERT_TRUE(WaitForCondition(15000, [&] {
        const auto dtr = keymox_test::LevelChanges(run.Switches(TIOCM_DTR));
        return dtr.size() >= 2;
    })) << "PTT never went on and off";
    CloseAndWait();

    const std::vector<LineSwitch> dtr = keymox_test::LevelChanges(run.Switches(TIOCM_DTR));
    const std::vector<LineSwitch> rts = keymox_test::LevelChanges(run.Switches(TIOCM_RTS));
    ASSERT_EQ(dtr.size(), 2u);
    ASSERT_FALSE(rts.empty());
    EXPECT_TRUE(dtr[0].on);
    EXPECT_GE((rts.front().ns - dtr[0].ns) / 1e6, kTxDelayMs - 1) << "the TX delay";
    ExpectKeyedPattern(run.Switches(TIOCM_RTS), kParis, kDotMs);
    EXPECT_GE((dtr[1].ns - rts.back().ns) / 1e6, kRxDelayMs - 1) << "the RX delay";
    run.ExpectAllLinesOff();
}

TEST_F(KeymoxTyping, ClosingInTheMiddleOfAWordLeavesNothingOn) {
    TypeAndSend("PARIS PARIS PARIS[RX]");
    ASSERT_TRUE(WaitForCondition(15000, [&] { return run.OnCount(TIOCM_RTS) >= 3; }))
        << "keying never started";
    CloseAndWait();
    EXPECT_LT(run.OnCount(TIOCM_RTS), 30u) << "the transmission went on to its end";
    run.ExpectAllLinesOff();
}
