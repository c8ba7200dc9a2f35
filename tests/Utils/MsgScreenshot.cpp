// A message box that blocks nothing, with a long text, drawn by a real X
// server and kept as a test artefact (artifacts/message_box.png): its lines
// wrap inside the box.
#include "Utils/UtilsForms.h"
#include "platform/MessageBox.h"
#include "tests/support/QtScreenshot.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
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

} // namespace
