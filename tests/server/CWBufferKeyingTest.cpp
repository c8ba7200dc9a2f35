// The keying thread against the real character buffer, fed by a keyboard
// side in another process, and once on the real clock keying a
// pseudo-terminal's RTS line through the port unit, under the ioctl recorder.

#include "harness/PseudoTerminal.h"
#include "harness/RecorderRun.h"
#include "harness/TestSupport.h"
#include "tests/server/KeyingFakes.h"
#include "tests/support/TempFolder.h"

#include "Utils/CWBuffer.h"
#include "server/MorseCode.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>

using namespace keyingtest;
using namespace testsupport;

namespace {

const std::string E = "\x14";

// The keyboard program's send loop in a child process: each chunk goes into
// the buffer once it is empty; then it waits for the ready reply and leaves
// it there. Exit code 0 when the reply came.
pid_t RunKeyboard(const std::string& id, std::vector<std::string> chunks) {
    return Fork([id, chunks] {
        CWBuffer buffer(id);
        const auto waitFor = [&](auto condition) {
            for (int i = 0; i < 20000; ++i) {
                if (condition())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        };
        for (const std::string& chunk : chunks) {
            if (!waitFor([&] { return buffer.read(CWBuffer::KeyboardWaitMs) == ""; }))
                return 1;
            buffer.write(chunk, CWBuffer::KeyboardWaitMs);
        }
        return waitFor([&] { return buffer.IsReadyToRx(CWBuffer::KeyboardWaitMs); }) ? 0 : 2;
    });
}

} // namespace

TEST(KeyingFromTheBuffer, KeysChunksWrittenByAnotherProcessAndAnswers) {
    const struct {
        const char* what;
        std::vector<std::string> chunks;
        const char* elements;
    } cases[] = {
        {"E, then the end mark", {"E", E}, "+60"},
        {"'<<' before T", {"<<T", E}, "+120"},
        {"speed mark 120 with A",
         {"\x15"
          "120A",
          E},
         "+50 -50 +150"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = UniqueName("cwkey");
        auto buffer = std::make_shared<CWBuffer>(id);
        ASSERT_TRUE(buffer->mapped());
        const pid_t keyboard = RunKeyboard(id, c.chunks);

        FakeClock clock;
        clock.realPause = std::chrono::microseconds(20); // let the other process keep up
        RecordingLine line(clock);
        CWSendThreadSlot slot;
        const auto thread = StartCWSend(slot, line, std::make_shared<CWBufferMailbox>(buffer), 100,
                                        3.0, 1.0, 3.0, 0, clock);
        thread->WaitFor();
        EXPECT_EQ(Join(keyboard), 0) << "the keyboard side saw the ready reply";
        EXPECT_FALSE(clock.ranAway);
        EXPECT_EQ(line.Elements(), c.elements);
        EXPECT_FALSE(line.IsOn());
        EXPECT_TRUE(buffer->IsReadyToRx(CWBuffer::ServerWaitMs))
            << "the reply stays until the keyboard side empties the buffer";
        ASSERT_TRUE(buffer->clear(CWBuffer::KeyboardWaitMs));
        EXPECT_EQ(buffer->read(CWBuffer::KeyboardWaitMs), std::optional<std::string>(""));
    }
}

TEST(KeyingFromTheBuffer, KeysAPseudoTerminalOnTheRealClock) {
    PseudoTerminal pty;
    const std::string id = UniqueName("cwpty");
    auto buffer = std::make_shared<CWBuffer>(id);
    const std::string text = "PARIS";
    std::vector<std::string> chunks;
    std::string elements;
    for (const char c : text) {
        chunks.emplace_back(1, c);
        elements += CharToCode(c);
    }
    chunks.push_back(E);
    const pid_t keyboard = RunKeyboard(id, chunks);

    // 600 characters per minute: dot and element gap 10 ms, dash and letter gap 30 ms.
    TempFolder dir;
    const std::string log = dir / "ioctl.log";
    const auto run = keymox_test::RunUnderRecorder({KEYING_PTY_HELPER, id, pty.slavePath()}, log);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_EQ(Join(keyboard), 0);

    // The RTS edges the port unit made: on and off in turn, one pair per element.
    const auto edges = keymox_test::LevelChanges(
        keymox_test::LineSwitches(keymox_test::ReadIoctlLog(log), TIOCM_RTS));
    ASSERT_EQ(edges.size(), 2 * elements.size());
    EXPECT_FALSE(edges.back().on) << "the line ends off";

    // Loose bounds only. No element and no gap is shortened beyond the
    // timeline's tolerance: an edge that comes late moves every later one. The
    // upper bounds catch a line left on or a keying that stalls, not a busy
    // machine's late wake-ups.
    const double tolerance = 1.5;
    double nominalTotal = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const double on = (edges[2 * i + 1].ns - edges[2 * i].ns) / 1e6;
        const double nominal = elements[i] == '.' ? 10 : 30;
        EXPECT_GE(on, nominal - tolerance) << "element " << i;
        EXPECT_LE(on, nominal + 1000) << "element " << i;
        nominalTotal += nominal;
        if (2 * i + 2 < edges.size()) {
            const double off = (edges[2 * i + 2].ns - edges[2 * i + 1].ns) / 1e6;
            EXPECT_GE(off, 10 - tolerance) << "gap after element " << i;
            EXPECT_LE(off, 30 + 1000) << "gap after element " << i;
        }
    }
    // Element gaps inside the five letters, letter gaps between them.
    nominalTotal += 10 * (elements.size() - text.size()) + 30 * (text.size() - 1);
    const double total = (edges.back().ns - edges.front().ns) / 1e6;
    EXPECT_GE(total, nominalTotal - tolerance);
    EXPECT_LE(total, nominalTotal + 5000);
}
