#include "tests/server/KeyingFakes.h"

#include "Utils/CWBuffer.h"

#include <gtest/gtest.h>
#include <thread>

using namespace keyingtest;

namespace {

// The thread's first millisecond is its start-up sleep.
constexpr std::int64_t kStart = 1 * kMs;

const std::string E = "\x14";           // end mark
std::string Speed(const char* digits) { // speed mark and its three characters
    return std::string("\x15") + digits;
}

struct Ratios {
    double dash = 3.0, elementGap = 1.0, letterGap = 3.0;
};

// One radio's keying thread with its fake seams.
struct Radio {
    std::shared_ptr<TCWSendThread> Start(std::deque<std::string> chunks, std::int32_t speed = 100,
                                         Ratios r = {}, std::int32_t priority = 0) {
        keyboard = std::make_shared<ScriptedKeyboard>(clock, std::move(chunks));
        return StartCWSend(slot, line, keyboard, speed, r.dash, r.elementGap, r.letterGap, priority,
                           clock);
    }
    // Keys the chunks to the end and returns the line's course.
    std::string Key(std::deque<std::string> chunks, std::int32_t speed = 100, Ratios r = {}) {
        const auto thread = Start(std::move(chunks), speed, r);
        if (!thread)
            return "not started";
        thread->WaitFor();
        EXPECT_FALSE(clock.ranAway) << "keying stalled";
        return line.Waveform(kStart, line.endAt);
    }
    // Every way out of a keying thread: line off, line released, variable cleared.
    void ExpectEndedCleanly() {
        EXPECT_FALSE(line.IsOn());
        EXPECT_EQ(line.begins, 1);
        EXPECT_EQ(line.ends, 1);
        EXPECT_EQ(slot.Get(), nullptr);
    }

    FakeClock clock;
    RecordingLine line{clock};
    CWSendThreadSlot slot;
    std::shared_ptr<ScriptedKeyboard> keyboard;
};

class Keying : public ::testing::Test, protected Radio {};

} // namespace

TEST(KeyingTiming, KeysLettersMarksAndMendedFaults) {
    const struct {
        const char* what;
        std::deque<std::string> chunks;
        std::int32_t speed;
        Ratios ratios;
        const char* course;
    } cases[] = {
        {"E: a dot and a letter gap", {"E", E}, 100, {}, "+60 -180"},
        {"A: dot, element gap, dash", {"A", E}, 100, {}, "+60 -60 +180 -180"},
        {"a space adds a letter gap", {"E", " ", "E", E}, 100, {}, "+60 -360 +60 -180"},
        {"silent dot", {"_", "E", E}, 100, {}, "-240 +60 -180"},
        {"|SK| is joined with element gaps",
         {"|", "S", "K", "|", E},
         100,
         {},
         "-60 +60 -60 +60 -60 +60 -60 +180 -60 +60 -60 +180 -240"},
        {"ratios round half to even", {"A", E}, 120, {1.03, 1.01, 3.0}, "+50 -50 +52 -150"},
        {"'<' '<' '>' leave +25", {"<<>E", E}, 100, {}, "+48 -144"},
        {"'<<' before T: +50", {"<<T", E}, 100, {}, "+120 -120"},
        {"speed mark 120 before A", {Speed("120") + "A", E}, 100, {}, "+50 -50 +150 -150"},
        {"speed mark 050 with '<' in force: 75", {"<", Speed("050") + "E", E}, 100, {}, "+80 -240"},
        {"a chunk without a table entry asks for more", {"\"", "E", E}, 100, {}, "-1 +60 -180"},
        {"a chunk ending in a speed mark asks for more",
         {"E", Speed("120"), "E", E},
         100,
         {},
         "+60 -180 +50 -150"},
        {"speed mark without digits is dropped", {Speed("1x0") + "E", E}, 100, {}, "+60 -180"},
        {"negative speed mark is dropped", {Speed("-50") + "E", E}, 100, {}, "+60 -180"},
        {"speed 0 keys at 1 cpm", {"E", E}, 0, {}, "+6000 -18000"},
        {"offset below 0 keys at 1 cpm", {">E", E}, 25, {}, "+6000 -18000"},
        {"a negative dash length never holds the line", {"T", E}, 100, {-3.0, 1, 3}, "-180"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Radio radio;
        EXPECT_EQ(radio.Key(c.chunks, c.speed, c.ratios), c.course);
        EXPECT_EQ(radio.keyboard->replyAt, radio.line.endAt)
            << "the end mark is answered as keying ends";
        EXPECT_EQ(radio.keyboard->buffer, "(R");
        radio.ExpectEndedCleanly();
    }
}

TEST_F(Keying, CommandSpeedTakesEffectAtTheNextLetter) {
    clock.At(kStart + 30 * kMs, [&] { slot.Get()->NewCWSpeed = 50; }); // inside A's dot
    EXPECT_EQ(Key({"A", "E", E}), "+60 -60 +180 -180 +120 -360");
}

TEST_F(Keying, SpeedMarkDiscardsAPendingCommandSpeed) {
    clock.At(kStart / 2, [&] { slot.Get()->NewCWSpeed = 200; });
    EXPECT_EQ(Key({"<", Speed("050") + "E", "E", E}), "+80 -240 +80 -240");
}

TEST_F(Keying, AChunkWhoseRequestFailedIsNotKeyedAgain) {
    keyboard = std::make_shared<ScriptedKeyboard>(clock, std::deque<std::string>{"E", E});
    keyboard->failClears = 2; // the request during E's dot and its first retry
    StartCWSend(slot, line, keyboard, 100, 3.0, 1.0, 3.0, 0, clock)->WaitFor();
    EXPECT_EQ(line.Waveform(kStart, line.endAt), "+60 -181");
    EXPECT_EQ(keyboard->buffer, "(R");
}

TEST_F(Keying, StopDuringADashReturnsAfterTheDashAndItsGap) {
    std::thread stopper;
    std::shared_ptr<TCWSendThread> keying;
    bool finishedWhenStopped = false;
    bool offWhenStopped = false;
    clock.At(kStart + 90 * kMs, [&] {
        keying = slot.Get();
        stopper = std::thread([&] {
            StopCWSend(slot, line);
            finishedWhenStopped = keying->Finished();
            offWhenStopped = !line.IsOn();
        });
        while (!keying->Terminated())
            std::this_thread::yield();
    });
    const auto thread = Start({"T", "T", "T", "T", E});
    thread->WaitFor();
    stopper.join();
    EXPECT_EQ(line.Waveform(kStart, line.endAt), "+180 -180");
    EXPECT_TRUE(finishedWhenStopped);
    EXPECT_TRUE(offWhenStopped);
    EXPECT_EQ(keyboard->replyAt, -1) << "a stopped thread does not answer";
    ExpectEndedCleanly();
}

TEST_F(Keying, StopWithoutAThreadSwitchesTheLineOff) {
    line.SetLevel(true); // switched on by hand for tuning
    StopCWSend(slot, line);
    EXPECT_FALSE(line.IsOn());
}

TEST_F(Keying, SecondStartChangesNothing) {
    std::shared_ptr<TCWSendThread> second;
    clock.At(kStart + 10 * kMs,
             [&] { second = StartCWSend(slot, line, keyboard, 50, 3.0, 1.0, 3.0, 0, clock); });
    const auto first = Start({"A", E}, 100, {}, 2);
    first->WaitFor();
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(line.Waveform(kStart, line.endAt), "+60 -60 +180 -180");
    EXPECT_EQ(first->Priority(), platform::TThreadPriority::tpHighest);
    ExpectEndedCleanly();
}

TEST_F(Keying, AnExceptionEndsKeyingWithTheLineOff) {
    line.throwOnOn = true;
    const auto thread = Start({"T", E});
    thread->WaitFor();
    EXPECT_FALSE(thread->FatalException().empty());
    ExpectEndedCleanly();
}

TEST_F(Keying, AFailedRigConnectionKeysNothing) {
    line.beginResult = false;
    const auto thread = Start({"T", E});
    thread->WaitFor();
    EXPECT_EQ(keyboard->reads, 0);
    EXPECT_EQ(keyboard->replyAt, -1);
    ExpectEndedCleanly();
}

TEST_F(Keying, WithoutABufferKeysNothingUntilStopped) {
    clock.At(kStart + 50 * kMs, [] { platform::TThread::Current()->Terminate(); });
    const auto thread = StartCWSend(slot, line, std::make_shared<CWBufferMailbox>(nullptr), 100,
                                    3.0, 1.0, 3.0, 0, clock);
    thread->WaitFor();
    EXPECT_FALSE(clock.ranAway);
    EXPECT_EQ(line.Waveform(kStart, line.endAt), "-50");
    ExpectEndedCleanly();
}
