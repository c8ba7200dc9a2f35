// An active caption panel on its form: the menu bar copy, the hidden title
// bar, the form's minimum size and the panel working as the form's caption.
#include "CaptionPanelFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Object names of the actions in order, used to compare menus by content.
QStringList ActionNames(const QWidget& Menu) {
    QStringList Names;
    for (const QAction* Action : Menu.actions())
        Names.append(Action->objectName());
    return Names;
}

// Looks up the toolbar, menu bar and File menu by name on each use, because activation creates the
// toolbar and deactivation removes it.
class CaptionPanelActiveTest : public CaptionPanelFixture {
protected:
    QToolBar* ToolBar() const { return Form->findChild<QToolBar*>(u"ToolBarMainMenu"_s); }
    QMenuBar* MenuBar() const { return Form->findChild<QMenuBar*>(u"MainMenu"_s); }
    QMenu* FileMenu() const { return MenuBar()->findChild<QMenu*>(u"File"_s); }

    // The toolbar's own extension button is left out, so only buttons made from menu items are
    // named.
    QStringList ToolButtonNames() const {
        QStringList Names;
        for (auto* B : ToolBar()->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (B->objectName() != u"qt_toolbar_ext_button"_s)
                Names.append(B->objectName());
        return Names;
    }

    // A mouse event at Pos of the panel as it stood when Origin was its
    // top-left corner on the screen.
    void SendMouse(QEvent::Type Type, QPoint Origin, QPoint Pos, Qt::MouseButton Button,
                   Qt::MouseButtons Buttons) {
        // The global position is Origin plus Pos. A fixed Origin keeps the drag offsets exact
        // after the form, and the panel with it, has moved.
        QMouseEvent Event(Type, QPointF(Pos), QPointF(Origin + Pos), Button, Buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(Panel, &Event);
    }

    // Sets a 32 by 32 icon and asks for it on the left. The panel places it at 16 by 16 from (1,
    // -1), which is why the icon tests press at x 5 and 8.
    void UseIcon() {
        QPixmap Icon(32, 32);
        Icon.fill(Qt::magenta);
        Form->setWindowIcon(QIcon(Icon));
        Panel->SetFormIcon(TCaptionPanelMox::icoOnLeft);
        Panel->grab(); // draws, and so places the icon
        ASSERT_EQ(Panel->IconRect(), QRect(1, -1, 16, 16));
    }
};

// Activation hooks the form and docks the panel at the top, 16 high. It hides the menu bar and
// turns its top items into toolbar buttons. Deactivation must restore the menu bar, flags, margins
// and minimum width.
TEST_F(CaptionPanelActiveTest, SwitchingOnCopiesTheMenuBarAndSwitchingOffGivesItBack) {
    AddMainMenu();
    Show();
    const Qt::WindowFlags Flags = Form->windowFlags();
    QSignalSpy EditTriggered(Edit, &QAction::triggered);

    Panel->SetActive(true);
    EXPECT_TRUE(Panel->Hooked());
    EXPECT_EQ(Panel->Align(), TCaptionPanelMox::alTop);
    EXPECT_EQ(Panel->geometry(), QRect(0, 0, 300, 16));
    ASSERT_NE(ToolBar(), nullptr);
    EXPECT_EQ(Panel->ToolBarMainMenu(), ToolBar());
    EXPECT_EQ(Panel->MainMenu(), MenuBar());
    EXPECT_TRUE(MenuBar()->isHidden());
    EXPECT_EQ(ToolButtonNames(),
              (QStringList{u"File_Button"_s, u"Edit_Button"_s, u"Help_Button"_s}));

    // Only File drops down, with File's items in order; File itself is empty.
    auto* File = ToolBar()->findChild<QToolButton*>(u"File_Button"_s);
    ASSERT_NE(File->menu(), nullptr);
    EXPECT_EQ(ActionNames(*File->menu()), (QStringList{u"New"_s, u"Open"_s, u"Exit"_s}));
    EXPECT_TRUE(FileMenu()->actions().isEmpty());
    EXPECT_EQ(ToolBar()->findChild<QToolButton*>(u"Edit_Button"_s)->menu(), nullptr);
    // One entry per top item, null for an item with no submenu, like Edit.
    ASSERT_EQ(Panel->ButtonsPopupMenu().size(), 3u);
    EXPECT_EQ(Panel->ButtonsPopupMenu()[1], nullptr);
    // A button whose item has no submenu triggers the item itself.
    QTest::mouseClick(ToolBar()->findChild<QToolButton*>(u"Edit_Button"_s), Qt::LeftButton);
    EXPECT_EQ(EditTriggered.count(), 1);

    // The toolbar lies below the panel, the content below both.
    EXPECT_GT(Panel->HeightToolBar(), 0);
    // The panel's 16 plus the toolbar's height.
    EXPECT_EQ(Panel->HeightTotal(), 16 + Panel->HeightToolBar());
    EXPECT_EQ(ToolBar()->geometry(), QRect(0, 16, 300, Panel->HeightToolBar()));
    // Applies the new top margin now instead of on a later event.
    Form->layout()->activate();
    EXPECT_EQ(Form->findChild<QLabel*>(u"Content"_s)->y(), Panel->HeightTotal());
    Form->resize(400, 150);
    EXPECT_EQ(Panel->width(), 400);
    EXPECT_EQ(ToolBar()->width(), 400);

    // No title bar; the form stays wide enough for its caption.
    EXPECT_TRUE(Form->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(Form->isVisible());
    // While active the minimum is at least 120 wide, as the no-layout test shows with exact
    // numbers.
    EXPECT_GE(Form->minimumWidth(), 120);
    EXPECT_GE(Form->minimumHeight(), 16);

    Panel->SetActive(false);
    EXPECT_FALSE(Panel->Hooked());
    EXPECT_FALSE(Panel->isVisible());
    EXPECT_EQ(Panel->Align(), TCaptionPanelMox::alNone);
    EXPECT_EQ(ToolBar(), nullptr);
    EXPECT_EQ(Panel->MainMenu(), nullptr);
    EXPECT_FALSE(MenuBar()->isHidden());
    EXPECT_EQ(ActionNames(*FileMenu()), (QStringList{u"New"_s, u"Open"_s, u"Exit"_s}));
    EXPECT_EQ(Form->windowFlags(), Flags);
    EXPECT_EQ(Form->contentsMargins(), QMargins());
    EXPECT_LT(Form->minimumWidth(), 120);

    // And on again: the same copy.
    Panel->SetActive(true);
    EXPECT_EQ(ToolButtonNames().size(), 3);
    EXPECT_EQ(ActionNames(*ToolBar()->findChild<QToolButton*>(u"File_Button"_s)->menu()).size(), 3);
}

// Without a menu bar the panel alone takes the form's top, so the top margin equals its 16. With
// the caption kept, the title bar stays; asking to hide it while active hides it at once.
TEST_F(CaptionPanelActiveTest, WithoutAMenuBarThereIsNoToolbar) {
    Show();
    Panel->SetHideWindowCaption(false);
    Panel->SetActive(true);
    EXPECT_EQ(ToolBar(), nullptr);
    EXPECT_EQ(Panel->HeightToolBar(), 0);
    EXPECT_EQ(Panel->HeightTotal(), Panel->HeightMenu());
    EXPECT_EQ(Form->contentsMargins().top(), 16);
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::CustomizeWindowHint));
    Panel->SetHideWindowCaption(true);
    EXPECT_TRUE(Form->windowFlags().testFlag(Qt::CustomizeWindowHint));
}

// A form with a layout gets back the minimum it set itself, and in the other
// direction the one its layout gives it.
TEST(CaptionPanelMinimumSizeTest, FormWithLayoutGetsItsOwnMinimumBack) {
    TCaptionPanelForm Form;
    auto* Layout = new QVBoxLayout(&Form);
    auto* Content = new QLabel(u"Content"_s, &Form);
    Content->setMinimumSize(60, 40);
    Layout->addWidget(Content);
    Form.setMinimumWidth(291);
    Layout->activate();
    const QSize Before = Form.minimumSize();
    ASSERT_EQ(Before.width(), 291);
    ASSERT_EQ(Before.height(), Layout->totalMinimumSize().height());
    // The panel is made on the form and given a height of 20.
    TCaptionPanelMox Panel(&Form);
    Panel.SetHeight(20);
    Panel.SetActive(true);
    EXPECT_GE(Form.minimumWidth(), 291);
    Panel.SetActive(false);
    // Recomputes the layout's minimum height, which must equal the one taken before activation.
    Layout->activate();
    EXPECT_EQ(Form.minimumSize(), Before);
}

// Without a layout, activation raises the minimum to 120 by the panel's 20, and deactivation
// restores exactly 50 by 10.
TEST(CaptionPanelMinimumSizeTest, FormWithoutLayoutGetsItsOwnMinimumBack) {
    TCaptionPanelForm Form;
    Form.setMinimumSize(50, 10);
    TCaptionPanelMox Panel(&Form);
    Panel.SetHeight(20);
    Panel.SetActive(true);
    EXPECT_EQ(Form.minimumSize(), QSize(120, 20));
    Panel.SetActive(false);
    EXPECT_EQ(Form.minimumSize(), QSize(50, 10));
}

// ReInitMainMenu copies the current text and enabled state of the items into the existing buttons.
TEST_F(CaptionPanelActiveTest, ReInitMainMenuTakesTheItemsCaptionsAgain) {
    AddMainMenu();
    Show();
    Panel->SetActive(true);
    Edit->setText(u"Edit 2"_s);
    Edit->setEnabled(false);
    Panel->ReInitMainMenu();
    auto* EditButton = ToolBar()->findChild<QToolButton*>(u"Edit_Button"_s);
    EXPECT_EQ(EditButton->text(), u"Edit 2"_s);
    EXPECT_FALSE(EditButton->isEnabled());
}

// A button is named after its item with _Button added, and _1 added to a repeat. An empty item
// name gives _Button the same way.
TEST_F(CaptionPanelActiveTest, EqualAndEmptyMenuItemNamesGiveUniqueToolButtonNames) {
    auto* Bar = new QMenuBar(Form.get());
    for (const QString& Name : {u"Same"_s, u"Same"_s, QString(), QString()})
        Bar->addAction(u"Item"_s)->setObjectName(Name);
    Show();
    Panel->SetActive(true);
    EXPECT_EQ(ToolButtonNames(),
              (QStringList{u"Same_Button"_s, u"Same_Button_1"_s, u"_Button"_s, u"_Button_1"_s}));
}

// The colour is read from the pixel at (0, 8), the panel's left end, where its start colour shows.
TEST_F(CaptionPanelActiveTest, ActivationChangesTheColours) {
    Panel->SetColorActiveStart(clRed);
    Panel->SetColorInactiveStart(clBlue);
    Show();
    auto Send = [&](QEvent::Type Type) {
        // What the window system tells the form (offscreen windows are never active).
        QEvent Event(Type);
        QApplication::sendEvent(Form.get(), &Event);
        return fromQColor(Panel->grab().toImage().pixelColor(0, 8));
    };
    // Not hooked: the panel keeps its inactive colours.
    EXPECT_EQ(Send(QEvent::WindowActivate), clBlue);

    Panel->SetActive(true);
    EXPECT_EQ(Send(QEvent::WindowActivate), clRed);
    // WndActivate follows the last activation event.
    EXPECT_TRUE(Panel->WndActivate());
    EXPECT_EQ(Send(QEvent::WindowDeactivate), clBlue);
    EXPECT_FALSE(Panel->WndActivate());
}

// A double click on the caption away from the icon maximizes a normal form. It restores a
// maximized or minimized one.
TEST_F(CaptionPanelActiveTest, DoubleClickTogglesMaximizedAndRestored) {
    Show();
    Panel->SetActive(true);
    const struct {
        Qt::WindowState Before, After;
    } Cases[] = {{Qt::WindowNoState, Qt::WindowMaximized},
                 {Qt::WindowMaximized, Qt::WindowNoState},
                 {Qt::WindowMinimized, Qt::WindowNoState}};
    for (const auto& Case : Cases) {
        Form->setWindowState(Case.Before);
        QTest::mouseDClick(Panel, Qt::LeftButton, {}, QPoint(60, 8));
        EXPECT_EQ(Form->windowState(), Case.After) << Case.Before;
    }
}

// x 8 falls inside the icon's rectangle, which spans x 1 to 16.
TEST_F(CaptionPanelActiveTest, DoubleClickOnTheIconClosesTheForm) {
    Show();
    Panel->SetActive(true);
    UseIcon();
    QTest::mouseDClick(Panel, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(CaptionPanelActiveTest, PressOnTheIconShowsTheWindowMenuBelowThePanel) {
    Show();
    Panel->SetActive(true);
    UseIcon();
    QTest::mousePress(Panel, Qt::LeftButton, {}, QPoint(5, 8));
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(Menu, nullptr);
    EXPECT_EQ(Menu->objectName(), u"SystemMenu"_s);
    // The menu opens at the press's x, just below the 16-high panel.
    EXPECT_EQ(Menu->pos(), Panel->mapToGlobal(QPoint(5, 16)));
    QAction* Maximize = nullptr;
    for (QAction* Action : Menu->actions())
        if (Action->text() == u"Maximize"_s)
            Maximize = Action;
    ASSERT_NE(Maximize, nullptr);
    EXPECT_TRUE(Maximize->isEnabled());
    Maximize->trigger();
    Menu->close();
    EXPECT_TRUE(Form->isMaximized());

    // Just right of the icon the press moves the form instead.
    QTest::mouseRelease(Panel, Qt::LeftButton, {}, QPoint(5, 8));
    // x 17 lies just past the icon's right edge at 16.
    QTest::mousePress(Panel, Qt::LeftButton, {}, QPoint(17, 8));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::mouseRelease(Panel, Qt::LeftButton, {}, QPoint(17, 8));
}

// Without a popup menu the context event stays unaccepted. With one, the menu shows at the click,
// but not while the form is minimized.
TEST_F(CaptionPanelActiveTest, RightClickPopsUpThePanelsMenuUnlessMinimized) {
    QMenu Popup;
    Popup.addAction(u"On top"_s);
    Show();
    Panel->SetActive(true);
    auto RightClick = [&] {
        QContextMenuEvent Event(QContextMenuEvent::Mouse, QPoint(40, 8),
                                Panel->mapToGlobal(QPoint(40, 8)));
        QApplication::sendEvent(Panel, &Event);
        return Event.isAccepted();
    };
    EXPECT_FALSE(RightClick());

    Panel->SetPopupMenu(&Popup);
    EXPECT_TRUE(RightClick());
    EXPECT_TRUE(Popup.isVisible());
    EXPECT_EQ(Popup.pos(), Panel->mapToGlobal(QPoint(40, 8)));
    Popup.close();

    Form->showMinimized();
    EXPECT_FALSE(RightClick());
    EXPECT_FALSE(Popup.isVisible());
}

// The form moves by the last move's offset from the press: (90 - 50, 28 - 8) = (40, 20). The
// intermediate move does not add to it.
TEST_F(CaptionPanelActiveTest, DraggingThePanelMovesTheForm) {
    Show();
    Panel->SetActive(true);
    const QPoint Start = Form->pos();
    const QPoint Origin = Panel->mapToGlobal(QPoint(0, 0));
    SendMouse(QEvent::MouseButtonPress, Origin, {50, 8}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, Origin, {80, 20}, Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, Origin, {90, 28}, Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, Origin, {90, 28}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Form->pos(), Start + QPoint(40, 20));
}

// While inactive, the panel fires its own click and double-click handlers and leaves the window
// state alone.
TEST_F(CaptionPanelActiveTest, InactivePanelLeavesTheMouseToItsOwnEvents) {
    Show();
    int Clicks = 0;
    int DoubleClicks = 0;
    Panel->SetOnClick([&](TCaptionPanelMox*) { ++Clicks; });
    Panel->SetOnDblClick([&](TCaptionPanelMox*) { ++DoubleClicks; });
    QTest::mouseClick(Panel, Qt::LeftButton, {}, QPoint(50, 8));
    EXPECT_EQ(Clicks, 1);
    const QPoint Origin = Panel->mapToGlobal(QPoint(0, 0));
    SendMouse(QEvent::MouseButtonDblClick, Origin, {50, 8}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(DoubleClicks, 1);
    EXPECT_EQ(Form->windowState(), Qt::WindowNoState);
}

// Deleting an active panel undoes its changes as deactivation does.
TEST_F(CaptionPanelActiveTest, PanelDestroyedBeforeItsFormLeavesTheFormWorking) {
    AddMainMenu();
    Show();
    const Qt::WindowFlags Flags = Form->windowFlags();
    Panel->SetActive(true);
    delete Panel;
    // The pointer is cleared now that its object is gone.
    Panel = nullptr;

    EXPECT_EQ(ToolBar(), nullptr);
    EXPECT_FALSE(MenuBar()->isHidden());
    EXPECT_EQ(ActionNames(*FileMenu()), (QStringList{u"New"_s, u"Open"_s, u"Exit"_s}));
    EXPECT_EQ(Form->windowFlags(), Flags);
    EXPECT_EQ(Form->contentsMargins(), QMargins());
    // The form's events find no panel.
    Form->resize(350, 180);
    Form->setWindowTitle(u"Still here"_s);
    Form->showMaximized();
    Form->activateWindow();
    QCoreApplication::processEvents();
    Form->close();
}

TEST_F(CaptionPanelActiveTest, FormDestroyedWithAnActivePanel) {
    AddMainMenu();
    Show();
    Panel->SetActive(true);
    // Guard turns null once the panel is deleted along with the form.
    QPointer<TCaptionPanelMox> Guard(Panel);
    Form.reset();
    EXPECT_TRUE(Guard.isNull());
}

} // namespace
