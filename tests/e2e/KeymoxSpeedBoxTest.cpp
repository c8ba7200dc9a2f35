// A speed typed into the speed box and sent at once, under Xvfb with the real
// programs and the ioctl recorder: the box is clicked, "1000" typed over its
// 100, and TX clicked, which leaves the keyboard focus in the box. The box
// takes the text as Enter does: it shows 800, Keymoxd keys at 800 characters a
// minute, and 800 is saved.

#include <gtest/gtest.h>

#include "tests/e2e/DeskArtifact.h"

#include "tests/e2e/ClosingKeymox.h"
#include "tests/e2e/KeyedPattern.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace e2e;
using keymox_test::LineSwitch;

namespace {

constexpr int kStartSpeed = 100;
constexpr int kTxDelayMs = 200;
// Keymoxd keys a dot of 6000 / speed whole milliseconds and a dash of 3.25
// dots: 7 and 23 ms at 800, 60 and 195 ms at the 100 the box held (28 and 91
// ms at 214, what "2147483648" used to key). Late wake-ups only lengthen an
// element, so the medians below tell 800 from those with room to spare.
constexpr double kDotMs = 6000 / 800;
constexpr double kDashMs = 23;
constexpr double kDotAtMost = 20, kDashAtMost = 60;
// PARIS: .--. .- .-. .. ...
const std::string kParis = ".--."
                           ".-"
                           ".-."
                           ".."
                           "...";

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

TEST(KeymoxSpeedBox, ASpeedTypedBeyondTheBoundAndSentAtOnceIsKeyedAtTheBound) {
    Desk desk;
    ASSERT_TRUE(desk.usable()) << "no X display";
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {kStartSpeed, kTxDelayMs, 0}, true};
    ASSERT_GT(run.Start(), 0);
    KeymoxWindow window;
    ASSERT_TRUE(window.Open(desk, run.pid)) << run.copy.Errors(0);

    window.ClickSendWindow(desk);
    desk.Type("PARIS[RX]");
    window.ClickSpeedBox(desk);
    desk.Chord({XK_Control_L, XK_a});
    desk.Type("1000");
    window.Click(desk, KeymoxWindow::Button::TX);
    ASSERT_TRUE(WaitForCondition(15000, [&] {
        return keymox_test::LevelChanges(run.Switches(TIOCM_DTR)).size() >= 2;
    })) << "PTT never went on and off";

    // The window after the click: the box shows the speed keyed.
    EXPECT_TRUE(
        SaveArtifact(desk.Grab(window.window), QStringLiteral("e2e_keymox_speed_box_taken.png")));

    CloseAndWaitBothEnd(desk, run, window.window);

    const std::vector<LineSwitch> rts = keymox_test::LevelChanges(run.Switches(TIOCM_RTS));
    ASSERT_EQ(rts.size(), 2 * kParis.size()) << "PARIS has 14 elements";
    std::vector<double> dots, dashes;
    for (std::size_t i = 0; i < kParis.size(); ++i) {
        const double on = (rts[2 * i + 1].ns - rts[2 * i].ns) / 1e6;
        const bool dot = kParis[i] == '.';
        EXPECT_GE(on, (dot ? kDotMs : kDashMs) - 1.5) << "element " << i;
        (dot ? dots : dashes).push_back(on);
    }
    EXPECT_LT(Median(dots), kDotAtMost) << "dots of " << Median(dots) << " ms";
    EXPECT_LT(Median(dashes), kDashAtMost) << "dashes of " << Median(dashes) << " ms";
    ExpectPttAroundKeying(run.Switches(TIOCM_RTS), run.Switches(TIOCM_DTR), 0);
    ExpectAllLinesOff(run.Records());

    // Saved as after Enter.
    std::ifstream file(run.copy.File("Keymox.ini"), std::ios::binary);
    const std::string settings{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(settings.find("SpeedEdit_Value=800\r\n"), std::string::npos) << settings;
}
