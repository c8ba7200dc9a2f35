// The macro editor on the offscreen platform: layers loaded and stored, the
// keys that have no text or font only, help-line insertion, the font and colour
// dialogs, and what reaches the settings file.
#include "keyboard/forms/MacrosSetupForm.h"

#include "Utils/MoxIniFile.h"
#include "controls/ColorButtonMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/core/FunctionalKeys.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The settings section every test here reads and writes; the form's layout sizes go to a section
// named after the form's object name instead.
const QString Section = u"CWMacros"_s;

// The lines of one section of the saved file, from its header line up to the
// blank line before the next section.
std::string SectionOf(const std::string& file, const std::string& section) {
    // Works on the raw bytes, so the CRLF line ends are part of the match; a missing header gives
    // an empty string, which no expected section equals.
    const std::string bytes = readBytes(file);
    const std::string header = "[" + section + "]\r\n";
    const std::size_t start = bytes.find(header);
    if (start == std::string::npos)
        return {};
    // The blank-line search starts at the header, so only this section is taken. Adding 2 to end
    // keeps the last line's CRLF and drops the blank line: "[A]\r\nx=1\r\n\r\n[B]" gives
    // "[A]\r\nx=1\r\n". With no blank line after it, the section runs to the end of the file.
    const std::size_t end = bytes.find("\r\n\r\n", start);
    return bytes.substr(start, end == std::string::npos ? std::string::npos : end + 2 - start);
}

// Runs Act on the next modal dialog as soon as it is up; a dialog that Act
// leaves open is cancelled, so a test never hangs on it.
void OnNextModal(std::function<void(QWidget&)> Act) {
    // A zero-delay timer fires from the next event loop that runs, which is the modal dialog's own
    // loop once a click has opened it, so this must be called before that click.
    QTimer::singleShot(0, [Act = std::move(Act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        // The QPointer turns null if Act's accept or reject destroys the dialog, so the leftover
        // reject below never touches a freed widget.
        QPointer<QWidget> guard = modal;
        Act(*modal);
        if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible())
            dialog->reject();
    });
}

// Members are declared in the order they depend on each other: the path uses the folder, and the
// settings object uses the path.
class MacroEditor : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the form, which holds a reference to *Ini, goes
    // first; if the form already freed itself, the QPointer is null and the delete does nothing.
    ~MacroEditor() override { delete Form.data(); }

    // The editor for Ident, shown (which prepares it and loads the plain layer).
    TMacrosSetupForm& Open(const QString& Ident, const QString& DefMacros = {}) {
        // Overwrites Form without freeing an earlier editor, so a test that opens a second one
        // deletes the first itself.
        Form = new TMacrosSetupForm(nullptr, *Ini, Section, Ident, DefMacros);
        // A fresh spy comes with each Open and counts the SetButtonCaption signals of that form
        // only.
        Relabels = std::make_unique<QSignalSpy>(Form.data(), &TMacrosSetupForm::SetButtonCaption);
        Form->show();
        return *Form;
    }
    void Layer(const char* name) {
        Form->ShiftKeyComboBox->setCurrentIndex(
            Form->ShiftKeyComboBox->findText(QString::fromUtf8(name)));
    }
    QString Memo() const { return Form->MacrosMemo->toPlainText(); }
    QString Stored(const QString& ident) const {
        return Ini->ReadString(Section, ident, u"<none>"_s);
    }
    std::string SavedMacros() const { return SectionOf(File, "CWMacros"); }

    TempFolder Folder;
    std::string File = Folder / "Keymox.ini";
    std::unique_ptr<TMoxIniFile> Ini = std::make_unique<TMoxIniFile>(QString::fromStdString(File));
    MessageLog Messages;
    // A QPointer, so a test can see that a closed dialog has freed itself.
    QPointer<TMacrosSetupForm> Form;
    std::unique_ptr<QSignalSpy> Relabels;
};

// F1 is an ordinary function key with four layers, the plain one first. The stored [LF] mark shows
// as a line break in the memo, and the stored caption fills the caption edit.
TEST_F(MacroEditor, FunctionKeyOffersEveryLayerTheTextAndTheHelp) {
    Ini->WriteString(Section, u"F1"_s, u"CQ CQ[LF]DE X"_s);
    Ini->WriteString(Section, u"F1Caption"_s, u"CQ"_s);
    Open(u"F1"_s);

    EXPECT_EQ(Form->objectName(), u"MacrosSetupForm"_s);
    EXPECT_EQ(Form->windowTitle(), u"Macros setup"_s);
    EXPECT_TRUE(Form->ShiftKeyComboBox->isVisible());
    EXPECT_EQ(Form->ShiftKeyComboBox->currentText(), u"None"_s);
    EXPECT_EQ(Form->ShiftKeyComboBox->count(), 4);
    EXPECT_TRUE(Form->MacrosMemo->isEnabled());
    EXPECT_TRUE(Form->MacrosListBox->isEnabled());
    EXPECT_TRUE(Form->MacrosCategoryComboBox->isVisible());
    // The category list is shown but disabled and empty for a function key; the TX key hides it.
    EXPECT_FALSE(Form->MacrosCategoryComboBox->isEnabled());
    EXPECT_EQ(Form->MacrosCategoryComboBox->count(), 0);
    EXPECT_EQ(Form->FontButton->Caption(), u"Font/color"_s);
    // Tag 0 here and 1 for the TX key tell the two kinds of font button apart.
    EXPECT_EQ(Form->FontButton->Tag(), 0);
    EXPECT_EQ(Form->ButtonCaptionEdit->text(), u"CQ"_s);
    EXPECT_EQ(Memo(), u"CQ CQ\nDE X"_s);

    QStringList help;
    for (int row = 0; row < Form->MacrosListBox->count(); ++row)
        help << Form->MacrosListBox->item(row)->text();
    // Rows come in this order, which the double-click test's row numbers rely on: 0 is [TX], 1 is
    // [RX], 3 is [RXCLEAR] and 4 is [SETSPEED:120].
    EXPECT_EQ(help, (QStringList{u"[TX] - Начало передачи"_s, u"[RX] - Окончание передачи"_s,
                                 u"[TXCLEAR] - Очистить окно и начать передачу"_s,
                                 u"[RXCLEAR] - Перейти на прием и очистить окно"_s,
                                 u"[SETSPEED:120] - Установить заданную скорость"_s}));
    EXPECT_TRUE(Messages.shown.empty());
}

// The Alt layer's keys put ALT after the field name, as in F5ALT and F5CaptionALT. An empty layer
// shows the key's own name as its caption.
TEST_F(MacroEditor, AppliedLayerIsStoredSavedAndReadBack) {
    Ini->WriteString(Section, u"F5"_s, u"TEST"_s);
    Open(u"F5"_s);
    Layer("Alt");
    EXPECT_EQ(Memo(), QString());
    EXPECT_EQ(Form->ButtonCaptionEdit->text(), u"F5"_s);
    Form->MacrosMemo->setPlainText(u"CQ TEST"_s);
    Form->ButtonCaptionEdit->setText(u"Test"_s);
    // 0x80FF80 is written as $0080FF80, with eight hex digits, while a named colour such as clRed
    // is written by its name.
    Form->FontButton->SetColor(0x80FF80);
    QTest::mouseClick(Form->ApplyButton, Qt::LeftButton);

    EXPECT_EQ(Stored(u"F5ALT"_s), u"CQ TEST"_s);
    EXPECT_EQ(Stored(u"F5"_s), u"TEST"_s);
    ASSERT_EQ(Relabels->count(), 1);
    EXPECT_EQ(Relabels->at(0).at(0).value<std::int32_t>(), 0);
    // Saved at once, the other layers untouched.
    EXPECT_EQ(SavedMacros(), "[CWMacros]\r\n"
                             "F5=TEST\r\n"
                             "F5ALT=CQ TEST\r\n"
                             "F5CaptionALT=Test\r\n"
                             "F5ColorALT=$0080FF80\r\n"
                             "F5FontALT=MS Sans Serif,8,,0,clBlack,1\r\n");

    // A layer switch reloads from the store. The plain layer has no colour, so the button falls
    // back to clBtnFace, and the applied Alt values come back on return, hover colour included.
    Layer("None");
    EXPECT_EQ(Memo(), u"TEST"_s);
    EXPECT_EQ(Form->FontButton->Color(), clBtnFace);
    Layer("Alt");
    EXPECT_EQ(Memo(), u"CQ TEST"_s);
    EXPECT_EQ(Form->ButtonCaptionEdit->text(), u"Test"_s);
    EXPECT_EQ(Form->FontButton->Color(), 0x80FF80);
    EXPECT_EQ(Form->FontButton->OnMouseColor(), 0x80FF80);
}

// Edits live only in the widgets until Apply: a layer switch reloads from the store, so the
// caption falls back to the key name F2.
TEST_F(MacroEditor, EditNotAppliedIsLostOnALayerSwitchAndOnCancel) {
    Ini->WriteString(Section, u"F2CTRL"_s, u"5NN"_s);
    Open(u"F2"_s);
    Layer("Ctrl");
    EXPECT_EQ(Memo(), u"5NN"_s);
    Form->MacrosMemo->setPlainText(u"changed"_s);
    Form->ButtonCaptionEdit->setText(u"changed"_s);
    Layer("Shift");
    EXPECT_EQ(Memo(), QString());
    Layer("Ctrl");
    EXPECT_EQ(Memo(), u"5NN"_s);
    EXPECT_EQ(Form->ButtonCaptionEdit->text(), u"F2"_s);

    Form->MacrosMemo->setPlainText(u"changed"_s);
    QTest::mouseClick(Form->CancelButton, Qt::LeftButton);
    // Cancel closes the form, which frees itself with a deferred delete; sending the posted
    // DeferredDelete events runs it now so the QPointer can be checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Form.isNull()) << "the dialog frees itself once closed";
    EXPECT_EQ(Stored(u"F2CTRL"_s), u"5NN"_s);
    EXPECT_EQ(Relabels->count(), 0);
}

TEST_F(MacroEditor, LinesAreStoredWithLineBreakMarksAndTheMemoKeepsThem) {
    Open(u"F3"_s);
    Form->MacrosMemo->setPlainText(u"CQ\nDE X [RX]"_s);
    Form->ApplyButtonClick();
    EXPECT_EQ(Stored(u"F3"_s), u"CQ[LF]DE X [RX]"_s);
    EXPECT_EQ(Memo(), u"CQ\nDE X [RX]"_s);
    EXPECT_TRUE(Messages.shown.empty());

    // Text after [RX] is cut from the store and the memo, with the warning.
    Form->MacrosMemo->setPlainText(u"CQ [RX]\nTU"_s);
    Form->ApplyButtonClick();
    EXPECT_EQ(Stored(u"F3"_s), u"CQ [RX]"_s);
    EXPECT_EQ(Memo(), u"CQ [RX]"_s);
    // Exactly one message, so the first Apply, with nothing after [RX], raised none.
    ASSERT_EQ(Messages.shown.size(), 1u);
    EXPECT_EQ(Messages.shown[0].caption, "Warning!");
}

// The default text given to Open fills the plain layer when it has nothing stored; a layer with
// stored text shows its own.
TEST_F(MacroEditor, EmptyLayerShowsTheDefaultText) {
    Ini->WriteString(Section, u"F4SHIFT"_s, u"QRZ?"_s);
    Open(u"F4"_s, u"CQ DE"_s);
    EXPECT_EQ(Memo(), u"CQ DE"_s);
    Layer("Shift");
    EXPECT_EQ(Memo(), u"QRZ?"_s);
}

TEST_F(MacroEditor, DoubleClickOnAHelpLineInsertsItsMacroAtTheCaret) {
    const struct {
        const char* text;
        int caret;
        int selectTo;
        int row;
        const char* result;
    } cases[] = {
        {"CQ ", 3, 3, 4, "CQ [SETSPEED:120]"},
        {"CQ DE X", 3, 3, 0, "CQ [TX]DE X"},
        {"", 0, 0, 3, "[RXCLEAR]"},
        // A selection is not replaced: the macro goes in at its start.
        {"CQ TEST", 3, 7, 1, "CQ [RX]TEST"},
    };
    Open(u"F6"_s);
    // Each case puts the anchor at caret and the cursor at selectTo, then double-clicks help row
    // row. The macro goes in at caret, the caret stays there in front of it, and any selection is
    // dropped.
    for (const auto& c : cases) {
        Form->MacrosMemo->setPlainText(QString::fromUtf8(c.text));
        QTextCursor cursor = Form->MacrosMemo->textCursor();
        cursor.setPosition(c.caret);
        cursor.setPosition(c.selectTo, QTextCursor::KeepAnchor);
        Form->MacrosMemo->setTextCursor(cursor);

        QListWidget& list = *Form->MacrosListBox;
        const QRect at = list.visualItemRect(list.item(c.row));
        // The single click selects the row first; the double-click on the same point then inserts
        // its macro.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at.center());
        EXPECT_EQ(Memo(), QString::fromUtf8(c.result)) << c.text;
        // For example, "CQ " with the caret at 3 and row 4 gives "CQ [SETSPEED:120]" with the
        // caret still at 3.
        EXPECT_EQ(Form->MacrosMemo->textCursor().position(), c.caret) << c.text;
        EXPECT_FALSE(Form->MacrosMemo->textCursor().hasSelection()) << c.text;
    }
}

// TX has only a font. The stored Arial is read, but its stored colour clRed becomes clBlack, and
// the stored TXColor keeps its value in the file.
TEST_F(MacroEditor, TxKeyChangesOnlyItsFont) {
    Ini->WriteColor(Section, u"TXColor"_s, clRed);
    TFont stored;
    stored.setName(u"Arial"_s);
    stored.setSize(12);
    stored.setStyle(Vcl::fsBold);
    stored.Color = clRed;
    Ini->WriteFont(Section, u"TXFont"_s, stored);
    Open(u"TX"_s);

    EXPECT_FALSE(Form->ShiftKeyComboBox->isVisible());
    EXPECT_FALSE(Form->WithKeyLabel->isVisible());
    EXPECT_FALSE(Form->ButtonCaptionEdit->isEnabled());
    EXPECT_EQ(Form->ButtonCaptionEdit->text(), u"TX"_s);
    EXPECT_FALSE(Form->MacrosMemo->isEnabled());
    // The disabled memo's base colour is the grey 0xC0C0C0.
    EXPECT_EQ(Form->MacrosMemo->palette().color(QPalette::Disabled, QPalette::Base),
              QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(Form->MacrosCategoryComboBox->isVisible());
    EXPECT_FALSE(Form->MacrosListBox->isEnabled());
    EXPECT_EQ(Form->FontButton->Caption(), u"Font"_s);
    EXPECT_EQ(Form->FontButton->Tag(), 1);
    EXPECT_EQ(Form->FontButton->Font().Name(), u"Arial"_s);
    EXPECT_EQ(Form->FontButton->Font().Color, clBlack);
    EXPECT_EQ(Form->FontButton->Color(), clBtnFace) << "the stored colour is not read";

    // The right button offers no colour.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a dialog came up";
            modal->close();
        }
    });
    // Had the right click opened a dialog, its loop would run the queued check, which fails the
    // test and closes the dialog; otherwise processEvents runs the check here and it finds none.
    QTest::mouseClick(Form->FontButton, Qt::RightButton);
    QApplication::processEvents();

    // OK saves the section: the font goes back with clBlack and style B for bold, and nothing else
    // is written for TX.
    Form->OKButtonClick();
    EXPECT_EQ(SavedMacros(), "[CWMacros]\r\n"
                             "TXColor=clRed\r\n"
                             "TXFont=Arial,12,B,0,clBlack,1\r\n");
}

// Pause keeps a caption, font and colour but no text: its stored text is not shown and stays in
// the file unchanged after OK.
TEST_F(MacroEditor, PauseKeyKeepsCaptionFontAndColourButNoText) {
    Ini->WriteString(Section, u"Pause"_s, u"ignored"_s);
    Open(u"Pause"_s);
    EXPECT_FALSE(Form->ShiftKeyComboBox->isVisible());
    EXPECT_TRUE(Form->ButtonCaptionEdit->isEnabled());
    EXPECT_EQ(Form->ButtonCaptionEdit->text(), u"Pause"_s);
    EXPECT_FALSE(Form->MacrosMemo->isEnabled());
    EXPECT_EQ(Memo(), QString());
    EXPECT_FALSE(Form->MacrosListBox->isEnabled());
    EXPECT_EQ(Form->FontButton->Tag(), 0);

    Form->ButtonCaptionEdit->setText(u"Wait"_s);
    Form->FontButton->SetColor(clYellow);
    // The OK click writes caption, colour and font and sends one relabel signal.
    QTest::mouseClick(Form->OKButton, Qt::LeftButton);
    EXPECT_EQ(SavedMacros(), "[CWMacros]\r\n"
                             "Pause=ignored\r\n"
                             "PauseCaption=Wait\r\n"
                             "PauseColor=clYellow\r\n"
                             "PauseFont=MS Sans Serif,8,,0,clBlack,1\r\n");
    EXPECT_EQ(Relabels->count(), 1);
}

// The font dialog is driven through its child widgets' object names. For F1 the effects group is
// shown, and the colour picked in the dialog comes back with the font.
TEST_F(MacroEditor, FontDialogOffersEffectsOnlyWhereTheKeyHasAColour) {
    Open(u"F1"_s);
    OnNextModal([](QWidget& dialog) {
        auto* effects = dialog.findChild<QGroupBox*>(u"EffectsGroup"_s);
        ASSERT_NE(effects, nullptr);
        EXPECT_TRUE(effects->isVisible());
        dialog.findChild<QComboBox*>(u"FontNameBox"_s)->setCurrentText(u"Courier New"_s);
        dialog.findChild<QSpinBox*>(u"SizeEdit"_s)->setValue(14);
        dialog.findChild<QCheckBox*>(u"BoldCheck"_s)->setChecked(true);
        dialog.findChild<QCheckBox*>(u"UnderlineCheck"_s)->setChecked(true);
        auto* colors = dialog.findChild<QComboBox*>(u"ColorBox"_s);
        colors->setCurrentIndex(colors->findText(u"Red"_s));
        // Accept ends the dialog's loop, so the click below returns with the new font already on
        // the button.
        qobject_cast<QDialog*>(&dialog)->accept();
    });
    QTest::mouseClick(Form->FontButton, Qt::LeftButton);
    TFont font = Form->FontButton->Font();
    EXPECT_EQ(font.Name(), u"Courier New"_s);
    EXPECT_EQ(font.Size(), 14);
    EXPECT_EQ(font.Style(), Vcl::fsBold | Vcl::fsUnderline);
    EXPECT_EQ(font.Color, clRed);

    // Cancelled: the button keeps its font.
    OnNextModal([](QWidget& dialog) {
        dialog.findChild<QSpinBox*>(u"SizeEdit"_s)->setValue(20);
        qobject_cast<QDialog*>(&dialog)->reject();
    });
    QTest::mouseClick(Form->FontButton, Qt::LeftButton);
    EXPECT_EQ(Form->FontButton->Font().Size(), 14);
    delete Form.data();

    // The TX key: face, style and size only.
    Open(u"TX"_s);
    // For TX the effects group is hidden, and after accept the font colour stays clBlack.
    OnNextModal([](QWidget& dialog) {
        EXPECT_FALSE(dialog.findChild<QGroupBox*>(u"EffectsGroup"_s)->isVisible());
        dialog.findChild<QCheckBox*>(u"ItalicCheck"_s)->setChecked(true);
        qobject_cast<QDialog*>(&dialog)->accept();
    });
    QTest::mouseClick(Form->FontButton, Qt::LeftButton);
    font = Form->FontButton->Font();
    EXPECT_EQ(font.Name(), u"MS Sans Serif"_s) << "a face this machine lacks keeps its name";
    EXPECT_EQ(font.Style(), Vcl::fsItalic);
    EXPECT_EQ(font.Color, clBlack);
}

// A right click opens a colour dialog that starts from the button's current colour.
TEST_F(MacroEditor, RightClickChoosesTheButtonColour) {
    Open(u"ESC"_s);
    OnNextModal([](QWidget& dialog) {
        auto* colors = qobject_cast<QColorDialog*>(&dialog);
        ASSERT_NE(colors, nullptr);
        EXPECT_EQ(colors->currentColor(), toQColor(clBtnFace));
        colors->setCurrentColor(QColor(0x20, 0x40, 0x60));
        colors->accept();
    });
    QTest::mouseClick(Form->FontButton, Qt::RightButton);
    // The colour value keeps red in its lowest byte: QColor(0x20, 0x40, 0x60) comes back as
    // 0x604020, and the hover colour follows it.
    EXPECT_EQ(Form->FontButton->Color(), 0x604020);
    EXPECT_EQ(Form->FontButton->OnMouseColor(), 0x604020);
    EXPECT_TRUE(Ini->ReadString(Section, u"ESCColor"_s, {}).isEmpty()) << "stored only on Apply";
}

TEST_F(MacroEditor, RightPanelWidthIsKeptInTheFormSection) {
    Ini->WriteInteger(u"MacrosSetupForm"_s, u"RightPanel_Width"_s, 260);
    Open(u"F1"_s);
    // The panel width is read from the form's own section when the form is shown; processEvents
    // lets the layout apply it before it is measured.
    QApplication::processEvents();
    EXPECT_EQ(Form->RightPanel->width(), 260);
    // Gives the right pane 180 pixels. Closing frees the form, and its sizes, the form's width
    // included, are written on the way out.
    Form->RightSplitter->setSizes({Form->RightSplitter->width() - 180, 180});
    Form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Form.isNull());
    EXPECT_EQ(Ini->ReadInteger(u"MacrosSetupForm"_s, u"RightPanel_Width"_s, 0), 180);
    EXPECT_EQ(Ini->ReadInteger(u"MacrosSetupForm"_s, u"Width"_s, 0), 609);
}

} // namespace
