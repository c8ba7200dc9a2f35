// The send thread against the real editor model and the real character
// buffer, with the keying server played by the test.

#include "TxFixture.h"

using namespace Qt::Literals::StringLiterals;
using namespace txtest;

namespace {

const std::string End(1, CWBuffer::EndMark);
const std::string Speed(1, CWBuffer::SpeedMark);

struct SendCase {
    const char* name;
    QString text;
    bool short0;
    // Chunks after which TX is switched off; 0: the text ends the transmission.
    std::size_t stopAfter;
    std::vector<std::string> chunks;
    int speed; // the speed box afterwards
    QString textAfter;
};

class SendThreadCases : public TxFixture, public ::testing::WithParamInterface<SendCase> {};

} // namespace

TEST_P(SendThreadCases, ChunksSpeedAndWindow) {
    const SendCase& c = GetParam();
    view.Short0Checked = c.short0;
    SetText(c.text);
    tx.SetTxOn(true);
    ASSERT_TRUE(Key([&](std::size_t n) {
        if (n == c.stopAfter)
            tx.SetTxOn(false);
    }));
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_EQ(view.Speed, c.speed);
    EXPECT_EQ(view.Window.Text(), c.textAfter);
    for (const std::string& chunk : chunks)
        EXPECT_LE(chunk.size(), CWBuffer::MaxText);
    // Speed changes in the text go in-band only, never as a speed command.
    const std::vector<std::string> lines = link.Lines();
    EXPECT_EQ(lines, (std::vector<std::string>{StartLine, "STOPCW1"}));
    EXPECT_FALSE(tx.TxOn());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SendThreadCases,
    ::testing::Values(
        SendCase{
            "LineBreakSendsNothing", u"AB\nCD"_s, false, 4, {"A", "B", "C", "D"}, 100, u"AB\nCD"_s},
        // The box moves by the keying server's step.
        SendCase{"SpeedStepsGoWithTheLetter", u"<<A"_s, false, 1, {"<<A"}, 150, u"<<A"_s},
        SendCase{"SpeedStepsBothWays", u"<>>A"_s, false, 1, {"<>>A"}, 75, u"<>>A"_s},
        SendCase{
            "RxEndsTheTransmission", u"CQ [RX]"_s, false, 0, {"C", "Q", " ", End}, 100, u"CQ "_s},
        SendCase{"RxClearClearsAfterRx", u"AB[RX:C]"_s, false, 0, {"A", "B", End}, 100, u""_s},
        SendCase{"RxClearMacro", u"A[RXCLEAR]B"_s, false, 0, {"A", End}, 100, u""_s},
        SendCase{"SetSpeedGoesWithTheFirstLetter",
                 u"[SETSPEED:120]ABC"_s,
                 false,
                 3,
                 {Speed + "120A", "B", "C"},
                 120,
                 u"ABC"_s},
        // Keywords in any letter case, their parameters too.
        SendCase{"LowerCaseRx", u"A[rx]B"_s, false, 0, {"A", End}, 100, u"AB"_s},
        SendCase{"MixedCaseRxClear", u"AB[Rx:c]"_s, false, 0, {"A", "B", End}, 100, u""_s},
        SendCase{"MixedCaseRxAndClear", u"A[RxAndClear]"_s, false, 0, {"A", End}, 100, u""_s},
        SendCase{
            "LowerCaseSetSpeed", u"[setSpeed:120]A"_s, false, 1, {Speed + "120A"}, 120, u"A"_s},
        SendCase{"LowerCaseOtherKeywordVanishes", u"[tx]A"_s, false, 1, {"A"}, 100, u"A"_s},
        SendCase{"CutNumbers", u"{5900}"_s, false, 4, {"5", "9", "T", "T"}, 100, u"{5900}"_s},
        SendCase{"AtIsZeroAndShortZero", u"@0"_s, true, 2, {"0", "T"}, 100, u"@0"_s},
        SendCase{"ZeroWithoutShortZero", u"0"_s, false, 1, {"0"}, 100, u"0"_s},
        SendCase{"NoKeywordIsSentAsText",
                 u"[MYCALL][FOO:BAR]"_s,
                 false,
                 9,
                 {"M", "Y", "C", "A", "L", "L", "F", "O", "O"},
                 100,
                 u"MYCALLFOO"_s},
        SendCase{"OtherKeywordsVanish", u"[TX]A[TUNE][]B"_s, false, 2, {"A", "B"}, 100, u"AB"_s},
        // A speed that is no number, or not above 0, changes nothing; others
        // come into the speed box's range, always three digits in-band.
        SendCase{"SetSpeedNotANumber", u"[SETSPEED:fast]A"_s, false, 1, {"A"}, 100, u"A"_s},
        SendCase{
            "SetSpeedZeroOrBelow", u"[SETSPEED:0][SETSPEED:-40]A"_s, false, 1, {"A"}, 100, u"A"_s},
        SendCase{
            "SetSpeedBelowTheRange", u"[SETSPEED:5]A"_s, false, 1, {Speed + "030A"}, 30, u"A"_s},
        SendCase{"SetSpeedAboveTheRange",
                 u"[SETSPEED:1500]A"_s,
                 false,
                 1,
                 {Speed + "800A"},
                 800,
                 u"A"_s},
        // Characters Windows-1251 cannot carry are skipped; Cyrillic is keyed.
        SendCase{
            "UnmappableCharactersSkipped", u"A😀中Б"_s, false, 2, {"A", "\xC1"}, 100, u"A😀中Б"_s},
        // Controls never outgrow the buffer: the rest comes with the next fetch.
        SendCase{"LongRunOfControlsIsSplit",
                 QString(300, u'<') + u"A"_s,
                 false,
                 2,
                 {std::string(251, '<'), std::string(49, '<') + "A"},
                 800,
                 QString(300, u'<') + u"A"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Control characters never reach the buffer, where they would be read as the
// end or speed mark or end the text: they are skipped, count as sent, and
// the letters around them are keyed. The type window is fed the same way.
TEST_F(TxFixture, ControlCharactersAreSkippedAndCountAsSent) {
    QString text = u"A"_s;
    char16_t letter = u'B';
    for (const char16_t control : {0x00, 0x09, 0x14, 0x15, 0x1F, 0x7F}) {
        text += QChar(control);
        text += QChar(letter++);
    }
    text += u"[RX]"_s;
    TestEditMox typeWindow;
    for (const bool inTypeWindow : {false, true}) {
        SCOPED_TRACE(inTypeWindow ? "type window" : "main window");
        chunks.clear();
        marks.clear();
        replied = false;
        keyer.clear(CWBuffer::ServerWaitMs);
        view.Window.ClearAll();
        view.TypeWindow = inTypeWindow ? &typeWindow : nullptr;
        view.GetCurrentTxWindow().SetText(text);
        tx.SetTxOn(true);
        ASSERT_TRUE(Key());
        EXPECT_EQ(chunks, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", End}));
        EXPECT_EQ(marks, (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 13}));
        EXPECT_EQ(view.Speed, 100);
        EXPECT_EQ(view.GetCurrentTxWindow().Text(), text.chopped(4));
    }
    EXPECT_EQ(view.Window.Text(), u""_s) << "the main window is left alone";
    view.TypeWindow = nullptr;
}

TEST_F(TxFixture, EachChunkWaitsForTheLastAndTheMarkAdvancesWithIt) {
    SetText(u"AB CD"_s);
    tx.SetTxOn(true);
    ASSERT_TRUE(Key({}, 5));
    EXPECT_EQ(chunks, (std::vector<std::string>{"A", "B", " ", "C", "D"}));
    EXPECT_EQ(marks, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(tx.TxOn()) << "TX stays on while the operator may type on";
    view.Window.AddString(u"E[RX]"_s);
    ASSERT_TRUE(Key());
    EXPECT_EQ(chunks.back(), End);
    EXPECT_EQ(chunks[chunks.size() - 2], "E");
}

TEST_F(TxFixture, TheEndOfTheTextEndsTheTransmissionWithPttAroundIt) {
    view.RXDelayMs = 60;
    SetText(u"CQ [RX]"_s);
    tx.SetTxOn(true);
    std::uint64_t replyAt = 0;
    ASSERT_TRUE(Key([&](std::size_t) {
        if (replied && replyAt == 0)
            replyAt = platform::TickCount();
    }));
    const std::uint64_t offAt = platform::TickCount();
    EXPECT_EQ(link.Commands(), (std::vector<Command>{{StartLine, true}, {"STOPCW1", true}}));
    EXPECT_FALSE(port.On());
    EXPECT_GE(offAt - replyAt, view.RXDelayMs) << "the RX delay before PTT off";
    EXPECT_EQ(view.TxShown, (std::vector<bool>{true, false}));
    std::optional<std::string> left = keyer.read(CWBuffer::ServerWaitMs);
    EXPECT_EQ(left, std::optional<std::string>("")) << "the buffer is emptied";
}

TEST_F(TxFixture, TxOffMidTextStopsAtOnce) {
    SetText(u"ABCDEF"_s);
    tx.SetTxOn(true);
    ASSERT_TRUE(Key([&](std::size_t n) {
        if (n == 2)
            tx.SetTxOn(false);
    }));
    EXPECT_EQ(chunks, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(link.Lines(), (std::vector<std::string>{StartLine, "STOPCW1"}));
    EXPECT_EQ(keyer.read(CWBuffer::ServerWaitMs), std::optional<std::string>(""));
    EXPECT_EQ(tx.TxPosition(), 2) << "the rest stays unsent";
    EXPECT_EQ(tx.GetCharThread(), nullptr);
}

// Whenever the pause comes, everything shown as sent is keyed, the end mark
// follows, and the rest stays in the window unsent.
TEST_F(TxFixture, PauseKeysWhatIsMarkedSentThenEnds) {
    for (const bool afterFetch : {false, true}) {
        SCOPED_TRACE(afterFetch ? "pause found after a fetch" : "pause between fetches");
        chunks.clear();
        replied = false;
        keyer.clear(CWBuffer::ServerWaitMs);
        view.OnMarkForward = {};
        SetText(u"ABCDEF"_s);
        if (afterFetch) {
            view.OnMarkForward = [&] {
                if (view.Window.ReadOnlyPos() == 1)
                    tx.TxPause(); // while the fetch of "B" marks it as sent
            };
        }
        tx.SetTxOn(true);
        ASSERT_TRUE(Key([&](std::size_t n) {
            if (n == 1 && !afterFetch)
                tx.TxPause();
        }));
        std::string keyed;
        for (const std::string& chunk : chunks)
            keyed += chunk;
        ASSERT_FALSE(keyed.empty());
        EXPECT_EQ(keyed.back(), CWBuffer::EndMark);
        keyed.pop_back();
        EXPECT_EQ(QString::fromStdString(keyed), view.Window.Text().left(tx.TxPosition()));
        if (afterFetch) {
            EXPECT_EQ(keyed, "AB");
        }
        EXPECT_EQ(view.Window.Text(), u"ABCDEF"_s);
        EXPECT_FALSE(tx.TxOn());
        EXPECT_TRUE(tx.Pause()) << "the pause stays until TX goes on again";
        EXPECT_TRUE(view.PauseShown);
        view.Window.ClearAll();
    }
}

TEST_F(TxFixture, SkippedBufferAccessesLoseNothing) {
    SetText(u"ABC[RX]"_s);
    link.SkipWrites = 3;          // the first writes time out: tried again
    link.SkipReadsWhileHeld = 20; // reads time out while the server holds a chunk
    tx.SetTxOn(true);
    ASSERT_TRUE(Key());
    EXPECT_EQ(chunks, (std::vector<std::string>{"A", "B", "C", End}));
}

TEST_F(TxFixture, AStaleReplyDoesNotEndANewTransmission) {
    keyer.writeReady(CWBuffer::ServerWaitMs);
    SetText(u"AB[RX]"_s);
    tx.SetTxOn(true);
    ASSERT_TRUE(Key());
    EXPECT_EQ(chunks, (std::vector<std::string>{"A", "B", End}));
}

TEST_F(TxFixture, AMacroStillBeingTypedIsWaitedFor) {
    SetText(u"AB [RX"_s);
    tx.SetTxOn(true);
    ASSERT_TRUE(Key({}, 3));
    // Polls for a while: nothing more is sent and the half macro stays.
    EXPECT_FALSE(Key({}, 4, 300));
    EXPECT_EQ(chunks, (std::vector<std::string>{"A", "B", " "}));
    EXPECT_EQ(view.Window.Text(), u"AB [RX"_s);
    EXPECT_TRUE(tx.TxOn());
    view.Window.AddString(u"]"_s);
    ASSERT_TRUE(Key());
    EXPECT_EQ(chunks.back(), End);
    EXPECT_EQ(view.Window.Text(), u"AB "_s);
}

TEST(ConvertNumberByStyle, Styles) {
    const char digits[] = "0123456789";
    const struct {
        std::uint16_t style;
        const char* leading;
        const char* inside;
    } cases[] = {
        {0, "0123456789", "0123456789"},  {1, "T123456789", "0123456789"},
        {2, "O123456789", "0123456789"},  {3, "T123456789", "T123456789"},
        {4, "O123456789", "O123456789"},  {5, "T12345678N", "T12345678N"},
        {6, "O12345678N", "O12345678N"},  {7, "TA2345678N", "TA2345678N"},
        {8, "TA234E678N", "TA234E678N"},  {9, "TAU34E67DN", "TAU34E67DN"},
        {10, "0123456789", "0123456789"},
    };
    for (const auto& c : cases) {
        std::string leading, inside;
        for (int i = 0; i < 10; ++i) {
            leading += ConvertNumberByStyle(digits[i], c.style, true);
            inside += ConvertNumberByStyle(digits[i], c.style, false);
        }
        EXPECT_EQ(leading, c.leading) << "style " << c.style;
        EXPECT_EQ(inside, c.inside) << "style " << c.style;
        EXPECT_EQ(ConvertNumberByStyle('A', c.style, true), 'A');
    }
}

TEST_F(TxFixture, AFailingFetchStillStopsKeyingAndDropsPtt) {
    SetText(u"AB"_s);
    view.OnMarkForward = [] { throw std::runtime_error("fetch failed"); };
    tx.SetTxOn(true);
    ASSERT_TRUE(Key());
    EXPECT_EQ(link.Lines(), (std::vector<std::string>{StartLine, "STOPCW1"}));
    EXPECT_FALSE(port.On());
    EXPECT_EQ(view.Window.LockUpdate(), 0) << "the window's painting is not left held";
}

// The keying server goes without confirming the end of keying (it dies, or
// it hangs: stopped), at a moment the buffer shows: R taken (its last element
// being keyed), I written. What it had not keyed whole goes back to unsent,
// after the CW line was switched off here and PTT went off: R when it went
// during R's last element, I when R was over. Neither the option "After
// switch to RX" nor a pause clears it, and TX then keys it again, whole.
TEST_F(TxFixture, LettersNotKeyedWholeGoBackToUnsentWhenTheServerGoesUnconfirmed) {
    struct Case {
        const char* name;
        // Once R has been taken: what becomes of the server, and what the
        // operator does.
        std::function<void()> act;
        int mark; // the sent mark afterwards
        bool paused;
    };
    const Case cases[] = {
        {"dies during R's last element", [&] { link.Gone = true; }, 2, false},
        {"dies during R's last element, TX ended by the main thread",
         [&] {
             link.Gone = true;
             tx.SetTxOn(false);
         },
         2, false},
        {"dies once R is over",
         [&] {
             MessageSleep(TKeyingProgress::TimingAt(100, 3.25, 1, 3).LastElementMs() +
                          2 * TKeyingProgress::LookMs);
             link.Gone = true;
         },
         3, false},
        {"is stopped, then Pause",
         [&] {
             link.Activity = platform::ProcessActivity::Stopped;
             tx.TxPause();
         },
         2, true},
    };
    view.ClearAfterRX = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Window.ClearAll();
        SetText(u"PARIS KLMNO"_s);
        chunks.clear();
        const std::size_t before = link.Events().size();
        tx.SetTxOn(true);
        ASSERT_TRUE(Key({}, 3)) << "the server takes P, A and R";
        ASSERT_EQ(chunks, (std::vector<std::string>{"P", "A", "R"}));
        const std::uint64_t actedAt = platform::TickCount();
        c.act();
        ASSERT_TRUE(WaitForCondition(10000, [&] { return !tx.TxOn() && !tx.GetCharThread(); }));
        const std::uint64_t took = platform::TickCount() - actedAt;
        std::printf("%s: TX off %llu ms after\n", c.name, static_cast<unsigned long long>(took));
        EXPECT_LT(took, TKeyingProgress::HangMs + 3000) << "bounded";
        EXPECT_FALSE(port.On());
        const std::vector<Command> all = link.Events();
        const std::vector<Command> events(all.begin() + static_cast<std::ptrdiff_t>(before),
                                          all.end());
        EXPECT_EQ(std::count(events.begin(), events.end(), Command{LineOffHere, true}), 1)
            << "the CW line switched off here once, with PTT still on";
        EXPECT_EQ(view.Window.Text(), u"PARIS KLMNO"_s) << "nothing lost";
        EXPECT_EQ(tx.TxPosition(), c.mark);
        EXPECT_TRUE(tx.TakeUnsentAgain()) << "the operator is told";
        EXPECT_EQ(tx.Pause(), c.paused);

        // A server that answers again keys from the first letter not keyed whole.
        link.Gone = false;
        link.Activity = platform::ProcessActivity::Running;
        chunks.clear();
        tx.SetTxOn(true);
        ASSERT_TRUE(Key({}, 1));
        EXPECT_EQ(chunks.front(), c.mark == 2 ? "R" : "I");
        tx.SetTxOn(false);
    }
}

// The keying server dies in the last letter before an [RX] (the letter taken,
// the end mark written): the [RX], which the fetch took out of the text, goes
// back in its place with the letter, so that the next TX keys the letter
// again and then ends the transmission by itself, PTT off. So do all the
// commands taken from there on, byte for byte as written, and no other: one
// taken before took effect and stays out. The caret keeps its place, text
// typed meanwhile stays after the end, and an [RX:C] put back asks for
// nothing after RX until it is keyed.
TEST_F(TxFixture, CommandsTakenAfterTheLettersNotKeyedWholeGoBackWithThem) {
    struct Case {
        const char* name;
        QString text;
        // Typed at the end once the server has died (while Keymox finds it out).
        QString typed;
        std::size_t taken; // chunks the server takes before it dies
        QString back;      // the window once the letters went back
        int mark;
        // What the next TX keys, to its end mark.
        std::vector<std::string> again;
        QString after; // the window after that TX
    };
    const Case cases[] = {
        {"[RX] after the last letter",
         u"EE T[RX]"_s,
         {},
         4,
         u"EE T[RX]"_s,
         3,
         {"T", End},
         u"EE T"_s},
        {"a speed before, in the part keyed whole, stays out",
         u"E[SETSPEED:120]E T[rx]"_s,
         {},
         4,
         u"EE T[rx]"_s,
         3,
         {"T", End},
         u"EE T"_s},
        {"[RX:C], text typed meanwhile after it",
         u"EE T[RX:C]"_s,
         u" AGN"_s,
         4,
         u"EE T[RX:C] AGN"_s,
         3,
         {"T", End},
         u""_s},
        {"a name sent as text, then a keyword without effect and [RX]",
         u"EE [MY][TX]K[RX]"_s,
         {},
         4,
         u"EE [MY][TX]K[RX]"_s,
         3,
         {"M", "Y", "K", End},
         u"EE MYK"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Window.ClearAll();
        SetText(c.text);
        view.Window.SetTextPosition(static_cast<int>(c.text.size()));
        tx.MacrosAfterRX.reset();
        chunks.clear();
        tx.SetTxOn(true);
        ASSERT_TRUE(Key({}, c.taken));
        // The fetch after the last letter taken has run (the end mark or the
        // next letter written) before the server dies.
        ASSERT_TRUE(WaitForCondition(5000, [&] {
            return keyer.read(CWBuffer::ServerWaitMs).value_or(std::string()) != "";
        }));
        if (!c.typed.isEmpty())
            view.Window.InsertStringPos(c.typed, static_cast<int>(view.Window.Text().size()),
                                        false);
        const int typedCaret = view.Window.TextPosition();
        const int fromEnd = static_cast<int>(view.Window.Text().size()) - typedCaret;
        link.Gone = true;
        ASSERT_TRUE(WaitForCondition(10000, [&] { return !tx.TxOn() && !tx.GetCharThread(); }));
        EXPECT_FALSE(port.On());
        EXPECT_EQ(view.Window.Text(), c.back) << "as the operator wrote it";
        EXPECT_EQ(tx.TxPosition(), c.mark);
        EXPECT_EQ(static_cast<int>(view.Window.Text().size()) - view.Window.TextPosition(), fromEnd)
            << "the caret where it was in the text";
        EXPECT_TRUE(tx.MacrosAfterRX.none()) << "nothing due after RX yet";
        EXPECT_TRUE(tx.TakeUnsentAgain());

        link.Gone = false;
        chunks.clear();
        replied = false;
        tx.SetTxOn(true);
        ASSERT_TRUE(Key()) << "TX ends by itself";
        EXPECT_TRUE(replied);
        EXPECT_FALSE(port.On());
        EXPECT_EQ(chunks, c.again);
        EXPECT_EQ(view.Window.Text(), c.after);
    }
}

// The type window opened (Ctrl+K) while Keymox finds out that the keying
// server hangs: the letters the main window gave that were not keyed whole go
// back to unsent there, with its [RX], and so do the type window's own; the
// operator is told. Once the type window is closed, TX keys the main window's
// letter again and ends by itself.
TEST_F(TxFixture, LettersGoBackToTheWindowTheyCameFromWhenTheTypeWindowOpenedMeanwhile) {
    struct Case {
        const char* name;
        QString text;
        // Typed into the type window once it is open.
        QString typed;
        QString back;
        int mark;
        int typeMark;
        std::vector<std::string> again;
    };
    const Case cases[] = {
        {"the main window's end mark in the buffer",
         u"EE T[RX]"_s,
         {},
         u"EE T[RX]"_s,
         3,
         0,
         {"T", End}},
        {"a letter of the type window in the buffer", u"EE T"_s, u"AB"_s, u"EE T"_s, 3, 0, {"T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Window.ClearAll();
        SetText(c.text);
        chunks.clear();
        tx.SetTxOn(true);
        ASSERT_TRUE(Key({}, 4));
        // Stopped: the letter taken last is never found keyed whole.
        link.Activity = platform::ProcessActivity::Stopped;
        TestEditMox type;
        view.TypeWindow = &type;
        type.SetText(c.typed);
        tx.SetTxPosition(0);
        tx.SetTxOn(true);
        ASSERT_TRUE(WaitForCondition(10000, [&] { return !tx.TxOn() && !tx.GetCharThread(); }));
        EXPECT_FALSE(port.On());
        EXPECT_EQ(type.Text(), c.typed);
        EXPECT_EQ(type.ReadOnlyPos(), c.typeMark);
        view.TypeWindow = nullptr;
        EXPECT_EQ(view.Window.Text(), c.back);
        EXPECT_EQ(tx.TxPosition(), c.mark);
        EXPECT_TRUE(tx.TakeUnsentAgain()) << "the operator is told";

        link.Activity = platform::ProcessActivity::Running;
        chunks.clear();
        tx.SetTxOn(true);
        if (c.again.back() == End) {
            ASSERT_TRUE(Key()) << "TX ends by itself";
            EXPECT_FALSE(port.On());
        } else {
            ASSERT_TRUE(Key({}, c.again.size()));
            tx.SetTxOn(false);
        }
        EXPECT_EQ(chunks, c.again);
    }
}

// A server that hangs while it keys, with nobody pressing anything: once it
// has been silent for the bound (stopped), or silent past the longest its
// letters take (running, yet answering nothing), the transmission ends by
// itself: the CW line off here, then PTT.
TEST_F(TxFixture, AServerThatHangsWhileKeyingEndsTheTransmissionWithinTheBound) {
    struct Case {
        const char* name;
        platform::ProcessActivity activity;
        int speed;
        std::uint64_t within;
    };
    const TKeyingProgress::TTiming fast = TKeyingProgress::TimingAt(800, 3.25, 1, 3);
    const Case cases[] = {
        {"stopped", platform::ProcessActivity::Stopped, 100, TKeyingProgress::HangMs},
        {"running, yet silent", platform::ProcessActivity::Running, 800,
         fast.LastElementMs() + fast.LetterMs() + TKeyingProgress::HangMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Window.ClearAll();
        view.Speed = c.speed;
        SetText(u"CQ CQ CQ"_s);
        chunks.clear();
        const std::size_t before = link.Events().size();
        tx.SetTxOn(true);
        ASSERT_TRUE(Key({}, 2));
        link.Activity = c.activity;
        const std::uint64_t hungAt = platform::TickCount();
        ASSERT_TRUE(WaitForCondition(20000, [&] { return !tx.TxOn() && !tx.GetCharThread(); }));
        const std::uint64_t took = platform::TickCount() - hungAt;
        std::printf("%s: TX off %llu ms after the last chunk taken\n", c.name,
                    static_cast<unsigned long long>(took));
        EXPECT_GE(took + 100, c.within) << "not before its bound";
        EXPECT_LT(took, c.within + 3000);
        EXPECT_FALSE(port.On());
        const std::vector<Command> all = link.Events();
        EXPECT_NE(std::find(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                            Command{LineOffHere, true}),
                  all.end());
        EXPECT_EQ(std::find(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                            Command{"STOPCW1", true}),
                  all.end())
            << "a server that hangs is not asked to stop";
        link.Activity = platform::ProcessActivity::Running;
        tx.TakeUnsentAgain();
    }
    view.Speed = 100;
}

// A server that hangs before the transmission starts, holding the buffer (the
// first clear waits on it) or the channel (the start command waits): every
// wait on it, the stop's included, falls within one bound from the moment it
// stopped answering. Esc during the wait cuts it short, and the stop waits
// only for what is left of that bound; left alone, the transmission ends by
// itself when the bound has passed. Either way the CW line goes off here,
// then PTT.
TEST_F(TxFixture, EveryWaitOnAServerThatHangsAtTheStartFallsWithinOneBound) {
    struct Case {
        const char* name;
        bool channel;
        bool esc;
    };
    for (const Case& c :
         {Case{"the buffer held, then Esc", false, true}, Case{"the buffer held", false, false},
          Case{"the channel held, then Esc", true, true}, Case{"the channel held", true, false}}) {
        SCOPED_TRACE(c.name);
        // It confirms nothing, being stopped.
        link.ConfirmsStop = false;
        SetText(u"CQ"_s);
        const std::size_t before = link.Events().size();
        std::unique_ptr<MutexHolder> held = c.channel
                                                ? std::make_unique<MutexHolder>(link.ChannelMutex())
                                                : std::make_unique<BufferHolder>(id);
        const std::uint64_t start = platform::TickCount();
        tx.SetTxOn(true);
        if (c.esc) {
            // Serving the thread's calls meanwhile, as the window does.
            MessageSleep(1000);
            tx.SetTxOn(false);
        } else {
            ASSERT_TRUE(WaitForCondition(20000, [&] { return !tx.TxOn() && !tx.GetCharThread(); }));
        }
        const std::uint64_t took = platform::TickCount() - start;
        held.reset();
        std::printf("%s: TX off %llu ms after TX on\n", c.name,
                    static_cast<unsigned long long>(took));
        EXPECT_FALSE(port.On());
        EXPECT_EQ(tx.GetCharThread(), nullptr);
        EXPECT_GE(took + 50, TGetCharThread::StopConfirmMs) << "not before its bound";
        // Two bounds in a row would take 3 s; a transmission that waited for
        // a letter of the channel's server, 4.7 s.
        EXPECT_LT(took, TGetCharThread::StopConfirmMs + 500);
        const std::vector<Command> all = link.Events();
        EXPECT_NE(std::find(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                            Command{LineOffHere, true}),
                  all.end())
            << "the CW line was not switched off here before PTT";
        tx.TakeUnsentAgain();
        view.Window.ClearAll();
    }
    link.ConfirmsStop = true;
}

// A server that stops while it keys, and Esc a second later: the stop waits
// only for what is left of the bound from the server's last sign of
// progress, where the keying watch counts from, not for a bound of its own.
TEST_F(TxFixture, EscAfterTheServerStoppedWhileKeyingWaitsOnlyForTheRestOfTheBound) {
    SetText(u"CQ CQ CQ"_s);
    tx.SetTxOn(true);
    ASSERT_TRUE(Key({}, 2));
    const std::uint64_t stoppedAt = platform::TickCount();
    link.Activity = platform::ProcessActivity::Stopped;
    link.ConfirmsStop = false;
    MessageSleep(1000);
    tx.SetTxOn(false);
    const std::uint64_t took = platform::TickCount() - stoppedAt;
    std::printf("TX off %llu ms after the server stopped\n", static_cast<unsigned long long>(took));
    EXPECT_FALSE(port.On());
    EXPECT_LT(took, TGetCharThread::StopConfirmMs + 500) << "the stop waited a bound of its own";
    const std::vector<Command> all = link.Events();
    EXPECT_NE(std::find(all.begin(), all.end(), Command{LineOffHere, true}), all.end());
    link.Activity = platform::ProcessActivity::Running;
    link.ConfirmsStop = true;
    tx.TakeUnsentAgain();
}

// A server that hangs holding the buffer once its keying has started, before
// anything was written (the window still empty): the looks at the buffer
// are waits on it too, and TX ends within the bound from the first look it
// did not answer, the CW line off here, then PTT; it does not stay on with
// nothing ever keyed.
TEST_F(TxFixture, AServerThatHoldsTheBufferBeforeTheFirstLetterEndsTheTransmissionInTheBound) {
    link.ConfirmsStop = false;
    tx.SetTxOn(true);
    ASSERT_TRUE(WaitForCondition(10000, [&] { return KeyingStarted(); }));
    std::unique_ptr<BufferHolder> held = std::make_unique<BufferHolder>(id);
    const std::uint64_t heldAt = platform::TickCount();
    const bool ended = WaitForCondition(5000, [&] { return !tx.TxOn() && !tx.GetCharThread(); });
    const std::uint64_t took = platform::TickCount() - heldAt;
    held.reset();
    ASSERT_TRUE(ended) << "TX stayed on for a server that hangs";
    EXPECT_LT(took, TGetCharThread::StopConfirmMs + 500);
    EXPECT_FALSE(port.On());
    const std::vector<Command> all = link.Events();
    EXPECT_NE(std::find(all.begin(), all.end(), Command{LineOffHere, true}), all.end());
    link.ConfirmsStop = true;
}
