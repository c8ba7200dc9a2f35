/*
 * Fills a combo box with the listed colours, each entry holding a 14×10 swatch, a name without any
 * "cl" prefix, and the TColor itself as item data. Selected reads that data back. SetSelected
 * looks a colour up by its data and appends an entry for one not yet listed.
 */
#include "controls/ColorBox.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The standard and extended colours, in the order an operator knows them.
constexpr TColor ListedColors[] = {
    clBlack, clMaroon, clGreen,      clOlive,   clNavy,   clPurple,  clTeal,
    clGray,  clSilver, clRed,        clLime,    clYellow, clBlue,    clFuchsia,
    clAqua,  clWhite,  clMoneyGreen, clSkyBlue, clCream,  clMedGray,
};

QPixmap Swatch(TColor Color) {
    QPixmap Picture(14, 10);
    Picture.fill(toQColor(Color));
    QPainter Painter(&Picture);
    Painter.setPen(Qt::black);
    // The outline runs to width()-1 and height()-1 so the one-pixel black edge lands on the
    // picture's last column and row.
    Painter.drawRect(0, 0, Picture.width() - 1, Picture.height() - 1);
    return Picture;
}

// "Maroon" for clMaroon; a colour without a name keeps its "$00BBGGRR" text.
QString ColorName(TColor Color) {
    QString Name = ColorToString(Color);
    if (Name.startsWith(QStringLiteral("cl")))
        Name.remove(0, 2);
    return Name;
}

} // namespace

TsColorBox::TsColorBox(QWidget* AOwner) : QComboBox(AOwner) {
    for (TColor Color : ListedColors)
        addItem(Swatch(Color), ColorName(Color), Color);
}

TColor TsColorBox::Selected() const {
    return currentIndex() < 0 ? clBlack : static_cast<TColor>(currentData().toInt());
}

void TsColorBox::SetSelected(TColor Value) {
    int Index = findData(Value);
    if (Index < 0) {
        addItem(Swatch(Value), ColorName(Value), Value);
        // The colour is not listed, so its new entry is appended last at index count()-1.
        Index = count() - 1;
    }
    setCurrentIndex(Index);
}
