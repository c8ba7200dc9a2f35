#pragma once
// Keymox as an operator uses it, under an X server: one copy of Keymox and
// Keymoxd in a folder of its own whose "Keymox.ini" puts the CW line on one
// pseudo-terminal's RTS and PTT on another's DTR, started with the ioctl
// recorder preloaded (Keymoxd inherits it), typed into and clicked on with
// real key and button events. The end-to-end test and the keying benchmark's
// whole-road row drive it.
//
// Include it after gtest where both are used: Xlib's macros (None, Bool …)
// clash with gtest's names.

#include "harness/KeymoxdCopy.h"
#include "harness/PseudoTerminal.h"
#include "harness/RecorderRun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <tuple>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace e2e {

// A window as the X server shows it: 0xRRGGBB per pixel, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    // Brightness from 0 to 255: the mean of the three colours.
    int Light(int x, int y) const {
        const std::uint32_t p = At(x, y);
        return static_cast<int>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
    }
};

// Key and button events as a person at the keyboard makes them, and the
// window of a process.
class Desk {
public:
    Desk() : display_(XOpenDisplay(nullptr)) {
        // Windows come and go while the test looks at them: a request on a
        // window that has just gone fails and is skipped instead of ending
        // the program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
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

    // Moves the pointer there, clicking nothing.
    void Point(int x, int y) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, 0);
        XSync(display_, False);
    }

    // Clicks with the left button, or with button 3 (the right one).
    void Click(int x, int y, unsigned button = 1) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, 0);
        XTestFakeButtonEvent(display_, button, True, 0);
        XTestFakeButtonEvent(display_, button, False, 0);
        XSync(display_, False);
    }

    // The window's picture; empty when the window cannot be read (gone, not shown).
    Picture Grab(Window w) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, w, &a) == 0 || a.map_state != IsViewable)
            return {};
        XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        Picture picture{a.width, a.height, {}};
        picture.pixels.reserve(static_cast<std::size_t>(a.width) *
                               static_cast<std::size_t>(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                picture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) &
                                         0xffffffu);
        XDestroyImage(image);
        return picture;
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

    // Presses the keys in order and lets them go in reverse order.
    void Chord(std::initializer_list<KeySym> keys) {
        for (const KeySym sym : keys)
            Key(sym, true);
        for (auto sym = std::rbegin(keys); sym != std::rend(keys); ++sym)
            Key(*sym, false);
    }

    // The viewable top-level windows of process pid whose title is title;
    // all of them when title is empty.
    std::vector<Window> WindowsTitled(pid_t pid, const std::string& title) {
        std::vector<Window> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) ==
            0)
            return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) == 0 || a.map_state != IsViewable ||
                PidOf(children[i]) != pid)
                continue;
            if (title.empty()) {
                found.push_back(children[i]);
                continue;
            }
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
                if (title == name)
                    found.push_back(children[i]);
                XFree(name);
            }
        }
        XFree(children);
        return found;
    }
    // The windows of process pid titled title once there is one (waiting up
    // to kPatienceMs); none when none came.
    std::vector<Window> AwaitWindowsTitled(pid_t pid, const std::string& title) {
        std::vector<Window> found;
        WaitForCondition(kPatienceMs, [&] { return !(found = WindowsTitled(pid, title)).empty(); });
        return found;
    }

    // A window of this program's own X client, mapped and holding the input focus.
    Window OwnFocusedWindow() {
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 600, 500, 200,
                                             100, 0, 0, 0xffffff);
        XSelectInput(display_, w, StructureNotifyMask);
        XMapRaised(display_, w);
        XEvent e;
        do
            XWindowEvent(display_, w, StructureNotifyMask, &e);
        while (e.type != MapNotify);
        Focus(w);
        return w;
    }

    // Asks the window whether its program still answers, as a window manager
    // does (_NET_WM_PING; the answer comes back to the root window), and waits
    // up to timeoutMs for the answer: the milliseconds it took, or -1 when
    // none came.
    double Ping(Window w, int timeoutMs) {
        const Window root = DefaultRootWindow(display_);
        const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
        XSelectInput(display_, root, StructureNotifyMask | SubstructureNotifyMask);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(ping);
        e.xclient.data.l[1] = ++pings_; // the answer carries it back
        e.xclient.data.l[2] = static_cast<long>(w);
        const auto sent = std::chrono::steady_clock::now();
        const auto elapsedMs = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             sent)
                .count();
        };
        XSendEvent(display_, w, False, NoEventMask, &e);
        XFlush(display_);
        double tookMs = -1;
        while (tookMs < 0 && elapsedMs() < timeoutMs) {
            if (XPending(display_) == 0) {
                pollfd p{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&p, 1, std::max(1, timeoutMs - static_cast<int>(elapsedMs())));
                continue;
            }
            XEvent answer;
            XNextEvent(display_, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                static_cast<Atom>(answer.xclient.data.l[0]) == ping &&
                answer.xclient.data.l[1] == pings_)
                tookMs = elapsedMs();
        }
        XSelectInput(display_, root, NoEventMask);
        return tookMs;
    }

    // The window that has the input focus.
    Window Focused() {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(display_, &w, &revert);
        return w;
    }

private:
    // The process that owns window w (its _NET_WM_PID), 0 when unknown.
    long PidOf(Window w) {
        const Atom wmPid = XInternAtom(display_, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long owner = 0;
        if (XGetWindowProperty(display_, w, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr) {
            owner = *reinterpret_cast<long*>(data);
            XFree(data);
        }
        return owner;
    }

    void Key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
        XSync(display_, False);
    }

    Display* display_;
    long pings_ = 0;
};

// The settings a run starts with.
struct KeymoxSettings {
    int speed;                // characters per minute
    int txDelayMs;            // PTT on before the first element
    int rxDelayMs;            // and after the last
    double dashLength = 3.25; // in dots (Keymox's own default)
    // CW (RTS) and PTT (DTR) on one port, the CW line's pseudo-terminal.
    bool onePort = false;
};

// One copy of Keymox and Keymoxd in a folder with its settings and two
// pseudo-terminals, and what the recorder saw.
class KeymoxRun {
public:
    // recorder: the ioctl recorder to preload. liveLog: the recorder writes
    // each line as it comes, for watching the lines while the programs run
    // (each call then costs a write), else when a program ends.
    KeymoxRun(std::string recorder, const KeymoxSettings& settings, bool liveLog)
        : recorder_(std::move(recorder)), liveLog_(liveLog) {
        const char* bin = std::getenv("KEYMOX_BIN_DIR");
        copy.AddFile(std::string(bin != nullptr ? bin : ".") + "/Keymox", "Keymox");
        std::ofstream ini(copy.File("Keymox.ini"));
        ini << "[CW]\r\nCOMPort=" << cw.slavePath() << "\r\nSignal=RTS\r\n"
            << "[PTT]\r\nCOMPort=" << (settings.onePort ? cw : ptt).slavePath()
            << "\r\nSignal=DTR\r\n"
            << "[CWForm]\r\nSpeedEdit_Value=" << settings.speed
            << "\r\nTXDelay_Value=" << settings.txDelayMs
            << "\r\nRXDelay_Value=" << settings.rxDelayMs
            << "\r\nDashLengthEdit_Value=" << settings.dashLength << "\r\n";
    }

    // Keymox killed if it still runs, and Keymoxd given the time to end with
    // it (it watches the Keymox that started it) or killed, before the folder
    // and the log go: a test that failed half-way leaves no program running.
    ~KeymoxRun() {
        const pid_t server = ServerPid();
        if (pid > 0 && copy.StillRunning(pid))
            copy.Kill(pid);
        if (server <= 0)
            return;
        const platform::PidFd end(server);
        int error = 0;
        if (end.valid() && !end.waitEnded(static_cast<int>(kPatienceMs)) &&
            end.sendSignal(SIGKILL, error))
            end.waitEnded(static_cast<int>(kPatienceMs));
    }
    KeymoxRun(const KeymoxRun&) = delete;
    KeymoxRun& operator=(const KeymoxRun&) = delete;

    // With a wrapper, Keymox is started through it (KeymoxdCopy::Start).
    pid_t Start(const std::string& wrapper = "") {
        std::string preloaded = recorder_;
        for (const std::string& library : preload)
            preloaded += " " + library;
        std::vector<std::string> env = {"LD_PRELOAD=" + preloaded, "KEYMOX_IOCTL_LOG=" + Log(),
                                        "ASAN_OPTIONS=verify_asan_link_order=0"};
        if (liveLog_)
            env.emplace_back("KEYMOX_IOCTL_LOG_LIVE=1");
        env.insert(env.end(), environment.begin(), environment.end());
        pid = copy.Start(env, "Keymox", wrapper);
        return pid;
    }
    std::string Log() const { return copy.File("ioctl.log"); }
    std::vector<keymox_test::IoctlRecord> Records() const {
        return keymox_test::ReadIoctlLog(Log());
    }

    // The switches of one line on the descriptor that first switched it on.
    std::vector<keymox_test::LineSwitch> Switches(int bit) const {
        const std::vector<keymox_test::IoctlRecord> records = Records();
        const auto first =
            std::find_if(records.begin(), records.end(), [&](const keymox_test::IoctlRecord& r) {
                return r.request == "TIOCMBIS" && (r.bits & bit) != 0;
            });
        if (first == records.end())
            return {};
        return keymox_test::LineSwitches(records, bit, first->pid, first->fd);
    }
    std::size_t OnCount(int bit) const {
        const std::vector<keymox_test::LineSwitch> changes =
            keymox_test::LevelChanges(Switches(bit));
        return static_cast<std::size_t>(std::count_if(
            changes.begin(), changes.end(), [](const keymox_test::LineSwitch& s) { return s.on; }));
    }

    // Every switch of one line by process p, on whichever of its descriptors
    // (a port opened again gets a new one).
    std::vector<keymox_test::LineSwitch> SwitchesBy(pid_t p, int bit) const {
        return keymox_test::LineSwitches(Records(), bit, p);
    }

    // The keying server's process, once it has switched its line.
    pid_t ServerPid() const {
        for (const keymox_test::IoctlRecord& r : Records())
            if (r.pid != pid)
                return r.pid;
        return 0;
    }

    KeymoxdCopy copy;
    PseudoTerminal cw, ptt;
    pid_t pid = -1;
    // Libraries Start preloads after the recorder, and environment entries
    // ("NAME=value") it adds; Keymoxd inherits both.
    std::vector<std::string> preload, environment;

private:
    std::string recorder_;
    bool liveLog_;
};

// The main window of a running Keymox.
class KeymoxWindow {
public:
    // The buttons right of the boxes in the row above the send window.
    enum class Button { TX, Pause, ESC, Tune };

    // Waits for the window of process pid, gives it the focus and finds its
    // buttons; false when no window came or its buttons were not found.
    bool Open(Desk& desk, pid_t pid) {
        if (!WaitForCondition(kPatienceMs, [&] { return (window = desk.WindowOf(pid)) != 0; }))
            return false;
        desk.Focus(window);
        std::tie(left, top, width, height) = desk.Geometry(window);
        // The first pictures may come before the window has drawn itself.
        return WaitForCondition(kPatienceMs, [&] { return FindButtons(desk.Grab(window)); });
    }

    void ClickSendWindow(Desk& desk) const { desk.Click(left + width / 2, top + height - 15); }

    void Click(Desk& desk, Button button) const {
        desk.Click(left + buttonsLeft_ + static_cast<int>(button) * buttonWidth_ + buttonWidth_ / 2,
                   top + buttonsMiddle_);
    }

    // Clicks the number of the speed box, the last box before TX: its arrows
    // lie at its right end, the number left of them.
    void ClickSpeedBox(Desk& desk) const {
        desk.Click(left + buttonsLeft_ - 30, top + buttonsMiddle_);
    }

    // Types into the send window and presses TX.
    void TypeAndSend(Desk& desk, const std::string& text) const {
        ClickSendWindow(desk);
        desk.Type(text);
        Click(desk, Button::TX);
    }

    // Waits for the one box of process pid with that title, closes it (it
    // may lie over the buttons and take what is typed) and gives the focus
    // back to the window; the number of such boxes that were found.
    std::size_t CloseTheOneBox(Desk& desk, pid_t pid, const std::string& title) const {
        std::vector<Window> boxes;
        WaitForCondition(kPatienceMs, [&] {
            boxes = desk.WindowsTitled(pid, title);
            return boxes.size() == 1;
        });
        for (const Window box : boxes)
            desk.Close(box);
        WaitForCondition(kPatienceMs, [&] { return desk.WindowsTitled(pid, title).empty(); });
        desk.Focus(window);
        return boxes.size();
    }

    // Opens Setup through the send window's context menu (its fourth item
    // that can be chosen) and gives its window; 0 when none came.
    Window OpenSetup(Desk& desk, pid_t pid) const {
        const std::size_t windows = desk.WindowsTitled(pid, "").size();
        desk.Click(left + width / 2, top + height - 15, 3);
        if (!WaitForCondition(kPatienceMs,
                              [&] { return desk.WindowsTitled(pid, "").size() > windows; }))
            return 0;
        for (int item = 0; item < 4; ++item)
            desk.Chord({XK_Down});
        desk.Chord({XK_Return});
        std::vector<Window> setup;
        WaitForCondition(kPatienceMs,
                         [&] { return !(setup = desk.WindowsTitled(pid, "Setup")).empty(); });
        return setup.empty() ? 0 : setup.front();
    }

    // Clicks OK in Setup, whose window has a fixed layout: OK is 75 by 25
    // pixels at 172, 156.
    static void ClickSetupOK(Desk& desk, Window setup) {
        const auto [x, y, w, h] = desk.Geometry(setup);
        desk.Click(x + 172 + 75 / 2, y + 156 + 25 / 2);
    }

    Window window = 0;
    int left = 0, top = 0, width = 0, height = 0;

private:
    // TX, Pause, ESC and Tune share the room right of the boxes equally, up
    // to the window's right edge but for what the division leaves; each one
    // begins with the dark outline of its frame followed by the light edge of
    // its raised border. The row is the one where four such beginnings lie at
    // those places, over most of a button's height.
    bool FindButtons(const Picture& picture) {
        const auto begins = [&](int x, int y) {
            return x + 1 < picture.width && picture.Light(x, y) < 0x80 &&
                   picture.Light(x + 1, y) >= 0xf0;
        };
        const auto row = [&](int right, int y) {
            const int b = (picture.width - right) / 4;
            for (int k = 0; k < 4; ++k)
                if (!begins(right + k * b, y))
                    return false;
            return true;
        };
        constexpr int kLeastButton = 8;
        for (int y = 0; y < picture.height; ++y)
            // The boxes come first: the buttons never begin at the left edge.
            for (int right = 1; right + 4 * kLeastButton <= picture.width; ++right) {
                if (!row(right, y))
                    continue;
                int bottom = y;
                while (bottom + 1 < picture.height && row(right, bottom + 1))
                    ++bottom;
                if (bottom - y < kLeastButton)
                    continue;
                buttonsLeft_ = right;
                buttonWidth_ = (picture.width - right) / 4;
                buttonsMiddle_ = (y + bottom) / 2;
                return true;
            }
        return false;
    }

    int buttonsLeft_ = 0, buttonWidth_ = 0, buttonsMiddle_ = 0;
};

} // namespace e2e
