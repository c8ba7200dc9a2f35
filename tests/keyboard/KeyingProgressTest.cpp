// How far the keying server has come, as the send thread sees it through the
// character buffer: which letters are keyed whole when it goes without
// confirming, and when a server that holds a chunk and shows no progress
// hangs.

#include "keyboard/core/KeyingProgress.h"
#include "tests/controls/TestEditMox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using platform::ProcessActivity;

namespace {

// 100 characters per minute with Keymox's own ratios: a dash of 195 ms and a
// letter gap of 180 ms.
const TKeyingProgress::TTiming kTiming = TKeyingProgress::TimingAt(100, 3.25, 1.0, 3.0);
const std::uint64_t kLastElement = kTiming.LastElementMs();

// "PARIS" sent from Window one letter a chunk from position 0: P and A
// taken, R written (what the buffer shows while the server keys the last
// element of A).
TKeyingProgress ParisWithATaken(std::uint64_t& now, const EditMoxModel& Window) {
    TKeyingProgress progress;
    for (int letter = 0; letter < 3; ++letter) {
        if (letter > 0)
            progress.Taken(now);
        progress.Written(&Window, letter, letter + 1, 1, now, kTiming);
        now += 5;
    }
    return progress;
}

// Where the window's text stops being keyed whole; 3 ("PARIS" sent up to R)
// when all written is.
int KeyedWhole(const TKeyingProgress& progress, const EditMoxModel& Window) {
    const std::vector<TKeyingProgress::TNotWhole> notWhole = progress.NotKeyedWhole();
    EXPECT_LE(notWhole.size(), 1u);
    if (notWhole.empty())
        return 3;
    EXPECT_EQ(notWhole.front().Window, &Window);
    return notWhole.front().From;
}

} // namespace

TEST(KeyingProgress, TimingIsTheServersOwn) {
    EXPECT_EQ(kTiming.DashMs, 195u);
    EXPECT_EQ(kTiming.ElementGapMs, 60u);
    EXPECT_EQ(kTiming.LetterGapMs, 180u);
    // The dot by integer division, as the server reckons it: 6000 / 800 = 7.
    EXPECT_EQ(TKeyingProgress::TimingAt(800, 3.0, 1.0, 3.0).DashMs, 21u);
    EXPECT_GE(kTiming.LetterMs(), 5 * (195u + 60u)) << "a letter of five dashes fits";
}

// The server is looked at a moment after it took A (its last element keyed
// or not), and what it does then decides whether A counts as keyed whole.
TEST(KeyingProgress, TheLetterTakenLastIsWholeOnlyOnceTheServerWentOnAfterIt) {
    struct Case {
        const char* name;
        std::uint64_t lookAfterMs; // since A was taken
        std::vector<ProcessActivity> seen;
        bool hangs;
        int whole;
    };
    const Case cases[] = {
        {"still within A's last element: nothing looked at", kLastElement - 10, {}, false, 1},
        {"running after it", kLastElement, {ProcessActivity::Running}, false, 2},
        {"gone by then", kLastElement, {ProcessActivity::Gone}, true, 1},
        // Stopped, but not yet silent for the hang bound: not a hang yet.
        {"stopped by then", kLastElement, {ProcessActivity::Stopped}, false, 1},
        {"a moment in the kernel, then running",
         kLastElement,
         {ProcessActivity::InKernel, ProcessActivity::Running},
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t now = 1000;
        const TestEditMox window;
        TKeyingProgress progress = ParisWithATaken(now, window);
        const std::uint64_t taken = now - 5;
        EXPECT_EQ(KeyedWhole(progress, window), 1) << "P is whole: A was taken after it";
        std::size_t asked = 0;
        const auto activity = [&] { return c.seen.at(std::min(asked++, c.seen.size() - 1)); };
        bool hangs = false;
        const std::uint64_t looks = std::max<std::size_t>(c.seen.size(), 1);
        for (std::uint64_t look = 0; look < looks; ++look)
            hangs = hangs || progress.Hangs(taken + c.lookAfterMs + look * TKeyingProgress::LookMs,
                                            activity);
        EXPECT_EQ(hangs, c.hangs);
        EXPECT_EQ(KeyedWhole(progress, window), c.whole);
        EXPECT_EQ(asked, c.seen.size()) << "looked at only when it matters";
    }
}

// A server that holds a chunk and shows no progress: stopped, it hangs once
// it has been silent for the bound; in the kernel, once it has been seen
// there at every look for the bound; running yet silent, once the longest its
// letters can take has passed. Running and taking chunks, it never hangs.
TEST(KeyingProgress, AServerThatShowsNoProgressHangsWithinItsBound) {
    struct Case {
        const char* name;
        ProcessActivity activity;
        std::uint64_t hangsAfterMs; // since the last sign; 0: never
    };
    const std::uint64_t due = kLastElement + kTiming.LetterMs() + TKeyingProgress::HangMs;
    const Case cases[] = {
        {"stopped", ProcessActivity::Stopped, TKeyingProgress::HangMs},
        {"stuck in the kernel", ProcessActivity::InKernel, TKeyingProgress::HangMs},
        {"gone", ProcessActivity::Gone, TKeyingProgress::HangMs},
        {"running yet silent", ProcessActivity::Running, due},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t now = 1000;
        const TestEditMox window;
        TKeyingProgress progress = ParisWithATaken(now, window);
        const std::uint64_t sign = now - 5;
        // A's last element is over while the server still ran.
        ASSERT_FALSE(progress.Hangs(sign + kLastElement, [] { return ProcessActivity::Running; }));
        std::uint64_t hungAt = 0;
        for (std::uint64_t t = sign + kLastElement; t < sign + due + 1000 && hungAt == 0; t += 10)
            if (progress.Hangs(t, [&] { return c.activity; }))
                hungAt = t - sign;
        ASSERT_NE(hungAt, 0u);
        EXPECT_GE(hungAt, c.hangsAfterMs);
        EXPECT_LE(hungAt,
                  c.hangsAfterMs + TKeyingProgress::LookMs +
                      (c.activity == ProcessActivity::InKernel ? TKeyingProgress::HangMs : 0));
        EXPECT_EQ(KeyedWhole(progress, window), 2) << "R, in the buffer, was never keyed";
    }

    // Nothing held, nothing awaited: an idle server never hangs.
    TKeyingProgress idle;
    EXPECT_FALSE(idle.Hangs(100000, [] { return ProcessActivity::Stopped; }));
    // A confirmed end leaves nothing held, and all keyed whole.
    std::uint64_t now = 1000;
    const TestEditMox window;
    TKeyingProgress confirmed = ParisWithATaken(now, window);
    confirmed.Confirmed();
    EXPECT_EQ(confirmed.NotKeyedWhole(), std::vector<TKeyingProgress::TNotWhole>{});
    EXPECT_FALSE(confirmed.Hangs(now + 100000, [] { return ProcessActivity::Stopped; }));
}

// The type window opened in the middle of a transmission: the letter the main
// window gave last and the first of the type window are each their own
// window's to send again; once the type window's letter was taken, the main
// window's is whole.
TEST(KeyingProgress, EachWindowKeepsWhatItGave) {
    const TestEditMox main;
    const TestEditMox type;
    std::uint64_t now = 1000;
    TKeyingProgress progress = ParisWithATaken(now, main);
    progress.Taken(now);
    progress.Written(&type, 0, 1, 1, now + 5, kTiming);
    EXPECT_EQ(progress.NotKeyedWhole(),
              (std::vector<TKeyingProgress::TNotWhole>{{&main, 2}, {&type, 0}}));
    progress.Taken(now + 10);
    EXPECT_EQ(progress.NotKeyedWhole(), (std::vector<TKeyingProgress::TNotWhole>{{&type, 0}}));
}

// A chunk that begins before the window's last one ended comes from a text
// put in after a clear: each text says where it stops being whole, the
// earlier first. One that begins further on (past a line break, which keys
// nothing) goes on with the same text.
TEST(KeyingProgress, TextPutInAfterAClearIsItsOwn) {
    const TestEditMox window;
    for (const auto& [from, expected] :
         {std::pair{0, std::vector<TKeyingProgress::TNotWhole>{{&window, 2}, {&window, 0}}},
          std::pair{4, std::vector<TKeyingProgress::TNotWhole>{{&window, 2}}}}) {
        SCOPED_TRACE(from);
        std::uint64_t now = 1000;
        TKeyingProgress progress = ParisWithATaken(now, window);
        progress.Taken(now);
        progress.Written(&window, from, from + 1, 1, now + 5, kTiming);
        EXPECT_EQ(progress.NotKeyedWhole(), expected);
        // Once the new chunk is taken, the one before it is whole.
        progress.Taken(now + 10);
        EXPECT_EQ(progress.NotKeyedWhole(),
                  (std::vector<TKeyingProgress::TNotWhole>{{&window, from}}));
    }
}
