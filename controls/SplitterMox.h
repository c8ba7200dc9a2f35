#pragma once
// TSplitter: a bar between two controls stacked from the top of a form.
// Dragging it changes only the height of the control above it (its Control);
// the control that fills the rest of the form (its Rest) gives or takes the
// difference. Neither of the two gets smaller than MinSize.

#include <QPointer>
#include <QWidget>

class TSplitter : public QWidget {
    Q_OBJECT

    Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)
    Q_PROPERTY(bool Beveled READ Beveled WRITE SetBeveled)
    Q_PROPERTY(bool AutoSnap READ AutoSnap WRITE SetAutoSnap)
    Q_PROPERTY(int Height READ height WRITE SetHeight)

public:
    explicit TSplitter(QWidget* AOwner = nullptr);

    int MinSize() const { return FMinSize; }
    void SetMinSize(int Value) { FMinSize = Value; }
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool Value);
    // Kept for the form descriptions; the bar never snaps a control away.
    bool AutoSnap() const { return FAutoSnap; }
    void SetAutoSnap(bool Value) { FAutoSnap = Value; }
    void SetHeight(int Value);

    // The control above the bar and the one that fills the rest of the form.
    // Control must publish a writable "Height" (its preferred height).
    void SetControls(QWidget* Control, QWidget* Rest);
    QWidget* Control() const { return FControl; }

    // Moves the bar by Delta pixels (positive: down), as a drag does; the
    // height given to Control is kept within the minimum sizes.
    void MoveBy(int Delta);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> FControl;
    QPointer<QWidget> FRest;
    int FMinSize = 30;
    bool FBeveled = false;
    bool FAutoSnap = true;
    int FHeight = 3;
    // The global y of the press, and Control's height then; -1 while not dragging.
    int FPressY = -1;
    int FPressHeight = 0;
};
