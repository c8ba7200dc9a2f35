/*
 * The press records the cursor's global y and Control's height, each move turns the distance from
 * that press into a target height and hands the difference to MoveBy, and the release applies a
 * last move and ends the drag. MoveBy clamps the height, writes it to Control's "Height" property
 * and lays the form out at once.
 */
#include "controls/SplitterMox.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>

#include <algorithm>

TSplitter::TSplitter(QWidget* AOwner) : QWidget(AOwner) {
    setCursor(Qt::SizeVerCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    SetHeight(FHeight);
}

void TSplitter::SetBeveled(bool Value) {
    FBeveled = Value;
    update();
}

void TSplitter::SetHeight(int Value) {
    FHeight = std::max(Value, 1);
    setFixedHeight(FHeight);
}

void TSplitter::SetControls(QWidget* Control, QWidget* Rest) {
    FControl = Control;
    FRest = Rest;
}

QSize TSplitter::sizeHint() const {
    return {10, FHeight};
}

void TSplitter::MoveBy(int Delta) {
    if (!FControl)
        return;
    const int current = FControl->height();
    // The rest of the form keeps at least MinSize too.
    const int most = FRest ? current + FRest->height() - FMinSize : current + Delta;
    // Example: current 100, Rest 80, MinSize 30, Delta +70 gives most 150, so wanted is 150. The
    // std::max keeps the upper bound no lower than MinSize.
    const int wanted = std::clamp(current + Delta, FMinSize, std::max(most, FMinSize));
    if (wanted == current)
        return;
    FControl->setProperty("Height", wanted);
    // Laid out at once, so that the next move sees the rest's new height.
    if (QWidget* form = parentWidget(); form != nullptr && form->layout() != nullptr)
        form->layout()->activate();
}

void TSplitter::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.fillRect(rect(), palette().button());
    if (FBeveled) {
        canvas.setPen(palette().light().color());
        canvas.drawLine(0, 0, width() - 1, 0);
        canvas.setPen(palette().dark().color());
        canvas.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FControl)
        return;
    // A global y, because the bar moves under the cursor while it is dragged.
    FPressY = qRound(event->globalPosition().y());
    FPressHeight = FControl->height();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (FPressY < 0 || !FControl)
        return;
    // Measured from the press, not the last move, so clamped moves add up no drift.
    const int target = FPressHeight + qRound(event->globalPosition().y()) - FPressY;
    MoveBy(target - FControl->height());
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    // The last position is applied before FPressY is reset to -1, which ends the drag.
    mouseMoveEvent(event);
    FPressY = -1;
}
