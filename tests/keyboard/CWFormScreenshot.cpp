// The main window at its defaults, drawn by a real X server and kept as a
// test artefact (artifacts/main_window.png), so that a person can see what
// the operator sees at a first start.
#include "CWFormFixture.h"

#include <QGuiApplication>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

TEST_F(CWFormTest, MainWindowAtItsDefaults) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const char* TestDir = std::getenv("KEYMOX_TEST_DIR");
    ASSERT_NE(TestDir, nullptr);
    PutKeymoxd();
    Create();
    // Away from the pointer, which Xvfb puts in the middle of the screen.
    Form->move(0, 0);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    const QImage Drawn = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage Shown;
    const bool Same = QTest::qWaitFor(
        [&] {
            Shown = Form->screen()
                        ->grabWindow(Form->winId())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
            return Shown == Drawn;
        },
        10000);

    const QString ArtifactFolder = QString::fromLocal8Bit(TestDir) + u"/artifacts"_s;
    ASSERT_TRUE(QDir().mkpath(ArtifactFolder));
    ASSERT_TRUE(Shown.save(ArtifactFolder + u"/main_window.png"_s));
    EXPECT_TRUE(Same) << "the screen differs from the drawing";
}
