#include "Utils/FontValue.h"

TFont::TFont() {
    Font.setFamily(QStringLiteral("MS Sans Serif"));
    Font.setPointSize(8);
}

void TFont::setSize(int points) {
    // A point size below 1 cannot be drawn; the older system showed such fonts at 1 point.
    Font.setPointSize(points < 1 ? 1 : points);
}

Vcl::TFontStyles TFont::Style() const {
    Vcl::TFontStyles style;
    style.setFlag(Vcl::fsBold, Font.bold());
    style.setFlag(Vcl::fsItalic, Font.italic());
    style.setFlag(Vcl::fsUnderline, Font.underline());
    style.setFlag(Vcl::fsStrikeOut, Font.strikeOut());
    return style;
}

void TFont::setStyle(Vcl::TFontStyles style) {
    Font.setBold(style.testFlag(Vcl::fsBold));
    Font.setItalic(style.testFlag(Vcl::fsItalic));
    Font.setUnderline(style.testFlag(Vcl::fsUnderline));
    Font.setStrikeOut(style.testFlag(Vcl::fsStrikeOut));
}

bool TFont::operator==(const TFont& other) const {
    return Name() == other.Name() && Size() == other.Size() && Style() == other.Style() &&
           Color == other.Color && Pitch == other.Pitch && Charset == other.Charset;
}
