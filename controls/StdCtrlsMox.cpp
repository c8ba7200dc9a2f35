#include "controls/StdCtrlsMox.h"

#include <QEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The text of a spin edit without its prefix and suffix.
QString BareText(const QString& Prefix, const QString& Suffix, QString Text) {
    if (!Prefix.isEmpty() && Text.startsWith(Prefix))
        Text.remove(0, Prefix.size());
    if (!Suffix.isEmpty() && Text.endsWith(Suffix))
        Text.chop(Suffix.size());
    return Text.trimmed();
}

// The number written in Text, in the box's language or in the plain form
// ("1.5", "1e3"); nothing when Text is no number.
std::optional<double> ParseNumber(const QAbstractSpinBox& Box, const QString& Text) {
    bool Ok = false;
    double Number = Box.locale().toDouble(Text, &Ok);
    if (!Ok)
        Number = QLocale::c().toDouble(Text, &Ok);
    if (!Ok || !std::isfinite(Number))
        return std::nullopt;
    return Number;
}

// Whether Number has no more decimal places than Decimals.
bool HoldsAt(double Number, int Decimals) {
    const double Scaled = Number * std::pow(10.0, Decimals);
    return std::abs(Scaled - std::nearbyint(Scaled)) <= 1e-9 * std::max(1.0, std::abs(Scaled));
}

// What a box within Min and Max with Decimals places makes of typed text: a
// number brought within the bounds, or nothing when the text is refused.
std::optional<double> TypedValue(const QAbstractSpinBox& Box, const QString& Text, double Min,
                                 double Max, int Decimals) {
    const std::optional<double> Number = ParseNumber(Box, Text);
    if (!Number)
        return std::nullopt;
    if (*Number < Min)
        return Min;
    if (*Number > Max)
        return Max;
    if (!HoldsAt(*Number, Decimals))
        return std::nullopt;
    return Number;
}

// Qt refuses a key that leaves the text out of range or written otherwise
// than it writes numbers ("-5" where the minimum is above 0, "99999", "1e3"),
// which would read a different number than the one typed. Such text is kept
// as typed until the box takes it; only a number finer than the box's
// decimals is refused at once.
QValidator::State TypingState(const QAbstractSpinBox& Box, QValidator::State Own,
                              const QString& Text, int Decimals) {
    if (Own != QValidator::Invalid)
        return Own;
    const std::optional<double> Number = ParseNumber(Box, Text);
    if (Number && !HoldsAt(*Number, Decimals))
        return QValidator::Invalid;
    return QValidator::Intermediate;
}

// Gives its spin box the focus when the number itself is clicked.
class TNumberClickFocus : public QObject {
public:
    explicit TNumberClickFocus(QAbstractSpinBox& Box) : QObject(&Box), FBox(Box) {}

    bool eventFilter(QObject* /*Watched*/, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonPress)
            FBox.setFocus(Qt::MouseFocusReason);
        return false;
    }

private:
    QAbstractSpinBox& FBox;
};

// The arrows and the wheel never take the focus from where the operator
// types; Tab and a click on the number do.
void ArrowsKeepTheFocus(QAbstractSpinBox& Box, QLineEdit& Number) {
    Box.setFocusPolicy(Qt::TabFocus);
    Number.installEventFilter(new TNumberClickFocus(Box));
}

} // namespace

TsSpinEdit::TsSpinEdit(QWidget* Parent) : QSpinBox(Parent) {
    ArrowsKeepTheFocus(*this, *lineEdit());
}

QValidator::State TsSpinEdit::validate(QString& Input, int& Pos) const {
    return TypingState(*this, QSpinBox::validate(Input, Pos), BareText(prefix(), suffix(), Input),
                       0);
}

void TsSpinEdit::fixup(QString& Input) const {
    const std::optional<double> Typed =
        TypedValue(*this, BareText(prefix(), suffix(), Input), minimum(), maximum(), 0);
    Input = prefix() + textFromValue(Typed ? static_cast<int>(*Typed) : value()) + suffix();
}

TsDecimalSpinEdit::TsDecimalSpinEdit(QWidget* Parent) : QDoubleSpinBox(Parent) {
    ArrowsKeepTheFocus(*this, *lineEdit());
}

QValidator::State TsDecimalSpinEdit::validate(QString& Input, int& Pos) const {
    return TypingState(*this, QDoubleSpinBox::validate(Input, Pos),
                       BareText(prefix(), suffix(), Input), decimals());
}

void TsDecimalSpinEdit::fixup(QString& Input) const {
    const std::optional<double> Typed =
        TypedValue(*this, BareText(prefix(), suffix(), Input), minimum(), maximum(), decimals());
    Input = prefix() + textFromValue(Typed.value_or(value())) + suffix();
}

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
