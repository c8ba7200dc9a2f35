#include "keyboard/forms/ValueInputForm.h"

#include "controls/StdCtrlsMox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int FormHeight = 98;
constexpr int FormMinWidth = 291;
// The number box's right edge keeps this distance from the window's edge.
constexpr int EditRightGap = 2;
// The explanation's place as designed, the gap right of it, and the widest it
// grows before its lines wrap.
constexpr int InfoWidth = 98;
constexpr int InfoHeight = 53;
constexpr int InfoGap = 6;
constexpr int InfoMaxWidth = 320;

} // namespace

TValueInputForm::TValueInputForm(QWidget* AOwner)
    : QDialog(AOwner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      InfoLabel(new QLabel(this)), ValueEdit(new TsDecimalSpinEdit(this)),
      OKButton(new QPushButton(u"OK"_s, this)), CancelButton(new QPushButton(u"Cancel"_s, this)) {
    setObjectName(u"ValueInputForm"_s);
    QFont font(u"Tahoma"_s);
    font.setPixelSize(11);
    setFont(font);

    InfoLabel->setObjectName(u"InfoLabel"_s);
    InfoLabel->setGeometry(0, 0, InfoWidth, InfoHeight);
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    InfoLabel->setWordWrap(true);

    ValueEdit->setObjectName(u"ValueEdit"_s);
    ValueEdit->setGeometry(104, 0, 121, 21);

    OKButton->setObjectName(u"OKButton"_s);
    OKButton->setGeometry(104, 28, 75, 25);
    CancelButton->setObjectName(u"CancelButton"_s);
    CancelButton->setGeometry(190, 28, 75, 25);
    // Enter belongs to the form (it is OK wherever the focus is), not to a
    // default button.
    for (QPushButton* button : {OKButton, CancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(OKButton, &QPushButton::clicked, this, &TValueInputForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TValueInputForm::CancelButtonClick);

    // Key preview: the form sees the keys of its controls first.
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);

    setMinimumSize(FormMinWidth, FormHeight);
    setMaximumHeight(FormHeight);
    resize(FormMinWidth, FormHeight);
}

void TValueInputForm::FormShow() {
    ValueEdit->setFocus();
}

void TValueInputForm::FitInfo() {
    const QSize Text = InfoLabel->fontMetrics().size(0, InfoLabel->text());
    const int Width = std::clamp(Text.width() + 2, InfoWidth, InfoMaxWidth);
    const int Height = std::max(InfoLabel->heightForWidth(Width), InfoHeight);
    InfoLabel->setGeometry(0, 0, Width, Height);
    // The controls right of it keep their places relative to it.
    const int Shift = Width + InfoGap - ValueEdit->x();
    for (QWidget* Control : std::initializer_list<QWidget*>{ValueEdit, OKButton, CancelButton})
        Control->move(Control->x() + Shift, Control->y());
    const int FormWidth = FormMinWidth + Width - InfoWidth;
    const int FormTall = FormHeight + Height - InfoHeight;
    setMinimumSize(FormWidth, FormTall);
    setMaximumHeight(FormTall);
    resize(std::max(width(), FormWidth), FormTall);
    FormResize();
}

void TValueInputForm::FormResize() {
    ValueEdit->resize(width() - EditRightGap - ValueEdit->x(), ValueEdit->height());
}

void TValueInputForm::FormKeyDown(std::uint16_t& Key, TShiftState /*Shift*/) {
    if (Key == VK_RETURN)
        OKButtonClick();
    else if (Key == VK_ESCAPE)
        CancelButtonClick();
}

void TValueInputForm::OKButtonClick() {
    done(mrOk);
}

void TValueInputForm::CancelButtonClick() {
    done(mrCancel);
}

void TValueInputForm::reject() {
    done(mrCancel);
}

void TValueInputForm::showEvent(QShowEvent* event) {
    FitInfo();
    QDialog::showEvent(event);
    FormShow();
}

void TValueInputForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TValueInputForm::keyPressEvent(QKeyEvent* event) {
    if (!PreviewKey(event))
        QDialog::keyPressEvent(event);
}

bool TValueInputForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && PreviewKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TValueInputForm::PreviewKey(QKeyEvent* event) {
    std::uint16_t key =
        VirtualKeyFromQt(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    if (key == 0)
        return false;
    FormKeyDown(key, ShiftStateFromQt(event->modifiers()));
    return !isVisible();
}

int ValueInput(const QString& Caption, const QString& Info, int Decimals, double Value,
               double Default, double MinValue, double MaxValue, double Increment,
               double& NewValue) {
    auto form = std::make_unique<TValueInputForm>();
    form->setWindowTitle(Caption);
    form->InfoLabel->setText(Info);
    // The bounds come first: a spin box brings every value into its bounds,
    // and its own default bounds would cut a delay of 350 to 99.99.
    form->ValueEdit->setDecimals(Decimals);
    form->ValueEdit->setRange(MinValue, MaxValue);
    form->ValueEdit->setSingleStep(Increment);
    form->ValueEdit->setValue(Value);
    const int result = form->exec();
    if (result == mrOk) {
        // Text typed and not yet taken (Enter comes to the form first).
        form->ValueEdit->interpretText();
        NewValue = form->ValueEdit->value();
    } else {
        NewValue = Default;
    }
    return result;
}
