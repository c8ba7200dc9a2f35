// Ctrl+K on the main form: the type window opens once, leaves the main send
// window alone, sends at its own speed (with the main form's ratios), and is
// gone again after Esc.
#include "CWFormFixture.h"

#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/forms/TypeForm.h"

#include "Utils/UtilsForms.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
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

} // namespace

TEST_F(CWFormTest, CtrlKOpensOneTypeWindowThatSendsItsOwnSpeed) {
    // The send thread's synchronized calls are served by the event loop, as in Keymox.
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
