// The main form's TX handlers against the stand-in keying server: Tune, Setup
// during a transmission, and closing during one.

#include "CWFormFixture.h"
#include "WhenModal.h"

#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"

#include "controls/StdCtrlsMox.h"
#include "harness/PseudoTerminal.h"
#include "keyboard/forms/SetupForm.h"

#include "Utils/UtilsForms.h"
#include "Utils/Utils_Handle.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

std::ptrdiff_t Count(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::count(Lines.begin(), Lines.end(), Line);
}

} // namespace

TEST_F(CWFormTest, TuneKeysTheLineWithTxOnThenStops) {
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    auto* Tune = Form->findChild<TColorButtonMox*>(u"ButtonTune"_s);
    Tune->click();
    EXPECT_TRUE(Tune->Down());
    EXPECT_TRUE(Form->TxOn());
    EXPECT_EQ(Form->ButtonTX->Caption(), u"RX"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Has(Commands(), "CW_ON1"); }, 10000));
    Tune->click();
    EXPECT_FALSE(Tune->Down());
    EXPECT_FALSE(Form->TxOn());
    EXPECT_EQ(Form->ButtonTX->Caption(), u"TX"_s);
    EXPECT_EQ(WaitForCommands(4).back(), "STOPCW1");
    EXPECT_TRUE(Has(Commands(), "CW_OFF1"));
}

// The stand-in never empties the buffer: the send thread waits on the first
// letter until the form goes, which switches TX off before "QUIT".
TEST_F(CWFormTest, ClosingDuringATransmissionStopsItBeforeQuit) {
    // The send thread's synchronized calls are served by the event loop, as in Keymox.
    const std::unique_ptr<QSocketNotifier> Sync(InstallSynchronizeNotifier(*qApp));
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    Form->TxWindow->SetText(u"CQ CQ"_s);
    Form->ButtonTX->click();
    ASSERT_TRUE(Form->TxOn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Commands().size() >= 2; }, 10000));
    EXPECT_TRUE(Commands()[1].starts_with("STARTCW1#0100"));
    Form.reset();
    const std::vector<std::string> Lines = WaitForCommands(4);
    ASSERT_GE(Lines.size(), 4u);
    EXPECT_EQ(Lines[Lines.size() - 2], "STOPCW1");
    EXPECT_EQ(Lines.back(), "QUIT");
}

// The Tune button shows what is keyed: it comes up whichever way TX ends, so
// that the next press tunes again; pressed while text is being sent, it is
// refused and nothing changes.
TEST_F(CWFormTest, TheTuneButtonFollowsTxAndIsRefusedWhileSending) {
    const std::unique_ptr<QSocketNotifier> Sync(InstallSynchronizeNotifier(*qApp));
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    TColorButtonMox* Tune = Form->ButtonTune;
    struct WayOut {
        const char* Name;
        std::function<void()> Act;
    };
    const WayOut Ways[] = {
        {"Esc", [&] { Form->ButtonESC->click(); }},
        {"[RX]", [&] { Form->SendText(u"[RX]"_s); }},
        {"Pause", [&] { Form->ButtonCQ->click(); }},
        {"Keymoxd lost",
         [&] { ::kill(static_cast<pid_t>(FindProcessByExe(KeymoxdPath(), true)), SIGKILL); }},
    };
    std::ptrdiff_t Tuned = 0;
    for (const WayOut& Way : Ways) {
        SCOPED_TRACE(Way.Name);
        Tune->click();
        ASSERT_TRUE(Tune->Down());
        ++Tuned;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Count(Commands(), "CW_ON1") == Tuned; }, 10000));
        Way.Act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->TxOn(); }, 10000));
        EXPECT_FALSE(Tune->Down());
    }

    WaitForCommands(Commands().size() + 1); // the new Keymoxd has the speed
    Form->TxWindow->SetText(u"CQ CQ"_s);
    Form->ButtonTX->click();
    ASSERT_TRUE(Form->TxOn());
    Tune->click();
    EXPECT_FALSE(Tune->Down());
    EXPECT_TRUE(Form->TxOn());
    Form->ButtonESC->click();
    Tune->click();
    EXPECT_TRUE(Tune->Down()) << "tunes again";
    Tune->click();
    EXPECT_EQ(Count(Commands(), "CW_ON1"), Tuned + 1);
}

// Tune with text in the send window, left by a pause or typed while tuning:
// one carrier ("CW_ON1" and no start command), nothing in the character
// buffer, the sent mark and a pause as they were. TX and a macro's [TX]
// while tuning change none of that. Released, the carrier goes off and the
// stop follows; TX then sends the text from its first unsent letter.
TEST_F(CWFormTest, TuneKeysTheCarrierOnlyAndLeavesTheTextForTx) {
    const std::unique_ptr<QSocketNotifier> Sync(InstallSynchronizeNotifier(*qApp));
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    TColorButtonMox* Tune = Form->ButtonTune;
    TEditMox* Window = Form->TxWindow;
    const auto Held = [&] { return Form->KeymoxsvcReadFromMapFile().value_or("?"); };
    struct Case {
        const char* Name;
        QString Text;
        bool PausedFirst;
        QString Typed;
    };
    const Case Cases[] = {
        {"text in the window", u"MMMM"_s, false, {}},
        {"a paused remainder", u"MM MM"_s, true, {}},
        {"typed while tuning", {}, false, u"MM"_s},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Window->ClearAll();
        Window->SetText(C.Text);
        if (C.PausedFirst) {
            Form->ButtonTX->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return Held() == "M"; }, 10000));
            Form->ButtonCQ->click();
            Form->ClearTXBuffer(); // the letter keyed: the pause's end mark follows
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->TxOn(); }, 10000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return Commands().back() == "STOPCW1"; }, 10000));
        }
        const int Mark = Form->TxPosition();
        const std::size_t Lines = Commands().size();
        const auto Since = [&] {
            const std::vector<std::string> All = Commands();
            return std::vector<std::string>(All.begin() + static_cast<std::ptrdiff_t>(Lines),
                                            All.end());
        };

        Tune->click();
        ASSERT_TRUE(Tune->Down());
        EXPECT_EQ(Form->ButtonCQ->Down(), C.PausedFirst) << "the pause is kept";
        ASSERT_TRUE(QTest::qWaitFor([&] { return Has(Since(), "CW_ON1"); }, 10000));
        if (!C.Typed.isEmpty()) {
            Window->setFocus();
            QTest::keyClicks(Window, C.Typed);
            Form->ButtonTX->click();
            Form->SendText(u"[TX]"_s);
            EXPECT_TRUE(Tune->Down());
        }
        QTest::qWait(200); // time for a send thread to fetch
        EXPECT_EQ(Since(), std::vector<std::string>{"CW_ON1"}) << "the carrier only";
        EXPECT_EQ(Held(), "") << "nothing to key";
        EXPECT_EQ(Form->TxPosition(), Mark);
        const QString Text = Window->Text();
        EXPECT_EQ(Text.size(), C.Text.size() + C.Typed.size());

        Tune->click();
        EXPECT_FALSE(Tune->Down());
        EXPECT_FALSE(Form->TxOn());
        EXPECT_EQ(Form->ButtonCQ->Down(), C.PausedFirst);
        WaitForCommands(Lines + 3);
        EXPECT_EQ(Since(), (std::vector<std::string>{"CW_ON1", "CW_OFF1", "STOPCW1"}));
        EXPECT_EQ(Form->TxPosition(), Mark) << "nothing marked sent";

        Form->ButtonTX->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Held() == "M"; }, 10000)) << "TX sends the text";
        EXPECT_EQ(Form->TxPosition(), Mark + 1);
        Form->ButtonESC->click();
        ASSERT_FALSE(Form->TxOn());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Commands().back() == "STOPCW1"; }, 10000));
    }
}

// After the restart limit no Keymoxd is left: Tune is refused as TX is, and
// the text stays.
TEST_F(CWFormTest, TuneWithoutKeymoxdIsRefused) {
    PutKeymoxd();
    writeBytes(Folder / "ends", "");
    CreateAndShow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(Messages.shown.begin(), Messages.shown.end(), [](const auto& M) {
                return M.text.starts_with("Keymoxd cannot be kept running");
            });
        },
        30000));
    Form->TxWindow->SetText(u"MMMM"_s);
    Form->ButtonTune->click();
    EXPECT_FALSE(Form->ButtonTune->Down()) << "the button stays up";
    EXPECT_FALSE(Form->TxOn());
    EXPECT_EQ(Form->ButtonTX->Caption(), u"TX"_s);
    Form->ButtonTX->click();
    EXPECT_FALSE(Form->TxOn());
    EXPECT_EQ(Form->TxWindow->Text(), u"MMMM"_s);
    EXPECT_EQ(Form->TxPosition(), 0);
}

// Setup's OK in the middle of a text: the transmission ends first (keying
// stopped and confirmed), and only then are the ports reopened.
TEST_F(CWFormTest, SetupOkDuringTxEndsItBeforeThePortsAreReopened) {
    const std::unique_ptr<QSocketNotifier> Sync(InstallSynchronizeNotifier(*qApp));
    PseudoTerminal Port;
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    Form->TxWindow->SetText(u"CQ CQ"_s);
    Form->ButtonTX->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Commands().size() >= 2; }, 10000));

    WhenModal<TSetupForm>([&](TSetupForm& Setup) {
        Setup.CWPortComboBox->addItem(QString::fromStdString(Port.slavePath()));
        Setup.CWPortComboBox->setCurrentIndex(Setup.CWPortComboBox->count() - 1);
        Setup.OKButton->click();
    });
    Form->findChild<TMenuItem*>(u"SetupMenu"_s)->trigger();
    EXPECT_FALSE(Form->TxOn());
    const std::vector<std::string> Lines = WaitForCommands(4);
    ASSERT_EQ(Lines.size(), 4u);
    EXPECT_TRUE(Lines[1].starts_with("STARTCW1#"));
    EXPECT_EQ(Lines[2], "STOPCW1");
    EXPECT_TRUE(Lines[3].starts_with("SETUPCOMPORT#1#")) << Lines[3];
    EXPECT_NE(Lines[3], "SETUPCOMPORT#1#4294967295#0") << "the port was not handed over";
}
