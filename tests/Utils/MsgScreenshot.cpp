// Message boxes that block nothing, drawn by a real X server and kept as test
// artefacts: a long text whose lines wrap inside the box
// (artifacts/message_box.png), and a text of twenty thousand lines cut to a
// box that fits the screen (artifacts/message_box_cut.png).
#include "Utils/UtilsForms.h"
#include "platform/MessageBox.h"
#include "tests/support/QtScreenshot.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(MsgScreenshot, LongTextWrapsInsideTheBox) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const QString Text =
        u"Keymoxd cannot be kept running: it ended 4 times within 30 seconds. TX stays off; "
        u"nothing is keyed until Keymox is started again.\nIts log: "
        u"/run/user/1000/keymox/_opt_keymox_Keymoxd.log"_s;
    EXPECT_EQ(MSG(Text, u"Error!"_s, platform::MB_ICONERROR | platform::MB_MODELESS, false),
              platform::IDOK);
    QMessageBox* Box = nullptr;
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (auto* Found = qobject_cast<QMessageBox*>(Widget);
            Found != nullptr && Found->isVisible())
            Box = Found;
    ASSERT_NE(Box, nullptr);
    ASSERT_TRUE(ShowActiveAtTopLeft(*Box));

    const ScreenPicture Picture = GrabFromScreen(*Box);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"message_box.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
    Box->close();
}

QMessageBox* VisibleBox() {
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (auto* Found = qobject_cast<QMessageBox*>(Widget);
            Found != nullptr && Found->isVisible())
            return Found;
    return nullptr;
}

TEST(MsgScreenshot, AHugeTextIsCutToFitTheScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    // A value too long for a line, then twenty thousand lines of a megabyte.
    QStringList Lines{u"CWForm,RXDelay_Value = "_s + QString(300, u'7')};
    for (int N = 0; Lines.size() < 20'000; ++N)
        Lines.append(u"Line %1: "_s.arg(N) + QString(40, QChar(u'0' + N % 10)));
    const QString Text = Lines.join(u'\n');
    EXPECT_EQ(MSG(Text, u"Error!"_s, platform::MB_ICONERROR | platform::MB_MODELESS, false),
              platform::IDOK);
    QMessageBox* Box = VisibleBox();
    ASSERT_NE(Box, nullptr);
    const QRect Available = Box->screen()->availableGeometry();
    EXPECT_LE(Box->width(), Available.width());
    EXPECT_LE(Box->height(), Available.height());
    EXPECT_TRUE(Box->text().endsWith(u"…"_s));
    ASSERT_TRUE(ShowActiveAtTopLeft(*Box));

    const ScreenPicture Picture = GrabFromScreen(*Box);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"message_box_cut.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
    Box->close();
}

} // namespace
