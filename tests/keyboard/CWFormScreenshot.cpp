// The main window at its defaults, drawn by a real X server and kept as a
// test artefact (artifacts/main_window.png), so that a person can see what
// the operator sees at a first start.
#include "CWFormFixture.h"
#include "tests/support/QtScreenshot.h"

#include <QGuiApplication>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

TEST_F(CWFormTest, MainWindowAtItsDefaults) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    PutKeymoxd();
    Create();
    ASSERT_TRUE(ShowActiveAtTopLeft(*Form));

    const ScreenPicture Picture = GrabFromScreen(*Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"main_window.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}
