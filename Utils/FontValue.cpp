#include "Utils/FontValue.h"

TFont::TFont() {
    Font.setFamily(QStringLiteral("MS Sans Serif"));
    Font.setPointSize(8);
}

int TFont::Size() const {
    return Font.pointSize() > 0 ? Font.pointSize() : -Font.pixelSize();
}

void TFont::setSize(int points) {
    // As in the older system: a negative size is a height in pixels, and 0 (the
    // default height there) keeps the current size, so a file written there or
    // edited by hand never makes the text unreadable.
    if (points > 0)
        Font.setPointSize(points);
    else if (points < 0)
        Font.setPixelSize(-points);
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
