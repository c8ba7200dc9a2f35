// The CW port goes while Keymoxd keys (a USB adapter unplugged or reset by
// RF), end to end under Xvfb with the real programs: the port is a
// pseudo-terminal named through a link, as /dev/serial/by-id names an
// adapter, and its master is closed inside a dash, while the link is made to
// name a new one (the adapter back under its name). The recorder lets the
// hung-up terminal refuse the line calls as a vanished port does. Keymoxd
// stops keying, says why in its log and ends; Keymox switches the CW line off
// itself before PTT, tells of it in one box with Keymoxd's reason, and starts
// a new Keymoxd that takes the port; TX then keys the letters not keyed.

// GoogleTest's and Qt's headers come before X11's, whose macros they would meet.
#include <gtest/gtest.h>

#include "tests/e2e/DeskArtifact.h"

#include "harness/TestSupport.h"
#include "tests/e2e/HangingKeymoxd.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace e2e;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file a process writes its standard error to.
std::string ErrorFileOf(pid_t pid) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/2";
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Watches a log from another thread and keeps the last text it had that held
// `word`: a new Keymoxd starts its log afresh soon after the old one ended.
class LogWatch {
public:
    LogWatch(std::string path, std::string word)
        : path_(std::move(path)), word_(std::move(word)), thread_([this] { Run(); }) {}
    ~LogWatch() { Stop(); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;
    std::string Seen() {
        Stop();
        return seen_;
    }

private:
    void Stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    void Run() {
        while (!done_) {
            const std::string text = ReadText(path_);
            if (text.find(word_) != std::string::npos)
                seen_ = text;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string path_, word_, seen_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// P, then A's dash: the sixth element of "PARIS".
constexpr std::size_t kADash = 6;

// Keymoxd finds the port gone at the end of the dash, and Keymox takes the
// letter for keyed whole once Keymoxd still runs a letter gap after that: a
// slow speed gives a sanitized build on a busy machine the time to end.
constexpr int kSlowSpeed = 60;
constexpr double kSlowDotMs = 6000.0 / kSlowSpeed;

} // namespace

TEST_F(KeymoxdHangs, TheCwPortGoneInsideADashEndsTheTransmissionAndTxKeysTheRest) {
    run = std::make_unique<KeymoxRun>(KEYMOX_IOCTL_RECORDER,
                                      KeymoxSettings{kSlowSpeed, kTxDelayMs, kRxDelayMs}, true);
    run->preload = {KEYMOX_STOP_KEYMOXD};
    run->environment = {"KEYMOX_STOP_LIST=" + run->copy.File("keymoxd.list"), "KEYMOX_STOP_RUN=0",
                        "KEYMOX_STOP_AT=", "KEYMOX_IOCTL_HANGUP_FAILS=1"};
    // The CW port named through a link.
    const std::string link = run->copy.File("cw-adapter");
    ASSERT_EQ(::symlink(run->cw.slavePath().c_str(), link.c_str()), 0);
    std::string ini = ReadText(run->copy.File("Keymox.ini"));
    const std::string named = "COMPort=" + run->cw.slavePath() + "\r\n";
    ASSERT_NE(ini.find(named), std::string::npos);
    ini.replace(ini.find(named), named.size(), "COMPort=" + link + "\r\n");
    std::ofstream(run->copy.File("Keymox.ini")) << ini;
    startedAt = Now();
    ASSERT_GT(run->Start(), 0);
    ASSERT_TRUE(window.Open(desk, run->pid)) << run->copy.Errors(0);
    const pid_t first = WaitForHolder(1);
    ASSERT_NE(first, 0) << "Keymoxd did not set up its port";
    const std::string gonePath = run->cw.slavePath();
    LogWatch log(ErrorFileOf(first), "failed");

    window.TypeAndSend(desk, "PARIS[RX]");
    const std::int64_t began = WaitForElement([&] { return CwBy(first); }, kADash);
    ASSERT_NE(began, 0) << "keying did not reach A's dash";
    SleepUntil(began + 150'000'000);
    // The adapter goes, and comes back under its name.
    PseudoTerminal back;
    const std::string newLink = link + ".new";
    ASSERT_EQ(::symlink(back.slavePath().c_str(), newLink.c_str()), 0);
    run->cw.hangUp();
    const std::int64_t goneAt = Now();
    ASSERT_EQ(::rename(newLink.c_str(), link.c_str()), 0);

    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return Holds(2); }))
        << "no new Keymoxd took the port";
    EXPECT_TRUE(Ended(first)) << "the first Keymoxd lives on";
    EXPECT_EQ(OnEdges(CwBy(first), goneAt, Now()), 0u) << "keyed on after the port went";
    const std::optional<TEnding> ending = CwOffThenPtt(goneAt);
    ASSERT_TRUE(ending);
    // The reason, as the box shows it: the port and the system's error.
    const std::string said = log.Seen();
    EXPECT_NE(said.find("The CW port " + gonePath + " of radio 1 failed: Input/output error"),
              std::string::npos)
        << said;
    const std::vector<Window> boxes = desk.AwaitWindowsTitled(run->pid, "Error!");
    ASSERT_FALSE(boxes.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(SaveArtifact(desk.Grab(boxes.front()), QStringLiteral("e2e_keying_port_gone.png")));
    ExpectOneBoxAndCloseIt();

    // The letters not keyed stand unsent: from the cut A on (P, keyed whole,
    // may go out again).
    window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(15000, [&] { return LevelChanges(Ptt()).size() == 4; }))
        << "TX keyed nothing on the port that came back";
    const std::vector<LineSwitch> second = CwBy(Server(2));
    const std::size_t elements = OnEdges(second, 0, Now());
    ASSERT_TRUE(elements == 10 || elements == 14) << elements << " elements keyed again";
    ExpectKeyedPattern(second, elements == 10 ? ".- .-. .. ..." : ".--. .- .-. .. ...", kSlowDotMs);
    const double endMs = EndKeymox();
    EXPECT_LT(endMs, kEndMs + kSlackMs);
    // An ended Keymoxd confirms nothing: PTT went off right after the CW
    // line (checked above), without the RX delay. The first Keymoxd's line
    // went with its port.
    std::vector<IoctlRecord> records = run->Records();
    std::erase_if(records, [&](const IoctlRecord& r) { return r.pid == first; });
    ExpectAllLinesOff(records);
    std::printf("CW port gone inside A's dash: Keymox switched the CW line off %.0f ms after, "
                "PTT %.2f ms after that; TX keyed %s again; closing took %.0f ms\n",
                Ms(ending->cwOff - goneAt), Ms(ending->pttOff - ending->cwOff),
                elements == 10 ? "ARIS" : "PARIS", endMs);
}
