// Draws send windows on a real X server and keeps the picture as a test
// artefact (artifacts/editmox.png): above, a focused editor whose first
// words are sent (recoloured and underlined) with a selection in the unsent
// text and a vertical scroll bar; below, an editor without the focus,
// shadowed, with a wide frame and its text at the bottom.
#include "controls/EditMox.h"
#include "tests/support/QtScreenshot.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

TEST(EditMoxScreenshot, SentAndUnsentTextWithASelection) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);

    QWidget Form;
    Form.setWindowTitle(u"Send window"_s);
    Form.setFixedSize(380, 250);
    TFont Font;
    Font.setName(u"DejaVu Sans"_s);
    Font.setSize(10);

    auto* Sending = new TEditMox(&Form);
    Sending->setGeometry(10, 10, 360, 110);
    Sending->SetFont(Font);
    Sending->SetWordWrap(true);
    Sending->SetScrollBars(Vcl::ssVertical);
    Sending->SetText(u"CQ CQ DE TEST TEST K\nTEST DE DL1ABC GM OM TNX FER CALL UR RST 599 599 "
                     u"NAME OP HANS HANS QTH BERLIN BERLIN HW?\nBK\nDL1ABC DE TEST R R FB "
                     u"HANS\nTU 73 SK\nEE"_s);
    // The first line and a half were sent.
    const int Sent = 50;
    Sending->SetReadOnlyPos(Sent);
    int X = 0;
    int Y = 0;
    Sending->StringListAttr().FromPosToPosXY(Sent - 1, X, Y);
    Sending->SetFontXY(0, 0, X, Y, clMaroon, clWhite, Vcl::fsUnderline);

    auto* Waiting = new TEditMox(&Form);
    Waiting->setGeometry(10, 130, 360, 80);
    Waiting->SetFont(Font);
    Waiting->SetBorderWidth(3);
    Waiting->SetBorderColor(0xA06020);
    Waiting->SetOverShadowNotActive(true);
    Waiting->SetVerticalAlignment(Vcl::taAlignBottom);
    Waiting->SetText(u"VVV VVV\nWITHOUT THE FOCUS, SHADOWED"_s);

    auto* Field = new QLineEdit(u"another control"_s, &Form);
    Field->setGeometry(10, 218, 360, 24);

    ASSERT_TRUE(ShowActiveAtTopLeft(Form));
    Sending->setFocus();
    ASSERT_TRUE(Sending->hasFocus());
    QCoreApplication::processEvents();
    // A selection in the unsent text, made with the keys.
    Sending->SetTextPosition(Sent + 8);
    std::uint16_t Right = VK_RIGHT;
    for (int I = 0; I < 14; ++I)
        Sending->KeyDown(Right, ssShift);
    ASSERT_FALSE(Sending->SelText().isEmpty());
    // The whole beginning in view, the selection still on screen.
    Sending->SetFirstVisibleLine(0);

    // What the X server shows must be what the editors drew; the caret
    // blinks, so the two are compared until they agree.
    QImage Shown;
    const bool Same = QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            Shown = Form.screen()
                        ->grabWindow(Form.winId())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
            return Shown == Form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        },
        10000);

    ASSERT_TRUE(SaveArtifact(Shown, u"editmox.png"_s));
    EXPECT_TRUE(Same) << "the screen differs from the drawing";
}

} // namespace
