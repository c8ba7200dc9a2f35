// The setup dialog: the stored port and line settings shown and written back,
// the sent-text colour, OK and Cancel, and the buttons that run the main
// form's font and colour choices.
#include "keyboard/forms/SetupForm.h"

#include "Utils/MoxIniFile.h"
#include "controls/ColorBox.h"
#include "tests/support/QtSupport.h"
#include "tests/support/TempFolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

class SetupFormTest : public ::testing::Test {
protected:
    QString Read(const QString& Section, const QString& Ident) const {
        return Ini->ReadString(Section, Ident, u"<absent>"_s);
    }
    TSetupFormActions Actions() {
        TSetupFormActions Result;
        Result.ComPorts = [this] { return Ports; };
        Result.FontWindow = [this] { ++FontRuns; };
        Result.ColorWindow = [this] { ++ColorRuns; };
        Result.Accepted = [this] {
            // The main form reopens its ports from what the dialog wrote.
            AcceptedSaw = Read(u"CW"_s, u"COMPort"_s);
            ++AcceptedRuns;
        };
        return Result;
    }
    // Shows the dialog modally over Owner, lets Drive act on it once it is
    // up, and returns the dialog's result.
    int RunModal(const std::function<void(TSetupForm&)>& Drive) {
        QTimer::singleShot(0, [&] {
            auto* Form = qobject_cast<TSetupForm*>(QApplication::activeModalWidget());
            ASSERT_NE(Form, nullptr);
            Drive(*Form);
        });
        return ShowSetupForm(&Owner, *Ini, Actions());
    }

    TempFolder Folder;
    std::unique_ptr<TMoxIniFile> Ini =
        std::make_unique<TMoxIniFile>(QString::fromStdString(Folder / "Keymox.ini"));
    QStringList Ports{u"ttyUSB0"_s, u"ttyACM0"_s, u"ttyS0"_s};
    QWidget Owner;
    int FontRuns = 0;
    int ColorRuns = 0;
    int AcceptedRuns = 0;
    QString AcceptedSaw;
};

TEST_F(SetupFormTest, IsAFixedDialogOnTopWithEveryComponent) {
    TSetupForm Form(&Owner, *Ini, Actions());
    EXPECT_EQ(Form.windowTitle(), u"Setup"_s);
    EXPECT_EQ(Form.size(), QSize(336, 186));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(Form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    for (const QString& Name :
         {u"CWGroupBox"_s, u"CWPortComboBox"_s, u"CWSignalComboBox"_s, u"PTTGroupBox"_s,
          u"PTTPortComboBox"_s, u"PTTSignalComboBox"_s, u"SetFontButton"_s, u"SetColorButton"_s,
          u"SetColorForSendTextColorBox"_s, u"OKButton"_s, u"CancelButton"_s})
        EXPECT_NE(Form.findChild<QWidget*>(Name), nullptr) << Name.toStdString();
    EXPECT_EQ(Form.findChild<QGroupBox*>(u"CWGroupBox"_s)->title(), u"Set CW"_s);
    EXPECT_EQ(Form.findChild<QGroupBox*>(u"PTTGroupBox"_s)->title(), u"Set PTT"_s);
    // Every control lies inside the client area.
    for (QWidget* Child : Form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(Form.rect().contains(Child->geometry())) << Child->objectName().toStdString();
}

// What the dialog shows for stored values, and what OK writes back. A stored
// port is on offer whatever its form and comes back byte for byte; a stored
// line the list does not know is kept.
TEST_F(SetupFormTest, ShowsStoredValuesAndOKWithTheListsLeftAloneKeepsThem) {
    struct Case {
        const char* Name;
        QString StoredPort;   // absent when null
        QString StoredSignal; // absent when null
        bool PortListed;      // the stored port is among the ports found
        QString ShownSignal;  // "" when nothing is selected; null: the defaults
        QString WrittenSignal;
    };
    const QString ById = u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600dX7Z-if00-port0"_s;
    const Case Cases[] = {
        {"listed port", u"ttyACM0"_s, u"DTR"_s, true, u"DTR"_s, u"DTR"_s},
        {"line in another case", u"ttyS0"_s, u"dtr"_s, true, u"DTR"_s, u"DTR"_s},
        {"port in another case", u"TTYACM0"_s, u"RTS"_s, false, u"RTS"_s, u"RTS"_s},
        {"unplugged adapter", u"ttyUSB7"_s, u"RTS"_s, false, u"RTS"_s, u"RTS"_s},
        {"pseudo-terminal", u"/dev/pts/3"_s, u"DTR"_s, false, u"DTR"_s, u"DTR"_s},
        {"stable name", ById, u"RTS"_s, false, u"RTS"_s, u"RTS"_s},
        {"unknown line", u"ttyS0"_s, u"CTS"_s, true, u""_s, u"CTS"_s},
        {"nothing stored: default lines", QString(), QString(), true, QString(), QString()},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Ini->Clear();
        for (const QString& Section : {u"CW"_s, u"PTT"_s}) {
            if (!C.StoredPort.isNull())
                Ini->WriteString(Section, u"COMPort"_s, C.StoredPort);
            if (!C.StoredSignal.isNull())
                Ini->WriteString(Section, u"Signal"_s, C.StoredSignal);
        }
        TSetupForm Form(&Owner, *Ini, Actions());
        Form.show();
        const QString Port = C.StoredPort.isNull() ? u""_s : C.StoredPort;
        for (QComboBox* List : {Form.CWPortComboBox, Form.PTTPortComboBox}) {
            EXPECT_EQ(List->count(), Ports.size() + (C.PortListed ? 0 : 1));
            EXPECT_EQ(List->currentText(), Port);
            EXPECT_TRUE(List->isEditable());
            if (!Port.isEmpty()) {
                EXPECT_EQ(List->itemText(List->currentIndex()), Port);
            }
        }
        const QString CWSignal = C.ShownSignal.isNull() ? u"RTS"_s : C.ShownSignal;
        const QString PTTSignal = C.ShownSignal.isNull() ? u"DTR"_s : C.ShownSignal;
        EXPECT_EQ(Form.CWSignalComboBox->currentText(), CWSignal);
        EXPECT_EQ(Form.PTTSignalComboBox->currentText(), PTTSignal);

        Form.OKButton->click();
        EXPECT_EQ(Form.result(), QDialog::Accepted);
        EXPECT_EQ(Read(u"CW"_s, u"COMPort"_s), Port);
        EXPECT_EQ(Read(u"PTT"_s, u"COMPort"_s), Port);
        EXPECT_EQ(Read(u"CW"_s, u"Signal"_s),
                  C.WrittenSignal.isNull() ? CWSignal : C.WrittenSignal);
        EXPECT_EQ(Read(u"PTT"_s, u"Signal"_s),
                  C.WrittenSignal.isNull() ? PTTSignal : C.WrittenSignal);
    }
}

// A path typed into a port list, or a stable name picked from it, is stored.
TEST_F(SetupFormTest, APortTypedOrPickedIsStored) {
    const QString ById = u"/dev/serial/by-id/usb-Silicon_Labs_CP2102-if00-port0"_s;
    Ports << ById;
    Ini->WriteString(u"CW"_s, u"COMPort"_s, u"/dev/pts/3"_s);
    Ini->WriteString(u"PTT"_s, u"COMPort"_s, u"ttyS0"_s);
    TSetupForm Form(&Owner, *Ini, Actions());
    Form.show();
    QLineEdit* Typed = Form.CWPortComboBox->lineEdit();
    Typed->selectAll();
    QTest::keyClicks(Typed, u"/dev/ttyUSB5"_s);
    Form.PTTPortComboBox->setCurrentIndex(Form.PTTPortComboBox->findText(ById));
    Form.OKButton->click();
    EXPECT_EQ(Read(u"CW"_s, u"COMPort"_s), u"/dev/ttyUSB5"_s);
    EXPECT_EQ(Read(u"PTT"_s, u"COMPort"_s), ById);
}

const QString FTDI = u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600dX7Z-if00-port0"_s;
const QString CP2102 =
    u"/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_0001-if00-port0"_s;

TPortPathEdit& PathEdit(const QComboBox& List) {
    auto* Edit = qobject_cast<TPortPathEdit*>(List.lineEdit());
    EXPECT_NE(Edit, nullptr);
    return *Edit;
}

// A long stable port name, stored and offered or stored alone: the closed box
// shows its start and its end with the middle left out and has the whole path
// as its hint, the open list is as wide as its longest entry (no wider than
// the screen), the dialog keeps its size and places, and OK stores the whole
// path as it was.
TEST_F(SetupFormTest, ALongPortPathIsShownShortenedListedWholeAndStoredWhole) {
    const QString Beyond = u"/dev/serial/by-path/"_s + QString(400, u'x') + u"-port0"_s;
    struct Case {
        const char* Name;
        QString Stored;
        QStringList Found;
    };
    QStringList Many;
    for (int Number = 0; Number < 12; ++Number)
        Many << u"ttyS%1"_s.arg(Number);
    const Case Cases[] = {
        {"stored and offered", FTDI, {u"ttyS0"_s, FTDI, CP2102}},
        {"offered among more than the list shows at once", FTDI, Many + QStringList{FTDI}},
        {"stored, another offered", FTDI, {u"ttyS0"_s, CP2102}},
        {"stored alone", CP2102, {}},
        {"wider than the screen", Beyond, {u"ttyS0"_s, FTDI}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Ports = C.Found;
        Ini->Clear();
        Ini->WriteString(u"CW"_s, u"COMPort"_s, C.Stored);
        Ini->WriteString(u"PTT"_s, u"COMPort"_s, C.Stored);
        TSetupForm Form(&Owner, *Ini, Actions());
        Form.show();
        EXPECT_EQ(Form.size(), QSize(336, 186));
        EXPECT_EQ(Form.CWPortComboBox->geometry(), QRect(64, 20, 84, 21));
        EXPECT_EQ(Form.PTTPortComboBox->geometry(), QRect(64, 20, 84, 21));

        for (QComboBox* List : {Form.CWPortComboBox, Form.PTTPortComboBox}) {
            EXPECT_EQ(List->currentText(), C.Stored);
            EXPECT_EQ(List->toolTip(), C.Stored);
            TPortPathEdit& Edit = PathEdit(*List);
            const QString Shown = Edit.ShownText();
            const qsizetype Gap = Shown.indexOf(u'…');
            ASSERT_GT(Gap, 0) << Shown.toStdString();
            EXPECT_TRUE(C.Stored.startsWith(Shown.left(Gap))) << Shown.toStdString();
            EXPECT_TRUE(C.Stored.endsWith(Shown.mid(Gap + 1))) << Shown.toStdString();
            EXPECT_FALSE(Shown.mid(Gap + 1).isEmpty()) << Shown.toStdString();
            EXPECT_LE(Edit.fontMetrics().horizontalAdvance(Shown), Edit.width());

            List->showPopup();
            QWidget* Popup = List->view()->window();
            ASSERT_TRUE(QTest::qWaitFor([&] { return Popup->isVisible(); }, 5000));
            const QFontMetrics Metrics(List->view()->font());
            int Longest = 0;
            for (int Index = 0; Index < List->count(); ++Index)
                Longest = std::max(Longest, Metrics.horizontalAdvance(List->itemText(Index)));
            // Beside the scroll bar; within the screen less the list's frame.
            const int ScreenWidth = List->screen()->availableGeometry().width();
            EXPECT_GE(List->view()->viewport()->width(), std::min(Longest, ScreenWidth - 20));
            EXPECT_LE(Popup->width(), ScreenWidth);
            List->hidePopup();
        }
        EXPECT_EQ(Form.size(), QSize(336, 186));

        Form.OKButton->click();
        EXPECT_EQ(Read(u"CW"_s, u"COMPort"_s), C.Stored);
        EXPECT_EQ(Read(u"PTT"_s, u"COMPort"_s), C.Stored);
    }
}

// Clicking into a shortened path shows it whole to edit; what is typed is
// stored whole; leaving the box shortens it again. Tab into a shortened path
// keeps it shortened and wholly selected, and typing replaces it.
TEST_F(SetupFormTest, ALongPortPathIsShownWholeWhileEdited) {
    Ports = QStringList{u"ttyS0"_s, FTDI, CP2102};
    Ini->WriteString(u"CW"_s, u"COMPort"_s, FTDI);
    Ini->WriteString(u"PTT"_s, u"COMPort"_s, CP2102);
    TSetupForm Form(&Owner, *Ini, Actions());
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    TPortPathEdit& CW = PathEdit(*Form.CWPortComboBox);
    EXPECT_NE(CW.ShownText(), FTDI);

    QTest::mouseClick(&CW, Qt::LeftButton, {}, CW.rect().center());
    EXPECT_EQ(CW.ShownText(), FTDI);
    QTest::keyClick(&CW, Qt::Key_End);
    QTest::keyClick(&CW, Qt::Key_Backspace);
    QTest::keyClicks(&CW, u"1"_s);
    const QString Typed = FTDI.chopped(1) + u"1"_s;
    EXPECT_EQ(CW.ShownText(), Typed);
    EXPECT_EQ(Form.CWPortComboBox->toolTip(), Typed);

    Form.CWSignalComboBox->setFocus();
    EXPECT_TRUE(CW.ShownText().contains(u'…'));
    EXPECT_EQ(Form.CWPortComboBox->currentText(), Typed);

    TPortPathEdit& PTT = PathEdit(*Form.PTTPortComboBox);
    QTest::keyClick(Form.CWSignalComboBox, Qt::Key_Tab);
    ASSERT_TRUE(Form.PTTPortComboBox->hasFocus());
    EXPECT_TRUE(PTT.ShownText().contains(u'…'));
    EXPECT_EQ(PTT.selectedText(), CP2102);
    QTest::keyClicks(Form.PTTPortComboBox, u"/dev/ttyUSB3"_s);
    EXPECT_EQ(PTT.ShownText(), u"/dev/ttyUSB3"_s);

    Form.OKButton->click();
    EXPECT_EQ(Read(u"CW"_s, u"COMPort"_s), Typed);
    EXPECT_EQ(Read(u"PTT"_s, u"COMPort"_s), u"/dev/ttyUSB3"_s);
}

// A stored "0" or "1" is the line it stands for: RTS or DTR. OK keeps the
// stored text while the line chosen is the one it stands for, and stores the
// line's name when the operator chose the other one.
TEST_F(SetupFormTest, AStoredLineNumberShowsItsLineAndIsKeptUnlessChanged) {
    struct Case {
        QString Stored;
        QString Shown;
        QString Picked; // null: the list left alone
        QString Written;
    };
    const Case Cases[] = {
        {u"0"_s, u"RTS"_s, QString(), u"0"_s},    {u"1"_s, u"DTR"_s, QString(), u"1"_s},
        {u"0"_s, u"RTS"_s, u"RTS"_s, u"0"_s},     {u"1"_s, u"DTR"_s, u"DTR"_s, u"1"_s},
        {u"0"_s, u"RTS"_s, u"DTR"_s, u"DTR"_s},   {u"1"_s, u"DTR"_s, u"RTS"_s, u"RTS"_s},
        {u"RTS"_s, u"RTS"_s, u"DTR"_s, u"DTR"_s}, {u"2"_s, u""_s, QString(), u"2"_s},
        {u" 0"_s, u""_s, QString(), u" 0"_s},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Stored.toStdString() + " picked " + C.Picked.toStdString());
        Ini->Clear();
        Ini->WriteString(u"CW"_s, u"Signal"_s, C.Stored);
        Ini->WriteString(u"PTT"_s, u"Signal"_s, C.Stored);
        TSetupForm Form(&Owner, *Ini, Actions());
        Form.show();
        for (QComboBox* List : {Form.CWSignalComboBox, Form.PTTSignalComboBox}) {
            EXPECT_EQ(List->currentText(), C.Shown);
            if (!C.Picked.isNull())
                List->setCurrentIndex(List->findText(C.Picked));
        }
        Form.OKButton->click();
        EXPECT_EQ(Read(u"CW"_s, u"Signal"_s), C.Written);
        EXPECT_EQ(Read(u"PTT"_s, u"Signal"_s), C.Written);
    }
}

TEST_F(SetupFormTest, SentTextColourIsGreyUntilStoredAndOKStoresIt) {
    {
        TSetupForm Form(&Owner, *Ini, Actions());
        Form.show();
        EXPECT_EQ(Form.SetColorForSendTextColorBox->Selected(), clGray);
        Form.OKButton->click();
    }
    EXPECT_EQ(Ini->ReadColor(u"CWForm"_s, u"SendTextColor"_s, clNone), clGray);

    // A colour outside the box's list is shown, and kept, as it is.
    Ini->WriteColor(u"CWForm"_s, u"SendTextColor"_s, 0x123456);
    TSetupForm Form(&Owner, *Ini, Actions());
    Form.show();
    EXPECT_EQ(Form.SetColorForSendTextColorBox->Selected(), 0x123456);
    Form.SetColorForSendTextColorBox->SetSelected(clRed);
    Form.OKButton->click();
    EXPECT_EQ(Ini->ReadColor(u"CWForm"_s, u"SendTextColor"_s, clNone), clRed);
}

TEST_F(SetupFormTest, OKWritesBeforeTheMainFormReopensItsPorts) {
    Ini->WriteString(u"CW"_s, u"COMPort"_s, u"ttyS0"_s);
    const int Result = RunModal([](TSetupForm& Form) {
        Form.CWPortComboBox->setCurrentIndex(0);
        Form.OKButton->click();
    });
    EXPECT_EQ(Result, QDialog::Accepted);
    EXPECT_EQ(AcceptedRuns, 1);
    EXPECT_EQ(AcceptedSaw, u"ttyUSB0"_s);
}

TEST_F(SetupFormTest, CancelOrEscapeWritesNothingAndReopensNoPort) {
    Ini->WriteString(u"CW"_s, u"COMPort"_s, u"ttyS0"_s);
    Ini->WriteString(u"PTT"_s, u"Signal"_s, u"RTS"_s);
    const std::function<void(TSetupForm&)> Ways[] = {
        [](TSetupForm& Form) { Form.CancelButton->click(); },
        [](TSetupForm& Form) { QTest::keyClick(&Form, Qt::Key_Escape); },
        [](TSetupForm& Form) { Form.close(); },
    };
    for (const auto& Leave : Ways) {
        const int Result = RunModal([&](TSetupForm& Form) {
            Form.CWPortComboBox->setCurrentIndex(0);
            Form.PTTSignalComboBox->setCurrentIndex(1);
            Form.SetColorForSendTextColorBox->SetSelected(clRed);
            Leave(Form);
        });
        EXPECT_EQ(Result, QDialog::Rejected);
    }
    EXPECT_EQ(AcceptedRuns, 0);
    EXPECT_EQ(Read(u"CW"_s, u"COMPort"_s), u"ttyS0"_s);
    EXPECT_EQ(Read(u"PTT"_s, u"Signal"_s), u"RTS"_s);
    EXPECT_EQ(Read(u"CWForm"_s, u"SendTextColor"_s), u"<absent>"_s);
    EXPECT_EQ(Read(u"CW"_s, u"Signal"_s), u"<absent>"_s);
}

TEST_F(SetupFormTest, FontAndColourButtonsRunTheMainFormsChoicesAtOnce) {
    const int Result = RunModal([this](TSetupForm& Form) {
        Form.SetFontButton->click();
        Form.SetColorButton->click();
        Form.SetColorButton->click();
        // Still open: those choices do not close the dialog.
        EXPECT_TRUE(Form.isVisible());
        EXPECT_EQ(FontRuns, 1);
        EXPECT_EQ(ColorRuns, 2);
        Form.CancelButton->click();
    });
    EXPECT_EQ(Result, QDialog::Rejected);
}

// Every showing lists the ports anew.
TEST_F(SetupFormTest, EachShowingListsThePortsAgain) {
    TSetupForm Form(&Owner, *Ini, Actions());
    Form.show();
    Form.hide();
    Ports = QStringList{u"ttyUSB1"_s};
    Ini->WriteString(u"PTT"_s, u"COMPort"_s, u"ttyUSB1"_s);
    Form.show();
    EXPECT_EQ(Form.PTTPortComboBox->count(), 1);
    EXPECT_EQ(Form.PTTPortComboBox->currentText(), u"ttyUSB1"_s);
}

} // namespace
