// The editor widget's input: keys and typed characters, the mouse and its
// wheel, the focus, the context menu and the clipboard.
#include "controls/EditMox.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Lines one wheel notch scrolls.
constexpr int WheelLines = 3;
// Wheel angle of one notch, in eighths of a degree.
constexpr int WheelNotch = 120;

// The characters a key press types, as the older system delivered them:
// Ctrl with a letter types that letter's control character, Ctrl with any
// other printable key types nothing (Ctrl+Alt is AltGr and types as usual).
QString TypedCharacters(const QKeyEvent& Event) {
    const QString text = Event.text();
    const Qt::KeyboardModifiers modifiers = Event.modifiers();
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier))
        return text;
    const int key = Event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(static_cast<char16_t>(key - Qt::Key_A + 1)));
    if (!text.isEmpty() && text[0].unicode() < 32)
        return text;
    return {};
}

bool IsTabKey(const QKeyEvent& Event) {
    return (Event.key() == Qt::Key_Tab || Event.key() == Qt::Key_Backtab) &&
           !(Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

// Keys

void TEditMox::KeyDown(std::uint16_t& Key, TShiftState Shift) {
    if (FOnKeyDown)
        FOnKeyDown(this, Key, Shift);
    const bool select = Shift.testFlag(ssShift);
    switch (Key) {
    case VK_BACK:
        DeleteKey(CaretX() - 1);
        break;
    case VK_PRIOR:
        MoveCaretY(CaretY() - VisibleLineCount(), select);
        break;
    case VK_NEXT:
        MoveCaretY(CaretY() + VisibleLineCount(), select);
        break;
    case VK_END:
        if (Shift.testFlag(ssCtrl))
            CaretToTextEnd();
        else
            MoveCaretX(StringListAttr().GetLenthAtIndex(CaretY()), select);
        break;
    case VK_HOME:
        if (Shift.testFlag(ssCtrl))
            CaretToTextStart();
        else
            MoveCaretX(0, select);
        break;
    case VK_LEFT:
        MoveCaretX(CaretX() - 1, select);
        break;
    case VK_UP:
        MoveCaretY(CaretY() - 1, select);
        break;
    case VK_RIGHT:
        MoveCaretX(CaretX() + 1, select);
        break;
    case VK_DOWN:
        MoveCaretY(CaretY() + 1, select);
        break;
    case VK_DELETE:
        DeleteKey(CaretX());
        break;
    default:
        break;
    }
}

void TEditMox::DeleteKey(int X) {
    if (SelText().isEmpty())
        SelectOneChar(X, CaretY());
    InsertString(QString(), SelStartX(), SelStartY(), SelEndX(), SelEndY(), true);
}

void TEditMox::KeyPress(QChar& Key) {
    if (FOnKeyPress)
        FOnKeyPress(this, Key);
    const char16_t c = Key.unicode();
    if (c == u'\r') {
        if (!WantReturns()) {
            Key = QChar();
            return;
        }
        if (!CanEditAt(CaretX(), CaretY()))
            return;
        const UpdateBracket bracket(*this);
        BreakLine(CaretY(), CaretX());
        ChangeLine(CaretY());
        SetCaretXY(CaretCoord(0, CaretY() + 1));
        return;
    }
    if ((c >= 32 && c != 127) || (c == u'\t' && WantTabs())) {
        if (!CanEditAt(CaretX(), CaretY()))
            return;
        const UpdateBracket bracket(*this);
        InsertString(QString(Key), SelStartX(), SelStartY(), SelEndX(), SelEndY(), true);
    }
}

void TEditMox::ScrollToLeft() {
    std::uint16_t key = VK_HOME;
    KeyDown(key, {});
}

void TEditMox::ScrollToRight() {
    std::uint16_t key = VK_END;
    KeyDown(key, {});
}

bool TEditMox::event(QEvent* event) {
    // Tab moves the focus unless the editor wants tabs; then it is a key.
    if (event->type() == QEvent::KeyPress && WantTabs() &&
        IsTabKey(*static_cast<QKeyEvent*>(event))) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void TEditMox::keyPressEvent(QKeyEvent* event) {
    event->accept();
    std::uint16_t key =
        VirtualKeyFromQt(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    if (key != 0) {
        KeyDown(key, ShiftStateFromQt(event->modifiers()));
        // A handler that cleared the key has taken it, characters and all.
        if (key == 0)
            return;
    }
    for (const QChar typed : TypedCharacters(*event)) {
        QChar c = typed;
        // Enter that the editor does not want goes on to the dialog, which
        // presses its default button.
        if (c == u'\r' && !WantReturns()) {
            KeyPress(c);
            event->ignore();
            return;
        }
        KeyPress(c);
    }
}

// Mouse

void TEditMox::MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    RecreateEditorCaret();
    if (!Shift.testFlag(ssDouble)) {
        const int line = YToLine(Y);
        const int col = XToChar(X, line);
        // A right click inside the selection keeps it for the context menu.
        if (!(Shift.testFlag(ssRight) && IsInSelection(col, line))) {
            FMouseCaptured = true;
            const UpdateBracket bracket(*this);
            SetCaretXY(CaretCoord(col, line));
            ClearSelection();
        }
    }
    if (FOnMouseDown)
        FOnMouseDown(this, Button, Shift, X, Y);
}

void TEditMox::MouseMove(TShiftState Shift, int X, int Y) {
    if (Shift.testFlag(ssLeft) && FMouseCaptured) {
        const UpdateBracket bracket(*this);
        const int line = YToLine(Y);
        MoveCaretY(line, true);
        MoveCaretX(XToChar(X, line), true);
    }
    if (FOnMouseMove)
        FOnMouseMove(this, Shift, X, Y);
}

void TEditMox::MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
    FMouseCaptured = false;
    if (FOnMouseUp)
        FOnMouseUp(this, Button, Shift, X, Y);
}

void TEditMox::DblClick(int X, int Y) {
    const int line = YToLine(Y);
    int xb = 0;
    int xe = 0;
    WordAtXY(XToChar(X, line), line, xb, xe, true);
    if (FOnDblClick)
        FOnDblClick(this);
}

bool TEditMox::DoMouseWheelDown(TShiftState, QPoint) {
    const UpdateBracket bracket(*this);
    SetFirstVisibleLine(FirstVisibleLine() + WheelLines);
    return true;
}

bool TEditMox::DoMouseWheelUp(TShiftState, QPoint) {
    const UpdateBracket bracket(*this);
    SetFirstVisibleLine(FirstVisibleLine() - WheelLines);
    return true;
}

void TEditMox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The buttons held include the one just pressed.
    const TShiftState shift =
        ShiftStateFromQt(event->modifiers(), event->buttons() | event->button());
    FClickPending = event->button() == Qt::LeftButton;
    MouseDown(event->button(), shift, at.x(), at.y());
}

void TEditMox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    MouseMove(ShiftStateFromQt(event->modifiers(), event->buttons()), at.x(), at.y());
}

void TEditMox::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The buttons still held, with the one released, as the older system told them.
    const TShiftState shift =
        ShiftStateFromQt(event->modifiers(), event->buttons() | event->button());
    const bool click = FClickPending && event->button() == Qt::LeftButton && rect().contains(at);
    if (event->button() == Qt::LeftButton)
        FClickPending = false;
    MouseUp(event->button(), shift, at.x(), at.y());
    if (click && FOnClick)
        FOnClick(this);
}

void TEditMox::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The word is selected; the caret stays where the first click put it.
        FClickPending = false;
        DblClick(at.x(), at.y());
        return;
    }
    const TShiftState shift = ShiftStateFromQt(event->modifiers(), event->buttons());
    MouseDown(event->button(), shift | ssDouble, at.x(), at.y());
}

void TEditMox::wheelEvent(QWheelEvent* event) {
    // Fine-grained wheels add up to whole notches.
    FWheelDelta += event->angleDelta().y();
    const TShiftState shift = ShiftStateFromQt(event->modifiers(), event->buttons());
    const QPoint at = event->position().toPoint();
    for (; FWheelDelta >= WheelNotch; FWheelDelta -= WheelNotch)
        DoMouseWheelUp(shift, at);
    for (; FWheelDelta <= -WheelNotch; FWheelDelta += WheelNotch)
        DoMouseWheelDown(shift, at);
    event->accept();
}

QMenu* TEditMox::PopupMenu() const {
    return FPopupMenu;
}

void TEditMox::SetPopupMenu(QMenu* Value) {
    FPopupMenu = Value;
}

void TEditMox::contextMenuEvent(QContextMenuEvent* event) {
    if (FPopupMenu == nullptr) {
        event->ignore();
        return;
    }
    FPopupMenu->popup(event->globalPos());
    event->accept();
}

// Focus

void TEditMox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    CreateEditorCaret();
    // The whole text area: a darkened one brightens again.
    update();
}

void TEditMox::focusOutEvent(QFocusEvent* event) {
    // A context menu takes the focus only while it is open; the selection it
    // acts on (Copy) stays.
    if (event->reason() != Qt::PopupFocusReason)
        ClearSelection();
    DestroyEditorCaret();
    if (OverShadowNotActive())
        update();
    QWidget::focusOutEvent(event);
}

// Clipboard

void TEditMox::CopyToClipboard() {
    QGuiApplication::clipboard()->setText(SelText());
}

void TEditMox::PasteFromClipboard() {
    const QString text = QGuiApplication::clipboard()->text();
    if (OnPasteFromClipboard()) {
        OnPasteFromClipboard()(this, text);
        return;
    }
    InsertString(text, SelStartX(), SelStartY(), SelEndX(), SelEndY(), true);
}

void TEditMox::CutToClipboard() {
    const QString text = SelText();
    QGuiApplication::clipboard()->setText(text);
    if (!text.isEmpty())
        InsertString(QString(), SelStartX(), SelStartY(), SelEndX(), SelEndY(), true);
}
