#include "controls/CharAttrCanvas.h"

#include <QFontMetrics>
#include <QPainter>

QtCharAttrCanvas::QtCharAttrCanvas() : image_(1, 1, QImage::Format_RGB888) {
    font_.setFamily(QStringLiteral("Tahoma"));
    font_.setPointSize(8);
    image_.fill(toQColor(brushColor()));
}

void QtCharAttrCanvas::assignFont(const TFont& font) {
    font_ = font.Font;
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

QSize QtCharAttrCanvas::textExtent(const QString& text, Vcl::TFontStyles styles) const {
    // Measured against the bitmap, so the resolution is the one the text is drawn at.
    const QFontMetrics metrics(styledFont(styles), &image_);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void QtCharAttrCanvas::fillRect(const QRect& rect, TColor color) {
    QPainter painter(&image_);
    painter.fillRect(rect, toQColor(color));
}

void QtCharAttrCanvas::textOut(int x, int y, const QString& text, TColor color,
                               Vcl::TFontStyles styles) {
    QPainter painter(&image_);
    const QFont font = styledFont(styles);
    painter.setFont(font);
    painter.setPen(toQColor(color));
    painter.drawText(x, y + QFontMetrics(font, &image_).ascent(), text);
}
