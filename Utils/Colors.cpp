/*
 * Converts TColor values between their numeric, Qt and text forms. A TColor keeps red in its low
 * byte. A value whose top byte is 0xFF is looked up by its low byte in a fixed system table, which
 * ColorToRGB resolves before toQColor splits the bytes. ColorToString and StringToColor try the
 * identifier list first, then fall back to eight-digit '$' hex text or an integer.
 */
#include "Utils/Colors.h"

#include "Utils/ComponentsUtil.h"

#include <array>

namespace {

// The system colours of the classic desktop scheme, as $RRGGBB.
constexpr std::array<std::uint32_t, 31> kSystemRgb = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

// Swaps the outer bytes of a table entry into TColor order, so 0x3399FF becomes 0xFF9933.
TColor fromRgb(std::uint32_t rgb) {
    return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

struct ColorName {
    TColor color;
    const char* name;
};

// The colour identifiers of the older system, in its own order.
constexpr std::array<ColorName, 52> kColorNames = {{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
}};

} // namespace

TColor ColorToRGB(TColor color) {
    // Only values whose top byte is 0xFF are looked up. An index past the table's 31 entries gives
    // clBlack, and every other value is returned unchanged.
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u) {
        const std::uint32_t index = static_cast<std::uint32_t>(color) & 0xFFu;
        return index < kSystemRgb.size() ? fromRgb(kSystemRgb[index]) : clBlack;
    }
    return color;
}

QColor toQColor(TColor color) {
    // clNone becomes fully transparent and clDefault is drawn as clWindow. Every other colour
    // comes out opaque, whatever its top byte.
    if (color == clNone)
        return QColor(Qt::transparent);
    const TColor rgb = ColorToRGB(color == clDefault ? clWindow : color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor fromQColor(const QColor& color) {
    const QColor c = color.toRgb();
    // Only red, green and blue are kept. The top byte of the result is always zero, so a QColor
    // never converts back to a system colour.
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

QString ColorToString(TColor color) {
    // The first matching entry in table order supplies the name.
    for (const ColorName& entry : kColorNames) {
        if (entry.color == color)
            return QString::fromLatin1(entry.name);
    }
    // Other values are written as eight upper-case hex digits, so 255 gives '$000000FF'.
    return QStringLiteral("$%1")
        .arg(static_cast<std::uint32_t>(color), 8, 16, QLatin1Char('0'))
        .toUpper();
}

TColor StringToColor(const QString& text) {
    for (const ColorName& entry : kColorNames) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.color;
    }
    std::int32_t value = 0;
    // Names match ignoring case. After that the text goes to TryTextToInt, so ColorToString's
    // '$000000FF' reads back as 255.
    if (!TryTextToInt(text, value))
        throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}
