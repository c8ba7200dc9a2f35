/*
 * Runs the font and colour choosers and builds the font dialog window. Each Execute makes a
 * one-use dialog held by a QPointer and runs it modally. It copies the choice back only if the
 * dialog was accepted and still exists, then deletes the dialog. The font window fills a face box,
 * style checks, a size box and, when effects are on, an underline, strike-out and colour group.
 * Every control change rebuilds the font through Chosen, which starts from the starting font, and
 * repaints a sample label with it.
 */
#include "keyboard/forms/FontColorDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The text colours offered, as a font dialog has always offered them.
struct TNamedColor {
    const char* Name;
    TColor Color;
};

// Sixteen fixed colours. A start colour that is not among them is added as a "Custom" entry at the
// end.
constexpr TNamedColor TextColors[] = {
    {"Black", clBlack},   {"Maroon", clMaroon},   {"Green", clGreen}, {"Olive", clOlive},
    {"Navy", clNavy},     {"Purple", clPurple},   {"Teal", clTeal},   {"Gray", clGray},
    {"Silver", clSilver}, {"Red", clRed},         {"Lime", clLime},   {"Yellow", clYellow},
    {"Blue", clBlue},     {"Fuchsia", clFuchsia}, {"Aqua", clAqua},   {"White", clWhite},
};

// A 16×12 pixmap filled with the colour becomes the entry's icon.
QIcon Swatch(TColor Color) {
    QPixmap picture(16, 12);
    picture.fill(toQColor(Color));
    return QIcon(picture);
}

void AddColor(QComboBox& Box, const QString& Name, TColor Color) {
    // The colour is stored as the item's data, so findData can locate the start colour and Chosen
    // can read currentData back.
    Box.addItem(Swatch(Color), Name, QVariant::fromValue(Color));
}

} // namespace

bool TFontDialog::Execute(QWidget* Parent) {
    // Guarded: the dialog is gone when its parent went away during the modal loop.
    QPointer<TFontDialogForm> dialog = new TFontDialogForm(Parent, FFont, FEffects);
    // If the parent is destroyed during exec, the QPointer becomes null. The && then yields false
    // before the pointer is used.
    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog;
    if (confirmed)
        FFont = dialog->Chosen();
    // Deleting through data() does nothing when the dialog is already gone.
    delete dialog.data();
    return confirmed;
}

bool TColorDialog::Execute(QWidget* Parent) {
    // Same one-use, guarded pattern as the font dialog.
    QPointer<QColorDialog> dialog = new QColorDialog(toQColor(FColor), Parent);
    dialog->setObjectName(QStringLiteral("ColorDialogForm"));
    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog;
    if (confirmed)
        FColor = fromQColor(dialog->selectedColor());
    delete dialog.data();
    return confirmed;
}

TFontDialogForm::TFontDialogForm(QWidget* Parent, const TFont& Start, bool Effects)
    : QDialog(Parent), FStart(Start), FEffects(Effects) {
    setObjectName(QStringLiteral("FontDialogForm"));
    setWindowTitle(QStringLiteral("Font"));

    // The face by name: a face this machine lacks stays as it was named, so
    // confirming the dialog never renames the font by a substitute.
    FNameBox = new QComboBox(this);
    FNameBox->setObjectName(QStringLiteral("FontNameBox"));
    FNameBox->setEditable(true);
    // The box is editable, so a name typed by hand is kept as typed.
    FNameBox->addItems(QFontDatabase::families());
    if (FNameBox->findText(Start.Name()) < 0)
        FNameBox->insertItem(0, Start.Name());
    FNameBox->setCurrentText(Start.Name());

    FBold = new QCheckBox(QStringLiteral("Bold"), this);
    FBold->setObjectName(QStringLiteral("BoldCheck"));
    FBold->setChecked(Start.Font.bold());
    FItalic = new QCheckBox(QStringLiteral("Italic"), this);
    FItalic->setObjectName(QStringLiteral("ItalicCheck"));
    FItalic->setChecked(Start.Font.italic());
    auto* style = new QHBoxLayout;
    style->addWidget(FBold);
    style->addWidget(FItalic);
    style->addStretch();

    // A font sized in pixels is shown, and kept, in pixels; one in points in points.
    FSize = new QSpinBox(this);
    FSize->setObjectName(QStringLiteral("SizeEdit"));
    // QSpinBox clamps values outside 1..200, so a start size of 250 shows as 200 and comes back as
    // 200.
    FSize->setRange(1, 200);
    // A negative Size marks pixels. For example, -13 shows as "13 px", and Chosen writes back -13.
    if (FStart.Size() < 0)
        FSize->setSuffix(QStringLiteral(" px"));
    FSize->setValue(std::abs(Start.Size()));

    FEffectsGroup = new QGroupBox(QStringLiteral("Effects"), this);
    FEffectsGroup->setObjectName(QStringLiteral("EffectsGroup"));
    FUnderline = new QCheckBox(QStringLiteral("Underline"), FEffectsGroup);
    FUnderline->setObjectName(QStringLiteral("UnderlineCheck"));
    FUnderline->setChecked(Start.Font.underline());
    FStrikeOut = new QCheckBox(QStringLiteral("Strikeout"), FEffectsGroup);
    FStrikeOut->setObjectName(QStringLiteral("StrikeOutCheck"));
    FStrikeOut->setChecked(Start.Font.strikeOut());
    FColorBox = new QComboBox(FEffectsGroup);
    FColorBox->setObjectName(QStringLiteral("ColorBox"));
    for (const TNamedColor& named : TextColors)
        AddColor(*FColorBox, QString::fromLatin1(named.Name), named.Color);
    int current = FColorBox->findData(QVariant::fromValue(Start.Color));
    // The start colour matched none of the sixteen.
    if (current < 0) {
        // A colour of its own (or a system colour) stays on offer as it is.
        AddColor(*FColorBox, QStringLiteral("Custom"), Start.Color);
        current = FColorBox->count() - 1;
    }
    FColorBox->setCurrentIndex(current);
    auto* effects = new QFormLayout(FEffectsGroup);
    effects->addRow(FStrikeOut);
    effects->addRow(FUnderline);
    effects->addRow(QStringLiteral("Color:"), FColorBox);
    // Hidden rather than left out, so the controls exist either way. Chosen ignores them when
    // effects are off.
    FEffectsGroup->setVisible(Effects);

    FSample = new QLabel(QStringLiteral("AaBbYyZz"), this);
    FSample->setObjectName(QStringLiteral("SampleLabel"));
    FSample->setAlignment(Qt::AlignCenter);
    FSample->setMinimumSize(200, 48);
    FSample->setFrameShape(QFrame::StyledPanel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Font:"), FNameBox);
    form->addRow(QStringLiteral("Style:"), style);
    form->addRow(QStringLiteral("Size:"), FSize);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(FEffectsGroup);
    layout->addWidget(FSample);
    layout->addWidget(buttons);

    connect(FNameBox, &QComboBox::currentTextChanged, this, &TFontDialogForm::UpdateSample);
    for (QCheckBox* box : {FBold, FItalic, FUnderline, FStrikeOut})
        connect(box, &QCheckBox::toggled, this, &TFontDialogForm::UpdateSample);
    connect(FSize, &QSpinBox::valueChanged, this, &TFontDialogForm::UpdateSample);
    connect(FColorBox, &QComboBox::currentIndexChanged, this, &TFontDialogForm::UpdateSample);
    // Runs once here so the sample shows the start font before any change.
    UpdateSample();
}

TFont TFontDialogForm::Chosen() const {
    TFont font = FStart;
    // A blank or whitespace-only name keeps the starting face name.
    font.setName(FNameBox->currentText().trimmed().isEmpty() ? FStart.Name()
                                                             : FNameBox->currentText().trimmed());
    font.Font.setBold(FBold->isChecked());
    font.Font.setItalic(FItalic->isChecked());
    // The sign of the start size is restored, keeping the unit: points stay positive and pixels
    // negative.
    font.setSize(FStart.Size() < 0 ? -FSize->value() : FSize->value());
    if (FEffects) {
        font.Font.setUnderline(FUnderline->isChecked());
        font.Font.setStrikeOut(FStrikeOut->isChecked());
        font.Color = FColorBox->currentData().value<TColor>();
    }
    return font;
}

void TFontDialogForm::UpdateSample() {
    const TFont font = Chosen();
    FSample->setFont(font.Font);
    QPalette palette = FSample->palette();
    // The label draws its text in WindowText, so that palette role carries the chosen colour.
    palette.setColor(QPalette::WindowText, toQColor(font.Color));
    FSample->setPalette(palette);
}
