// The main window with the send window's context menu open and its last item,
// "Options", showing the options menu, drawn by a real X server and kept as a
// test artefact (artifacts/main_window_options.png).
#include "CWFormFixture.h"
#include "tests/support/QtScreenshot.h"

#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

TEST_F(CWFormTest, MainWindowWithTheOptionsMenuOpen) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    PutKeymoxd();
    Create();
    ASSERT_TRUE(ShowActiveAtTopLeft(*Form));
    Form->TxWindow->SetText(u"CQ CQ DE TEST TEST K"_s);

    // The context menu where the operator right-clicked, then its last item.
    QMenu* Keymox = Form->MainPopupMenu_Keymox;
    QMenu* Options = Form->MainPopupMenu_Tarmox;
    Keymox->popup(Form->TxWindow->mapToGlobal(QPoint(40, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Keymox));
    auto* OptionsItem = Form->findChild<TMenuItem*>(u"OptionsMenu"_s);
    ASSERT_NE(OptionsItem, nullptr);
    Keymox->setActiveAction(OptionsItem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Options->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Options));

    // The screen around the window and both menus.
    QRect Area = Form->frameGeometry() | Keymox->geometry() | Options->geometry();
    Area = Area.intersected(Form->screen()->geometry());
    // Menus fade in on some styles: give them time to settle.
    QTest::qWait(300);
    const QImage Shown =
        Form->screen()->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height()).toImage();
    ASSERT_FALSE(Shown.isNull());

    ASSERT_TRUE(SaveArtifact(Shown, u"main_window_options.png"_s));
    Options->close();
    Keymox->close();
}
