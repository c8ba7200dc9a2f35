// Draws a row of colour buttons in their looks on a real X server and keeps
// the picture as a test artefact (artifacts/color_buttons.png), so that a
// person can see what the operator sees.
#include "controls/ColorButtonMox.h"
#include "tests/support/QtScreenshot.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Returns a 16 x 16 white picture with a blue triangle pointing right, so the Picture look has
// something visible to lay out beside its caption.
QPixmap Arrow() {
    QPixmap Picture(16, 16);
    Picture.fill(Qt::white);
    QPainter Painter(&Picture);
    Painter.setBrush(QColor(0x20, 0x60, 0xC0));
    Painter.setPen(Qt::NoPen);
    const QPoint Points[] = {{3, 2}, {13, 8}, {3, 14}};
    Painter.drawPolygon(Points, 3);
    return Picture;
}

TEST(ColorButtonScreenshot, RowOfButtonsInTheirLooks) {
    // The picture is grabbed back from the screen and compared with the drawing, so the test runs
    // only on the xcb platform and stops at once on any other.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    // Name is both the button's caption and the label under it; Set runs on each new button after
    // its caption is set, so a look can change how that caption is laid out.
    struct Look {
        const char* Name;
        std::function<void(TColorButtonMox&)> Set;
    };
    const std::vector<Look> Looks = {
        {"Normal", [](TColorButtonMox&) {}},
        {"Colour", [](TColorButtonMox& B) { B.SetColor(0xF0D0A0); }},
        {"Hover",
         [](TColorButtonMox& B) {
             B.SetOnMouseColor(0xA0F0A0);
             // Sending the enter event directly puts the button in its hover look without moving a
             // real mouse; the point (5, 5) is inside the 75 x 25 button.
             QEnterEvent Event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
             QApplication::sendEvent(&B, &Event);
         }},
        {"Down",
         [](TColorButtonMox& B) {
             B.SetColorDown(0x60B0FF);
             B.SetDown(true);
         }},
        {"Framed", [](TColorButtonMox& B) { B.SetFramed(true); }},
        {"Focused", [](TColorButtonMox& B) { B.setObjectName(QStringLiteral("Focused")); }},
        {"Flat", [](TColorButtonMox& B) { B.SetFrame3D(false); }},
        {"Flat down",
         [](TColorButtonMox& B) {
             B.SetFrame3D(false);
             B.SetColorDown(0x60B0FF);
             B.SetDown(true);
         }},
        {"Disabled", [](TColorButtonMox& B) { B.setEnabled(false); }},
        {"Left", [](TColorButtonMox& B) { B.SetCaptionLayout(TColorButtonMox::ClLeft); }},
        {"Picture",
         [](TColorButtonMox& B) {
             B.SetPicture(Arrow());
             B.SetStretchPicture(false);
             B.SetPictureLayout(TColorButtonMox::PLCenterLeft);
             B.SetTransparent(true);
             B.SetCaptionLayout(TColorButtonMox::ClRight);
         }},
    };

    QWidget Row;
    Row.setWindowTitle(QStringLiteral("Colour buttons"));
    Row.setAutoFillBackground(true);
    // Each column is a 75-pixel button plus an 8-pixel gap. With eleven looks the row is 8 + 83 *
    // 11 = 921 pixels wide, so the last button ends at 913 and leaves the same 8-pixel margin as
    // the left edge.
    const int Step = 83;
    Row.setFixedSize(8 + Step * static_cast<int>(Looks.size()), 64);
    // The Focused look only tags its button by object name; focus is given after the row is shown,
    // since a hidden window cannot hold it.
    TColorButtonMox* Focused = nullptr;
    for (std::size_t I = 0; I < Looks.size(); ++I) {
        auto* Button = new TColorButtonMox(&Row);
        Button->setGeometry(8 + Step * static_cast<int>(I), 8, 75, 25);
        Button->SetCaption(QString::fromLatin1(Looks[I].Name));
        Looks[I].Set(*Button);
        if (Button->objectName() == QStringLiteral("Focused"))
            Focused = Button;
        auto* Label = new QLabel(QString::fromLatin1(Looks[I].Name), &Row);
        Label->setGeometry(8 + Step * static_cast<int>(I), 38, 75, 20);
        Label->setAlignment(Qt::AlignCenter);
    }
    ASSERT_TRUE(ShowActiveAtTopLeft(Row));
    ASSERT_NE(Focused, nullptr);
    Focused->setFocus();
    ASSERT_TRUE(Focused->hasFocus());

    // What the X server shows must be what the buttons drew.
    const ScreenPicture Picture = GrabFromScreen(Row);
    // The picture is saved before the comparison is checked, so it is kept even when the screen
    // differs from the drawing.
    ASSERT_TRUE(SaveArtifact(Picture.Shown, QStringLiteral("color_buttons.png")));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

} // namespace
