#pragma once
// TEditMox: the send window. A multi-line editor over EditMoxModel that
// paints its attributed text itself through an off-screen line bitmap, with
// its own caret, frame and scroll bars, and answers the keyboard, the mouse
// and the clipboard. Every edit goes through the model and its read-only
// prefix; every position goes through the geometry helpers below.
//
// Rectangles are in the widget's coordinates. ClientRect is the widget less
// the frame; the scroll bars sit at its right and bottom edge;
// EditorClientRect is what they leave; EditorTextRect is that less the
// margins, the area the lines are laid out in.

#include "controls/EditMoxModel.h"
#include "controls/VirtualKeys.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QMenu;
class QScrollBar;
class QTimer;

class TEditMox : public QWidget, public EditMoxModel {
    Q_OBJECT

    Q_PROPERTY(TFont Font READ Font WRITE SetFont)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(Vcl::TEditCharCase CharCase READ CharCase WRITE SetCharCase)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(int MaxCount READ MaxCount WRITE SetMaxCount)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(Vcl::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(TColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)
    Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool OverShadowNotActive READ OverShadowNotActive WRITE SetOverShadowNotActive)
    Q_PROPERTY(
        Vcl::TVerticalAlignment VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)
    Q_PROPERTY(Vcl::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_PROPERTY(bool ShowCaret READ ShowCaret WRITE SetShowCaret)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

public:
    using TEditNotifyEvent = std::function<void(TEditMox* Sender)>;
    // Key is the virtual-key code; a handler that sets it to 0 cancels the key.
    using TKeyEvent = std::function<void(TEditMox* Sender, std::uint16_t& Key, TShiftState Shift)>;
    // A handler that sets Key to 0 cancels the character.
    using TKeyPressEvent = std::function<void(TEditMox* Sender, QChar& Key)>;
    using TMouseEvent = std::function<void(TEditMox* Sender, Qt::MouseButton Button,
                                           TShiftState Shift, int X, int Y)>;
    using TMouseMoveEvent = std::function<void(TEditMox* Sender, TShiftState Shift, int X, int Y)>;

    explicit TEditMox(QWidget* AOwner = nullptr);
    ~TEditMox() override;

    // Geometry.
    QRect ClientRect() const;
    QRect EditorClientRect() const;
    QRect EditorTextRect() const override;
    QMargins Margins() const { return FMargins; }
    void SetMargins(const QMargins& Value);
    // Lines drawn: the visible line count, at most the line count, at least 1.
    int VisibleRowCount() const;
    // Top of the first visible line, after the vertical alignment.
    int TextTop() const;
    int LineToY(int Line) const;
    // The line at Y; the lowest quarter of a row counts to the row below.
    int YToLine(int Y) const;
    int CharToX(int Column, int Line) const;
    int XToChar(int X, int Line) const;
    void MouseToCursor(int X, int Y, int& CursorX, int& CursorY) const;
    void CursorToMouse(int CursorX, int CursorY, int& X, int& Y) const;

    // Run the Home and the End key through KeyDown, OnKeyDown included.
    void ScrollToLeft();
    void ScrollToRight();

    // Clipboard text: SelText out, inserted over the selection in.
    void CopyToClipboard();
    // With OnPasteFromClipboard assigned, the handler gets the text instead.
    void PasteFromClipboard();
    // A selection that starts in the read-only prefix is copied but stays.
    void CutToClipboard();

    // The key, character, mouse and wheel steps of the control; the Qt
    // events come through them and the owner may call them too.
    void KeyDown(std::uint16_t& Key, TShiftState Shift);
    void KeyPress(QChar& Key);
    void MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    bool DoMouseWheelDown(TShiftState Shift, QPoint MousePos);
    bool DoMouseWheelUp(TShiftState Shift, QPoint MousePos);

    bool Visible() const { return !isHidden(); }
    bool TabStop() const { return focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool Value);
    // Shown on a right click; the editor does not own it.
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* Value);

    QScrollBar* VertScrollBar() const { return FVertScrollBar; }
    QScrollBar* HorzScrollBar() const { return FHorzScrollBar; }
    // Whether the caret is placed in view (it blinks while it is).
    bool CaretVisible() const { return FCaretVisible; }
    QRect CaretRect() const { return FCaretRect; }

    const TKeyEvent& OnKeyDown() const { return FOnKeyDown; }
    void SetOnKeyDown(TKeyEvent Value) { FOnKeyDown = std::move(Value); }
    const TKeyPressEvent& OnKeyPress() const { return FOnKeyPress; }
    void SetOnKeyPress(TKeyPressEvent Value) { FOnKeyPress = std::move(Value); }
    const TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
    void SetOnMouseDown(TMouseEvent Value) { FOnMouseDown = std::move(Value); }
    const TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
    void SetOnMouseMove(TMouseMoveEvent Value) { FOnMouseMove = std::move(Value); }
    const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
    void SetOnMouseUp(TMouseEvent Value) { FOnMouseUp = std::move(Value); }
    const TEditNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(TEditNotifyEvent Value) { FOnClick = std::move(Value); }
    const TEditNotifyEvent& OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(TEditNotifyEvent Value) { FOnDblClick = std::move(Value); }

    // Lowers each colour byte of a 24-bit picture by Amount, down to 0.
    static void DarkenBitmap(QImage& Bitmap, int Amount);

protected:
    // Painting and layout.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Input.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Hooks of the model.
    void AssignCanvasFont(const TFont& Value) override;
    void InvalidateEditor() override;
    void UpdateScrollBars() override;
    void RedrawFrame() override;
    void SetVertScrollBarPosition(int Position) override;
    void SetHorzScrollBarPosition(int Position) override;
    void RecreateEditorCaret() override;
    void ShowEditorCaret() override;
    void HideEditorCaret() override;

private:
    QtCharAttrCanvas& LineBitmap() const;
    // Re-lays the lines after a change of the text area's size.
    void Resize();
    void LayoutScrollBars();
    void DrawFrame(QPainter& Canvas);
    bool CaretInView() const;
    void CreateEditorCaret();
    void DestroyEditorCaret();
    void BlinkCaret();
    // The bars' scroll actions (ScrollPos is the bar's new slider position)
    // and their value changes.
    void ScrollBarScroll(QScrollBar* Sender, int Action);
    void VertScrollBarChange(int Position);
    void HorzScrollBarChange(int Position);
    // Deletes the selection, or the one character next to the caret.
    void DeleteKey(int X);
    void DblClick(int X, int Y);

    QMargins FMargins{3, 3, 3, 3};
    QScrollBar* FVertScrollBar;
    QScrollBar* FHorzScrollBar;
    QTimer* FCaretTimer;
    QPointer<QMenu> FPopupMenu;
    bool FCaretVisible = false;
    bool FCaretBlinkOn = true;
    QRect FCaretRect;
    bool FInPaint = false;
    bool FMouseCaptured = false;
    bool FClickPending = false;
    int FWheelDelta = 0;

    TKeyEvent FOnKeyDown;
    TKeyPressEvent FOnKeyPress;
    TMouseEvent FOnMouseDown;
    TMouseMoveEvent FOnMouseMove;
    TMouseEvent FOnMouseUp;
    TEditNotifyEvent FOnClick;
    TEditNotifyEvent FOnDblClick;
};
