/*
 * Tests the language loader: how TranslateText matches a caption against a TTranslationList, how
 * RemoveFirstAmpersand drops an accelerator, and how LoadLanguage walks a form's components and
 * rewrites their texts from a language file. The list tests build a list from literal text and
 * check which entry wins. The LoadLanguage tests write the file into a temporary folder and catch
 * the message boxes in a MessageLog. LoadLanguage fills the list that TranslationList() returns,
 * so a test can read back what a load left there, or set it before a load.
 */
#include "Utils/glLanguageLoader.h"

#include "controls/CaptionPanelMox.h"
#include "controls/ColorButtonMox.h"
#include "controls/StdCtrlsMox.h"
#include "platform/Codec1251.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A component whose caption can be read but not written.
class TReadOnlyCaption : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption)

public:
    using QObject::QObject;
    // The Caption property has no WRITE accessor, so a translated caption cannot be set back; the
    // last test relies on this to make the walk report an error.
    QString Caption() const { return QStringLiteral("Send"); }
};

// SetText splits the text into lines and sorts them, as the second test shows.
TTranslationList ListOf(const char* text) {
    TTranslationList list;
    list.SetText(QString::fromUtf8(text));
    return list;
}

// Traces: "&Send" loses its accelerator and matches exactly; "Sender" stays, because "Send" is not
// followed by a separator there; "ok" matches "OK" as an exact name, but the prefix in "ok, go"
// does not; "&&Send" loses only its first ampersand and then matches nothing; "A=B=C" splits at
// its first "=".
TEST(TranslateText, ExactEntriesIgnoreCasePrefixesFollowedByASeparatorDoNot) {
    const TTranslationList list =
        ListOf("Send=Senden\nOK=Ok\nFile=Datei\nHelp\nA=B=C\n Pad=Padded\n");
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"&Send", "Senden"},
        {"Send text", "Senden text"},
        {"Sender", "Sender"},
        {"ok", "Ok"},
        {"ok, go", "ok, go"},
        {"OK, go", "Ok, go"},
        {"File...", "Datei..."},
        {"File: x", "Datei: x"},
        {" \t&Close \r\n", "Close"},
        {"&&Send", "&Send"},
        {"", ""},
        {"  ", ""},
        // A line without "=" never matches; names are taken as they stand.
        {"Help", "Help"},
        {"Help me", "Help me"},
        {"Pad", "Pad"},
        {"A", "B=C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateText(list, QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
}

// Whole lines are compared without case, so "SEND=SENDEN" is dropped as a twin of "Send=Senden",
// while "close=Zu" and "CLOSE=Schliessen" are both kept. "Send text=…" sorts before "Send=…"
// because a blank sorts before "=".
TEST(TranslateText, LinesAreSortedWithoutCaseAndKeptOnceInAnyCase) {
    const TTranslationList list =
        ListOf("Send=Senden\r\nclose=Zu\r\nSEND=SENDEN\r\n\r\nSend text=Text senden\r\n"
               "CLOSE=Schliessen\r\n");
    EXPECT_EQ(list.Lines(), (QStringList{u""_s, u"CLOSE=Schliessen"_s, u"close=Zu"_s,
                                         u"Send text=Text senden"_s, u"Send=Senden"_s}));
    // The first line in that order wins, for an exact name and for a prefix.
    EXPECT_EQ(TranslateText(list, u"Close"_s), u"Schliessen"_s);
    EXPECT_EQ(TranslateText(list, u"Send text now"_s), u"Text senden now"_s);
}

TEST(RemoveFirstAmpersand, DropsOnlyTheFirst) {
    EXPECT_EQ(RemoveFirstAmpersand(u"&File"_s), u"File"_s);
    EXPECT_EQ(RemoveFirstAmpersand(u"a&b&c"_s), u"ab&c"_s);
    EXPECT_EQ(RemoveFirstAmpersand(u"&"_s), u""_s);
    EXPECT_EQ(RemoveFirstAmpersand(u"None"_s), u"None"_s);
}

// A small form with the system's controls and plain Qt widgets.
struct TestForm {
    // Tag 555 is put on MacroKey, KeptPanel and KeptWidget, so that the loader leaves them alone,
    // along with the label and check box they hold.
    TestForm() {
        Form.setObjectName(u"CWForm"_s);
        Form.SetCaption(u"Keymox"_s);
        SendButton->SetCaption(u"&Send"_s);
        SendButton->SetHint(u"Send text"_s);
        MacroKey->SetCaption(u"Send"_s);
        MacroKey->SetTag(555);
        KeptPanel->SetTag(555);
        KeptPanel->setToolTip(u"Speed"_s);
        SpeedEdit->setToolTip(u"Speed"_s);
        KeptWidget->setProperty("Tag", 555);
        Editor->setText(u"Send"_s);
        Editor->setToolTip(u"Send"_s);
        List->setToolTip(u"Send"_s);
        List->addItem(u"Send"_s);
        Exit->setStatusTip(u"Exit"_s);
        Menu->addSeparator();
    }

    TCaptionPanelForm Form;
    // Each child is built with Form as its parent and is deleted with it. Form is declared first,
    // so it already exists when these initialisers run.
    TColorButtonMox* SendButton = new TColorButtonMox(&Form);
    TColorButtonMox* MacroKey = new TColorButtonMox(&Form);
    TsPanel* KeptPanel = new TsPanel(&Form);
    QLabel* KeptLabel = new QLabel(u"Send"_s, KeptPanel);
    QWidget* KeptWidget = new QWidget(&Form);
    QCheckBox* KeptCheck = new QCheckBox(u"Send"_s, KeptWidget);
    QLabel* SpeedLabel = new QLabel(u"Speed:"_s, &Form);
    QLabel* CloseLabel = new QLabel(u" &Close "_s, &Form);
    QGroupBox* Ports = new QGroupBox(u"Ports"_s, &Form);
    TsSpinEdit* SpeedEdit = new TsSpinEdit(Ports);
    QLineEdit* Editor = new QLineEdit(&Form);
    QListWidget* List = new QListWidget(&Form);
    QMenu* Menu = new QMenu(u"&File"_s, &Form);
    QAction* Exit = Menu->addAction(u"E&xit"_s);
};

// Folder is declared before File, because File's path is built from it.
class LoadLanguageTest : public ::testing::Test {
protected:
    TempFolder Folder;
    QString File = QString::fromStdString(Folder / "Keymox.lng");
    MessageLog Messages;
};

// The same nine lines are written in five encodings, one of them UTF-8 with a single Windows-1251
// line. Each must give the same eight-line list and the same translated form.
TEST_F(LoadLanguageTest, TranslatesCaptionsAndHintsFromEveryEncoding) {
    const std::string lines =
        "Send=Отправить\r\nSEND=ОТПРАВИТЬ\r\n\r\nSend text=Отправить текст\r\n"
        "Speed=Скорость\r\nPorts=Порты\r\nFile=Файл\r\nExit=Выход\r\n"
        "Keymox=Киммокс\r\n";
    std::u16string utf16 = QString::fromStdString(lines).toStdU16String();
    // A UTF-16 little-endian file: the byte-order mark FF FE, then each code unit written low byte
    // first.
    std::string utf16Bytes = "\xFF\xFE";
    for (const char16_t unit : utf16)
        utf16Bytes += {char(unit & 0xFF), char(unit >> 8)};
    std::string mixed = lines;
    const std::string ports = "Ports=Порты";
    mixed.replace(mixed.find(ports), ports.size(), platform::utf8ToCp1251(ports));
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + lines},
        {"UTF-8, LF only", QString::fromStdString(lines).remove(u'\r').toStdString()},
        {"Windows-1251", platform::utf8ToCp1251(lines)},
        {"UTF-8 with one line in Windows-1251", mixed},
        {"UTF-16 with a byte-order mark", utf16Bytes},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeBytes(File.toStdString(), file.bytes);
        TestForm t;
        LoadLanguage(&t.Form, File);
        // Of the nine lines, "SEND=ОТПРАВИТЬ" equals "Send=Отправить" without case and is dropped,
        // so eight lines are left.
        EXPECT_EQ(TranslationList().Lines().size(), 8);

        EXPECT_EQ(t.Form.Caption(), u"Киммокс"_s);
        EXPECT_EQ(t.SendButton->Caption(), u"Отправить"_s);
        EXPECT_EQ(t.SendButton->Hint(), u"Отправить текст"_s);
        // "Speed:" matches the entry "Speed" as a prefix followed by ":", and the colon is kept.
        EXPECT_EQ(t.SpeedLabel->text(), u"Скорость:"_s);
        EXPECT_EQ(t.Ports->title(), u"Порты"_s);
        EXPECT_EQ(t.SpeedEdit->toolTip(), u"Скорость"_s);
        EXPECT_EQ(t.Menu->title(), u"Файл"_s);
        EXPECT_EQ(t.Exit->text(), u"Выход"_s);
        EXPECT_EQ(t.Exit->statusTip(), u"Выход"_s);
        // No entry: the accelerator and the blanks go.
        EXPECT_EQ(t.CloseLabel->text(), u"Close"_s);
        // An editor's hint is translated, its text is not; a list keeps both.
        EXPECT_EQ(t.Editor->text(), u"Send"_s);
        EXPECT_EQ(t.Editor->toolTip(), u"Отправить"_s);
        EXPECT_EQ(t.List->toolTip(), u"Send"_s);
        EXPECT_EQ(t.List->item(0)->text(), u"Send"_s);
        // Tag 555 keeps a component and everything it owns.
        EXPECT_EQ(t.MacroKey->Caption(), u"Send"_s);
        EXPECT_EQ(t.KeptPanel->toolTip(), u"Speed"_s);
        EXPECT_EQ(t.KeptLabel->text(), u"Send"_s);
        EXPECT_EQ(t.KeptCheck->text(), u"Send"_s);
        EXPECT_TRUE(t.Menu->actions()[1]->isSeparator());
    }
    EXPECT_TRUE(Messages.shown.empty());
}

// With no file, texts and the list stay as they were. An empty file clears the list, and then
// every caption loses its accelerator and surrounding blanks, while tagged components are still
// left alone.
TEST_F(LoadLanguageTest, WithoutAFileNothingChangesAndAnEmptyFileOnlyStripsTexts) {
    TranslationList().SetText(u"Send=Senden"_s);
    TestForm t;
    LoadLanguage(&t.Form, File);
    EXPECT_EQ(t.SendButton->Caption(), u"&Send"_s);
    EXPECT_EQ(t.CloseLabel->text(), u" &Close "_s);
    EXPECT_EQ(TranslationList().Lines(), QStringList{u"Send=Senden"_s});

    writeBytes(File.toStdString(), "");
    LoadLanguage(&t.Form, File);
    EXPECT_TRUE(TranslationList().Lines().isEmpty());
    EXPECT_EQ(t.SendButton->Caption(), u"Send"_s);
    EXPECT_EQ(t.CloseLabel->text(), u"Close"_s);
    EXPECT_EQ(t.Menu->title(), u"File"_s);
    EXPECT_EQ(t.MacroKey->Caption(), u"Send"_s);
}

// Each of the two read-only components raises one error box. The label held by the same parent as
// the second one, and the label after both, are still translated.
TEST_F(LoadLanguageTest, AComponentThatRefusesItsTextIsReportedAndTheWalkGoesOn) {
    writeBytes(File.toStdString(), "Send=Senden\n");
    QWidget form;
    new TReadOnlyCaption(&form);
    auto* inside = new QLabel(u"Send"_s, new QWidget(&form));
    new TReadOnlyCaption(inside);
    auto* after = new QLabel(u"&Send"_s, &form);
    LoadLanguage(&form, File);
    ASSERT_EQ(Messages.shown.size(), 2u);
    EXPECT_EQ(Messages.shown[0].caption, "Error!");
    EXPECT_EQ(Messages.shown[0].flags, platform::MB_ICONERROR);
    EXPECT_FALSE(Messages.shown[0].text.empty());
    EXPECT_EQ(inside->text(), u"Senden"_s);
    EXPECT_EQ(after->text(), u"Senden"_s);
}

} // namespace

#include "LanguageLoaderTest.moc"
