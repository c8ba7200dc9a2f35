#pragma once
// The font and colour choosers of the forms. Each is a component that a form
// owns: it keeps the value to start with and, after a confirmed Execute, the
// value chosen; the dialog window itself is made for one use.
//
// TFontDialog offers the face, style and size and, with Effects, the
// underline, strike-out and text colour as well (Qt's own font dialog has no
// colour). TColorDialog is Qt's colour dialog.

#include "Utils/Colors.h"
#include "Utils/FontValue.h"

#include <QDialog>
#include <QObject>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

class TFontDialog : public QObject {
    Q_OBJECT

    Q_PROPERTY(TFont Font READ Font WRITE SetFont)
    Q_PROPERTY(bool Effects READ Effects WRITE SetEffects)

public:
    using QObject::QObject;

    TFont Font() const { return FFont; }
    void SetFont(const TFont& Value) { FFont = Value; }
    // Underline, strike-out and colour are offered.
    bool Effects() const { return FEffects; }
    void SetEffects(bool Value) { FEffects = Value; }

    // Shows the dialog modally over Parent; true, with Font set to the
    // choice, when the user confirms it.
    bool Execute(QWidget* Parent);

private:
    TFont FFont;
    bool FEffects = true;
};

class TColorDialog : public QObject {
    Q_OBJECT

    Q_PROPERTY(TColor Color READ Color WRITE SetColor)

public:
    using QObject::QObject;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }

    // Shows Qt's colour dialog modally over Parent, starting with Color; true,
    // with Color set to the choice, when the user confirms it.
    bool Execute(QWidget* Parent);

private:
    TColor FColor = clBlack;
};

// The window of TFontDialog, made for one Execute. Its controls carry object
// names so that tests can reach them: "FontNameBox", "BoldCheck",
// "ItalicCheck", "SizeEdit", "EffectsGroup" (hidden without effects) with
// "UnderlineCheck", "StrikeOutCheck" and "ColorBox", "SampleLabel". The size
// is in the unit the font started with: points, or pixels (shown as "px").
class TFontDialogForm : public QDialog {
    Q_OBJECT

public:
    TFontDialogForm(QWidget* Parent, const TFont& Start, bool Effects);

    // The font the controls now describe; pitch and character set (and, without
    // effects, underline, strike-out and colour) are those the dialog started with.
    TFont Chosen() const;

private:
    void UpdateSample();

    TFont FStart;
    bool FEffects;
    QComboBox* FNameBox;
    QCheckBox* FBold;
    QCheckBox* FItalic;
    QSpinBox* FSize;
    QGroupBox* FEffectsGroup;
    QCheckBox* FUnderline;
    QCheckBox* FStrikeOut;
    QComboBox* FColorBox;
    QLabel* FSample;
};
