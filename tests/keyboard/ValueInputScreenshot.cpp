// Draws the value dialog as the "Auto send" item asks for its count, on a real
// X server, and keeps the picture as a test artefact
// (artifacts/value_input_tx_on.png).
#include "keyboard/forms/ValueInputForm.h"
#include "tests/support/QtScreenshot.h"

#include "controls/StdCtrlsMox.h"

#include <QGuiApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ValueInputScreenshot, TxOnAtKeyboard) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);

    TValueInputForm Form;
    Form.setWindowTitle(u"TX On at keyboard"_s);
    Form.InfoLabel->setText(u"TX On at keyboard,\r\nif at least\r\nsymbols are entered"_s);
    Form.ValueEdit->setDecimals(0);
    Form.ValueEdit->setRange(1, 10);
    Form.ValueEdit->setValue(1);
    ASSERT_TRUE(ShowActiveAtTopLeft(Form));

    const ScreenPicture Picture = GrabFromScreen(Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"value_input_tx_on.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

} // namespace
