// The main form's menus and options: the send window's clipboard keys and
// items, pasting in groups, the delays through the value dialog, the number
// style, auto send and the button-row items.
#include "CWFormFixture.h"

#include "keyboard/core/GetCharThread.h"
#include "keyboard/forms/FontColorDialog.h"
#include "keyboard/forms/ValueInputForm.h"
#include "tests/keyboard/WhenModal.h"

#include "Utils/ComponentsUtil.h"
#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"

#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QGuiApplication>
#include <QSpinBox>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each test here starts from the same point: the base SetUp, then PutKeymoxd, then CreateAndShow.
// TxWindow keeps the shown form's send window for the helpers and the tests.
class CWFormMenusTest : public CWFormTest {
protected:
    void SetUp() override {
        CWFormTest::SetUp();
        PutKeymoxd();
        CreateAndShow();
        TxWindow = Form->TxWindow;
    }

    // The send window holding Sent as sent text and Unsent after it, the
    // caret at the end.
    void Type(const QString& Sent, const QString& Unsent) {
        // SetReadOnlyPos marks Sent as already sent, and the caret goes after everything. For
        // example, Type("CQ ", "X") gives the text "CQ X" with the read-only position at 3 and the
        // caret at 4.
        TxWindow->SetText(Sent + Unsent);
        TxWindow->SetReadOnlyPos(static_cast<int>(Sent.size()));
        TxWindow->SetTextPosition(static_cast<int>((Sent + Unsent).size()));
    }

    // Finds a menu item by its object name. A missing item is recorded as a non-fatal failure that
    // names it, and nullptr is returned.
    TMenuItem* Item(const QString& Name) const {
        auto* Found = Form->findChild<TMenuItem*>(Name);
        EXPECT_NE(Found, nullptr) << Name.toStdString();
        return Found;
    }

    // Reads from the CWForm section of the settings file. It returns -1 when the key is absent, so
    // a value the form never wrote cannot pass for any delay, style or count these tests set.
    std::int32_t Saved(const QString& Ident) const {
        return CWfUnit.CWIniFile->ReadInteger(u"CWForm"_s, Ident, -1);
    }

    TEditMox* TxWindow = nullptr;
};

// Every case starts from the same state: the clipboard holds "73" and the send window holds "CQ DE
// TEST" with "DE" selected. Paste keys replace the selection, copy keys leave the text and put
// "DE" on the clipboard, and plain Insert changes neither.
TEST_F(CWFormMenusTest, ClipboardKeysOfTheSendWindow) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString clipboard;
    } cases[] = {
        // The selection "DE" is replaced by the clipboard's text, once.
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, u"CQ 73 TEST"_s, u"73"_s},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, u"CQ 73 TEST"_s, u"73"_s},
        // The selection is copied and stays.
        {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier, u"CQ DE TEST"_s, u"DE"_s},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, u"CQ DE TEST"_s, u"DE"_s},
        {"Ctrl+Shift+Insert", Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier,
         u"CQ DE TEST"_s, u"DE"_s},
        // Other keys leave the clipboard alone.
        {"Insert", Qt::Key_Insert, Qt::NoModifier, u"CQ DE TEST"_s, u"73"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(u"73"_s);
        Type(u""_s, u"CQ DE TEST"_s);
        // Start 3 and length 2 select characters 3 and 4, which are "DE".
        TxWindow->SetSelStart(3);
        TxWindow->SetSelLength(2);
        QTest::keyClick(TxWindow, c.key, c.modifiers);
        EXPECT_EQ(TxWindow->Text(), c.text);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
    }
}

TEST_F(CWFormMenusTest, PastingInGroupsKeepsTheSentText) {
    // Twelve letters after the sent "CQ " come out in groups of five separated by spaces: "ABCDE
    // FGHIJ KL". The read-only position stays at 3, so the pasted text counts as unsent.
    QGuiApplication::clipboard()->setText(u"ABCDEFGHIJKL"_s);
    Type(u"CQ "_s, u""_s);
    Item(u"PasteGroupMenu"_s)->trigger();
    EXPECT_EQ(TxWindow->Text(), u"CQ ABCDE FGHIJ KL"_s);
    EXPECT_EQ(TxWindow->ReadOnlyPos(), 3);

    // Over a selection that starts in the sent text nothing changes.
    Type(u"CQ "_s, u"X"_s);
    // In "CQ X" this selects "Q X", from index 1 to 3. That selection begins before the read-only
    // position 3, so the paste is refused and the text stays "CQ X".
    TxWindow->SetSelStart(1);
    TxWindow->SetSelLength(3);
    Item(u"PasteGroupMenu"_s)->trigger();
    EXPECT_EQ(TxWindow->Text(), u"CQ X"_s);
}

TEST_F(CWFormMenusTest, TheRxItemsAppendTheirMacro) {
    Type(u"CQ "_s, u"TEST"_s);
    // The caret is moved to 3, yet both macros appear after "TEST". This shows the items append at
    // the end rather than insert at the caret.
    TxWindow->SetTextPosition(3);
    Item(u"InsertRXMenu"_s)->trigger();
    Item(u"InsertRXCLEARMenu"_s)->trigger();
    EXPECT_EQ(TxWindow->Text(), u"CQ TEST[RX][RXCLEAR]"_s);
}

// Each pair of items shares one field and one settings key. Value grows by 50 per case (350, 400,
// 450, 500), so every case writes a number different from the one already stored, even when the
// previous case used the same field.
TEST_F(CWFormMenusTest, DelaysThroughTheValueDialogAreKeptAndSaved) {
    const struct {
        const char* item;
        std::int32_t TCWForm::*field;
        const char* ident;
    } cases[] = {
        {"TXDelayMenu", &TCWForm::TXDelay, "TXDelay_Value"},
        {"TXDelayMenu2", &TCWForm::TXDelay, "TXDelay_Value"},
        {"RXDelayMenu", &TCWForm::RXDelay, "RXDelay_Value"},
        {"RXDelayMenu2", &TCWForm::RXDelay, "RXDelay_Value"},
    };
    std::int32_t Value = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const QString Ident = QString::fromLatin1(c.ident);
        Value += 50;
        // The handler is set up before the item is triggered, so it is in place when the value
        // dialog opens.
        WhenModal<TValueInputForm>([&](TValueInputForm& Dialog) {
            Dialog.ValueEdit->selectAll();
            QTest::keyClicks(Dialog.ValueEdit, QString::number(Value));
            QTest::keyClick(Dialog.ValueEdit, Qt::Key_Return);
        });
        Item(QString::fromLatin1(c.item))->trigger();
        EXPECT_EQ(Form.get()->*c.field, Value);
        EXPECT_EQ(Saved(Ident), Value);

        // Cancel leaves both as they are.
        WhenModal<TValueInputForm>([&](TValueInputForm& Dialog) {
            // The dialog opens showing the value just kept. The typed "9" is then thrown away by
            // Escape, so both the field and the stored value keep Value.
            EXPECT_EQ(Dialog.ValueEdit->value(), Value);
            QTest::keyClicks(Dialog.ValueEdit, u"9"_s);
            QTest::keyClick(Dialog.ValueEdit, Qt::Key_Escape);
        });
        Item(QString::fromLatin1(c.item))->trigger();
        EXPECT_EQ(Form.get()->*c.field, Value);
        EXPECT_EQ(Saved(Ident), Value);
    }
}

// Style 3 is the default, checked on "NT123456789T". Choosing "NT12345678NT" sets style 5, saves
// it, and moves the check mark. Short0Menu is a separate toggle that leaves the style alone.
TEST_F(CWFormMenusTest, ANumberStyleIsChosenWithoutTouchingShort0) {
    // The style the send thread converts cut numbers with: "9" stays in
    // style 3 and becomes "N" in style 5.
    const auto SentNine = [&] {
        return ConvertNumberByStyle(
            '9', static_cast<std::uint16_t>(Form->Tx().View().NumberStyle()), false);
    };
    // Style 3 sends "9" unchanged.
    EXPECT_EQ(Form->NumberStyle, 3);
    EXPECT_EQ(SentNine(), '9');
    EXPECT_TRUE(Item(u"NT123456789T"_s)->Checked());
    EXPECT_FALSE(Item(u"N01234567890"_s)->Checked());

    Item(u"NT12345678NT"_s)->trigger();
    EXPECT_EQ(Form->NumberStyle, 5);
    EXPECT_EQ(SentNine(), 'N');
    EXPECT_EQ(Saved(u"NumberStyle_Value"_s), 5);
    EXPECT_TRUE(Item(u"NT12345678NT"_s)->Checked());
    EXPECT_FALSE(Item(u"NT123456789T"_s)->Checked());
    EXPECT_FALSE(Form->Short0Menu->Checked());

    // "Short "0"" toggles only itself.
    Form->Short0Menu->trigger();
    EXPECT_TRUE(Form->Short0Menu->Checked());
    EXPECT_EQ(Form->NumberStyle, 5);
    EXPECT_TRUE(Item(u"NT12345678NT"_s)->Checked());
    Form->Short0Menu->trigger();
    EXPECT_FALSE(Form->Short0Menu->Checked());
    // The third toggle leaves Short0Menu checked, so the reload below can show that a checked
    // state was kept.
    Form->Short0Menu->trigger();

    // The next start shows the style and "Short "0"" kept.
    Form.reset();
    // Form.reset then Create reads the style and Short0Menu back from the settings file.
    Create();
    EXPECT_EQ(Form->NumberStyle, 5);
    EXPECT_TRUE(Item(u"NT12345678NT"_s)->Checked());
    EXPECT_TRUE(Form->Short0Menu->Checked());
}

TEST_F(CWFormMenusTest, AutoSendSwitchesTxOnAtTheCountedCharacter) {
    // TXDelay is set to zero before the count is tried out.
    Form->TXDelay = 0;
    WhenModal<TValueInputForm>([](TValueInputForm& Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), u"TX On at keyboard"_s);
        Dialog.ValueEdit->selectAll();
        QTest::keyClicks(Dialog.ValueEdit, u"3"_s);
        Dialog.OKButtonClick();
    });
    Item(u"AutoSendMenu"_s)->trigger();
    ASSERT_TRUE(Item(u"AutoSendMenu"_s)->Checked());
    // The count from the dialog is kept on the form and saved at once.
    EXPECT_EQ(Form->CountSymbolToTx, 3);
    EXPECT_EQ(Saved(u"CountSymbolToTx_Value"_s), 3);

    // Two characters are below the count of 3, so after 200 ms TX is still off. The third
    // character, "C", switches it on.
    QTest::keyClicks(TxWindow, u"AB"_s);
    QTest::qWait(200);
    EXPECT_FALSE(Form->TxOn());
    QTest::keyClicks(TxWindow, u"C"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->TxOn(); }, 5000));

    // Back in RX the timer watches again; text left unsent starts nothing.
    Form->SetTxOn(false);
    // Leaving TX restarts AutoStartCWTimer. The text still unsent does not start TX again within
    // 200 ms.
    EXPECT_TRUE(Form->AutoStartCWTimer->isActive());
    QTest::qWait(200);
    EXPECT_FALSE(Form->TxOn());

    // Unchecked: typing does nothing, and no dialog is asked.
    Item(u"AutoSendMenu"_s)->trigger();
    // Unchecking stops the timer, so typing "DEF" after it cannot start TX.
    EXPECT_FALSE(Form->AutoStartCWTimer->isActive());
    QTest::keyClicks(TxWindow, u"DEF"_s);
    QTest::qWait(200);
    EXPECT_FALSE(Form->TxOn());
}

TEST_F(CWFormMenusTest, AfterSwitchToRxClearsTheSentTextWhenChecked) {
    Form->TXDelay = 0;
    // In the false pass the item stays unchecked and the sent text survives a TX on and off. In
    // the true pass the item is triggered once and stays checked, and the same round trip empties
    // the window.
    for (const bool Checked : {false, true}) {
        SCOPED_TRACE(Checked);
        if (Checked)
            Item(u"ClearRXMenu"_s)->trigger();
        ASSERT_EQ(Item(u"ClearRXMenu"_s)->Checked(), Checked);
        Type(u"CQ DE TEST"_s, u""_s);
        Form->SetTxOn(true);
        Form->SetTxOn(false);
        EXPECT_EQ(TxWindow->Text(), Checked ? u""_s : u"CQ DE TEST"_s);
    }
}

TEST_F(CWFormMenusTest, FontAndColoursThroughTheirDialogs) {
    // A send window's font sized in pixels, confirmed unchanged, stays so, and
    // a new size stays in pixels.
    TFont Pixels = TxWindow->Font();
    // A negative size is the pixel form, as the test's own comment says. Setting 17 in the dialog
    // therefore comes back as -17, with the colour kept.
    Pixels.setSize(-13);
    TxWindow->SetFont(Pixels);
    const TFont Before = TxWindow->Font();
    WhenModal<TFontDialogForm>([&](TFontDialogForm& Dialog) {
        // The font dialog's parent is the main form.
        EXPECT_EQ(Dialog.parentWidget(), Form.get());
        Dialog.accept();
    });
    Item(u"FontWindowMenu"_s)->trigger();
    EXPECT_EQ(FontToText(TxWindow->Font()), FontToText(Before));
    WhenModal<TFontDialogForm>([](TFontDialogForm& Dialog) {
        Dialog.findChild<QSpinBox*>(u"SizeEdit"_s)->setValue(17);
        Dialog.accept();
    });
    Item(u"FontWindowMenu"_s)->trigger();
    EXPECT_EQ(TxWindow->Font().Size(), -17);
    EXPECT_EQ(TxWindow->Font().Color, Before.Color);

    WhenModal<QColorDialog>([](QColorDialog& Dialog) {
        Dialog.setCurrentColor(Qt::yellow);
        Dialog.accept();
    });
    Item(u"ColorWindowMenu"_s)->trigger();
    EXPECT_EQ(TxWindow->Color(), clYellow);

    // The sent-text colour is saved at once; a dialog cancelled changes nothing.
    WhenModal<QColorDialog>([](QColorDialog& Dialog) {
        // The sent-text colour dialog opens on grey 0xC0C0C0. Red is written to SendTextColor as
        // soon as it is accepted. The blue dialog that follows is rejected, so red stays.
        EXPECT_EQ(Dialog.currentColor(), QColor(0xC0, 0xC0, 0xC0));
        Dialog.setCurrentColor(Qt::red);
        Dialog.accept();
    });
    Item(u"ColorSentTextMenu"_s)->trigger();
    EXPECT_EQ(CWfUnit.CWIniFile->ReadColor(u"CWForm"_s, u"SendTextColor"_s, clNone), clRed);
    WhenModal<QColorDialog>([](QColorDialog& Dialog) {
        Dialog.setCurrentColor(Qt::blue);
        Dialog.reject();
    });
    Item(u"ColorSentTextMenu"_s)->trigger();
    EXPECT_EQ(CWfUnit.CWIniFile->ReadColor(u"CWForm"_s, u"SendTextColor"_s, clNone), clRed);
}

TEST_F(CWFormMenusTest, AFontChangeKeepsTheSentTextsLook) {
    // SetTxPosition(2) marks "EE" as sent. Character 0 holds the sent look that both font changes
    // must leave on the first two characters.
    Type(u""_s, u"EE[RX]"_s);
    Form->SetTxPosition(2);
    const TStringListAttr& Lines = TxWindow->StringListAttr();
    const TCharAttr Sent = *Lines.GetStrings(0)->GetItem(0);
    ASSERT_NE(Sent.FontColor, TxWindow->Font().Color) << "the sent text has a colour of its own";

    // A new size, then a new colour: every character takes the new font's
    // height, the unsent ones its colour, the sent ones keep theirs.
    const struct {
        const char* step;
        int size;
        TColor color;
    } cases[] = {{"size 10", 10, TxWindow->Font().Color}, {"navy", 10, clNavy}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        WhenModal<TFontDialogForm>([&](TFontDialogForm& Dialog) {
            Dialog.findChild<QSpinBox*>(u"SizeEdit"_s)->setValue(c.size);
            auto* Colors = Dialog.findChild<QComboBox*>(u"ColorBox"_s);
            Colors->setCurrentIndex(Colors->findData(QVariant::fromValue(c.color)));
            Dialog.accept();
        });
        Item(u"FontWindowMenu"_s)->trigger();
        ASSERT_EQ(TxWindow->Font().Size(), c.size);
        ASSERT_EQ(TxWindow->Font().Color, c.color);
        for (int i = 0; i < Lines.GetLenthAtIndex(0); ++i) {
            const TCharAttr& Char = *Lines.GetStrings(0)->GetItem(i);
            EXPECT_EQ(Char.FontColor, i < 2 ? Sent.FontColor : c.color) << i;
            EXPECT_EQ(Char.FontStyles, i < 2 ? Sent.FontStyles : TxWindow->Font().Style()) << i;
            EXPECT_EQ(Char.H, Lines.FontHeight()) << i;
        }
    }
    // Changing the font does not move the sent mark.
    EXPECT_EQ(Form->TxPosition(), 2);
}

TEST_F(CWFormMenusTest, TheButtonRowsHideFromTheBottomUpAndTheHintsFollowTheirItem) {
    // The rows hide from the bottom up. The second row's item is enabled only while the third row
    // is hidden, and the third row's item is enabled only while the second row is shown. Button9
    // sits in the third row and Button5 in the second.
    TMenuItem* Second = Item(u"ShowSecondButtonsLineMenu"_s);
    TMenuItem* Third = Item(u"ShowThridButtonsLineMenu"_s);
    Third->trigger();
    EXPECT_FALSE(Form->Button9->isVisible());
    EXPECT_TRUE(Form->Button5->isVisible());
    EXPECT_TRUE(Second->isEnabled());
    Second->trigger();
    EXPECT_FALSE(Form->Button5->isVisible());
    EXPECT_FALSE(Third->isEnabled());
    Second->trigger();
    Third->trigger();
    EXPECT_TRUE(Form->Button5->isVisible());
    EXPECT_TRUE(Form->Button9->isVisible());
    EXPECT_FALSE(Second->isEnabled());

    // The hints item starts checked, so one trigger clears it.
    TMenuItem* Hints = Item(u"ShowButtonHintMenu"_s);
    Hints->trigger();
    EXPECT_FALSE(Hints->Checked());
}

} // namespace
