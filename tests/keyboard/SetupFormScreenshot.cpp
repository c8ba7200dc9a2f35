// Draws the setup dialog on a real X server and keeps the picture as a test
// artefact (artifacts/setup_form.png).
#include "keyboard/SetupForm.h"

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
    const char* TestDir = std::getenv("KEYMOX_TEST_DIR");
    ASSERT_NE(TestDir, nullptr);

    TempFolder Folder;
    TMoxIniFile Ini(QString::fromStdString(Folder / "Keymox.ini"));
    Ini.WriteString(u"CW"_s, u"COMPort"_s, u"ttyUSB0"_s);
    Ini.WriteString(u"PTT"_s, u"COMPort"_s, u"ttyUSB1"_s);
    Ini.WriteString(u"PTT"_s, u"Signal"_s, u"RTS"_s);
    TSetupFormActions Actions;
    Actions.ComPorts = [] { return QStringList{u"ttyS0"_s, u"ttyUSB0"_s, u"ttyUSB1"_s}; };

    TSetupForm Form(nullptr, Ini, Actions);
    Form.move(0, 0);
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));

    const QImage Drawn = Form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage Shown;
    const bool Same = QTest::qWaitFor(
        [&] {
            Shown = Form.screen()
                        ->grabWindow(Form.winId())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
            return Shown == Drawn;
        },
        10000);
    const QString Artifacts = QString::fromLocal8Bit(TestDir) + u"/artifacts"_s;
    ASSERT_TRUE(QDir().mkpath(Artifacts));
    ASSERT_TRUE(Shown.save(Artifacts + u"/setup_form.png"_s));
    EXPECT_TRUE(Same) << "the screen differs from the drawing";
}

} // namespace
