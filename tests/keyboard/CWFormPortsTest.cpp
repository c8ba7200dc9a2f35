// The main form's TX handlers against the stand-in keying server: Tune, and
// closing during a transmission.

#include "CWFormFixture.h"

#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"

#include "Utils/UtilsForms.h"

#include <QApplication>
#include <QSocketNotifier>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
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
