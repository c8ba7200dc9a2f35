#pragma once
// The surface that attributed text lines measure and draw on. The lines keep
// only TColor values and font styles; face and size belong to the canvas, so
// every character of a text shares them.
//
// CharAttrCanvas also carries the attributes that newly inserted characters
// take: the font colour, the font style and the brush colour (the editor's
// background). The owner sets them before inserting text.

#include "Utils/Colors.h"
#include "Utils/FontValue.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

class CharAttrCanvas {
public:
    virtual ~CharAttrCanvas() = default;

    TColor fontColor() const { return fontColor_; }
    void setFontColor(TColor color) { fontColor_ = color; }
    Vcl::TFontStyles fontStyles() const { return fontStyles_; }
    void setFontStyles(Vcl::TFontStyles styles) { fontStyles_ = styles; }
    TColor brushColor() const { return brushColor_; }
    void setBrushColor(TColor color) { brushColor_ = color; }

    // Width and height in pixels of text drawn in the canvas font with the given style.
    virtual QSize textExtent(const QString& text, Vcl::TFontStyles styles) const = 0;
    // Fills rect (left, top, width, height) with one colour.
    virtual void fillRect(const QRect& rect, TColor color) = 0;
    // Draws text with its top-left corner at (x, y) without painting a background.
    virtual void textOut(int x, int y, const QString& text, TColor color,
                         Vcl::TFontStyles styles) = 0;

private:
    TColor fontColor_ = clWindowText;
    Vcl::TFontStyles fontStyles_;
    TColor brushColor_ = clWhite;
};

// The real canvas: an off-screen 24-bit bitmap of its own, measured with
// QFontMetrics and painted with QPainter.
class QtCharAttrCanvas final : public CharAttrCanvas {
public:
    QtCharAttrCanvas();

    // Face and size of the text; the style of each character comes with each call.
    const QFont& font() const { return font_; }
    void setFont(const QFont& font);
    // Takes face, size, colour and style of a font value.
    void assignFont(const TFont& font);

    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    // Resizes the bitmap; its content is undefined afterwards.
    void resize(QSize size);

    QSize textExtent(const QString& text, Vcl::TFontStyles styles) const override;
    void fillRect(const QRect& rect, TColor color) override;
    void textOut(int x, int y, const QString& text, TColor color, Vcl::TFontStyles styles) override;

private:
    QFont styledFont(Vcl::TFontStyles styles) const;
    const QFontMetrics& metrics(Vcl::TFontStyles styles) const;

    QFont font_;
    QImage image_;
    // Measuring one character is what every typed or pasted character
    // costs, so the metrics of each style and the extent of each character
    // measured alone are kept until the font changes.
    mutable std::array<std::optional<QFontMetrics>, 16> metrics_;
    mutable std::unordered_map<std::uint32_t, QSize> charExtents_;
};
