#include "controls/StdCtrlsMox.h"

#include <algorithm>

void TsPanel::SetWidth(int Value) {
    FSize.setWidth(std::max(Value, 0));
    updateGeometry();
    resize(FSize.width(), height());
}

void TsPanel::SetHeight(int Value) {
    FSize.setHeight(std::max(Value, 0));
    updateGeometry();
    resize(width(), FSize.height());
}

QSize TsPanel::sizeHint() const {
    QSize hint = QFrame::sizeHint();
    if (FSize.width() >= 0)
        hint.setWidth(FSize.width());
    if (FSize.height() >= 0)
        hint.setHeight(FSize.height());
    return hint;
}

TMenuItem::TMenuItem(QObject* AOwner) : QAction(AOwner) {
    // A checkable action toggles itself just before it reports the trigger:
    // put the check mark back before any handler of the item sees it.
    connect(this, &QAction::triggered, this, [this] {
        if (isChecked() != FChecked)
            setChecked(FChecked);
    });
}

void TMenuItem::SetChecked(bool Value) {
    FChecked = Value;
    // Only a checked item shows a mark; an unchecked one shows no empty box.
    setCheckable(Value);
    setChecked(Value);
}
