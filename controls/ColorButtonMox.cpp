#include "controls/ColorButtonMox.h"

#include <QApplication>
#include <QBitmap>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVector>

namespace {

QRect Shrink(const QRect& R) {
    return R.adjusted(1, 1, -1, -1);
}

// A one-pixel outline just inside R, interior untouched.
void Outline(QPainter& Canvas, const QRect& R, const QColor& Pen) {
    Canvas.fillRect(R.left(), R.top(), R.width(), 1, Pen);
    Canvas.fillRect(R.left(), R.top(), 1, R.height(), Pen);
    Canvas.fillRect(R.left(), R.bottom(), R.width(), 1, Pen);
    Canvas.fillRect(R.right(), R.top(), 1, R.height(), Pen);
}

// A one-pixel outline of R in Pen with the interior filled with Brush.
void FilledRectangle(QPainter& Canvas, const QRect& R, const QColor& Pen, const QColor& Brush) {
    Canvas.fillRect(R, Brush);
    Outline(Canvas, R, Pen);
}

// One ring of a 3D edge: top and left in one colour, bottom and right (drawn
// last, so they own the corners they share) in the other.
void EdgeRing(QPainter& Canvas, const QRect& R, TColor TopLeft, TColor BottomRight) {
    Canvas.fillRect(R.left(), R.top(), R.width(), 1, toQColor(TopLeft));
    Canvas.fillRect(R.left(), R.top(), 1, R.height(), toQColor(TopLeft));
    Canvas.fillRect(R.left(), R.bottom(), R.width(), 1, toQColor(BottomRight));
    Canvas.fillRect(R.right(), R.top(), 1, R.height(), toQColor(BottomRight));
}

// The system's push-button frame: a two-pixel raised edge, sunken when pushed,
// with the interior in the button-face colour. Returns the interior.
QRect PushButtonFrame(QPainter& Canvas, const QRect& R, bool Pushed) {
    if (Pushed) {
        EdgeRing(Canvas, R, clBtnShadow, clBtnHighlight);
        EdgeRing(Canvas, Shrink(R), cl3DDkShadow, cl3DLight);
    } else {
        EdgeRing(Canvas, R, clBtnHighlight, cl3DDkShadow);
        EdgeRing(Canvas, Shrink(R), cl3DLight, clBtnShadow);
    }
    const QRect Interior = Shrink(Shrink(R));
    Canvas.fillRect(Interior, toQColor(clBtnFace));
    return Interior;
}

// The dotted focus rectangle: every other pixel of R's outline inverted.
void DrawFocusRect(QPainter& Canvas, const QRect& R) {
    if (R.width() <= 0 || R.height() <= 0)
        return;
    QVector<QPoint> Dots;
    auto Dot = [&](int X, int Y) {
        if ((X - R.left() + Y - R.top()) % 2 == 0)
            Dots.append(QPoint(X, Y));
    };
    for (int X = R.left(); X <= R.right(); ++X) {
        Dot(X, R.top());
        if (R.bottom() != R.top())
            Dot(X, R.bottom());
    }
    for (int Y = R.top() + 1; Y < R.bottom(); ++Y) {
        Dot(R.left(), Y);
        if (R.right() != R.left())
            Dot(R.right(), Y);
    }
    Canvas.save();
    Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    Canvas.setPen(QPen(Qt::white, 0));
    Canvas.drawPoints(Dots.constData(), static_cast<int>(Dots.size()));
    Canvas.restore();
}

int CaptionFlags(TCaptionLayout Layout) {
    switch (Layout) {
    case TColorButtonMox::ClTop:
        return Qt::AlignHCenter | Qt::AlignTop;
    case TColorButtonMox::ClLeft:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case TColorButtonMox::ClRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TColorButtonMox::ClBottom:
        return Qt::AlignHCenter | Qt::AlignBottom;
    case TColorButtonMox::ClCenter:
        break;
    }
    return Qt::AlignCenter;
}

} // namespace

TColorButtonMox::TColorButtonMox(QWidget* AOwner) : QPushButton(AOwner) {
    // Like a toolbar button, a click never takes the keyboard focus from the
    // control the operator types into; Tab still reaches the button.
    setFocusPolicy(Qt::TabFocus);
    // The active-button state follows every focus move in the application.
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this,
                               [this](QWidget*, QWidget*) { SetButtonStyle(IsActiveButton()); });
}

TColorButtonMox::~TColorButtonMox() {
    // The base destructor moves the focus away, which must not reach this
    // half-destroyed button.
    disconnect(FFocusConnection);
}

void TColorButtonMox::SetDown(bool Value) {
    if (Value == FDown)
        return;
    if (Value && FGroupIndex > 0 && parentWidget() != nullptr) {
        for (QObject* Child : parentWidget()->children()) {
            auto* Other = qobject_cast<TColorButtonMox*>(Child);
            if (Other != nullptr && Other != this && Other->FGroupIndex == FGroupIndex)
                Other->SetDown(false);
        }
    }
    FDown = Value;
    repaint();
}

void TColorButtonMox::SetColor(TColor Value) {
    if (Value == FColor)
        return;
    FColor = Value;
    update();
}

void TColorButtonMox::SetColorDown(TColor Value) {
    FColorDown = Value;
    repaint();
}

void TColorButtonMox::SetPicture(const QPixmap& Value) {
    FPicture = Value;
    repaint();
}

void TColorButtonMox::SetStretchPicture(bool Value) {
    FStretchPicture = Value;
    repaint();
}

void TColorButtonMox::SetCaptionLayout(TCaptionLayout Value) {
    FCaptionLayout = Value;
    repaint();
}

void TColorButtonMox::SetPictureLayout(TPictureLayout Value) {
    FPictureLayout = Value;
    repaint();
}

void TColorButtonMox::SetTransparent(bool Value) {
    FTransparent = Value;
    repaint();
}

void TColorButtonMox::SetTransparentColor(TColor Value) {
    FTransparentColor = Value;
    repaint();
}

void TColorButtonMox::SetFrame3D(bool Value) {
    if (Value == F3DFrame)
        return;
    F3DFrame = Value;
    repaint();
}

void TColorButtonMox::SetFramed(bool Value) {
    if (Value == FFramed)
        return;
    FFramed = Value;
    repaint();
}

void TColorButtonMox::SetHint(const QString& Value) {
    FHint = Value;
    UpdateToolTip();
}

void TColorButtonMox::SetShowHint(bool Value) {
    FShowHint = Value;
    UpdateToolTip();
}

void TColorButtonMox::UpdateToolTip() {
    setToolTip(FShowHint ? FHint : QString());
}

TFont TColorButtonMox::Font() const {
    TFont Result = FFont;
    Result.Font = font();
    return Result;
}

void TColorButtonMox::SetFont(const TFont& Value) {
    FFont = Value;
    setFont(Value.Font);
    update();
}

void TColorButtonMox::SetTabStop(bool Value) {
    // Clicks never give a button the focus, whether it is in the tab order or not.
    setFocusPolicy(Value ? Qt::TabFocus : Qt::NoFocus);
}

void TColorButtonMox::SetButtonStyle(bool ADefault) {
    if (ADefault == IsFocused)
        return;
    IsFocused = ADefault;
    repaint();
}

bool TColorButtonMox::IsActiveButton() const {
    // The window's focus widget is kept while the window is inactive, like the
    // active control of a form.
    const QWidget* Active = window()->focusWidget();
    if (Active == this)
        return true;
    return isDefault() && Active != nullptr &&
           qobject_cast<const QAbstractButton*>(Active) == nullptr;
}

TColorButtonMox::TOwnerDrawState TColorButtonMox::ItemState() const {
    TOwnerDrawState State;
    State.setFlag(odSelected, isDown());
    State.setFlag(odDisabled, !isEnabled());
    State.setFlag(odFocused, hasFocus());
    State.setFlag(odDefault, isDefault());
    return State;
}

QColor TColorButtonMox::FaceColor(bool Pressed) const {
    if (Pressed)
        return toQColor(FColorDown);
    return toQColor(FOnMouse ? FOnMouseColor : FColor);
}

void TColorButtonMox::paintEvent(QPaintEvent*) {
    QPainter Canvas(this);
    Canvas.setFont(font());
    if (F3DFrame)
        DrawButton3D(Canvas, rect(), ItemState());
    else
        DrawButtonFlat(Canvas, rect(), ItemState());
}

void TColorButtonMox::DrawButton3D(QPainter& Canvas, const QRect& Rect, TOwnerDrawState State) {
    const bool Pressed = FDown || State.testFlag(odSelected);
    const bool FocusState = State.testFlag(odFocused);
    QRect R = Rect;

    if (FSelectFocused && (IsFocused || FocusState)) {
        Outline(Canvas, R, toQColor(clWindowFrame));
        R = Shrink(R);
    }
    if (Pressed) {
        FilledRectangle(Canvas, R, toQColor(clBtnShadow), toQColor(FColor));
        R = PushButtonFrame(Canvas, Shrink(R), true);
        R.translate(1, 1);
    } else {
        if (FFramed)
            Outline(Canvas, R, toQColor(clWindowFrame));
        R = PushButtonFrame(Canvas, Shrink(R), false);
    }
    Canvas.fillRect(R, FaceColor(Pressed));
    DrawContent(Canvas, R, Rect, State);
}

void TColorButtonMox::DrawButtonFlat(QPainter& Canvas, const QRect& Rect, TOwnerDrawState State) {
    const bool Pressed = FDown || State.testFlag(odSelected);
    const bool FocusState = State.testFlag(odFocused);
    QRect R = Rect;

    if (FSelectFocused && (IsFocused || FocusState)) {
        Outline(Canvas, R, QColor(0x80, 0x80, 0x80));
        R = Shrink(R);
    }
    FilledRectangle(Canvas, R, toQColor(clBtnShadow), FaceColor(Pressed));
    R = Shrink(R);
    if (Pressed)
        R.translate(1, 1);
    DrawContent(Canvas, R, Rect, State);
}

void TColorButtonMox::DrawContent(QPainter& Canvas, const QRect& R, const QRect& R0,
                                  TOwnerDrawState State) {
    if (!FPicture.isNull())
        DrawPicture(Canvas, R);
    DrawCaption(Canvas, R, State.testFlag(odDisabled));
    if (FOnDrawButton)
        FOnDrawButton(this, Canvas, R, State);
    if (FSelectFocused && IsFocused && State.testFlag(odFocused))
        DrawFocusRect(Canvas, R0.adjusted(4, 4, -4, -4));
}

void TColorButtonMox::DrawPicture(QPainter& Canvas, const QRect& R) {
    QPixmap Bitmap = FPicture;
    if (FTransparent)
        Bitmap.setMask(Bitmap.createMaskFromColor(toQColor(FTransparentColor), Qt::MaskInColor));
    if (FStretchPicture) {
        Canvas.drawPixmap(R, Bitmap);
        return;
    }
    // An unstretched picture keeps its place when the button is pressed.
    const int W = width();
    const int H = height();
    const int GW = Bitmap.width();
    const int GH = Bitmap.height();
    QPoint At;
    switch (FPictureLayout) {
    case PLCenterTop:
        At = QPoint(W / 2 - GW / 2, 3);
        break;
    case PLCenterBottom:
        At = QPoint(W / 2 - GW / 2, H - (GH + 2));
        break;
    case PLCenterLeft:
        At = QPoint(3, H / 2 - GH / 2);
        break;
    case PLCenterRight:
        At = QPoint(W - (GW + 2), H / 2 - GH / 2);
        break;
    case PLCenter:
        At = QPoint(W / 2 - GW / 2, H / 2 - GH / 2);
        break;
    }
    Canvas.drawPixmap(At, Bitmap);
}

void TColorButtonMox::DrawCaption(QPainter& Canvas, const QRect& R, bool Disabled) {
    const QString Text = text();
    if (Text.isEmpty())
        return;
    const int Flags = Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (!Disabled) {
        Canvas.setPen(toQColor(FFont.Color));
        Canvas.drawText(R, Flags | CaptionFlags(FCaptionLayout), Text);
        return;
    }
    // Disabled: embossed (a highlight copy one pixel down and right under a
    // shadow copy) and always centred, whatever the caption layout.
    const QSize Size = QFontMetrics(Canvas.font()).size(Flags, Text);
    const QRect At(R.left() + (R.width() - Size.width()) / 2,
                   R.top() + (R.height() - Size.height()) / 2, Size.width(), Size.height());
    Canvas.setPen(toQColor(clBtnHighlight));
    Canvas.drawText(At.translated(1, 1), Flags, Text);
    Canvas.setPen(toQColor(clBtnShadow));
    Canvas.drawText(At, Flags, Text);
}

void TColorButtonMox::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    FOnMouse = true;
    repaint();
}

void TColorButtonMox::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    FOnMouse = false;
    repaint();
}

void TColorButtonMox::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
}

void TColorButtonMox::mousePressEvent(QMouseEvent* event) {
    if (event->type() == QEvent::MouseButtonPress)
        FLastPress = event->button();
    const QPoint At = event->position().toPoint();
    Q_EMIT OnMouseDown(this, event->button(), event->modifiers(), At.x(), At.y());
    QPushButton::mousePressEvent(event);
    // Every button's press belongs to the button, not to its parent.
    event->accept();
}

void TColorButtonMox::mouseReleaseEvent(QMouseEvent* event) {
    FLastPress = Qt::NoButton;
    const QPoint At = event->position().toPoint();
    Q_EMIT OnMouseUp(this, event->button(), event->modifiers(), At.x(), At.y());
    QPushButton::mouseReleaseEvent(event);
    event->accept();
}

void TColorButtonMox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click presses the button again, so a double
    // click gives two clicks. Where the press itself came just before (as Qt
    // delivers it), that press has done the job already.
    if (event->button() == FLastPress) {
        event->accept();
        return;
    }
    mousePressEvent(event);
}
