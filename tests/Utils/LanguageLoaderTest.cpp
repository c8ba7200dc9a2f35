#include "Utils/glLanguageLoader.h"

#include "MessageLog.h"
#include "TempFolder.h"
#include "controls/CaptionPanelMox.h"
#include "controls/ColorButtonMox.h"
#include "controls/StdCtrlsMox.h"
#include "platform/Codec1251.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// A component whose caption can be read but not written.
class TReadOnlyCaption : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption)

public:
    using QObject::QObject;
    QString Caption() const { return QStringLiteral("Send"); }
};

TTranslationList ListOf(const char* text) {
    TTranslationList list;
    list.SetText(Q(text));
    return list;
}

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
        EXPECT_EQ(TranslateText(list, Q(c.text)), Q(c.expected)) << c.text;
}

TEST(TranslateText, LinesAreSortedWithoutCaseAndKeptOnceInAnyCase) {
    const TTranslationList list =
        ListOf("Send=Senden\r\nclose=Zu\r\nSEND=SENDEN\r\n\r\nSend text=Text senden\r\n"
               "CLOSE=Schliessen\r\n");
    EXPECT_EQ(list.Lines(), (QStringList{Q(""), Q("CLOSE=Schliessen"), Q("close=Zu"),
                                         Q("Send text=Text senden"), Q("Send=Senden")}));
    // The first line in that order wins, for an exact name and for a prefix.
    EXPECT_EQ(TranslateText(list, Q("Close")), Q("Schliessen"));
    EXPECT_EQ(TranslateText(list, Q("Send text now")), Q("Text senden now"));
}

TEST(RemoveFirstAmpersand, DropsOnlyTheFirst) {
    EXPECT_EQ(RemoveFirstAmpersand(Q("&File")), Q("File"));
    EXPECT_EQ(RemoveFirstAmpersand(Q("a&b&c")), Q("ab&c"));
    EXPECT_EQ(RemoveFirstAmpersand(Q("&")), Q(""));
    EXPECT_EQ(RemoveFirstAmpersand(Q("None")), Q("None"));
}

// A small form with the system's controls and plain Qt widgets.
struct TestForm {
    TestForm() {
        Form.setObjectName(Q("CWForm"));
        Form.SetCaption(Q("Keymox"));
        SendButton->SetCaption(Q("&Send"));
        SendButton->SetHint(Q("Send text"));
        MacroKey->SetCaption(Q("Send"));
        MacroKey->SetTag(555);
        KeptPanel->SetTag(555);
        KeptPanel->setToolTip(Q("Speed"));
        SpeedEdit->setToolTip(Q("Speed"));
        KeptWidget->setProperty("Tag", 555);
        Editor->setText(Q("Send"));
        Editor->setToolTip(Q("Send"));
        List->setToolTip(Q("Send"));
        List->addItem(Q("Send"));
        Exit->setStatusTip(Q("Exit"));
        Menu->addSeparator();
    }

    TCaptionPanelForm Form;
    TColorButtonMox* SendButton = new TColorButtonMox(&Form);
    TColorButtonMox* MacroKey = new TColorButtonMox(&Form);
    TsPanel* KeptPanel = new TsPanel(&Form);
    QLabel* KeptLabel = new QLabel(Q("Send"), KeptPanel);
    QWidget* KeptWidget = new QWidget(&Form);
    QCheckBox* KeptCheck = new QCheckBox(Q("Send"), KeptWidget);
    QLabel* SpeedLabel = new QLabel(Q("Speed:"), &Form);
    QLabel* CloseLabel = new QLabel(Q(" &Close "), &Form);
    QGroupBox* Ports = new QGroupBox(Q("Ports"), &Form);
    TsSpinEdit* SpeedEdit = new TsSpinEdit(Ports);
    QLineEdit* Editor = new QLineEdit(&Form);
    QListWidget* List = new QListWidget(&Form);
    QMenu* Menu = new QMenu(Q("&File"), &Form);
    QAction* Exit = Menu->addAction(Q("E&xit"));
};

class LoadLanguageTest : public ::testing::Test {
protected:
    TempFolder Folder;
    QString File = QString::fromStdString(Folder / "Keymox.lng");
    MessageLog Messages;
};

TEST_F(LoadLanguageTest, TranslatesCaptionsAndHintsFromEveryEncoding) {
    const std::string lines =
        "Send=Отправить\r\nSEND=ОТПРАВИТЬ\r\n\r\nSend text=Отправить текст\r\n"
        "Speed=Скорость\r\nPorts=Порты\r\nFile=Файл\r\nExit=Выход\r\n"
        "Keymox=Киммокс\r\n";
    std::u16string utf16 = QString::fromStdString(lines).toStdU16String();
    std::string utf16Bytes = "\xFF\xFE";
    for (const char16_t unit : utf16)
        utf16Bytes += {char(unit & 0xFF), char(unit >> 8)};
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + lines},
        {"UTF-8, LF only", QString::fromStdString(lines).remove(u'\r').toStdString()},
        {"Windows-1251", platform::utf8ToCp1251(lines)},
        {"UTF-16 with a byte-order mark", utf16Bytes},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeBytes(File.toStdString(), file.bytes);
        TestForm t;
        LoadLanguage(&t.Form, File);
        EXPECT_EQ(TranslationList().Lines().size(), 8);

        EXPECT_EQ(t.Form.Caption(), Q("Киммокс"));
        EXPECT_EQ(t.SendButton->Caption(), Q("Отправить"));
        EXPECT_EQ(t.SendButton->Hint(), Q("Отправить текст"));
        EXPECT_EQ(t.SpeedLabel->text(), Q("Скорость:"));
        EXPECT_EQ(t.Ports->title(), Q("Порты"));
        EXPECT_EQ(t.SpeedEdit->toolTip(), Q("Скорость"));
        EXPECT_EQ(t.Menu->title(), Q("Файл"));
        EXPECT_EQ(t.Exit->text(), Q("Выход"));
        EXPECT_EQ(t.Exit->statusTip(), Q("Выход"));
        // No entry: the accelerator and the blanks go.
        EXPECT_EQ(t.CloseLabel->text(), Q("Close"));
        // An editor's hint is translated, its text is not; a list keeps both.
        EXPECT_EQ(t.Editor->text(), Q("Send"));
        EXPECT_EQ(t.Editor->toolTip(), Q("Отправить"));
        EXPECT_EQ(t.List->toolTip(), Q("Send"));
        EXPECT_EQ(t.List->item(0)->text(), Q("Send"));
        // Tag 555 keeps a component and everything it owns.
        EXPECT_EQ(t.MacroKey->Caption(), Q("Send"));
        EXPECT_EQ(t.KeptPanel->toolTip(), Q("Speed"));
        EXPECT_EQ(t.KeptLabel->text(), Q("Send"));
        EXPECT_EQ(t.KeptCheck->text(), Q("Send"));
        EXPECT_TRUE(t.Menu->actions()[1]->isSeparator());
    }
    EXPECT_TRUE(Messages.shown.empty());
}

TEST_F(LoadLanguageTest, WithoutAFileNothingChangesAndAnEmptyFileOnlyStripsTexts) {
    TranslationList().SetText(Q("Send=Senden"));
    TestForm t;
    LoadLanguage(&t.Form, File);
    EXPECT_EQ(t.SendButton->Caption(), Q("&Send"));
    EXPECT_EQ(t.CloseLabel->text(), Q(" &Close "));
    EXPECT_EQ(TranslationList().Lines(), QStringList{Q("Send=Senden")});

    writeBytes(File.toStdString(), "");
    LoadLanguage(&t.Form, File);
    EXPECT_TRUE(TranslationList().Lines().isEmpty());
    EXPECT_EQ(t.SendButton->Caption(), Q("Send"));
    EXPECT_EQ(t.CloseLabel->text(), Q("Close"));
    EXPECT_EQ(t.Menu->title(), Q("File"));
    EXPECT_EQ(t.MacroKey->Caption(), Q("Send"));
}

TEST_F(LoadLanguageTest, AComponentThatRefusesItsTextIsReportedAndTheWalkGoesOn) {
    writeBytes(File.toStdString(), "Send=Senden\n");
    QWidget form;
    new TReadOnlyCaption(&form);
    auto* inside = new QLabel(Q("Send"), new QWidget(&form));
    new TReadOnlyCaption(inside);
    auto* after = new QLabel(Q("&Send"), &form);
    LoadLanguage(&form, File);
    ASSERT_EQ(Messages.shown.size(), 2u);
    EXPECT_EQ(Messages.shown[0].caption, "Error!");
    EXPECT_EQ(Messages.shown[0].flags, platform::MB_ICONERROR);
    EXPECT_FALSE(Messages.shown[0].text.empty());
    EXPECT_EQ(inside->text(), Q("Senden"));
    EXPECT_EQ(after->text(), Q("Senden"));
}

} // namespace

#include "LanguageLoaderTest.moc"
