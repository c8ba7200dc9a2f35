// TX switching, the sent mark, the pause, the after-RX actions and Tune.

#include "TxFixture.h"

using namespace Qt::Literals::StringLiterals;
using namespace txtest;

namespace {

// Each character of line 0 as "c" (sent: silver and underlined) or "-" (not sent).
QString SentLook(const EditMoxModel& W) {
    QString look;
    const TCharAttrArray& line = *W.StringListAttr().GetStrings(0);
    for (int i = 0; i < line.Count(); ++i) {
        const TCharAttr& a = *line.GetItem(i);
        const bool sent = a.FontColor == clSilver && a.FontStyles.testFlag(Vcl::fsUnderline);
        const bool plain =
            a.FontColor == W.Font().Color && !a.FontStyles.testFlag(Vcl::fsUnderline);
        look += sent ? u'c' : plain ? u'-' : u'?';
    }
    return look;
}

} // namespace

TEST_F(TxFixture, PttComesFirstAndTheTxDelayBeforeTheStart) {
    view.TXDelayMs = 40;
    const std::uint64_t start = platform::TickCount();
    tx.SetTxOn(true);
    EXPECT_GE(platform::TickCount() - start, view.TXDelayMs);
    EXPECT_TRUE(port.On());
    EXPECT_TRUE(tx.TxOn());
    EXPECT_EQ(view.TxShown, (std::vector<bool>{true}));
    ASSERT_TRUE(WaitForCondition(10000, [&] { return !link.Commands().empty(); }));
    EXPECT_EQ(link.Commands().front(), (Command{StartLine, true}));
}

TEST_F(TxFixture, TxOnAgainWaitsAgainButStartsNoSecondThread) {
    view.TXDelayMs = 30;
    tx.SetTxOn(true);
    const auto first = tx.GetCharThread();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitForCondition(10000, [&] { return !link.Commands().empty(); }));
    tx.TxPause();
    EXPECT_TRUE(tx.Pause());
    const std::uint64_t again = platform::TickCount();
    tx.SetTxOn(true);
    EXPECT_GE(platform::TickCount() - again, view.TXDelayMs);
    EXPECT_FALSE(tx.Pause()) << "switching on clears the pause";
    EXPECT_FALSE(view.PauseShown);
    EXPECT_EQ(tx.GetCharThread(), first);
    tx.SetTxOn(false);
    EXPECT_FALSE(port.On());
    const std::vector<std::string> lines = link.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), StartLine), 1);
    EXPECT_EQ(lines.back(), "STOPCW1");
}

TEST_F(TxFixture, TheSentMarkRecoloursAndClamps) {
    SetText(u"ABCDE"_s);
    tx.SetTxPosition(3);
    EXPECT_EQ(SentLook(view.Window), u"ccc--"_s);
    tx.SetTxPosition(1);
    EXPECT_EQ(SentLook(view.Window), u"c----"_s) << "moving back unmarks";
    tx.SetTxPosition(9);
    EXPECT_EQ(tx.TxPosition(), 5) << "beyond the text: its end";
    EXPECT_EQ(SentLook(view.Window), u"ccccc"_s);

    tx.SetTxPosition(0);
    EXPECT_EQ(view.Window.Text(), u""_s) << "0 clears the window";
    SetText(u"ABC"_s);
    tx.SetTxPosition(0);
    EXPECT_EQ(view.Window.Text(), u"ABC"_s) << "the mark was 0 already: nothing";

    view.NothingToTransmit = true;
    tx.SetTxPosition(2);
    EXPECT_EQ(view.Window.Text(), u"ABC"_s);
    tx.SetTxPosition(5);
    EXPECT_EQ(view.Window.Text(), u""_s) << "\"Nothing to transmit\": all sent clears";
    EXPECT_EQ(tx.TxPosition(), 0);
}

// While paused, a click moves the sent mark wherever it falls, the start
// included; the window is never cleared by it, not even at the end with
// "Nothing to transmit".
TEST_F(TxFixture, APauseClickMovesTheMarkAnywhereAndNeverClears) {
    view.NothingToTransmit = true;
    const struct {
        int click;
        int mark;
        const char16_t* look;
    } cases[] = {
        {0, 0, u"-----"},
        {2, 2, u"cc---"},
        {5, 5, u"ccccc"},
        {9, 5, u"ccccc"},
    };
    tx.TxPause();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        SetText(u"ABCDE"_s);
        tx.SetTxPosition(3);
        tx.TxWindowClick(c.click);
        EXPECT_EQ(view.Window.Text(), u"ABCDE"_s);
        EXPECT_EQ(tx.TxPosition(), c.mark);
        EXPECT_EQ(SentLook(view.Window), QString::fromUtf16(c.look));
    }

    // From the start: TX sends it all again.
    SetText(u"ABC"_s);
    tx.SetTxPosition(2);
    tx.TxWindowClick(0);
    tx.SetTxOn(true);
    ASSERT_TRUE(Key({}, 3));
    EXPECT_EQ(chunks, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(TxFixture, AfterRxActionsWaitForTheEndOfThePause) {
    SetText(u"CQ CQ"_s);
    tx.SetTxPosition(3);
    tx.MacrosAfterRX.set(marClearSentText);
    tx.TxPause();
    tx.DoAfterRX();
    EXPECT_EQ(view.Window.Text(), u"CQ CQ"_s);
    EXPECT_TRUE(tx.MacrosAfterRX.test(marClearSentText));

    // While paused a click moves the sent mark; without the pause it does not.
    tx.TxWindowClick(1);
    EXPECT_EQ(tx.TxPosition(), 1);
    tx.SetPause(false);
    tx.TxWindowClick(4);
    EXPECT_EQ(tx.TxPosition(), 1);

    tx.DoAfterRX();
    EXPECT_EQ(view.Window.Text(), u""_s);
    EXPECT_TRUE(tx.MacrosAfterRX.none());
}

// Tune from RX keys a steady carrier with PTT on; pressed again, the carrier
// goes off and TX ends like any other transmission. Pressed while TX is on
// for sending, it is refused; the button follows TX whichever way TX ends.
TEST_F(TxFixture, TuneOnlyFromRxAndTheButtonFollowsTx) {
    const auto Tuned = [&] {
        const std::vector<std::string> lines = link.Lines();
        return std::count(lines.begin(), lines.end(), "CW_ON1");
    };
    tx.ButtonTuneClick();
    EXPECT_TRUE(view.Tune);
    EXPECT_TRUE(tx.TxOn());
    EXPECT_TRUE(port.On());
    tx.ButtonTuneClick();
    EXPECT_FALSE(view.Tune);
    EXPECT_FALSE(tx.TxOn());
    EXPECT_FALSE(port.On());
    const std::vector<Command> events = link.Events();
    const auto on = std::find(events.begin(), events.end(), Command{"CW_ON1", true});
    const auto off = std::find(events.begin(), events.end(), Command{"CW_OFF1", true});
    EXPECT_LT(on, off);
    EXPECT_LT(off, std::find(events.begin(), events.end(), Command{"STOPCW1", true}))
        << "the carrier off before the stop that confirms it";

    SetText(u"ABC"_s);
    tx.SetTxOn(true);
    tx.ButtonTuneClick();
    EXPECT_FALSE(view.Tune) << "refused while TX is on";
    EXPECT_EQ(Tuned(), 1);
    tx.SetTxOn(false);

    // TX ended by Esc (or a macro, or a lost server) while tuning: the button
    // comes up, and the next press tunes again.
    tx.ButtonTuneClick();
    ASSERT_TRUE(view.Tune);
    tx.SetTxOn(false);
    EXPECT_FALSE(view.Tune);
    EXPECT_FALSE(port.On());
    tx.ButtonTuneClick();
    EXPECT_TRUE(view.Tune);
    EXPECT_EQ(Tuned(), 3);
    tx.ButtonTuneClick();
}

namespace {

struct TuneCase {
    const char* name;
    // In the window before Tune is pressed.
    QString text;
    // TX sends the first letter of it, then the operator pauses.
    bool pausedFirst;
    // Typed while tuning, then TX on again (what TX, or a macro's [TX], does).
    QString typed;
    // No keying server is left (the restart limit reached), or the keying
    // port is not in its hands.
    bool gone;
    bool portAway = false;
};

// Each chunk TX keys from the sent mark on: the letters of text before its
// closing "[RX]", one by one, then the end mark.
std::vector<std::string> LettersFrom(const QString& text, int mark) {
    std::vector<std::string> letters;
    for (const QChar c : text.left(text.indexOf(u"[RX]"_s)).mid(mark))
        letters.push_back(QString(c).toStdString());
    letters.emplace_back(1, CWBuffer::EndMark);
    return letters;
}

} // namespace

// Tune keys one steady carrier and nothing else, whatever the window holds:
// no start command, nothing in the character buffer, the sent mark where it
// was (and a pause kept). Released: the carrier off, the stop confirmed, and
// only then PTT off; TX then keys the text that waited. Without a keying
// server, or with the keying port out of its hands, Tune is refused, as TX is.
//
// With "After switch to RX" checked: the carrier sent nothing, so nothing is
// cleared after it, and a macro's [TX] while tuning ends no pause.
TEST_F(TxFixture, TuneKeysOnlyTheCarrierAndTheTextWaitsForTx) {
    const TuneCase cases[] = {
        {"text in the window", u"MMMM[RX]"_s, false, {}, false},
        {"a paused remainder", u"MM MM[RX]"_s, true, {}, false},
        {"typed while tuning", {}, false, u"MM[RX]"_s, false},
        {"a paused remainder, a macro's text and [TX] while tuning", u"MM MM"_s, true, u" TT[RX]"_s,
         false},
        {"no keying server", u"MMMM[RX]"_s, false, {}, true},
        {"the keying port not with the keying server", u"MMMM[RX]"_s, false, {}, false, true},
    };
    view.ClearAfterRX = true;
    for (const TuneCase& c : cases) {
        SCOPED_TRACE(c.name);
        view.Window.ClearAll();
        SetText(c.text);
        chunks.clear();
        if (c.pausedFirst) {
            tx.SetTxOn(true);
            ASSERT_TRUE(Key([&](std::size_t n) {
                if (n == 1)
                    tx.TxPause();
            }));
            ASSERT_TRUE(tx.Pause());
            ASSERT_GT(tx.TxPosition(), 0);
        }
        const int mark = tx.TxPosition();
        const std::size_t before = link.Events().size();
        const auto Since = [&] {
            const std::vector<Command> events = link.Events();
            return std::vector<Command>(events.begin() + static_cast<std::ptrdiff_t>(before),
                                        events.end());
        };
        link.Gone = c.gone;
        view.PortAway = c.portAway;

        tx.ButtonTuneClick();
        if (c.gone || c.portAway) {
            EXPECT_FALSE(view.Tune) << "the button stays up";
            EXPECT_FALSE(tx.TxOn());
            EXPECT_FALSE(port.On());
            EXPECT_EQ(tx.GetCharThread(), nullptr);
            EXPECT_EQ(Since(), std::vector<Command>{});
            link.Gone = false;
            view.PortAway = false;
        } else {
            EXPECT_TRUE(view.Tune);
            EXPECT_TRUE(port.On());
            EXPECT_EQ(tx.Pause(), c.pausedFirst) << "the pause is kept";
            // Time for a send thread to start and fetch, its calls served.
            MessageSleep(150);
            if (!c.typed.isEmpty()) {
                view.Window.InsertStringPos(c.typed, static_cast<int>(view.Window.Text().size()),
                                            false);
                MessageSleep(50);
                tx.SetTxOn(true);
                MessageSleep(150);
            }
            EXPECT_EQ(Since(), (std::vector<Command>{{"CW_ON1", true}})) << "the carrier only";
            EXPECT_EQ(keyer.read(CWBuffer::ServerWaitMs), std::string()) << "nothing to key";
            EXPECT_EQ(tx.TxPosition(), mark);
            EXPECT_EQ(view.Window.Text(), c.text + c.typed);

            tx.ButtonTuneClick();
            EXPECT_FALSE(view.Tune);
            EXPECT_FALSE(tx.TxOn());
            EXPECT_FALSE(port.On());
            EXPECT_EQ(Since(), (std::vector<Command>{{"CW_ON1", true},
                                                     {"CW_OFF1", true},
                                                     {Cleared, true},
                                                     {"STOPCW1", true},
                                                     {ReplyRead, true},
                                                     {Cleared, true}}));
            EXPECT_EQ(tx.TxPosition(), mark) << "nothing marked sent";
            EXPECT_EQ(tx.Pause(), c.pausedFirst);
        }

        const QString text = view.Window.Text();
        chunks.clear();
        tx.SetTxOn(true);
        ASSERT_TRUE(Key());
        EXPECT_EQ(chunks, LettersFrom(text, mark)) << "TX keys what waited";
    }
}

namespace {

// The end of a transmission as the link saw it: the buffer emptied,
// "STOPCW1", the keying server's "(R" (its line is off) and the buffer
// emptied again, all with PTT still on.
void ExpectConfirmedStopWithPttOn(const std::vector<Command>& events) {
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(std::vector<Command>(events.end() - 4, events.end()),
              (std::vector<Command>{
                  {Cleared, true}, {"STOPCW1", true}, {ReplyRead, true}, {Cleared, true}}));
}

} // namespace

// Every way out of a transmission: the CW line confirmed off before PTT goes off.
TEST_F(TxFixture, EveryWayOutConfirmsTheStopBeforePttOff) {
    struct Case {
        const char* name;
        QString text;
        // After the first chunk; nothing: the text ends the transmission.
        std::function<void()> act;
    };
    const Case cases[] = {
        {"TX off (Esc, a macro)", u"ABCDEF"_s, [&] { tx.SetTxOn(false); }},
        {"Pause", u"ABCDEF"_s, [&] { tx.TxPause(); }},
        {"[RX] in the text", u"AB [RX]"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chunks.clear();
        replied = false;
        view.Window.ClearAll();
        SetText(c.text);
        tx.SetTxOn(true);
        ASSERT_TRUE(Key([&](std::size_t n) {
            if (n == 1 && c.act)
                c.act();
        }));
        EXPECT_FALSE(port.On());
        ExpectConfirmedStopWithPttOn(link.Events());
    }

    tx.ButtonTuneClick();
    tx.ButtonTuneClick();
    EXPECT_FALSE(port.On());
    ExpectConfirmedStopWithPttOn(link.Events());
}

// A stop nobody confirms: the view switches the CW line off without the
// keying server while PTT is still on, and only then does PTT go off. The stop
// waits no longer than its one bound from its start, also while a server that
// hangs holds the buffer (from the stop on, or from right after its
// confirmation), or the buffer and the channel, so that the stop command
// cannot go out; and not at all for a server that has gone.
TEST_F(TxFixture, AStopNobodyConfirmsHasTheLineSwitchedOffBeforePtt) {
    struct Case {
        const char* name;
        bool confirms;
        bool gone;
        bool hangs;
        bool hangsAfterReply;
        bool holdsChannel;
    };
    for (const Case& c :
         {Case{"the server does not answer", false, false, false, false, false},
          Case{"the server hangs holding the buffer", false, false, true, false, false},
          Case{"the server hangs holding the buffer right after its reply", true, false, false,
               true, false},
          Case{"the server hangs holding the buffer and the channel", true, false, false, false,
               true},
          Case{"the server has gone", false, true, false, false, false}}) {
        SCOPED_TRACE(c.name);
        link.ConfirmsStop = c.confirms;
        link.HangsOnStop = c.hangs;
        link.HangsAfterReply = c.hangsAfterReply;
        const auto Starts = [&] {
            const std::vector<std::string> lines = link.Lines();
            return std::count(lines.begin(), lines.end(), StartLine);
        };
        const auto startsBefore = Starts();
        tx.SetTxOn(true);
        ASSERT_TRUE(WaitForCondition(10000, [&] { return Starts() > startsBefore; }));
        link.Gone = c.gone;
        std::unique_ptr<MutexHolder> channel;
        std::unique_ptr<BufferHolder> buffer;
        if (c.holdsChannel) {
            channel = std::make_unique<MutexHolder>(link.ChannelMutex());
            buffer = std::make_unique<BufferHolder>(id);
        }
        const std::size_t before = link.Events().size();
        const std::uint64_t start = platform::TickCount();
        tx.SetTxOn(false);
        const std::uint64_t took = platform::TickCount() - start;
        channel.reset();
        buffer.reset();
        link.Holder.reset();
        EXPECT_FALSE(port.On());
        EXPECT_EQ(tx.GetCharThread(), nullptr);
        const std::vector<Command> all = link.Events();
        const std::vector<Command> events(all.begin() + static_cast<std::ptrdiff_t>(before),
                                          all.end());
        const auto stop = std::find(events.begin(), events.end(), Command{"STOPCW1", true});
        const auto off = std::find(events.begin(), events.end(), Command{LineOffHere, true});
        EXPECT_LT(stop, off) << "the line switched off here after the stop, with PTT on";
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Command& e) { return e.line == LineOffHere; }),
                  1);
        if (c.gone) {
            EXPECT_LT(took, TGetCharThread::StopConfirmMs) << "nobody to wait for";
        } else {
            EXPECT_GE(took + 50, TGetCharThread::StopConfirmMs);
            // Unbounded, the held buffer alone would be waited on for 10 s
            // per access, and the channel for 1 s past the bound.
            EXPECT_LT(took, TGetCharThread::StopConfirmMs + 900);
        }
    }
    link.HangsAfterReply = false;
    // Without a keying server TX does not go on: nothing would be keyed.
    tx.SetTxOn(true);
    EXPECT_FALSE(tx.TxOn());
    EXPECT_FALSE(port.On());
    EXPECT_EQ(tx.GetCharThread(), nullptr);
}

// TX with the keying port out of the keying server's hands (handing it over
// failed) would raise PTT and key nothing: it is refused.
TEST_F(TxFixture, TxIsRefusedWhileTheKeyingPortIsNotWithTheServer) {
    SetText(u"CQ"_s);
    view.PortAway = true;
    tx.SetTxOn(true);
    EXPECT_FALSE(tx.TxOn());
    EXPECT_FALSE(port.On());
    EXPECT_EQ(tx.GetCharThread(), nullptr);
    EXPECT_EQ(link.Events(), std::vector<Command>{});
    view.PortAway = false;
    tx.SetTxOn(true);
    EXPECT_TRUE(tx.TxOn());
}

TEST_F(TxFixture, DestroyingTheStateSwitchesTxOff) {
    {
        TTxState other(view, link, port.data, afterRX);
        other.SetTxOn(true);
        EXPECT_TRUE(port.On());
        ASSERT_TRUE(WaitForCondition(10000, [&] { return !link.Commands().empty(); }));
    }
    EXPECT_FALSE(port.On());
    EXPECT_EQ(link.Lines().back(), "STOPCW1");
}

namespace {

const std::string EndChunk(1, CWBuffer::EndMark);

} // namespace

// The keying server dies while it keys the last element of one letter and
// the next chunk waits in the buffer, the window having been cleared between
// the two. Text typed after a clear is its own text: its letter in the buffer
// goes back to unsent in it. What the operator cleared stays cleared; what
// "Nothing to transmit" cleared comes back, the clear undone, as far as it
// was not keyed whole (its [RX] with it), before what was typed since.
TEST_F(TxFixture, LettersNotKeyedWholeComeBackAfterAClearInTheTransmission) {
    struct Case {
        const char* name;
        bool nothingToTransmit;
        QString text;
        std::size_t taken; // chunks the server takes before it dies
        // Done once the last of them was taken, before the next fetch.
        std::function<void()> then;
        QString back; // the window once the letters went back
        int mark;
        std::vector<std::string> again; // what the next TX keys
        QString after;                  // the window after that TX
    };
    const Case cases[] = {
        {"the operator cleared the window and typed anew",
         false,
         u"ABCDEF"_s,
         2,
         [&] {
             view.Window.ClearAll();
             SetText(u"XYZ"_s);
         },
         u"XYZ"_s,
         0,
         {"X", "Y", "Z"},
         u"XYZ"_s},
        {"\"Nothing to transmit\" cleared it as the [RX] was fetched",
         true,
         u"EE T[RX]"_s,
         4,
         {},
         u"EE T[RX]"_s,
         3,
         {"T", EndChunk},
         u""_s},
        {"\"Nothing to transmit\" cleared it, a letter typed since in the buffer",
         true,
         u"EE T"_s,
         4,
         [&] { view.Window.InsertStringPos(u"AB"_s, 0, false); },
         u"EE TAB"_s,
         3,
         {"T", "A", "B"},
         u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.NothingToTransmit = c.nothingToTransmit;
        view.Window.ClearAll();
        SetText(c.text);
        chunks.clear();
        tx.SetTxOn(true);
        ASSERT_TRUE(Key(
            [&](std::size_t n) {
                if (n == c.taken && c.then)
                    c.then();
            },
            c.taken));
        // The next chunk (a letter, or the end mark) written before the server dies.
        ASSERT_TRUE(WaitForCondition(5000, [&] {
            return keyer.read(CWBuffer::ServerWaitMs).value_or(std::string()) != "";
        }));
        link.Gone = true;
        ASSERT_TRUE(WaitForCondition(10000, [&] { return !tx.TxOn() && !tx.GetCharThread(); }));
        EXPECT_FALSE(port.On());
        EXPECT_EQ(view.Window.Text(), c.back);
        EXPECT_EQ(tx.TxPosition(), c.mark);
        EXPECT_EQ(SentLook(view.Window),
                  QString(c.mark, u'c') + QString(c.back.size() - c.mark, u'-'));
        EXPECT_TRUE(tx.TakeUnsentAgain()) << "the operator is told";

        link.Gone = false;
        chunks.clear();
        tx.SetTxOn(true);
        ASSERT_TRUE(Key({}, c.again.size()));
        EXPECT_EQ(chunks, c.again);
        if (c.again.back() != EndChunk)
            tx.SetTxOn(false);
        ASSERT_TRUE(WaitForCondition(10000, [&] { return !tx.TxOn() && !tx.GetCharThread(); }));
        EXPECT_EQ(view.Window.Text(), c.after);
    }
}
