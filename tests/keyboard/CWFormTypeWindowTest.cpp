// Ctrl+K on the main form: the type window opens once, leaves the main send
// window alone, sends its own speed with the main form's ratios, and is gone
// again after Esc.
#include "CWFormFixture.h"

#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/TypeForm.h"

#include <QApplication>
#include <QTimer>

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
    PutKeymoxd();
    CreateAndShow();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    ASSERT_EQ(WaitForCommands(1).size(), 1u);
    Form->TxWindow->SetText(u"CQ CQ DE TEST"_s);

    bool Driven = false;
    WhenTypeWindowOpens(Form.get(), [&](TTypeForm& Type) {
        EXPECT_EQ(QApplication::activeModalWidget(), &Type);
        EXPECT_TRUE(Type.TxWindow->Text().isEmpty());
        EXPECT_EQ(Form->TxWindow->Text(), u"CQ CQ DE TEST"_s);

        // The hot key again while the window is open: still this one window.
        Form->WMHotKey();
        EXPECT_EQ(TypeForm, &Type);

        Type.SpeedEdit->setValue(150);
        EXPECT_EQ(WaitForCommands(2).back(), "SETSPEED1#"
                                             "0150"
                                             "0325"
                                             "0100"
                                             "0300");
        QTest::keyClick(Type.TxWindow, Qt::Key_Escape);
        Driven = true;
    });
    QTest::keyClick(Form.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Driven && TypeForm == nullptr; }, 10000));

    EXPECT_EQ(Form->TxWindow->Text(), u"CQ CQ DE TEST"_s);
    EXPECT_EQ(CWfUnit.CWIniFile->ReadInteger(u"TypeForm"_s, u"SpeedEdit_Value"_s, 0), 150);
    EXPECT_EQ(CWfUnit.CWIniFile->ReadInteger(u"CWForm"_s, u"SpeedEdit_Value"_s, 0), 100);
    EXPECT_EQ(Commands().size(), 2u);
}
