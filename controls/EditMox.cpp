// The editor widget: construction, geometry, painting, the caret, the frame
// and the scroll bars. Keys, mouse, focus and clipboard are in
// EditMoxInput.cpp.
#include "controls/EditMox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The caret's blink half-period.
constexpr int CaretBlinkTime = 350;
// Caret width in pixels; the caret rectangle is always one line height tall.
constexpr int CaretWidth = 2;
// How much the text area darkens while the editor has no focus.
constexpr int OverShadowAmount = 48;

} // namespace

TEditMox::TEditMox(QWidget* AOwner)
    : QWidget(AOwner), EditMoxModel(std::make_unique<QtCharAttrCanvas>()),
      FVertScrollBar(new QScrollBar(Qt::Vertical, this)),
      FHorzScrollBar(new QScrollBar(Qt::Horizontal, this)), FCaretTimer(new QTimer(this)) {
    // The paint covers the whole widget, so nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tab and a click both give the focus; SetTabStop(false) drops only the Tab part.
    setFocusPolicy(Qt::StrongFocus);
    for (QScrollBar* bar : {FVertScrollBar, FHorzScrollBar}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
        // The bars keep the arrow whatever cursor the text area shows.
        bar->setCursor(Qt::ArrowCursor);
        bar->setMinimum(0);
        // Each bar step is one unit. Vertical page actions are handled in ScrollBarScroll, which
        // moves by VisibleLineCount instead.
        bar->setPageStep(1);
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, bar](int action) { ScrollBarScroll(bar, action); });
    }
    FVertScrollBar->setSingleStep(1);
    connect(FVertScrollBar, &QAbstractSlider::valueChanged, this, &TEditMox::VertScrollBarChange);
    connect(FHorzScrollBar, &QAbstractSlider::valueChanged, this, &TEditMox::HorzScrollBarChange);
    FCaretTimer->setInterval(CaretBlinkTime);
    connect(FCaretTimer, &QTimer::timeout, this, &TEditMox::BlinkCaret);
    // The model's constructor could not reach the canvas's face and size.
    SetFont(Font());
}

TEditMox::~TEditMox() = default;

// The cast holds only while the model's canvas is the QtCharAttrCanvas made in the constructor.
QtCharAttrCanvas& TEditMox::LineBitmap() const {
    return static_cast<QtCharAttrCanvas&>(GetCanvas());
}

void TEditMox::SetTabStop(bool Value) {
    setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TEditMox::SetMargins(const QMargins& Value) {
    // Margins shrink EditorTextRect, so Resize recounts the visible lines and rewraps the text.
    FMargins = Value;
    Resize();
}

// Geometry

QRect TEditMox::ClientRect() const {
    // b is the border width only when a border style is set. For example, a width of 100 with
    // border 2 gives a client area at x=2 that is 96 wide, clamped at 0 for tiny widgets.
    const int b = BorderStyle() != Vcl::bsNone ? BorderWidth() : 0;
    return {b, b, std::max(width() - 2 * b, 0), std::max(height() - 2 * b, 0)};
}

QRect TEditMox::EditorClientRect() const {
    QRect r = ClientRect();
    // Visible bars take their extent from the right and bottom edges; the clamps keep the
    // rectangle from a negative size.
    if (!FVertScrollBar->isHidden())
        r.setWidth(std::max(r.width() - FVertScrollBar->width(), 0));
    if (!FHorzScrollBar->isHidden())
        r.setHeight(std::max(r.height() - FHorzScrollBar->height(), 0));
    return r;
}

QRect TEditMox::EditorTextRect() const {
    return EditorClientRect().marginsRemoved(FMargins);
}

int TEditMox::VisibleRowCount() const {
    // This is the number of rows the text really fills: no more than fit, no more than exist, and
    // at least 1, so an empty editor still aligns one row. With 10 fitting and 3 lines it is 3.
    return std::max(std::min(VisibleLineCount(), StringListAttr().Count()), 1);
}

int TEditMox::TextTop() const {
    const QRect area = EditorTextRect();
    const int h = StringListAttr().FontHeight();
    switch (VerticalAlignment()) {
    case Vcl::taAlignBottom:
        // The block of rows ends at the area's bottom: top 0, height 100, line height 16 and 3
        // rows give 100 − 48 = 52.
        return area.top() + area.height() - h * VisibleRowCount();
    // The block is centred: top 0, height 100, line height 15 and 3 rows give 50 − 22.5 = 27.5,
    // which rounds to 28.
    case Vcl::taVerticalCenter:
        // Halves round to the even neighbour.
        return static_cast<int>(
            std::nearbyint(area.top() + area.height() / 2.0 - h * VisibleRowCount() / 2.0));
    case Vcl::taAlignTop:
        break;
    }
    return area.top();
}

int TEditMox::LineToY(int Line) const {
    // Lines above FirstVisibleLine get a Y above TextTop, so the result can be off the widget.
    return TextTop() + (Line - FirstVisibleLine()) * StringListAttr().FontHeight();
}

int TEditMox::YToLine(int Y) const {
    const int top = TextTop();
    if (Y < top)
        return 0;
    // The floor of 1 prevents a division by zero when the font height is 0.
    const double h = std::max(StringListAttr().FontHeight(), 1);
    // Subtracting a quarter line before rounding means a point in the lower quarter of a row
    // already counts as the next line. With h=16: Y−top of 12 gives 0.5, which rounds to 0, and 13
    // gives 0.5625, which rounds to 1.
    const int line =
        static_cast<int>(std::nearbyint(((Y - top) - h * 0.25) / h)) + FirstVisibleLine();
    // The result is capped at the last line, so with no lines the result is -1.
    return std::min(line, StringListAttr().Count() - 1);
}

int TEditMox::CharToX(int Column, int Line) const {
    const TCharAttrArray* line = StringListAttr().GetStrings(Line);
    // A line index with no line puts the caret at the text area's left edge. OffsetX is added, and
    // the horizontal bar holds −OffsetX.
    const int x = line != nullptr ? line->GetXFromCharPos(Column) : 0;
    return x + EditorTextRect().left() + OffsetX();
}

int TEditMox::XToChar(int X, int Line) const {
    const TCharAttrArray* line = StringListAttr().GetStrings(Line);
    if (line == nullptr)
        return 0;
    // This undoes CharToX: the same left edge and offset are removed before the line converts
    // pixels to a column.
    return line->GetCharPosFromX(X - EditorTextRect().left() - OffsetX());
}

void TEditMox::MouseToCursor(int X, int Y, int& CursorX, int& CursorY) const {
    // The line is found first because the column depends on that line's own character widths.
    CursorY = YToLine(Y);
    CursorX = XToChar(X, CursorY);
}

void TEditMox::CursorToMouse(int CursorX, int CursorY, int& X, int& Y) const {
    X = CharToX(CursorX, CursorY);
    Y = LineToY(CursorY);
}

void TEditMox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bars are placed first so EditorTextRect already excludes them when Resize rewraps.
    LayoutScrollBars();
    Resize();
}

void TEditMox::Resize() {
    {
        // The recount and rewrap happen while this UpdateBracket is alive, and the scroll bars are
        // updated only after it goes out of scope.
        const UpdateBracket bracket(*this);
        CalcVisibleLineCount();
        // The character position is saved before rewrapping and restored after, so the caret stays
        // at the same character even though rows are cut differently.
        const int position = TextPosition();
        // A zero-width text area gives nothing to wrap into, so the existing rows are left as they
        // are.
        if (WordWrap() && EditorTextRect().width() > 0) {
            UnwrapAll();
            WrapAll();
        }
        SetTextPosition(position);
    }
    UpdateScrollBars();
}

// Painting

void TEditMox::AssignCanvasFont(const TFont& Value) {
    LineBitmap().assignFont(Value);
}

void TEditMox::InvalidateEditor() {
    // Only the text area is repainted; the bars and the frame are left out.
    update(EditorClientRect());
}

void TEditMox::RedrawFrame() {
    LayoutScrollBars();
    // The region is the widget minus the client area, which is the border ring only.
    update(QRegion(rect()).subtracted(ClientRect()));
}

// This subtracts Amount from each of the first width×3 bytes of every scan line, clamping at 0.
// With Amount 48, a byte of 30 becomes 0 and 200 becomes 152.
void TEditMox::DarkenBitmap(QImage& Bitmap, int Amount) {
    const int bytes = Bitmap.width() * 3;
    for (int y = 0; y < Bitmap.height(); ++y) {
        uchar* pixel = Bitmap.scanLine(y);
        for (int i = 0; i < bytes; ++i)
            pixel[i] = static_cast<uchar>(std::max(pixel[i] - Amount, 0));
    }
}

void TEditMox::paintEvent(QPaintEvent*) {
    // While LockUpdate is positive, the paint does nothing at all.
    if (LockUpdate() > 0)
        return;
    // FInPaint stops ShowEditorCaret and HideEditorCaret from asking for another update while this
    // paint already covers the caret.
    FInPaint = true;
    HideEditorCaret();

    // The lines are laid out in widget coordinates, the bitmap starts at the
    // client area's corner: draw them moved by that corner, so the text
    // stands where the caret and the mouse look for it.
    const QRect client = EditorClientRect();
    QtCharAttrCanvas& bitmap = LineBitmap();
    // The bitmap is resized to the client area on every paint and cleared to the background
    // colour.
    bitmap.resize(client.size());
    bitmap.image().fill(toQColor(Color()));
    StringListAttr().DrawStrings(EditorTextRect().translated(-client.topLeft()), FirstVisibleLine(),
                                 OffsetX(), SelStartX(), SelStartY(), SelEndX(), SelEndY(),
                                 VerticalAlignment());
    if (OverShadowNotActive() && !hasFocus())
        DarkenBitmap(bitmap.image(), OverShadowAmount);

    QPainter canvas(this);
    // The source rectangle is limited to the client size, so a larger image draws only its corner.
    canvas.drawImage(client.topLeft(), bitmap.image(), QRect(QPoint(0, 0), client.size()));
    // The corner between the two scroll bars.
    if (!FVertScrollBar->isHidden() && !FHorzScrollBar->isHidden())
        canvas.fillRect(QRect(FVertScrollBar->x(), FHorzScrollBar->y(), FVertScrollBar->width(),
                              FHorzScrollBar->height()),
                        palette().window());
    DrawFrame(canvas);

    // The caret visibility is decided again after the text is drawn, from the current caret line
    // and column.
    if (CaretInView())
        ShowEditorCaret();
    // The caret is drawn last, over the finished text, and only in the blink phase that shows it.
    if (FCaretVisible && FCaretBlinkOn) {
        // Like a system caret, it inverts what lies under it.
        canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        canvas.fillRect(FCaretRect, Qt::white);
    }
    FInPaint = false;
}

void TEditMox::DrawFrame(QPainter& Canvas) {
    if (BorderStyle() == Vcl::bsNone)
        return;
    if (Ctl3D()) {
        // The platform's own edit frame; its look is the style's.
        QStyleOptionFrame option;
        option.initFrom(this);
        option.rect = rect();
        // The style gets a line width of at least 1 even when BorderWidth is 0.
        option.lineWidth = std::max(BorderWidth(), 1);
        option.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &Canvas, this);
    } else if (BorderWidth() > 0) {
        // Clipping to the border ring lets the fill of rect() colour only the frame.
        Canvas.setClipRegion(QRegion(rect()).subtracted(ClientRect()));
        Canvas.fillRect(rect(), toQColor(BorderColor()));
        Canvas.setClipping(false);
    }
}

// Caret

bool TEditMox::CaretInView() const {
    // The caret's line must lie among the visible lines.
    if (CaretY() < FirstVisibleLine() || CaretY() >= FirstVisibleLine() + VisibleLineCount())
        return false;
    const TCharAttrArray* line = StringListAttr().GetStrings(CaretY());
    // The column may sit one past LastVisibleIndex, just after the line's last visible character.
    return line != nullptr && line->FirstVisibleIndex <= CaretX() &&
           CaretX() <= line->LastVisibleIndex + 1;
}

void TEditMox::CreateEditorCaret() {
    // Clearing FCaretVisible lets ShowEditorCaret run, and FCaretBlinkOn makes the caret appear at
    // once.
    FCaretVisible = false;
    FCaretBlinkOn = true;
    FCaretTimer->start();
    ShowEditorCaret();
}

void TEditMox::DestroyEditorCaret() {
    HideEditorCaret();
    FCaretTimer->stop();
    FCaretVisible = false;
}

void TEditMox::RecreateEditorCaret() {
    // A caret exists only while the editor has the focus.
    if (!hasFocus())
        return;
    DestroyEditorCaret();
    CreateEditorCaret();
}

void TEditMox::ShowEditorCaret() {
    // Nothing happens when the caret is already shown, when carets are turned off, or without the
    // focus.
    if (FCaretVisible || !ShowCaret() || !hasFocus())
        return;
    const QRect place(CharToX(CaretX(), CaretY()), LineToY(CaretY()), CaretWidth,
                      StringListAttr().FontHeight());
    if (place != FCaretRect) {
        // A caret that moves shows at once and starts its blink anew.
        FCaretRect = place;
        FCaretBlinkOn = true;
        FCaretTimer->start();
    }
    FCaretVisible = true;
    // Inside a paint, the caret is drawn by that paint, so no update is requested.
    if (!FInPaint)
        update(FCaretRect);
}

void TEditMox::HideEditorCaret() {
    if (!FCaretVisible)
        return;
    FCaretVisible = false;
    if (!FInPaint)
        update(FCaretRect);
}

void TEditMox::BlinkCaret() {
    // The phase keeps toggling while the caret is hidden, but only a visible caret is repainted.
    FCaretBlinkOn = !FCaretBlinkOn;
    if (FCaretVisible)
        update(FCaretRect);
}

// Scroll bars

void TEditMox::LayoutScrollBars() {
    const QRect client = ClientRect();
    // A hidden bar gets zero size. Client 200×100 with extent 16 and both bars shown puts the
    // horizontal bar at y=84 across 200, and the vertical bar at x=184 with height 84.
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FVertScrollBar);
    const int below = FHorzScrollBar->isHidden() ? 0 : extent;
    const int right = FVertScrollBar->isHidden() ? 0 : extent;
    FHorzScrollBar->setGeometry(client.left(), client.top() + client.height() - below,
                                client.width(), below);
    FVertScrollBar->setGeometry(client.left() + client.width() - right, client.top(), right,
                                std::max(client.height() - below, 0));
}

void TEditMox::UpdateScrollBars() {
    const Vcl::TScrollStyle bars = ScrollBars();
    const bool vert = bars == Vcl::ssVertical || bars == Vcl::ssBoth;
    // A horizontal bar is never shown with word wrap on, since wrapped rows never need one.
    const bool horz = (bars == Vcl::ssHorizontal || bars == Vcl::ssBoth) && !WordWrap();
    // A bar whose hidden state equals its wanted visibility is in the wrong state.
    if (FVertScrollBar->isHidden() == vert || FHorzScrollBar->isHidden() == horz) {
        // Only the vertical bar changes the text width, which is what wrapping depends on.
        const bool widthChanged = FVertScrollBar->isHidden() == vert;
        FVertScrollBar->setVisible(vert);
        FHorzScrollBar->setVisible(horz);
        LayoutScrollBars();
        // The text area changed its width: wrapped rows are cut again (and
        // this runs once more, with the bars as they now are).
        if (widthChanged && WordWrap()) {
            // Resize calls back into UpdateScrollBars. The bars then match their wanted state, so
            // the second pass goes on to the ranges.
            Resize();
            return;
        }
    }
    // With signals blocked, setting ranges and values here never reaches the Change handlers, so
    // it does not scroll the text.
    const QSignalBlocker vertBlocker(FVertScrollBar);
    const QSignalBlocker horzBlocker(FHorzScrollBar);
    CalcVisibleLineCount();

    if (vert) {
        const int count = StringListAttr().Count();
        if (VisibleLineCount() > 0 && count > VisibleLineCount()) {
            FVertScrollBar->setEnabled(true);
            // The bar ranges over the possible first lines: 50 lines with 20 fitting give 0 to 30.
            const int max = count - VisibleLineCount();
            if (FVertScrollBar->maximum() != max) {
                FVertScrollBar->setMaximum(max);
                // A new range resets the bar to 0; the lines below then set it to
                // FirstVisibleLine.
                FVertScrollBar->setValue(0);
            }
            FVertScrollBar->setPageStep(1);
            if (FVertScrollBar->value() != FirstVisibleLine())
                FVertScrollBar->setValue(FirstVisibleLine());
        } else {
            FVertScrollBar->setEnabled(false);
            FVertScrollBar->setMaximum(0);
        }
    }
    if (horz) {
        const int widest = StringListAttr().MaxWidth();
        const int area = EditorTextRect().width();
        if (area >= widest) {
            FHorzScrollBar->setEnabled(false);
            FHorzScrollBar->setMaximum(0);
        } else {
            FHorzScrollBar->setEnabled(true);
            // The bar ranges over the pixels of overflow plus one: widest 500 with an area of 400
            // gives 0 to 101.
            const int max = widest - area + 1;
            if (FHorzScrollBar->maximum() != max) {
                FHorzScrollBar->setMaximum(max);
                FHorzScrollBar->setValue(0);
            }
            FHorzScrollBar->setPageStep(1);
            // The horizontal bar's value is −OffsetX.
            if (FHorzScrollBar->value() != -OffsetX())
                FHorzScrollBar->setValue(-OffsetX());
        }
    }
    RedrawFrame();
}

void TEditMox::SetVertScrollBarPosition(int Position) {
    const QSignalBlocker blocker(FVertScrollBar);
    // The value is set silently, so moving the bar from code does not scroll the text again.
    FVertScrollBar->setValue(Position);
}

void TEditMox::SetHorzScrollBarPosition(int Position) {
    const QSignalBlocker blocker(FHorzScrollBar);
    FHorzScrollBar->setValue(Position);
}

void TEditMox::ScrollBarScroll(QScrollBar* Sender, int Action) {
    // The bars take no focus, so using one moves the focus to the editor.
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    // In Qt, the slider position already reflects the triggered action when actionTriggered fires,
    // before the value changes.
    const int scrollPos = Sender->sliderPosition();
    if (Sender == FVertScrollBar) {
        switch (Action) {
        case QAbstractSlider::SliderSingleStepSub:
            SetFirstVisibleLine(FirstVisibleLine() - 1);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            SetFirstVisibleLine(FirstVisibleLine() + 1);
            break;
        case QAbstractSlider::SliderPageStepSub:
            // A page moves by the lines that fit, not by the bar's page step of 1.
            SetFirstVisibleLine(FirstVisibleLine() - VisibleLineCount());
            break;
        case QAbstractSlider::SliderPageStepAdd:
            SetFirstVisibleLine(FirstVisibleLine() + VisibleLineCount());
            break;
        case QAbstractSlider::SliderMove:
            SetFirstVisibleLine(scrollPos);
            break;
        case QAbstractSlider::SliderToMinimum:
            SetFirstVisibleLine(0);
            break;
        case QAbstractSlider::SliderToMaximum:
            // The maximum is count minus the visible lines, which is the last possible first line.
            SetFirstVisibleLine(Sender->maximum());
            break;
        default:
            return;
        }
        // The bar then takes the line the editor scrolled to.
        Sender->setSliderPosition(FirstVisibleLine());
        return;
    }
    switch (Action) {
    case QAbstractSlider::SliderMove:
        // The horizontal position follows only drags and jumps to either end.
        SetOffsetX(-scrollPos);
        break;
    case QAbstractSlider::SliderToMinimum:
        SetOffsetX(0);
        break;
    case QAbstractSlider::SliderToMaximum:
        SetOffsetX(-Sender->maximum());
        break;
    default:
        // Steps move the bar; its change moves the text.
        return;
    }
    // The bar takes the offset the editor settled on.
    Sender->setSliderPosition(-OffsetX());
}

void TEditMox::VertScrollBarChange(int Position) {
    // A hidden or disabled bar never scrolls the text.
    if (!FVertScrollBar->isHidden() && FVertScrollBar->isEnabled())
        SetFirstVisibleLine(Position);
}

void TEditMox::HorzScrollBarChange(int Position) {
    // The bar's value is the negated horizontal offset.
    if (!FHorzScrollBar->isHidden() && FHorzScrollBar->isEnabled())
        SetOffsetX(-Position);
}
