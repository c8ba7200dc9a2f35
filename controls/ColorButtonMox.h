#pragma once
// TColorButtonMox: the system's push button. It paints itself completely: a
// face colour of its own for the normal, hovered and pressed looks, a sticky
// pressed state (Down) shared in radio-like groups among its siblings, an
// optional picture, a choice of caption placement, a 3D or a flat frame, an
// optional focus frame, and a hook called after painting. A click leaves the
// keyboard focus where it was (typing goes on in the send window); only Tab
// gives a button the focus.

#include "Utils/Colors.h"
#include "Utils/FontValue.h"
#include "controls/TagHolder.h"

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <functional>

class QPainter;

class TColorButtonMox : public QPushButton, public TagHolder {
    Q_OBJECT

    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool SelectFocused READ SelectFocused WRITE SetSelectFocused)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TColor ColorDown READ ColorDown WRITE SetColorDown)
    Q_PROPERTY(TColor OnMouseColor READ OnMouseColor WRITE SetOnMouseColor)
    Q_PROPERTY(std::uint16_t GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool StretchPicture READ StretchPicture WRITE SetStretchPicture)
    Q_PROPERTY(TCaptionLayout CaptionLayout READ CaptionLayout WRITE SetCaptionLayout)
    Q_PROPERTY(TPictureLayout PictureLayout READ PictureLayout WRITE SetPictureLayout)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(TColor TransparentColor READ TransparentColor WRITE SetTransparentColor)
    Q_PROPERTY(bool Frame3D READ Frame3D WRITE SetFrame3D)
    Q_PROPERTY(bool Framed READ Framed WRITE SetFramed)

    // The button's own properties under the names the forms and the settings use.
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(TFont Font READ Font WRITE SetFont)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool Default READ isDefault WRITE setDefault)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(int Left READ x WRITE SetLeft)
    Q_PROPERTY(int Top READ y WRITE SetTop)
    Q_PROPERTY(int Width READ width WRITE SetWidth)
    Q_PROPERTY(int Height READ height WRITE SetHeight)

public:
    // Where the caption sits in the face.
    enum TCaptionLayout { ClCenter, ClTop, ClLeft, ClRight, ClBottom };
    Q_ENUM(TCaptionLayout)

    // Where an unstretched picture sits.
    enum TPictureLayout { PLCenterTop, PLCenterBottom, PLCenterLeft, PLCenterRight, PLCenter };
    Q_ENUM(TPictureLayout)

    // The owner-draw state of one paint, one member per state bit.
    enum TOwnerDrawStateItem {
        odSelected = 0x1,
        odGrayed = 0x2,
        odDisabled = 0x4,
        odChecked = 0x8,
        odFocused = 0x10,
        odDefault = 0x20,
        odHotLight = 0x40,
        odInactive = 0x80,
        odNoAccel = 0x100,
        odNoFocusRect = 0x200,
        odReserved1 = 0x400,
        odReserved2 = 0x800,
        odComboBoxEdit = 0x1000,
    };
    Q_DECLARE_FLAGS(TOwnerDrawState, TOwnerDrawStateItem)
    Q_FLAG(TOwnerDrawState)

    // Called after the caption is drawn, with the painter of the paint, the
    // face rectangle (after the frame and the pressed offset) and the state.
    using TDrawButtonEvent = std::function<void(TColorButtonMox* Control, QPainter& Canvas,
                                                const QRect& Rect, TOwnerDrawState State)>;

    explicit TColorButtonMox(QWidget* AOwner = nullptr);
    ~TColorButtonMox() override;

    const TDrawButtonEvent& OnDrawButton() const { return FOnDrawButton; }
    void SetOnDrawButton(TDrawButtonEvent Value) { FOnDrawButton = std::move(Value); }

    bool Down() const { return FDown; }
    void SetDown(bool Value);
    bool SelectFocused() const { return FSelectFocused; }
    void SetSelectFocused(bool Value) { FSelectFocused = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor ColorDown() const { return FColorDown; }
    void SetColorDown(TColor Value);
    TColor OnMouseColor() const { return FOnMouseColor; }
    void SetOnMouseColor(TColor Value) { FOnMouseColor = Value; }
    std::uint16_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(std::uint16_t Value) { FGroupIndex = Value; }
    QPixmap Picture() const { return FPicture; }
    void SetPicture(const QPixmap& Value);
    bool StretchPicture() const { return FStretchPicture; }
    void SetStretchPicture(bool Value);
    TCaptionLayout CaptionLayout() const { return FCaptionLayout; }
    void SetCaptionLayout(TCaptionLayout Value);
    TPictureLayout PictureLayout() const { return FPictureLayout; }
    void SetPictureLayout(TPictureLayout Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TColor TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor Value);
    bool Frame3D() const { return F3DFrame; }
    void SetFrame3D(bool Value);
    bool Framed() const { return FFramed; }
    void SetFramed(bool Value);

    QString Caption() const { return text(); }
    void SetCaption(const QString& Value) { setText(Value); }
    QString Hint() const { return FHint; }
    void SetHint(const QString& Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    // The widget's font with the text colour, pitch and character set kept beside it.
    TFont Font() const;
    void SetFont(const TFont& Value);
    bool Visible() const { return !isHidden(); }
    bool TabStop() const { return focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool Value);
    void SetLeft(int Value) { move(Value, y()); }
    void SetTop(int Value) { move(x(), Value); }
    void SetWidth(int Value) { resize(Value, height()); }
    void SetHeight(int Value) { resize(width(), Value); }

Q_SIGNALS:
    // Any mouse button pressed or released on the button (a click is clicked()).
    void OnMouseDown(TColorButtonMox* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                     int X, int Y);
    void OnMouseUp(TColorButtonMox* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                   int X, int Y);

protected:
    // Told whenever the focus moves in the window: True when this button is the
    // window's active button (it has the focus, or it is the default button
    // while a control that is no button has the focus).
    void SetButtonStyle(bool ADefault);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool IsActiveButton() const;
    TOwnerDrawState ItemState() const;
    QColor FaceColor(bool Pressed) const;
    void DrawButton3D(QPainter& Canvas, const QRect& Rect, TOwnerDrawState State);
    void DrawButtonFlat(QPainter& Canvas, const QRect& Rect, TOwnerDrawState State);
    // Picture, caption, the OnDrawButton hook and the dotted focus rectangle.
    void DrawContent(QPainter& Canvas, const QRect& R, const QRect& R0, TOwnerDrawState State);
    void DrawPicture(QPainter& Canvas, const QRect& R);
    void DrawCaption(QPainter& Canvas, const QRect& R, bool Disabled);
    void UpdateToolTip();

    bool FDown = false;
    bool FOnMouse = false;
    bool FSelectFocused = true;
    bool FFramed = false;
    TCaptionLayout FCaptionLayout = ClCenter;
    TPictureLayout FPictureLayout = PLCenterTop;
    QPixmap FPicture;
    bool FStretchPicture = true;
    bool IsFocused = false;
    TDrawButtonEvent FOnDrawButton;
    TColor FColor = clBtnFace;
    TColor FColorDown = clBtnFace;
    TColor FOnMouseColor = clBtnFace;
    bool FTransparent = false;
    TColor FTransparentColor = clWhite;
    std::uint16_t FGroupIndex = 0;
    bool F3DFrame = true;

    TFont FFont;
    QString FHint;
    bool FShowHint = false;
    // The mouse button of the last press: the double-click event that follows a
    // press of the same button is that press over again, not a new one.
    Qt::MouseButton FLastPress = Qt::NoButton;
    QMetaObject::Connection FFocusConnection;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TColorButtonMox::TOwnerDrawState)

using TCaptionLayout = TColorButtonMox::TCaptionLayout;
using TPictureLayout = TColorButtonMox::TPictureLayout;
using TOwnerDrawState = TColorButtonMox::TOwnerDrawState;
using TDrawButtonEvent = TColorButtonMox::TDrawButtonEvent;
