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

// Setup's OK in the middle of a text: the transmission ends first (keying
// stopped and confirmed), and only then are the ports reopened.
TEST_F(CWFormTest, SetupOkDuringTxEndsItBeforeThePortsAreReopened) {
    const std::unique_ptr<QSocketNotifier> Sync(InstallSynchronizeNotifier(*qApp));
    PseudoTerminal Port;
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    // The stand-in takes no port: the hand-over fails, and says so in its command.
    Form->Keymoxsvc().FindKeymoxsvcMs = 50;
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
    EXPECT_EQ(Lines[3], "SETUPCOMPORT#1#4294967295#0");
}
