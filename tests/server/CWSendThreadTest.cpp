#include "tests/server/KeyingFakes.h"

#include "Utils/CWBuffer.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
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
        {"ratios round half to even", {"A", E}, 240, {3.5, 1.5, 2.5}, "+25 -38 +88 -62"},
        {"'<' '<' '>' leave +25", {"<<>E", E}, 100, {}, "+48 -144"},
        {"'<<' before T: +50", {"<<T", E}, 100, {}, "+120 -120"},
        {"speed mark 120 before A", {Speed("120") + "A", E}, 100, {}, "+50 -50 +150 -150"},
        {"speed mark 050 with '<' in force: 75", {"<", Speed("050") + "E", E}, 100, {}, "+80 -240"},
        {"a chunk without a table entry asks for more", {"\"", "E", E}, 100, {}, "-1 +60 -180"},
        {"a ready reply left in the buffer is not keyed", {"(R", "E", E}, 100, {}, "-1 +60 -180"},
        {"a chunk ending in a speed mark asks for more",
         {"E", Speed("120"), "E", E},
         100,
         {},
         "+60 -180 +50 -150"},
        {"speed mark without digits is dropped", {Speed("1x0") + "E", E}, 100, {}, "+60 -180"},
        {"negative speed mark is dropped", {Speed("-50") + "E", E}, 100, {}, "+60 -180"},
        {"speed 0 keys at the lowest speed", {"E", E}, 0, {}, "+200 -600"},
        {"offset below 0 keys at the lowest speed", {">E", E}, 25, {}, "+200 -600"},
        {"a negative dash length keys the shortest dash", {"T", E}, 100, {-3.0, 1, 3}, "+180 -180"},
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

// Stops the radio's keying from another thread, as the stop command does,
// once the clock reaches `atNs`; `stop` is StopCWSend or StopCWSendAndReply.
// The thread that stopped is joined by `stopper`.
void StopAt(Radio& radio, std::int64_t atNs, std::thread& stopper,
            std::function<void()> stop = {}) {
    if (!stop)
        stop = [&radio] { StopCWSend(radio.slot, radio.line); };
    radio.clock.At(atNs, [&radio, &stopper, stop] {
        const auto keying = radio.slot.Get();
        stopper = std::thread(stop);
        while (!keying->Terminated())
            std::this_thread::yield();
    });
}

TEST(KeyingStop, AnElementIsCompletedAndAnythingElseEndsAtOnce) {
    // At 100 characters per minute: dot 60 ms, dash and letter gap 180 ms.
    const struct {
        const char* what;
        std::deque<std::string> chunks;
        double stopAt; // ms after the start
        const char* elements;
        double endsBy; // ms after the start, at the latest
    } cases[] = {
        {"in a dash: the dash is completed, its gap is not", {"T", "T", E}, 90, "+180", 180},
        {"in an element gap", {"A", E}, 80, "+60", 80},
        {"in a letter gap", {"T", "T", E}, 250, "+180", 250},
        {"in a word pause", {"E", " ", "E", E}, 300, "+60", 300},
        {"in a silent dot", {"_", "E", E}, 30, "", 30},
        {"while polling an empty buffer", {}, 50, "", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Radio radio;
        std::thread stopper;
        const std::int64_t stopAt = kStart + static_cast<std::int64_t>(c.stopAt * kMs);
        StopAt(radio, stopAt, stopper);
        radio.Start(c.chunks)->WaitFor();
        stopper.join();
        EXPECT_EQ(radio.line.Elements(), c.elements);
        EXPECT_LE(radio.line.endAt,
                  kStart + static_cast<std::int64_t>(c.endsBy * kMs) + TCWSendThread::StopSliceNs);
        for (const RecordingLine::Switch& s : radio.line.switches)
            EXPECT_FALSE(s.on && s.at >= stopAt) << "switched on after the stop";
        EXPECT_EQ(radio.keyboard->replies, 0) << "a stopped thread does not answer";
        radio.ExpectEndedCleanly();
    }
}

TEST_F(Keying, AStopThatComesWhileTheNextElementIsReadKeysNothingMore) {
    // The request for more, made just before the last element is keyed, is
    // where a stop may slip in after the loop's own test.
    keyboard = std::make_shared<ScriptedKeyboard>(clock, std::deque<std::string>{"E", "E", E});
    keyboard->onClear = [] { platform::TThread::Current()->Terminate(); };
    StartCWSend(slot, line, keyboard, 100, 3.0, 1.0, 3.0, 0, clock)->WaitFor();
    EXPECT_EQ(line.Elements(), "");
    ExpectEndedCleanly();
}

TEST_F(Keying, TheStopCommandRepliesOnceTheLineIsOff) {
    // With a keying thread: the reply comes after its end and the line's off.
    // The keyboard side has nothing more to send (it empties the buffer
    // before it sends the stop).
    std::thread stopper;
    bool onAtReply = true, endedAtReply = false;
    keyboard = std::make_shared<ScriptedKeyboard>(clock, std::deque<std::string>{"T"});
    keyboard->onReady = [&] {
        onAtReply = line.IsOn();
        endedAtReply = slot.Get() == nullptr;
    };
    StopAt(*this, kStart + 90 * kMs, stopper, [&] { StopCWSendAndReply(slot, line, *keyboard); });
    StartCWSend(slot, line, keyboard, 100, 3.0, 1.0, 3.0, 0, clock)->WaitFor();
    stopper.join();
    EXPECT_EQ(keyboard->replies, 1);
    EXPECT_FALSE(onAtReply);
    EXPECT_TRUE(endedAtReply);
    EXPECT_EQ(keyboard->buffer, "(R");

    // Without one (the line on for tuning): the line goes off, then the reply.
    line.SetLevel(true);
    onAtReply = true;
    StopCWSendAndReply(slot, line, *keyboard);
    EXPECT_EQ(keyboard->replies, 2);
    EXPECT_FALSE(onAtReply);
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

// A port that refuses a switch (an adapter unplugged while keying) keys
// nothing more: the thread asks the line off once more and ends by itself at
// once, without the ready reply that would tell the keyboard program that
// the text went out.
TEST(KeyingOnAFailingLine, EndsAtTheFailedSwitchWithoutTheReadyReply) {
    const struct {
        const char* what;
        int failFrom; // switches the port still takes
        const char* course;
        std::int64_t failedAt;
    } cases[] = {
        {"the first switch on", 0, "", kStart},
        {"the second E's switch off", 3, "+60 -180 +60", kStart + 300 * kMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Radio r;
        r.line.failFrom = c.failFrom;
        const auto thread = r.Start({"E", "E", "E", E});
        thread->WaitFor();
        EXPECT_FALSE(r.clock.ranAway);
        EXPECT_TRUE(thread->FatalException().empty());
        EXPECT_EQ(r.line.Waveform(kStart, r.line.endAt), c.course);
        EXPECT_EQ(r.line.endAt, c.failedAt) << "keying waited after the failed switch";
        // The failed switch, then one more call: the line asked off.
        ASSERT_EQ(r.line.switches.size(), static_cast<std::size_t>(c.failFrom) + 2);
        EXPECT_FALSE(r.line.switches.back().on);
        EXPECT_EQ(r.keyboard->replies, 0);
        EXPECT_EQ(r.line.failures, 1);
        EXPECT_EQ(r.line.ends, 1);
        EXPECT_EQ(r.slot.Get(), nullptr);
    }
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

TEST_F(Keying, AThreadStoppedBeforeItRanFreesTheRadio) {
    // A stop that comes between the start and the thread's first step: the
    // thread never keys, yet its radio must not stay taken.
    keyboard = std::make_shared<ScriptedKeyboard>(clock, std::deque<std::string>{"T", E});
    const auto held = slot.StartIfNone([&] {
        return platform::TThread::Create<TCWSendThread>(true, slot, line, keyboard, clock, 100, 3.0,
                                                        1.0, 3.0);
    });
    ASSERT_NE(held, nullptr);
    held->Terminate();
    held->Start();
    StopCWSend(slot, line);
    EXPECT_EQ(slot.Get(), nullptr);
    EXPECT_EQ(line.begins, 0);

    EXPECT_EQ(Key({"E", E}), "+60 -180") << "the next transmission keys";
}

TEST_F(Keying, StartAndStopInQuickSuccessionNeverLeaveTheRadioTaken) {
    for (int i = 0; i < 300; ++i) {
        ASSERT_NE(Start({"PARIS", E}), nullptr) << "cycle " << i;
        StopCWSend(slot, line);
        ASSERT_EQ(slot.Get(), nullptr) << "cycle " << i;
        ASSERT_FALSE(line.IsOn());
    }
}

TEST(KeyingBounds, MalformedSpeedsAndRatiosKeepEveryIntervalBounded) {
    const std::string slower(255, '>'), faster(255, '<');
    const struct {
        const char* what;
        std::string chunk;
        std::int32_t speed;
        Ratios ratios;
    } cases[] = {
        {"speed 0", "T", 0, {}},
        {"speed 1 with the longest ratios", "A", 1, {99.99, 99.99, 99.99}},
        {"speed far above the keyboard's", "A", 9999, {}},
        {"negative speed", "A", -5000, {}},
        {"ratios of 0", "A", 100, {0, 0, 0}},
        {"255 slower steps", slower + "A", 100, {}},
        {"255 faster steps", faster + "A", 800, {1, 1, 2}},
        {"speed mark 000", Speed("000") + "T", 100, {}},
        {"speed mark 999 and faster steps", Speed("999") + faster + "A", 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Radio radio;
        const std::string course = radio.Key({c.chunk + " ", E}, c.speed, c.ratios);
        std::istringstream spans(course);
        std::string span;
        int elements = 0;
        while (spans >> span) {
            const int ms = std::stoi(span.substr(1));
            if (span[0] == '+') {
                ++elements;
                EXPECT_GE(ms, 6) << course;
                EXPECT_LE(ms, 1000) << course;
            } else {
                // A letter gap followed by a word gap: two gaps at most in a row.
                EXPECT_LE(ms, 4000) << course;
            }
        }
        EXPECT_GE(elements, 1) << "the line was switched on: " << course;
    }
}

TEST_F(Keying, AStopAtSpeedZeroIsCarriedOutWithinOneBoundedElement) {
    std::thread stopper;
    constexpr std::int64_t kStopAt = kStart + 100 * kMs; // inside the first dash
    StopAt(*this, kStopAt, stopper);
    const auto thread = Start({"T", "T", "T", "T", E}, 0, {99.99, 99.99, 99.99});
    thread->WaitFor();
    stopper.join();
    EXPECT_LE(line.endAt - kStopAt, 1000 * kMs) << "the longest dash at most";
    EXPECT_EQ(line.Waveform(kStart, line.endAt), "+1000");
    ExpectEndedCleanly();
}

TEST_F(Keying, AStallKeepsEveryFollowingIntervalWhole) {
    // Stalls inside A's dot, inside the gap after it, and inside the dash, in
    // milliseconds; the course is in whole milliseconds, cut, and every late
    // start moves the end.
    const struct {
        const char* what;
        double at, until;
        const char* course;
        double endsAt;
    } cases[] = {
        {"in an element", 30, 500, "+500 -60 +180 -180", 920},
        {"in an element gap", 80, 500, "+60 -440 +180 -180", 860},
        {"in an element, past its gap", 30, 700, "+700 -60 +180 -180", 1120},
        {"in the last element", 200, 900, "+60 -60 +780 -180", 1080},
        // Late by less than a millisecond: the gap after the dot is still whole.
        {"just past an element's end", 30, 60.6, "+60 -60 +180 -180", 480.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Radio radio;
        radio.clock.At(kStart + static_cast<std::int64_t>(c.at * kMs), [&] {
            radio.clock.Stall(kStart + static_cast<std::int64_t>(c.until * kMs));
        });
        EXPECT_EQ(radio.Key({"A", E}), c.course);
        EXPECT_EQ(radio.line.endAt, kStart + static_cast<std::int64_t>(c.endsAt * kMs));
    }
}

TEST_F(Keying, ASlowPortKeepsTheLengthsBetweenItsSwitches) {
    // Every switch takes 2 ms to carry out, as on some USB adapters: the
    // lengths from one switch to the next stay whole and nothing drifts.
    line.onSwitch = [&] { clock.Stall(clock.NowNs() + 2 * kMs); };
    Key({"A", "N", E});
    EXPECT_EQ(line.Elements(), "+60 -60 +180 -180 +180 -60 +60");
}

// A bounded random campaign on the chunk parser: chunks of marks, digits,
// letters and arbitrary bytes, in a fixed sequence (the same seed every run),
// are keyed to their end mark with bounded elements and the line off.
TEST(KeyingChunks, RandomChunksAreKeyedWithBoundedElementsToTheirEnd) {
    const std::string alphabet = "\x14\x15\x15 _|<<>>0123456789ETAN?\"\xC0\xDF\xFF\x01";
    std::mt19937 random(19);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 300; ++round) {
        std::deque<std::string> chunks;
        for (std::size_t n = 1 + pick(3); n > 0; --n) {
            std::string chunk; // never empty: an empty buffer asks for the next chunk
            for (std::size_t length = 1 + pick(12); length > 0; --length)
                chunk +=
                    pick(8) == 0 ? static_cast<char>(pick(256)) : alphabet[pick(alphabet.size())];
            chunks.push_back(chunk);
        }
        chunks.push_back(E);
        std::string trace;
        for (const std::string& chunk : chunks)
            for (const unsigned char c : chunk)
                trace += std::to_string(c) + ",";
        SCOPED_TRACE(trace);

        Radio radio;
        const auto thread = radio.Start(chunks, static_cast<std::int32_t>(pick(1200)) - 100,
                                        {pick(2) ? 99.0 : 3.0, 1.0, pick(2) ? 0.0 : 3.0});
        ASSERT_NE(thread, nullptr);
        thread->WaitFor();
        // An end mark inside a chunk ends keying there; the last chunk always has one.
        ASSERT_FALSE(radio.clock.ranAway) << "keying stalled";
        EXPECT_FALSE(radio.line.IsOn());
        std::istringstream spans(radio.line.Elements());
        std::string span;
        while (spans >> span)
            if (span[0] == '+') {
                const int ms = std::stoi(span.substr(1));
                ASSERT_GE(ms, 6);
                ASSERT_LE(ms, 1000);
            }
        radio.ExpectEndedCleanly();
    }
}
