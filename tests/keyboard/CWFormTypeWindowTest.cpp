// Ctrl+K on the main form: the type window opens once, leaves the main send
// window alone, sends at its own speed (with the main form's ratios), and is
// gone again after Esc.
#include "CWFormFixture.h"

#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/forms/TypeForm.h"

#include "Utils/UtilsForms.h"
#include "Utils/Utils_Handle.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs Drive once a type window is open (from inside its modal loop).
void WhenTypeWindowOpens(QObject* Context, std::function<void(TTypeForm&)> Drive) {
    auto* Poll = new QTimer(Context);
    QObject::connect(Poll, &QTimer::timeout, Context, [Poll, Drive = std::move(Drive)] {
        if (TypeForm == nullptr || !TypeForm->isVisible())
            return;
        Poll->stop();
        Poll->deleteLater();
        Drive(*TypeForm);
    });
    Poll->start(10);
}

class CWFormTypeWindowTest : public CWFormTest {
protected:
    // The main form shown with its Keymoxd stand-in started and the type
    // window's speed 240 in the settings; the send thread's synchronized calls
    // are served by the event loop, as in Keymox.
    void ShowWithTypeWindowSpeed240() {
        static QSocketNotifier* const Served =
            InstallSynchronizeNotifier(*QCoreApplication::instance());
        ASSERT_NE(Served, nullptr);
        PutKeymoxd();
        {
            TMoxIniFile Settings(QString::fromStdString(Folder / "Keymox.ini"));
            Settings.WriteInteger(u"TypeForm"_s, u"SpeedEdit_Value"_s, 240);
        }
        CreateAndShow();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        ASSERT_EQ(WaitForCommands(1).size(), 1u);
    }
};

} // namespace

TEST_F(CWFormTypeWindowTest, CtrlKOpensOneTypeWindowThatSendsItsOwnSpeed) {
    ASSERT_NO_FATAL_FAILURE(ShowWithTypeWindowSpeed240());
    Form->TxWindow->SetText(u"CQ CQ DE TEST"_s);

    const auto Has = [this](const std::string& Line) {
        const std::vector<std::string> Lines = Commands();
        return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    };
    bool Driven = false;
    WhenTypeWindowOpens(Form.get(), [&](TTypeForm& Type) {
        EXPECT_EQ(QApplication::activeModalWidget(), &Type);
        EXPECT_TRUE(Type.TxWindow->Text().isEmpty());
        EXPECT_EQ(Form->TxWindow->Text(), u"CQ CQ DE TEST"_s);

        // The hot key again while the window is open: still this one window.
        Form->WMHotKey();
        EXPECT_EQ(TypeForm, &Type);

        // Sending starts at the type window's own speed, not the main form's.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Has("STARTCW1#02400325010003001"); }, 10000))
            << testing::PrintToString(Commands());
        Type.SpeedEdit->setValue(150);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Has("SETSPEED1#0150032501000300"); }, 10000));
        QTest::keyClick(Type.windowHandle(), Qt::Key_Escape);
        Driven = true;
    });
    QTest::keyClick(Form.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Driven && TypeForm == nullptr; }, 10000));

    EXPECT_EQ(Form->TxWindow->Text(), u"CQ CQ DE TEST"_s);
    EXPECT_EQ(CWfUnit.CWIniFile->ReadInteger(u"TypeForm"_s, u"SpeedEdit_Value"_s, 0), 150);
    EXPECT_EQ(CWfUnit.CWIniFile->ReadInteger(u"CWForm"_s, u"SpeedEdit_Value"_s, 0), 100);
    // Closing it stopped sending.
    EXPECT_EQ(WaitForCommands(4).back(), "STOPCW1");
}

// Keymoxd dies while the type window is open, with TX on from its opening or
// the window opened while Keymox is still to start a new one (TX refused
// then). Nothing switches TX on by itself once the new Keymoxd runs; the next
// letter typed into the type window does, with its own speed.
TEST_F(CWFormTypeWindowTest, AfterAKeymoxdEndTheNextLetterTypedSwitchesTxOnAgain) {
    ASSERT_NO_FATAL_FAILURE(ShowWithTypeWindowSpeed240());
    // The start commands the stand-ins have received, in order.
    const auto StartLines = [this] {
        std::vector<std::string> Starts;
        for (const std::string& Line : Commands())
            if (Line.starts_with("STARTCW1#"))
                Starts.push_back(Line);
        return Starts;
    };
    const auto Starts = [&] { return StartLines().size(); };
    const auto Replaced = [this](pid_t First) {
        const pid_t Now = static_cast<pid_t>(FindProcessByExe(KeymoxdPath(), true));
        return Now != 0 && Now != First && !Form->Keymoxsvc().KeymoxsvcGone();
    };
    for (const bool openedFirst : {true, false}) {
        SCOPED_TRACE(openedFirst ? "opened before the end" : "opened before the restart");
        const pid_t First = static_cast<pid_t>(FindProcessByExe(KeymoxdPath(), true));
        ASSERT_NE(First, 0);
        const auto before = Starts();
        if (!openedFirst) {
            ::kill(First, SIGKILL);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Keymoxsvc().KeymoxsvcGone(); }, 10000));
        }
        bool Driven = false;
        WhenTypeWindowOpens(Form.get(), [&](TTypeForm& Type) {
            if (openedFirst) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return Starts() == before + 1; }, 10000));
                ::kill(First, SIGKILL);
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return Replaced(First) && !Form->TxOn(); }, 10000));
            // The new Keymoxd got its speed; nobody typed: TX stays off.
            QTest::qWait(300);
            EXPECT_FALSE(Form->TxOn());
            EXPECT_EQ(Starts(), before + (openedFirst ? 1 : 0));
            Type.TxWindow->setFocus();
            QTest::keyClicks(Type.TxWindow, u"E"_s);
            EXPECT_TRUE(Form->TxOn()) << "the letter typed switched TX on";
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return Starts() == before + (openedFirst ? 2 : 1); }, 10000));
            EXPECT_EQ(StartLines().back(), "STARTCW1#02400325010003001")
                << "the type window's speed";
            QTest::keyClick(Type.windowHandle(), Qt::Key_Escape);
            Driven = true;
        });
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QTest::keyClick(Form.get(), Qt::Key_K, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Driven && TypeForm == nullptr; }, 20000))
            << "opened: " << (TypeForm != nullptr) << ", driven: " << Driven;
        EXPECT_FALSE(Form->TxOn());
        // The boxes that told of the ends are not in the way of the next round.
        Messages.shown.clear();
    }
}
