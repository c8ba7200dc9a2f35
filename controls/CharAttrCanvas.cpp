/*
 * Text and rectangles are drawn into an RGB888 image, and text is measured in any mix of four
 * style flags. Font metrics are kept per style combination, and single-character extents are kept
 * in a size-capped map keyed by character and style. setFont empties both stores, because both
 * depend on the font. resize keeps the image at least 1×1 and allocates a new one only when the
 * size changes. textOut treats y as the top of the text, not its baseline.
 */
#include "controls/CharAttrCanvas.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Characters whose extents are kept, in every style together.
constexpr std::size_t MaxKeptExtents = 65536;

} // namespace

QtCharAttrCanvas::QtCharAttrCanvas() : image_(1, 1, QImage::Format_RGB888) {
    font_.setFamily(QStringLiteral("Tahoma"));
    font_.setPointSize(8);
    image_.fill(toQColor(brushColor()));
}

void QtCharAttrCanvas::setFont(const QFont& font) {
    font_ = font;
    for (auto& kept : metrics_)
        kept.reset();
    // A kept extent from the old font would give wrong widths.
    charExtents_.clear();
}

void QtCharAttrCanvas::assignFont(const TFont& font) {
    setFont(font.Font);
    setFontColor(font.Color);
    setFontStyles(font.Style());
}

void QtCharAttrCanvas::resize(QSize size) {
    if (size.width() < 1)
        size.setWidth(1);
    if (size.height() < 1)
        size.setHeight(1);
    if (image_.size() != size)
        image_ = QImage(size, QImage::Format_RGB888);
}

QFont QtCharAttrCanvas::styledFont(Vcl::TFontStyles styles) const {
    QFont font = font_;
    font.setBold(styles.testFlag(Vcl::fsBold));
    font.setItalic(styles.testFlag(Vcl::fsItalic));
    font.setUnderline(styles.testFlag(Vcl::fsUnderline));
    font.setStrikeOut(styles.testFlag(Vcl::fsStrikeOut));
    return font;
}

const QFontMetrics& QtCharAttrCanvas::metrics(Vcl::TFontStyles styles) const {
    // Measured against the bitmap, so the resolution is the one the text is
    // drawn at; a resized bitmap keeps its resolution.
    std::optional<QFontMetrics>& kept = metrics_[styles.toInt() & 0xF];
    if (!kept)
        kept.emplace(styledFont(styles), &image_);
    return *kept;
}

QSize QtCharAttrCanvas::textExtent(const QString& text, Vcl::TFontStyles styles) const {
    const QFontMetrics& measure = metrics(styles);
    if (text.size() != 1)
        return {measure.horizontalAdvance(text), measure.height()};
    // The character code sits above the four style bits: 'A' (65) with style bits 1 gives 1041.
    // Longer texts are measured again on every call.
    const std::uint32_t key = (std::uint32_t{text[0].unicode()} << 4) | (styles.toInt() & 0xF);
    const auto known = charExtents_.find(key);
    if (known != charExtents_.end())
        return known->second;
    const QSize extent(measure.horizontalAdvance(text), measure.height());
    // A text of many different characters fills it only so far.
    if (charExtents_.size() < MaxKeptExtents)
        charExtents_.emplace(key, extent);
    return extent;
}

void QtCharAttrCanvas::fillRect(const QRect& rect, TColor color) {
    QPainter painter(&image_);
    painter.fillRect(rect, toQColor(color));
}

void QtCharAttrCanvas::textOut(int x, int y, const QString& text, TColor color,
                               Vcl::TFontStyles styles) {
    QPainter painter(&image_);
    painter.setFont(styledFont(styles));
    painter.setPen(toQColor(color));
    // QPainter's y is the baseline, so adding the ascent makes y the top of the text.
    painter.drawText(x, y + metrics(styles).ascent(), text);
}
