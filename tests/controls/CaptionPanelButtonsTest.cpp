// The caption panel's button items and the window buttons built from them.
#include "CaptionPanelFixture.h"

#include <stdexcept>

namespace {

using Item = TColorButtonCollectionItem;

// The glyph's middle row tells a restore glyph (solid) from a maximise
// glyph (two sides of a box).
bool ShowsRestoreGlyph(const TColorButtonMox& Button) {
    // Only a 5x5 glyph with a black centre counts as restore; any other size, including a null
    // picture, reads as not restore.
    const QImage Glyph = Button.Picture().toImage();
    return Glyph.size() == QSize(5, 5) && Glyph.pixelColor(2, 2) == QColor(Qt::black);
}

// SetUp shows the form so that isVisible, geometry and mouse clicks act on an exposed window; each
// test starts from the default three buttons.
class CaptionPanelButtonsTest : public CaptionPanelFixture {
protected:
    void SetUp() override {
        CaptionPanelFixture::SetUp();
        Show();
    }

    // Names come from the panel's direct TColorButtonMox children, so an empty list means the
    // buttons were destroyed, not merely hidden.
    QStringList ButtonNames() const {
        QStringList Names;
        for (auto* B : Panel->findChildren<TColorButtonMox*>(QString(), Qt::FindDirectChildrenOnly))
            Names.append(B->objectName());
        return Names;
    }
};

// Buttons fill from the right edge leftward: with the panel 200 wide, margin 1 and buttons 14
// square, Close sits at 200 - 1 - 14 = 185, the next at 171, then 157.
TEST_F(CaptionPanelButtonsTest, NewPanelHasCloseMaximizeRestoreAndMinimizeAlongTheRight) {
    TColorButtonsCollection& Items = *Panel->Buttons();
    ASSERT_EQ(Items.Count(), 3);
    const struct {
        TWndSysCommand Command;
        const char16_t* Name;
        const char16_t* Hint;
        int Left;
    } Expected[] = {{Item::wscClose, u"CaptionPanelButton3", u"Close", 185},
                    {Item::wscMaximizeRestore, u"CaptionPanelButton2", u"Maximize/Restore", 171},
                    {Item::wscMinimized, u"CaptionPanelButton0", u"Minimize", 157}};
    // Tag holds the item index, while the number in the name follows the command, not the index:
    // item 0 is button 3.
    for (int I = 0; I < 3; ++I) {
        const auto& E = Expected[I];
        EXPECT_EQ(Items.Items(I).Command(), E.Command);
        EXPECT_EQ(Items.Items(I).Hint(), QString::fromUtf16(E.Hint));
        EXPECT_TRUE(Items.Items(I).ShowHint());
        TColorButtonMox* B = Button(QString::fromUtf16(E.Name));
        ASSERT_NE(B, nullptr) << I;
        EXPECT_EQ(B->geometry(), QRect(E.Left, 1, 14, 14)) << I;
        EXPECT_EQ(B->toolTip(), QString::fromUtf16(E.Hint));
        EXPECT_EQ(B->Tag(), I);
        EXPECT_TRUE(B->isVisible());
        EXPECT_FALSE(B->Picture().isNull());
    }
    // An index past the last item throws std::out_of_range rather than returning some item.
    EXPECT_EQ(Panel->ButtonsWidth(), 14);
    EXPECT_THROW(Items.Items(3), std::out_of_range);
}

// An empty command set leaves no items and no button children; a custom command gets the hint
// Custom, a name numbered 6 and a null picture.
TEST_F(CaptionPanelButtonsTest, WinSizeButtonMakesTheItems) {
    Panel->SetWinSizeButton({});
    EXPECT_EQ(Panel->Buttons()->Count(), 0);
    EXPECT_TRUE(ButtonNames().isEmpty());

    Panel->SetWinSizeButton({Item::wscCustom});
    ASSERT_EQ(Panel->Buttons()->Count(), 1);
    EXPECT_EQ(Panel->Buttons()->Items(0).Hint(), u"Custom"_s);
    TColorButtonMox* Custom = Button(u"CaptionPanelButton6"_s);
    ASSERT_NE(Custom, nullptr);
    EXPECT_TRUE(Custom->Picture().isNull());
    // No click event: a click does nothing.
    QTest::mouseClick(Custom, Qt::LeftButton);
    // The form stays shown with no window state, so the click sent no window command.
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->windowState(), Qt::WindowNoState);
}

// While Active is true SetWinSizeButton throws std::logic_error with this message and leaves all
// three items and buttons in place.
TEST_F(CaptionPanelButtonsTest, WinSizeButtonCannotChangeWhileActive) {
    Panel->SetActive(true);
    try {
        Panel->SetWinSizeButton({Item::wscClose});
        // Reached only if the setter returned without throwing.
        FAIL() << "no exception";
    } catch (const std::logic_error& Error) {
        EXPECT_STREQ(Error.what(), "Change WinSizeButton only when Active = False!");
    }
    EXPECT_EQ(Panel->Buttons()->Count(), 3);
    EXPECT_EQ(ButtonNames().size(), 3);
}

// Each click toggles the form between maximised and normal, and the glyph is checked to follow the
// new state after every click.
TEST_F(CaptionPanelButtonsTest, MaximizeRestoreFollowsTheWindowState) {
    TColorButtonMox* MaxRestore = Button(u"CaptionPanelButton2"_s);
    ASSERT_NE(MaxRestore, nullptr);
    EXPECT_FALSE(ShowsRestoreGlyph(*MaxRestore));

    QTest::mouseClick(MaxRestore, Qt::LeftButton);
    EXPECT_TRUE(Form->isMaximized());
    EXPECT_TRUE(ShowsRestoreGlyph(*MaxRestore));
    QTest::mouseClick(MaxRestore, Qt::LeftButton);
    EXPECT_EQ(Form->windowState(), Qt::WindowNoState);
    EXPECT_FALSE(ShowsRestoreGlyph(*MaxRestore));

    // A minimised form is maximised.
    Form->showMinimized();
    Panel->WndSysCommand(Item::wscMaximizeRestore);
    EXPECT_EQ(Form->windowState(), Qt::WindowMaximized);

    // Buttons built on a maximised form show the restore glyph.
    Panel->SetButtonsWidth(20);
    // SetButtonsWidth rebuilds the buttons, so the button is looked up again instead of reusing
    // MaxRestore.
    ASSERT_NE(Button(u"CaptionPanelButton2"_s), nullptr);
    EXPECT_TRUE(ShowsRestoreGlyph(*Button(u"CaptionPanelButton2"_s)));
}

// Minimize minimises, wscRestore returns the form to no state, and Close hides the form, seen
// through isVisible.
TEST_F(CaptionPanelButtonsTest, WindowCommandsReachTheForm) {
    QTest::mouseClick(Button(u"CaptionPanelButton0"_s), Qt::LeftButton);
    EXPECT_TRUE(Form->isMinimized());
    Panel->WndSysCommand(Item::wscRestore);
    EXPECT_EQ(Form->windowState(), Qt::WindowNoState);
    QTest::mouseClick(Button(u"CaptionPanelButton3"_s), Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
}

// SetMargin(2) rebuilds the buttons, yet Close stays disabled; at margin 2 it is 12 square at 200
// - 2 - 12 = 186, y 2, against 14 square at margin 1.
TEST_F(CaptionPanelButtonsTest, ItemStateSurvivesARebuildAndItemWritesKeepTheCommand) {
    Panel->Buttons()->Items(0).SetEnabled(false);
    EXPECT_FALSE(Button(u"CaptionPanelButton3"_s)->isEnabled());
    Panel->SetMargin(2);
    TColorButtonMox* Close = Button(u"CaptionPanelButton3"_s);
    ASSERT_NE(Close, nullptr);
    EXPECT_FALSE(Close->isEnabled());
    EXPECT_EQ(Close->geometry(), QRect(200 - 2 - 12, 2, 12, 12));

    // A refreshed window button still sends its command.
    Panel->Buttons()->Items(1).SetCaption(u"ignored"_s);
    // A caption written to a window-command item is not shown: the button's caption stays empty
    // and a click still maximises.
    TColorButtonMox* MaxRestore = Button(u"CaptionPanelButton2"_s);
    EXPECT_TRUE(MaxRestore->Caption().isEmpty());
    QTest::mouseClick(MaxRestore, Qt::LeftButton);
    EXPECT_TRUE(Form->isMaximized());
}

// Writing the custom item's handler, caption and left alignment updates its live button, which
// then shows Q at x 1, the margin. A mouse click passes the button as sender, Item::Click passes
// the item itself.
TEST_F(CaptionPanelButtonsTest, CustomButtonCallsItsItemsEventWithTheButton) {
    Panel->SetWinSizeButton({Item::wscClose, Item::wscCustom});
    TColorButtonCollectionItem& Custom = Panel->Buttons()->Items(0);
    ASSERT_EQ(Custom.Command(), Item::wscCustom);
    QObject* Sender = nullptr;
    Custom.SetOnClick([&](QObject* S) { Sender = S; });
    Custom.SetCaption(u"Q"_s);
    Custom.SetAlignment(Item::wbaLeft);
    TColorButtonMox* B = Button(u"CaptionPanelButton6"_s);
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Caption(), u"Q"_s);
    EXPECT_EQ(B->x(), 1);
    QTest::mouseClick(B, Qt::LeftButton);
    EXPECT_EQ(Sender, B);
    Custom.Click();
    EXPECT_EQ(Sender, &Custom);
}

// Hiding item 1 hides its button and the buttons after it close up, so Minimize moves from 157 to
// 171; showing it again restores 171 and 157.
TEST_F(CaptionPanelButtonsTest, HiddenItemHidesItsButtonAndGivesUpItsPlace) {
    Panel->Buttons()->Items(1).SetVisible(false);
    EXPECT_FALSE(Button(u"CaptionPanelButton2"_s)->isVisible());
    EXPECT_EQ(Button(u"CaptionPanelButton3"_s)->x(), 185);
    EXPECT_EQ(Button(u"CaptionPanelButton0"_s)->x(), 171);
    // A rebuild keeps it hidden.
    Panel->SetAutoButtonsWidth(false);
    EXPECT_FALSE(Button(u"CaptionPanelButton2"_s)->isVisible());
    Panel->Buttons()->Items(1).SetVisible(true);
    EXPECT_EQ(Button(u"CaptionPanelButton2"_s)->x(), 171);
    EXPECT_EQ(Button(u"CaptionPanelButton0"_s)->x(), 157);
}

TEST_F(CaptionPanelButtonsTest, EqualCommandsGetUniqueNamesAndBothWork) {
    Panel->SetWinSizeButton({Item::wscMaximizeRestore});
    Panel->Buttons()->Add().SetCommand(Item::wscMaximizeRestore);
    Panel->SetMargin(0); // rebuild with both commands set
    // The first button keeps the plain name and the duplicate command's button takes the _1
    // suffix, in child order.
    EXPECT_EQ(ButtonNames(), (QStringList{u"CaptionPanelButton2"_s, u"CaptionPanelButton2_1"_s}));
    QTest::mouseClick(Button(u"CaptionPanelButton2_1"_s), Qt::LeftButton);
    EXPECT_TRUE(Form->isMaximized());
}

// SetItems copies Other's item 0 into this panel's index 2: command, enabled state and left
// alignment come across, while the hint and the owning panel stay those of the item overwritten.
TEST_F(CaptionPanelButtonsTest, AssignedItemStaysWithItsOwnPanel) {
    TCaptionPanelForm OtherForm;
    TCaptionPanelMox Other(&OtherForm);
    Other.Buttons()->Items(0).SetEnabled(false);
    Other.Buttons()->Items(0).SetAlignment(Item::wbaLeft);

    Panel->Buttons()->SetItems(2, Other.Buttons()->Items(0));
    const TColorButtonCollectionItem& Assigned = Panel->Buttons()->Items(2);
    EXPECT_EQ(Assigned.Command(), Item::wscClose);
    EXPECT_FALSE(Assigned.Enabled());
    EXPECT_EQ(Assigned.Alignment(), Item::wbaLeft);
    EXPECT_EQ(Assigned.Hint(), u"Minimize"_s);
    EXPECT_EQ(Assigned.WndCaptionPanel(), Panel);
    // This panel's third button took the change; the other panel's did not.
    TColorButtonMox* Third = Button(u"CaptionPanelButton0"_s);
    EXPECT_FALSE(Third->isEnabled());
    // x 1 is the left margin, from the copied left alignment.
    EXPECT_EQ(Third->x(), 1);
    auto* OtherThird = Other.findChild<TColorButtonMox*>(u"CaptionPanelButton0"_s);
    ASSERT_NE(OtherThird, nullptr);
    EXPECT_TRUE(OtherThird->isEnabled());
}

} // namespace
