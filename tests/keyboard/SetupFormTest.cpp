// The setup dialog: the stored port and line settings shown and written back,
// the sent-text colour, OK and Cancel, and the buttons that run the main
// form's font and colour choices.
#include "keyboard/forms/SetupForm.h"

#include "Utils/MoxIniFile.h"
#include "controls/ColorBox.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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
