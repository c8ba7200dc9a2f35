/*
 * Tests for TColorButtonMox: how Down behaves in groups, which colours the face and frames show in
 * each state, how clicks and double clicks are counted, how the caption and picture are placed,
 * the owner-draw callback, access to properties by name, and where the focus stays after a click.
 * Each test creates its buttons through the fixture's Add, which parents them to Form and gives
 * them three distinct face colours. It then either renders a button off-screen with Draw and
 * checks single pixels or bounding boxes, or sends it synthetic mouse and enter/leave events with
 * sendEvent. Only the focus tests call Activate, because real keyboard focus needs a shown, active
 * window.
 */
#include "controls/ColorButtonMox.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Face, pressed and hover colours differ from each other and from the picture colour, so one
// probed pixel shows which state was painted.
constexpr TColor kFace = clYellow;
constexpr TColor kDown = clRed;
constexpr TColor kHover = clLime;
constexpr TColor kPicture = clFuchsia;

// grab renders the widget into a pixmap even when it is not shown; converting to RGB32 gives every
// test the same pixel format to compare.
QImage Draw(QWidget& Widget) {
    return Widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Returns the pixel as a TColor, so it can be compared with plain colour constants or with
// ColorToRGB of a system colour.
TColor At(const QImage& Image, int X, int Y) {
    return fromQColor(Image.pixelColor(X, Y));
}

// The smallest rectangle holding every pixel of the colour (empty when none).
QRect Bounds(const QImage& Image, TColor Color, const QRect& Area) {
    // A null QRect contributes nothing to |=, so the first match becomes the whole result; for
    // example, matches at (2,3) and (5,3) give QRect(2,3,4,1). The loops use <= because QRect's
    // bottom() and right() are inclusive.
    QRect Found;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            if (At(Image, X, Y) == Color)
                Found |= QRect(X, Y, 1, 1);
    return Found;
}

// Every pixel of the area whose colour is not Background.
QRect BoundsNot(const QImage& Image, TColor Background, const QRect& Area) {
    // Used to find the extent of drawn text: every pixel that differs from the face colour counts
    // as ink.
    QRect Found;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            if (At(Image, X, Y) != Background)
                Found |= QRect(X, Y, 1, 1);
    return Found;
}

// Always acts at local point (5,5), which is inside every button size used here. A release reports
// no held buttons, while a press or double click reports the button itself as held.
void Send(QWidget& Target, QEvent::Type Type, Qt::MouseButton Button) {
    const QPointF Pos(5, 5);
    // sendEvent delivers the event synchronously to the widget, bypassing the window system, so
    // this works on buttons that were never shown.
    QMouseEvent Event(Type, Pos, Target.mapToGlobal(Pos), Button,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Button, Qt::NoModifier);
    QApplication::sendEvent(&Target, &Event);
}

void Enter(QWidget& Target) {
    // Local, scene and global positions are all (5,5); only the event's arrival matters to the
    // hover state.
    QEnterEvent Event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&Target, &Event);
}

void Leave(QWidget& Target) {
    QEvent Event(QEvent::Leave);
    QApplication::sendEvent(&Target, &Event);
}

// Form owns every button made by Add and deletes them when the fixture ends; all buttons overlap
// at the origin unless a test moves them.
class ColorButtonTest : public ::testing::Test {
protected:
    // A null Parent means Form; a button given another parent is destroyed with that parent
    // instead.
    TColorButtonMox* Add(int Width = 40, int Height = 20, QWidget* Parent = nullptr) {
        auto* Button = new TColorButtonMox(Parent != nullptr ? Parent : &Form);
        Button->setGeometry(0, 0, Width, Height);
        Button->SetColor(kFace);
        Button->SetColorDown(kDown);
        Button->SetOnMouseColor(kHover);
        return Button;
    }

    // Shows the form and makes it the active window so that focus is real.
    void Activate() {
        Form.resize(200, 100);
        Form.show();
        Form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    }

    // A plain top-level widget; it is shown only when Activate is called.
    QWidget Form;
};

// A button joins the same group only when it has the same parent and the same group index.
TEST_F(ColorButtonTest, PressingOneButtonOfAGroupReleasesTheOthersOnTheSameParentOnly) {
    QWidget OtherParent;
    TColorButtonMox* First = Add();
    TColorButtonMox* Second = Add();
    TColorButtonMox* Third = Add();
    TColorButtonMox* OtherGroup = Add();
    // Same group index but a different parent, so presses in Form's group must leave it alone.
    TColorButtonMox* Elsewhere = Add(40, 20, &OtherParent);
    for (TColorButtonMox* Button : {First, Second, Third, Elsewhere})
        Button->SetGroupIndex(1);
    OtherGroup->SetGroupIndex(2);

    // Second is pressed first so that pressing First afterwards must release it; OtherGroup and
    // Elsewhere are pressed before First to prove First's press skips them.
    Second->SetDown(true);
    OtherGroup->SetDown(true);
    Elsewhere->SetDown(true);
    First->SetDown(true);
    EXPECT_TRUE(First->Down());
    EXPECT_FALSE(Second->Down());
    EXPECT_FALSE(Third->Down());
    EXPECT_TRUE(OtherGroup->Down());
    EXPECT_TRUE(Elsewhere->Down());

    // Releasing presses nobody: the group may have no pressed button.
    First->SetDown(false);
    EXPECT_FALSE(First->Down() || Second->Down() || Third->Down());

    // Pressing a button that is pressed already releases nobody, even a
    // button that joined the group while pressed.
    First->SetDown(true);
    // Third leaves the group to be pressed without releasing First, then rejoins while still
    // pressed; pressing the already pressed First must not release it.
    Third->SetGroupIndex(3);
    Third->SetDown(true);
    Third->SetGroupIndex(1);
    First->SetDown(true);
    EXPECT_TRUE(First->Down());
    EXPECT_TRUE(Third->Down());
}

TEST_F(ColorButtonTest, DownStaysOnButtonsOutsideAGroup) {
    TColorButtonMox* First = Add();
    TColorButtonMox* Second = Add();
    // A parentless button has no siblings, so its group index alone cannot release anything.
    TColorButtonMox Orphan;
    Orphan.SetGroupIndex(1);

    // First and Second keep the index they were given by Add, which is never set here, so each
    // stays down.
    First->SetDown(true);
    Second->SetDown(true);
    Orphan.SetDown(true);
    EXPECT_TRUE(First->Down());
    EXPECT_TRUE(Second->Down());
    EXPECT_TRUE(Orphan.Down());

    // A click does not change Down.
    QSignalSpy Clicks(First, &QAbstractButton::clicked);
    Send(*First, QEvent::MouseButtonPress, Qt::LeftButton);
    Send(*First, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(Clicks.count(), 1);
    EXPECT_TRUE(First->Down());
}

// The face of a 40 x 20 button. With the 3D frame the face starts at (3, 3)
// and its inner edge runs down column 37; pressed, the face moves one pixel
// right and down, leaving the frame's interior colour at (3, 3) and covering
// column 37. The flat face fills everything inside a one-pixel outline.
TEST_F(ColorButtonTest, FaceFollowsDownMouseAndHover) {
    struct Probe {
        int X, Y;
        TColor Expected;
    };
    struct Case {
        const char* Name;
        bool Frame3D;
        std::function<void(TColorButtonMox&)> Act;
        std::vector<Probe> Probes;
    };
    auto Nothing = [](TColorButtonMox&) {};
    auto Hover = [](TColorButtonMox& B) { Enter(B); };
    auto HoverAndLeave = [](TColorButtonMox& B) {
        Enter(B);
        Leave(B);
    };
    auto SetDown = [](TColorButtonMox& B) { B.SetDown(true); };
    auto HoverDown = [](TColorButtonMox& B) {
        Enter(B);
        B.SetDown(true);
    };
    auto MouseHeld = [](TColorButtonMox& B) { Send(B, QEvent::MouseButtonPress, Qt::LeftButton); };
    auto FramedDown = [](TColorButtonMox& B) {
        B.SetFramed(true);
        B.SetDown(true);
    };
    auto FramedFlat = [](TColorButtonMox& B) { B.SetFramed(true); };

    // Each case names the frame style, an action applied to a fresh button, and the pixels to
    // check afterwards.
    const std::vector<Case> Cases = {
        {"3D normal", true, Nothing, {{3, 3, kFace}, {37, 10, clBtnShadow}}},
        {"3D hover", true, Hover, {{3, 3, kHover}}},
        {"3D hover then leave", true, HoverAndLeave, {{3, 3, kFace}}},
        {"3D down", true, SetDown, {{3, 3, clBtnFace}, {4, 4, kDown}, {37, 10, kDown}}},
        {"3D down while hovered", true, HoverDown, {{4, 4, kDown}}},
        {"3D mouse held", true, MouseHeld, {{3, 3, clBtnFace}, {4, 4, kDown}, {37, 10, kDown}}},
        {"3D framed down", true, FramedDown, {{0, 0, clBtnShadow}, {4, 4, kDown}}},
        {"flat normal", false, Nothing, {{0, 0, clBtnShadow}, {1, 1, kFace}}},
        {"flat framed is not framed", false, FramedFlat, {{0, 0, clBtnShadow}, {1, 1, kFace}}},
        {"flat hover", false, Hover, {{1, 1, kHover}}},
        {"flat down", false, SetDown, {{0, 0, clBtnShadow}, {1, 1, kDown}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Earlier buttons stay on Form, but Draw renders only this one, so they do not affect the
        // probes.
        TColorButtonMox* Button = Add();
        Button->SetFrame3D(C.Frame3D);
        C.Act(*Button);
        const QImage Image = Draw(*Button);
        // The expected colour goes through ColorToRGB so that symbolic system colours compare as
        // RGB values.
        for (const Probe& P : C.Probes)
            EXPECT_EQ(At(Image, P.X, P.Y), ColorToRGB(P.Expected)) << "at " << P.X << "," << P.Y;
    }
}

TEST_F(ColorButtonTest, FramedDrawsTheWindowFrameAroundThe3DButton) {
    TColorButtonMox* Plain = Add();
    TColorButtonMox* Framed = Add();
    Framed->SetFramed(true);
    // The plain button is checked at the same corner to show that the window-frame colour comes
    // from Framed.
    EXPECT_EQ(At(Draw(*Framed), 0, 0), ColorToRGB(clWindowFrame));
    EXPECT_NE(At(Draw(*Plain), 0, 0), ColorToRGB(clWindowFrame));
}

// Focus draws an outer frame (window-frame colour with the 3D frame, grey
// when flat) and, when the button itself has the focus, a dotted rectangle
// 4 pixels inside its edge. A default button is the active one while a control
// that is no button has the focus: it shows the frame but not the dots.
TEST_F(ColorButtonTest, FocusFramesFollowTheFocus) {
    struct Case {
        const char* Name;
        bool Frame3D;
        bool SelectFocused;
        bool ViaDefault;
        TColor Frame; // expected at (0, 0); clNone: no focus frame
        bool Dots;
    };
    // A literal RGB grey rather than a system colour, so it is compared without ColorToRGB.
    const TColor Grey = 0x808080;
    const std::vector<Case> Cases = {
        {"3D", true, true, false, clWindowFrame, true},
        {"flat", false, true, false, Grey, true},
        {"3D, select focused off", true, false, false, clNone, false},
        {"flat, select focused off", false, false, false, clNone, false},
        {"3D default button", true, true, true, clWindowFrame, false},
    };
    // Activate runs before Editor is created, so Editor must be shown explicitly: children added
    // to a visible widget start hidden.
    Activate();
    auto* Editor = new QLineEdit(&Form);
    Editor->setGeometry(0, 60, 80, 20);
    Editor->show();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TColorButtonMox* Button = Add();
        Button->SetFrame3D(C.Frame3D);
        Button->SetSelectFocused(C.SelectFocused);
        Button->SetOnMouseColor(kFace); // the pointer may rest on the shown button
        Button->show();
        const TColor Face = ColorToRGB(kFace);
        // The dots invert each channel of the face, so they show up on any face colour.
        const TColor Dotted = Face ^ 0xFFFFFF;

        // Taken before any focus change, as the baseline that the focused and unfocused pictures
        // are compared against.
        const QImage Before = Draw(*Button);
        EXPECT_NE(At(Before, 0, 0), ColorToRGB(clWindowFrame));
        EXPECT_NE(At(Before, 0, 0), Grey);
        EXPECT_EQ(At(Before, 4, 4), Face);

        // The default-button case gives focus to the editor, so the button shows the focus frame
        // while not holding the focus itself.
        if (C.ViaDefault) {
            Button->setDefault(true);
            Editor->setFocus();
            ASSERT_TRUE(Editor->hasFocus());
        } else {
            Button->setFocus();
            ASSERT_TRUE(Button->hasFocus());
        }
        const QImage Focused = Draw(*Button);
        if (C.Frame != clNone)
            EXPECT_EQ(At(Focused, 0, 0), ColorToRGB(C.Frame));
        else
            EXPECT_EQ(At(Focused, 0, 0), At(Before, 0, 0));
        EXPECT_EQ(At(Focused, 4, 4), C.Dots ? Dotted : Face);
        // The pixel next to the dot is still the face, which tells a dotted line apart from a
        // solid one.
        EXPECT_EQ(At(Focused, 5, 4), Face);

        // Focus on another button: nothing of the focus look stays.
        TColorButtonMox* Other = Add();
        Other->move(100, 0);
        Other->show();
        Other->setFocus();
        ASSERT_TRUE(Other->hasFocus());
        const QImage After = Draw(*Button);
        EXPECT_EQ(At(After, 0, 0), At(Before, 0, 0));
        EXPECT_EQ(At(After, 4, 4), Face);
        // Both buttons are deleted so the next case starts with no leftover focus holder.
        delete Other;
        delete Button;
    }
}

TEST_F(ColorButtonTest, DoubleClickGivesTwoClicks) {
    using Step = std::pair<QEvent::Type, Qt::MouseButton>;
    constexpr auto Press = QEvent::MouseButtonPress;
    constexpr auto Release = QEvent::MouseButtonRelease;
    constexpr auto Double = QEvent::MouseButtonDblClick;
    struct Case {
        const char* Name;
        std::vector<Step> Events;
        int Clicks;
        int Downs;
    };
    const std::vector<Case> Cases = {
        // Qt delivers the second press and then the double click.
        {"press before the double click",
         {{Press, Qt::LeftButton},
          {Release, Qt::LeftButton},
          {Press, Qt::LeftButton},
          {Double, Qt::LeftButton},
          {Release, Qt::LeftButton}},
         2,
         2},
        // A double click that stands for the second press.
        {"double click in place of the press",
         {{Press, Qt::LeftButton},
          {Release, Qt::LeftButton},
          {Double, Qt::LeftButton},
          {Release, Qt::LeftButton}},
         2,
         2},
        {"right button",
         {{Press, Qt::RightButton},
          {Release, Qt::RightButton},
          {Double, Qt::RightButton},
          {Release, Qt::RightButton}},
         0,
         2},
    };
    // Downs counts OnMouseDown, which fires for any press, while Clicks counts the left-button
    // clicked signal; the right-button case therefore has downs but no clicks.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TColorButtonMox* Button = Add();
        QSignalSpy Clicks(Button, &QAbstractButton::clicked);
        QSignalSpy Downs(Button, &TColorButtonMox::OnMouseDown);
        for (const auto& [Type, MouseButton] : C.Events)
            Send(*Button, Type, MouseButton);
        EXPECT_EQ(Clicks.count(), C.Clicks);
        EXPECT_EQ(Downs.count(), C.Downs);
        // No press is left pending after the last release, whichever way the second press arrived.
        EXPECT_FALSE(Button->isDown());
    }
}

// An enabled caption sits where its layout says in the font's colour; a
// disabled one is embossed (highlight and shadow colours) and centred.
TEST_F(ColorButtonTest, DisabledCaptionIsEmbossedAndCentred) {
    struct Case {
        bool Enabled;
        TCaptionLayout Layout;
    };
    // The disabled ClRight case checks that centring overrides the layout, not just that left and
    // centre look alike.
    for (const Case C : {Case{true, TColorButtonMox::ClLeft}, Case{false, TColorButtonMox::ClLeft},
                         Case{false, TColorButtonMox::ClRight}}) {
        SCOPED_TRACE(::testing::Message() << "enabled " << C.Enabled << ", layout " << C.Layout);
        TColorButtonMox* Button = Add(90, 24);
        TFont Font;
        Font.setName(QStringLiteral("DejaVu Sans"));
        Font.setSize(10);
        // Without antialiasing, glyph pixels are only the pen colours, so the presence of black,
        // highlight or shadow can be tested exactly.
        Font.Font.setStyleStrategy(QFont::NoAntialias);
        Font.Color = clBlack;
        Button->SetFont(Font);
        Button->SetCaption(QStringLiteral("Wg"));
        Button->SetCaptionLayout(C.Layout);
        Button->setEnabled(C.Enabled);

        const QImage Image = Draw(*Button);
        // The area inside the 3D frame of a 90 x 24 button: 90 - 3 - 3 = 84 wide and 24 - 3 - 3 =
        // 18 high.
        const QRect Face(3, 3, 84, 18);
        const QRect Text = BoundsNot(Image, ColorToRGB(kFace), Face);
        ASSERT_FALSE(Text.isEmpty());
        const int LeftGap = Text.left() - Face.left();
        const int RightGap = Face.right() - Text.right();
        const bool HasBlack = !Bounds(Image, clBlack, Face).isEmpty();
        const bool HasHighlight = !Bounds(Image, ColorToRGB(clBtnHighlight), Face).isEmpty();
        const bool HasShadow = !Bounds(Image, ColorToRGB(clBtnShadow), Face).isEmpty();
        if (C.Enabled) {
            EXPECT_LE(LeftGap, 2);
            EXPECT_GT(RightGap, 40);
            EXPECT_TRUE(HasBlack);
            EXPECT_FALSE(HasHighlight || HasShadow);
        } else {
            // Centred means the gaps on both sides differ by at most 2 pixels.
            EXPECT_NEAR(LeftGap, RightGap, 2);
            EXPECT_FALSE(HasBlack);
            EXPECT_TRUE(HasHighlight && HasShadow);
        }
    }
}

// A 33 x 20 button with a 16 x 16 picture. Unstretched pictures keep their
// place when pressed; stretched ones fill the face and move with it.
TEST_F(ColorButtonTest, PicturePlacement) {
    struct Case {
        const char* Name;
        bool Stretch;
        TPictureLayout Layout;
        bool Down;
        bool Transparent;
        QRect Expected;
    };
    // With a 16-pixel picture in a 33 x 20 button, centring gives x = 8 and y = 2; right alignment
    // puts x at 15. The stretched face is 33 - 6 = 27 by 20 - 6 = 14, and it shifts to (4,4) when
    // pressed.
    const std::vector<Case> Cases = {
        {"center right", false, TColorButtonMox::PLCenterRight, false, false, {15, 2, 16, 16}},
        {"center right, down", false, TColorButtonMox::PLCenterRight, true, false, {15, 2, 16, 16}},
        {"center", false, TColorButtonMox::PLCenter, false, false, {8, 2, 16, 16}},
        {"center top", false, TColorButtonMox::PLCenterTop, false, false, {8, 3, 16, 16}},
        {"center left", false, TColorButtonMox::PLCenterLeft, true, false, {3, 2, 16, 16}},
        {"stretched", true, TColorButtonMox::PLCenterTop, false, false, {3, 3, 27, 14}},
        {"stretched, down", true, TColorButtonMox::PLCenterTop, true, false, {4, 4, 27, 14}},
        // The white left half is transparent: only the right half shows.
        {"transparent", false, TColorButtonMox::PLCenterRight, false, true, {23, 2, 8, 16}},
    };
    QPixmap Picture(16, 16);
    Picture.fill(toQColor(kPicture));
    // The copy shares its data with Picture until it is painted on, so filling it leaves Picture
    // fuchsia.
    QPixmap HalfWhite = Picture;
    {
        // The inner scope ends the painter before HalfWhite is used.
        QPainter Painter(&HalfWhite);
        Painter.fillRect(0, 0, 8, 16, Qt::white);
    }
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TColorButtonMox* Button = Add(33, 20);
        Button->SetPicture(C.Transparent ? HalfWhite : Picture);
        Button->SetStretchPicture(C.Stretch);
        Button->SetPictureLayout(C.Layout);
        Button->SetTransparent(C.Transparent);
        Button->SetDown(C.Down);
        const QImage Image = Draw(*Button);
        EXPECT_EQ(Bounds(Image, kPicture, Image.rect()), C.Expected);
        // The white half of the transparent picture must never be drawn, at any placement.
        EXPECT_TRUE(Bounds(Image, clWhite, QRect(15, 3, 8, 14)).isEmpty());
    }
}

TEST_F(ColorButtonTest, OnDrawButtonPaintsOverTheFaceWithItsRectangleAndState) {
    TColorButtonMox* Button = Add(33, 20);
    Button->SetCaption(QStringLiteral("X"));
    Button->SetDown(true);
    Button->setEnabled(false);
    QRect Seen;
    TOwnerDrawState SeenState;
    // The callback fills the rectangle it receives, so the test can check that the pixels it
    // covers match that rectangle exactly.
    Button->SetOnDrawButton(
        [&](TColorButtonMox* Control, QPainter& Canvas, const QRect& R, TOwnerDrawState State) {
            EXPECT_EQ(Control, Button);
            Seen = R;
            SeenState = State;
            Canvas.fillRect(R, toQColor(kPicture));
        });
    const QImage Image = Draw(*Button);
    // Pressed, the face area has moved one pixel right and down, the same rectangle as the
    // stretched, pressed picture.
    EXPECT_EQ(Seen, QRect(4, 4, 27, 14));
    EXPECT_TRUE(SeenState.testFlag(TColorButtonMox::odDisabled));
    EXPECT_FALSE(SeenState.testFlag(TColorButtonMox::odFocused));
    // Drawn after the caption: nothing of it shows through.
    EXPECT_EQ(Bounds(Image, kPicture, Image.rect()), Seen);
}

// Forms, the language file and the settings reach the properties by name.
TEST_F(ColorButtonTest, PropertiesAreReachableByTheirNames) {
    TColorButtonMox* Button = Add();
    TFont Font;
    Font.setSize(12);
    Font.Color = clNavy;
    EXPECT_TRUE(Button->setProperty("Caption", QStringLiteral("F1")));
    // Enum properties take the key name as a string, which Qt's meta-object converts to the value.
    EXPECT_TRUE(Button->setProperty("CaptionLayout", QStringLiteral("ClBottom")));
    EXPECT_TRUE(Button->setProperty("PictureLayout", QStringLiteral("PLCenter")));
    EXPECT_TRUE(Button->setProperty("Color", clRed));
    EXPECT_TRUE(Button->setProperty("GroupIndex", 7));
    EXPECT_TRUE(Button->setProperty("Down", true));
    EXPECT_TRUE(Button->setProperty("Font", QVariant::fromValue(Font)));
    EXPECT_TRUE(Button->setProperty("Hint", QStringLiteral("Send F1")));
    EXPECT_TRUE(Button->setProperty("Tag", 555));
    EXPECT_TRUE(Button->setProperty("Width", 75));

    EXPECT_EQ(Button->text(), QStringLiteral("F1"));
    EXPECT_EQ(Button->CaptionLayout(), TColorButtonMox::ClBottom);
    EXPECT_EQ(Button->PictureLayout(), TColorButtonMox::PLCenter);
    EXPECT_EQ(Button->Color(), clRed);
    EXPECT_EQ(Button->GroupIndex(), 7);
    EXPECT_TRUE(Button->Down());
    EXPECT_EQ(Button->property("Font").value<TFont>().Color, clNavy);
    // Setting the Font property also changes the widget's own QFont.
    EXPECT_EQ(Button->font().pointSize(), 12);
    EXPECT_EQ(Button->property("Tag").toInt(), 555);
    EXPECT_EQ(Button->width(), 75);

    // The hint shows only with ShowHint.
    EXPECT_TRUE(Button->toolTip().isEmpty());
    Button->setProperty("ShowHint", true);
    EXPECT_EQ(Button->toolTip(), QStringLiteral("Send F1"));
}

// A click on a button, in the tab order or not, leaves the focus in the editor:
// what is typed after it goes on into the editor. Tab still reaches a button
// in the tab order.
TEST_F(ColorButtonTest, AClickLeavesTheKeyboardFocusWhereItWas) {
    auto* Editor = new QLineEdit(&Form);
    Editor->setGeometry(0, 40, 100, 20);
    TColorButtonMox* InTabOrder = Add();
    TColorButtonMox* OffTabOrder = Add();
    OffTabOrder->move(50, 0);
    OffTabOrder->SetTabStop(false);
    // Activate runs after all widgets exist, so showing the form shows them as well.
    Activate();
    Editor->setFocus();
    QTest::keyClicks(Editor, QStringLiteral("AAA "));
    for (TColorButtonMox* Button : {InTabOrder, OffTabOrder}) {
        QSignalSpy Clicked(Button, &QAbstractButton::clicked);
        QTest::mouseClick(Button, Qt::LeftButton);
        EXPECT_EQ(Clicked.count(), 1);
        EXPECT_TRUE(Editor->hasFocus());
    }
    // The keys go to whichever widget has the focus, so the editor ends with the full text only if
    // neither click took the focus away.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("BBB [RX]"));
    EXPECT_EQ(Editor->text(), QStringLiteral("AAA BBB [RX]"));

    EXPECT_TRUE(InTabOrder->TabStop());
    EXPECT_FALSE(OffTabOrder->TabStop());
    // Tab order follows creation order: Editor comes first, then InTabOrder, while OffTabOrder is
    // left out of the order.
    QTest::keyClick(Editor, Qt::Key_Tab);
    EXPECT_TRUE(InTabOrder->hasFocus());
}

} // namespace
