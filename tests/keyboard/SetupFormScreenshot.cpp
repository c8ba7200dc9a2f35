// Draws the setup dialog on a real X server and keeps the picture as a test
// artefact (artifacts/setup_form.png).
#include "keyboard/forms/SetupForm.h"
#include "tests/support/QtScreenshot.h"

#include "Utils/MoxIniFile.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SetupFormScreenshot, DialogWithStoredSettings) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);

    TempFolder Folder;
    TMoxIniFile Ini(QString::fromStdString(Folder / "Keymox.ini"));
    Ini.WriteString(u"CW"_s, u"COMPort"_s, u"ttyUSB0"_s);
    Ini.WriteString(u"PTT"_s, u"COMPort"_s, u"/dev/pts/3"_s);
    Ini.WriteString(u"PTT"_s, u"Signal"_s, u"RTS"_s);
    TSetupFormActions Actions;
    Actions.ComPorts = [] { return QStringList{u"ttyS0"_s, u"ttyUSB0"_s, u"ttyUSB1"_s}; };

    TSetupForm Form(nullptr, Ini, Actions);
    ASSERT_TRUE(ShowActiveAtTopLeft(Form));

    const ScreenPicture Picture = GrabFromScreen(Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"setup_form.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

} // namespace
