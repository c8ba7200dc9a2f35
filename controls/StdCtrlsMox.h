#pragma once
// Thin subclasses of the Qt widgets the forms are built from. Each publishes
// the properties its form keeps in the settings file ("SpeedEdit.Value",
// "TopPanel.Height", "Short0Menu.Checked" ...) and those the language file
// translates, under the older system's names.

#include "controls/TagHolder.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QSize>
#include <QSpinBox>
#include <QString>

// The two spin edits read a number as it was typed. Text stays in the box as
// typed until the box takes it (Enter, the focus leaving the box, or
// interpretText(), which a form calls before it acts on the value); then a
// number beyond the bounds gives the nearest bound (a sign below the minimum
// gives the minimum), and text that is no number, or a number finer than the
// box's decimals, is refused: the box keeps its value. A key that would make
// the number finer than the decimals is refused as it is typed. A click on the
// arrows leaves the keyboard focus where it was; a click on the number takes it.

// Spin edit of whole numbers.
class TsSpinEdit : public QSpinBox, public TagHolder {
    Q_OBJECT

    Q_PROPERTY(int Value READ value WRITE setValue)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TsSpinEdit(QWidget* Parent = nullptr);

    QValidator::State validate(QString& Input, int& Pos) const override;
    void fixup(QString& Input) const override;
};

// Spin edit of decimal numbers (two decimals unless set otherwise).
class TsDecimalSpinEdit : public QDoubleSpinBox, public TagHolder {
    Q_OBJECT

    Q_PROPERTY(double Value READ value WRITE setValue)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TsDecimalSpinEdit(QWidget* Parent = nullptr);

    QValidator::State validate(QString& Input, int& Pos) const override;
    void fixup(QString& Input) const override;
};

// Panel. A height or width that is set is also its preferred size, so a
// layout or a splitter that sizes the panel by its hint keeps it.
class TsPanel : public QFrame, public TagHolder {
    Q_OBJECT

    Q_PROPERTY(int Width READ width WRITE SetWidth)
    Q_PROPERTY(int Height READ height WRITE SetHeight)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    using QFrame::QFrame;

    void SetWidth(int Value);
    void SetHeight(int Value);

    QSize sizeHint() const override;

private:
    // The width and height set through the properties; -1 while unset.
    QSize FSize{-1, -1};
};

// Menu item. Its check mark changes only when Checked is set: choosing the
// item does not toggle it (the item's handler decides).
class TMenuItem : public QAction, public TagHolder {
    Q_OBJECT

    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Hint READ statusTip WRITE setStatusTip)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TMenuItem(QObject* AOwner = nullptr);

    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);

private:
    bool FChecked = false;
};
