#pragma once
// TFont: the value type of every "Font" property. It carries a QFont (face,
// point size, bold, italic, underline, strike-out) plus what the older system
// kept beside it: the text colour, the pitch and the character set. The Vcl
// namespace also registers the other enumerations that controls publish.

#include "Utils/Colors.h"

#include <QFont>
#include <QMetaType>
#include <QString>

namespace Vcl {
Q_NAMESPACE

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

enum TFontPitch { fpDefault, fpVariable, fpFixed };
Q_ENUM_NS(TFontPitch)

// The enumerations of the text editor's published properties, registered
// here so that they are saved and read by name like the font's own.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
Q_ENUM_NS(TEditCharCase)
enum TVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };
Q_ENUM_NS(TVerticalAlignment)
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
Q_ENUM_NS(TScrollStyle)
enum TBorderStyle { bsNone, bsSingle };
Q_ENUM_NS(TBorderStyle)

// The published properties of forms. The frame of a form: its first two
// names are those of TBorderStyle, hence the scoped enumeration.
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
Q_ENUM_NS(TFormBorderStyle)
// Stored by number in the settings file: 0 normal, 1 MDI child, 2 MDI
// parent, 3 stay on top.
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
Q_ENUM_NS(TFormStyle)
// Stored by number: 0 normal, 1 minimised, 2 maximised.
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
Q_ENUM_NS(TWindowState)

} // namespace Vcl
Q_DECLARE_OPERATORS_FOR_FLAGS(Vcl::TFontStyles)

inline constexpr int DEFAULT_CHARSET = 1;

class TFont {
public:
    // The older system's default control font: "MS Sans Serif", 8 points.
    TFont();

    QFont Font;
    TColor Color = clWindowText;
    Vcl::TFontPitch Pitch = Vcl::fpDefault;
    int Charset = DEFAULT_CHARSET;

    QString Name() const { return Font.family(); }
    void setName(const QString& name) { Font.setFamily(name); }
    // Points; a font sized in pixels gives its height in pixels, negated.
    int Size() const;
    // Points when positive, a height in pixels when negative; 0 keeps the size.
    void setSize(int points);
    Vcl::TFontStyles Style() const;
    void setStyle(Vcl::TFontStyles style);

    bool operator==(const TFont& other) const;
};
Q_DECLARE_METATYPE(TFont)
