// Draws the setup dialog on a real X server and keeps the pictures as test
// artefacts: the dialog with a long stable port name stored
// (artifacts/setup_form.png) and the same dialog with that port's list open
// (artifacts/setup_form_port_list.png).
#include "keyboard/forms/SetupForm.h"
#include "tests/support/QtScreenshot.h"

#include "Utils/MoxIniFile.h"
#include "tests/support/TempFolder.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SetupFormScreenshot, DialogWithALongStablePortName) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);

    const QString FTDI = u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600dX7Z-if00-port0"_s;
    const QString CP2102 =
        u"/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_0001-if00-port0"_s;
    TempFolder Folder;
    TMoxIniFile Ini(QString::fromStdString(Folder / "Keymox.ini"));
    Ini.WriteString(u"CW"_s, u"COMPort"_s, FTDI);
    Ini.WriteString(u"CW"_s, u"Signal"_s, u"0"_s);
    Ini.WriteString(u"PTT"_s, u"COMPort"_s, u"/dev/pts/3"_s);
    Ini.WriteString(u"PTT"_s, u"Signal"_s, u"1"_s);
    TSetupFormActions Actions;
    Actions.ComPorts = [&] { return QStringList{u"ttyS0"_s, u"ttyUSB0"_s, FTDI, CP2102}; };

    TSetupForm Form(nullptr, Ini, Actions);
    ASSERT_TRUE(ShowActiveAtTopLeft(Form));

    const ScreenPicture Picture = GrabFromScreen(Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"setup_form.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";

    // The CW port's list open: the screen around the dialog and the list.
    Form.CWPortComboBox->showPopup();
    QWidget* Popup = Form.CWPortComboBox->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Popup));
    // Lists slide or fade in on some styles: give them time to settle.
    QTest::qWait(300);
    const QRect Area =
        (Form.frameGeometry() | Popup->geometry()).intersected(Form.screen()->geometry());
    const QImage Open =
        Form.screen()->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height()).toImage();
    ASSERT_FALSE(Open.isNull());
    ASSERT_TRUE(SaveArtifact(Open, u"setup_form_port_list.png"_s));
    Form.CWPortComboBox->hidePopup();
}

} // namespace
