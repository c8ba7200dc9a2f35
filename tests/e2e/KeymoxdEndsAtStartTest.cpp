// Keymox under Xvfb with a Keymoxd that does not come up: one that ends at
// once (a broken copy, a crash at start) and one that runs but never takes the
// keying port. Keymox's window comes within seconds, the restart limit is
// reached within seconds and told in one box, and SIGTERM ends Keymox at once
// (within two seconds at rest), also while it waits for its first hand-over of
// the port.

#include <gtest/gtest.h>

#include "tests/e2e/DeskArtifact.h"
// After the Qt headers: X11's macros clash with them.
#include "tests/e2e/ClosingKeymox.h"

#include "Utils/Utils_Handle.h"

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace e2e;

namespace {

// SIGTERM ends Keymox in well under 2 s on a machine at rest (the figures
// printed); the bound leaves room for a sanitized build with every core busy,
// and still tells an end from the hand-over's 10 s wait.
constexpr std::uint64_t kSigtermMs = 5000;

// Keymox of a folder whose Keymoxd is the keyboard tests' stand-in (which
// takes no port), told by `mode` (a file beside it) how to behave; the
// settings put the CW line on a pseudo-terminal, so a hand-over is tried.
class KeymoxdEndsAtStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desk.usable()) << "no X display"; }

    void Start(const std::string& mode) {
        std::filesystem::copy_file(KEYMOX_STANDIN, run.copy.Path(),
                                   std::filesystem::copy_options::overwrite_existing);
        if (!mode.empty())
            std::ofstream(run.copy.File(mode)).flush();
        started = platform::TickCount();
        ASSERT_GT(run.Start(), 0);
    }

    // How many Keymoxd the stand-in has noted starting.
    std::size_t Starts() const {
        std::ifstream in(run.copy.File("starts.txt"));
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);)
            ++count;
        return count;
    }

    Desk desk;
    KeymoxRun run{KEYMOX_IOCTL_RECORDER, {100, 200, 100}, true};
    std::uint64_t started = 0;
};

} // namespace

TEST_F(KeymoxdEndsAtStart, TheWindowComesTheLimitIsToldAndSigtermEndsKeymox) {
    ASSERT_NO_FATAL_FAILURE(Start("exits"));
    KeymoxWindow window;
    ASSERT_TRUE(window.Open(desk, run.pid)) << run.copy.Errors(0);
    const std::uint64_t windowMs = platform::TickCount() - started;
    EXPECT_LT(windowMs, 8000u) << "the window came late";

    // Four ends (the first start and three more), then none: one box left.
    ASSERT_TRUE(WaitForCondition(15000, [&] { return Starts() >= 4; })) << Starts();
    std::vector<Window> boxes = desk.AwaitWindowsTitled(run.pid, "Error!");
    ASSERT_FALSE(boxes.empty());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::uint64_t limitMs = platform::TickCount() - started;
    EXPECT_EQ(Starts(), 4u) << "started again after the limit";
    boxes = desk.WindowsTitled(run.pid, "Error!");
    ASSERT_EQ(boxes.size(), 1u) << "one box at a time";
    EXPECT_EQ(FindProcessByExe(run.copy.Path(), true), 0u);

    // The box as the operator sees it.
    EXPECT_TRUE(SaveArtifact(desk.Grab(boxes.front()),
                             QStringLiteral("e2e_keymoxd_cannot_be_kept_running.png")));

    const auto [tookMs, code] = SigtermAndWait(run);
    EXPECT_EQ(code, 0) << run.copy.Errors(0);
    EXPECT_LT(tookMs, kSigtermMs);
    std::printf("Keymoxd ending at start: window after %llu ms, the limit told within %llu ms "
                "(2 s of them waited after it), SIGTERM ended Keymox in %llu ms\n",
                static_cast<unsigned long long>(windowMs), static_cast<unsigned long long>(limitMs),
                static_cast<unsigned long long>(tookMs));
}

// The stand-in runs but never takes the port: the first hand-over (before the
// event loop runs) would look for it for 10 s.
TEST_F(KeymoxdEndsAtStart, SigtermDuringTheFirstHandOverEndsKeymoxWithoutWaitingForIt) {
    ASSERT_NO_FATAL_FAILURE(Start(""));
    // Keymoxd runs: Keymox goes on to the hand-over at once.
    ASSERT_TRUE(WaitForCondition(kPatienceMs,
                                 [&] { return FindProcessByExe(run.copy.Path(), true) != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto [tookMs, code] = SigtermAndWait(run);
    EXPECT_EQ(code, 0) << run.copy.Errors(0);
    EXPECT_LT(tookMs, kSigtermMs);
    std::printf("SIGTERM during the first hand-over ended Keymox in %llu ms\n",
                static_cast<unsigned long long>(tookMs));
}
