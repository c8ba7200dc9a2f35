// The caption panel's drawing: background, icon and caption, all drawn into an
// off-screen image first and brought to the screen in one piece.
#include "controls/CaptionPanelMox.h"

#include "Utils/Types.h"

#include <QPainter>

#include <algorithm>

namespace {

int Red(TColor Rgb) {
    return Rgb & 0xFF;
}
int Green(TColor Rgb) {
    return (Rgb >> 8) & 0xFF;
}
int Blue(TColor Rgb) {
    return (Rgb >> 16) & 0xFF;
}
TColor Rgb(int R, int G, int B) {
    return (R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16);
}

// Entry 0 is Start itself and entry 255 End itself; between them each channel
// steps by (start - end) / 255, truncated toward zero.
void FillColorTable(TCaptionPanelMox::TColorTable& Table, TColor Start, TColor End) {
    const TColor S = ColorToRGB(Start);
    const TColor E = ColorToRGB(End);
    const double StepR = (Red(S) - Red(E)) / 255.0;
    const double StepG = (Green(S) - Green(E)) / 255.0;
    const double StepB = (Blue(S) - Blue(E)) / 255.0;
    double R = Red(S);
    double G = Green(S);
    double B = Blue(S);
    Table[0] = Start;
    for (std::size_t I = 1; I < 255; ++I) {
        R -= StepR;
        G -= StepG;
        B -= StepB;
        Table[I] = Rgb(static_cast<int>(R), static_cast<int>(G), static_cast<int>(B));
    }
    Table[255] = End;
}

QRect ToQRect(const TRect& R) {
    return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

// Drops characters from the start of Text until it fits Width (or is empty).
void FitCaptionText(const QFontMetrics& Metrics, int Width, QString& Text) {
    while (Width < Metrics.horizontalAdvance(Text) && !Text.isEmpty())
        Text.remove(0, 1);
}

} // namespace

TColor LightenColor(TColor Color, std::uint8_t Amount) {
    const TColor C = ColorToRGB(Color);
    return Rgb(std::min(255, Red(C) + Amount), std::min(255, Green(C) + Amount),
               std::min(255, Blue(C) + Amount));
}

void TCaptionPanelMox::BuildColorTables() {
    if (FDrawStyle == dsStartEndGradient) {
        FillColorTable(FActivColorTable, FColorAStart, FColorAEnd);
        FillColorTable(FInactivColorTable, FColorIStart, FColorIEnd);
    } else if (FDrawStyle == dsStartLightGradient) {
        FillColorTable(FActivColorTable, FColorAStart, LightenColor(FColorAStart, 125));
        FillColorTable(FInactivColorTable, FColorIStart, LightenColor(FColorIStart, 125));
    }
}

void TCaptionPanelMox::paintEvent(QPaintEvent*) {
    RenderPanel();
    QPainter Screen(this);
    Screen.drawImage(0, 0, FPanelBitMap);
}

void TCaptionPanelMox::RenderPanel() {
    const int W = width();
    const int H = height();
    if (W <= 0 || H <= 0)
        return;
    if (FPanelBitMap.size() != size())
        FPanelBitMap = QImage(size(), QImage::Format_RGB32);
    QPainter Canvas(&FPanelBitMap);
    if (FDrawStyle == dsBackground && FBackImg.isNull())
        FDrawStyle = dsStartEndGradient;

    switch (FDrawStyle) {
    case dsStartColorOnly:
        Canvas.fillRect(rect(), toQColor(FColorAStart));
        break;
    case dsStartEndGradient:
    case dsStartLightGradient: {
        BuildColorTables();
        const TColorTable& Table = FWndActivate ? FActivColorTable : FInactivColorTable;
        Canvas.fillRect(rect(), toQColor(Table[0]));
        // One stripe per entry; the last one lies beyond the right edge.
        // Each stripe ends where the next begins (i·w + w may round below
        // (i + 1)·w and leave a gap in the start colour).
        const int Count = W > 255 ? 255 : W;
        const double Step = W > 255 ? W / 255.0 : 1.0;
        for (int I = 0; I <= Count; ++I) {
            const int X0 = static_cast<int>(I * Step);
            const int X1 = static_cast<int>((I + 1) * Step);
            Canvas.fillRect(X0, 0, X1 - X0, H, toQColor(Table[static_cast<std::size_t>(I)]));
        }
        break;
    }
    case dsBackground:
        // Copies at the picture's natural size, side by side.
        for (int X = 0; X < W; X += FBackImg.width())
            Canvas.drawPixmap(X, 0, FBackImg);
        break;
    }

    // The text rectangle leaves room for the buttons on both sides; B is the
    // left edge of the right-hand buttons.
    TRect R{FMargin, FMargin, W - FMargin, H - FMargin};
    int B = W - FMargin;
    for (int I = 0; I < FButtons->Count(); ++I) {
        const TColorButtonCollectionItem& Item = FButtons->Items(I);
        if (!Item.Visible())
            continue;
        if (Item.Alignment() == TColorButtonCollectionItem::wbaLeft) {
            R.Left += FBtnWidth;
        } else {
            R.Right -= FBtnWidth;
            B -= FBtnWidth;
        }
    }

    FIconRect = QRect();
    if (FIcon != icoNone && FormHasIcon()) {
        const int Y0 = (R.Bottom - R.Top - 16) / 2;
        if (FIcon == icoOnLeft) {
            FIconRect = QRect(FMargin + FIndentIcon, Y0, 16, 16);
            R.Left += 16 + FMargin + FIndentIcon;
        } else {
            FIconRect = QRect(W - FMargin - FIndentIcon - 16, Y0, 16, 16);
            R.Right -= 16 + FMargin + FIndentIcon;
        }
        DrawFormIcon(Canvas, FIconRect);
    }
    R.Left -= FMargin;
    R.Right += FMargin;

    Canvas.setFont(font());
    Canvas.setPen(toQColor(FWndActivate ? FActiveFontColor : FInactiveFontColor));
    const QFontMetrics Metrics = Canvas.fontMetrics();
    const QString Caption = FForm != nullptr ? FForm->windowTitle() : QString();
    QString Text;
    int Flags = Qt::TextSingleLine | Qt::AlignVCenter;
    switch (FCaptionAlignment) {
    case taLeftJustify:
        Text = u' ' + Caption;
        FitCaptionText(Metrics, R.Right - R.Left, Text);
        Flags |= Qt::AlignLeft;
        break;
    case taCenter:
        Text = u' ' + Caption + u' ';
        FitCaptionText(Metrics, R.Right - R.Left, Text);
        // Centred on the panel, not on the room between the buttons.
        if (W - R.Right < R.Left)
            R.Right = W - R.Left;
        else if (W - R.Right > R.Left)
            R.Left = W - R.Right;
        if (Metrics.horizontalAdvance(Text) > R.Right - R.Left) {
            Flags |= Qt::AlignLeft;
            R.Right = B;
        } else {
            Flags |= Qt::AlignHCenter;
        }
        break;
    case taRightJustify:
        Text = Caption + u' ';
        FitCaptionText(Metrics, R.Right - R.Left, Text);
        Flags |=
            Metrics.horizontalAdvance(Text) <= R.Right - R.Left ? Qt::AlignRight : Qt::AlignLeft;
        break;
    }
    if (!Text.isEmpty())
        Canvas.drawText(ToQRect(R), Flags, Text);
}

void TCaptionPanelMox::DrawFormIcon(QPainter& Canvas, const QRect& Rect) {
    // The icon at the system's icon size on the button face, scaled down
    // pixel by pixel into a square as high as Rect.
    QImage Bitmap(CX_ICON, CY_ICON, QImage::Format_RGB32);
    Bitmap.fill(toQColor(clBtnFace));
    {
        QPainter Icon(&Bitmap);
        Icon.drawPixmap(0, 0, FForm->windowIcon().pixmap(QSize(CX_ICON, CY_ICON), 1.0));
    }
    Canvas.drawImage(QRect(Rect.left(), Rect.top(), Rect.height(), Rect.height()), Bitmap);
}
