// The editor widget's layout, painting, caret, word wrap on resize and
// scroll bars, on the offscreen platform.
#include "tests/controls/EditMoxFixture.h"

#include <QScrollBar>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using EditMoxPaint = EditMoxFixture;

// The first dark pixel inside Area, scanning rows from the top.
QPoint FirstInk(const QImage& image, const QRect& area) {
    // Rows are scanned from the top and each row from the left, so the hit is the topmost dark
    // pixel, leftmost among ties; a pixel counts as dark when its lightness is below 128, and the
    // bottom and right edges of the QRect are inclusive.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                return {x, y};
    // Nothing dark in the area gives (-1, -1), so a caller reading only y gets -1.
    return {-1, -1};
}

// The first pixel of the colour, scanning rows from the top.
QPoint FirstPixel(const QImage& image, QColor color) {
    // Only exact colour equality counts, so a blended pixel at a character's edge is never taken
    // for the colour itself.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                return {x, y};
    return {-1, -1};
}

TEST_F(EditMoxPaint, TextStandsWhereTheCaretAndTheMouseLookForIt) {
    struct Case {
        Vcl::TBorderStyle style;
        int width;
    };
    // A border of no width, of one and of five pixels, and five pixels with bsNone, which should
    // inset nothing.
    const Case cases[] = {
        {Vcl::bsSingle, 0}, {Vcl::bsSingle, 1}, {Vcl::bsSingle, 5}, {Vcl::bsNone, 5}};
    for (const Case& c : cases) {
        Editor->SetBorderStyle(c.style);
        Editor->SetBorderWidth(c.width);
        Editor->SetBorderColor(clBlue);
        Show(u"abc"_s);
        // Character 1, the b, gets a red background, so the first red pixel shows where it is
        // painted; that point must equal what CharToX and LineToY give, the coordinates the caret
        // and the mouse use.
        Editor->SetFontXY(1, 0, 1, 0, clBlack, clRed, {});
        Caret(0, 0);
        const QImage image = Editor->grab().toImage();

        EXPECT_EQ(FirstPixel(image, Qt::red), QPoint(Editor->CharToX(1, 0), Editor->LineToY(0)))
            << "border " << c.width;
        // b is the inset on each side of the 300 by 120 widget: a five-pixel border gives a client
        // rect of (5, 5, 290, 110), and with bsNone the width set does not count.
        const int b = c.style == Vcl::bsNone ? 0 : c.width;
        EXPECT_EQ(Editor->ClientRect(), QRect(b, b, 300 - 2 * b, 120 - 2 * b));
        if (b > 0) {
            // The outermost pixel and the last border pixel at mid-height (y 60) are blue; the
            // first pixel inside is checked white below.
            EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
            EXPECT_EQ(image.pixelColor(b - 1, 60), QColor(Qt::blue));
        }
        EXPECT_EQ(image.pixelColor(b, 60), QColor(Qt::white)) << "border " << c.width;
    }
    // The previous case left the width at 5, so reading 5 back shows that the 6 was refused.
    Editor->SetBorderWidth(6);
    EXPECT_EQ(Editor->BorderWidth(), 5) << "widths above 5 are ignored";
}

TEST_F(EditMoxPaint, SelectionAndDarkeningShowInThePicture) {
    Show(u"abc"_s);
    Caret(1, 0);
    // Shift+Right from the caret at 1 selects just the b, so the first highlight pixel should lie
    // at character 1's point.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    QImage image = Editor->grab().toImage();
    EXPECT_EQ(FirstPixel(image, toQColor(clHighlight)),
              QPoint(Editor->CharToX(1, 0), Editor->LineToY(0)));

    // The shading only shows once another widget holds the focus: (150, 100) is inside the client
    // area, white while focused and grey after.
    Editor->SetOverShadowNotActive(true);
    Settle();
    EXPECT_EQ(Editor->grab().toImage().pixelColor(150, 100), QColor(Qt::white))
        << "no shadow while focused";
    Other->setFocus();
    EXPECT_EQ(Editor->grab().toImage().pixelColor(150, 100), QColor(0xCF, 0xCF, 0xCF));
}

TEST_F(EditMoxPaint, CaretStandsAtItsColumnWhileFocused) {
    Show(u"abc\ndef"_s);
    Caret(2, 1);
    EXPECT_TRUE(Editor->CaretVisible());
    EXPECT_EQ(Editor->CaretRect(),
              QRect(Editor->CharToX(2, 1), Editor->LineToY(1), 2, LineHeight()));
    Editor->SetShowCaret(false);
    EXPECT_FALSE(Editor->CaretVisible());
    Editor->SetShowCaret(true);
    EXPECT_TRUE(Editor->CaretVisible());
    Other->setFocus();
    EXPECT_FALSE(Editor->CaretVisible());
}

TEST_F(EditMoxPaint, RowsFollowTheVerticalAlignment) {
    Show(u"ab\ncd"_s);
    const QRect area = Editor->EditorTextRect();
    const int h = LineHeight();
    EXPECT_EQ(Editor->TextTop(), area.top());
    Editor->SetVerticalAlignment(Vcl::taAlignBottom);
    // With two rows, bottom alignment puts the text top two line heights above the area's bottom.
    EXPECT_EQ(Editor->TextTop(), area.top() + area.height() - 2 * h);
    Editor->SetVerticalAlignment(Vcl::taVerticalCenter);
    EXPECT_EQ(Editor->TextTop(),
              static_cast<int>(std::nearbyint(area.top() + area.height() / 2.0 - h)));
    // The caret is hidden so that its pixels are not taken for the first ink.
    Editor->SetShowCaret(false);
    Settle();
    const int ink = FirstInk(Editor->grab().toImage(), area).y();
    EXPECT_GE(ink, Editor->TextTop()) << "the first row is drawn at the text top";
    EXPECT_LT(ink, Editor->TextTop() + h);

    const int top = Editor->TextTop();
    // The split between rows lies at three quarters of a line: with a line height of 16, y top +
    // 11 falls in row 0 and top + 13 in row 1.
    EXPECT_EQ(Editor->YToLine(top + static_cast<int>(0.74 * h)), 0);
    EXPECT_EQ(Editor->YToLine(top + static_cast<int>(std::ceil(0.76 * h))), 1)
        << "the lowest quarter of a row belongs to the next";
    // A y above the text is clamped to row 0, and y 119, near the widget's bottom, to the last
    // row, 1.
    EXPECT_EQ(Editor->YToLine(top - 1), 0);
    EXPECT_EQ(Editor->YToLine(119), 1);

    Editor->resize(300, 10);
    EXPECT_EQ(Editor->VisibleLineCount(), 1) << "a text area lower than a line";
}

using EditMoxWrap = EditMoxFixture;

TEST_F(EditMoxWrap, ResizeWrapsAgainAndKeepsTheText) {
    const QString text = u"cq cq de test test k\nsecond paragraph"_s;
    Editor->SetWordWrap(true);
    Show(text);
    Editor->SetTextPosition(14);
    const int cw = CharWidth();
    // The frame and the margins take 8 pixels.
    Editor->resize(8 + 9 * cw, 120);
    // Nine characters a row: "cq cq de " keeps its trailing space, "test test" fills a row
    // exactly, so the space after it opens the next row; position 14, the start of the second
    // test, stays put.
    EXPECT_EQ(Layout(), u"cq cq de |test test| k$|second |paragraph"_s);
    EXPECT_TRUE(RowsFit());
    EXPECT_EQ(Editor->Text(), text);
    EXPECT_EQ(Editor->TextPosition(), 14);
    Editor->resize(300, 120);
    EXPECT_EQ(Layout(), u"cq cq de test test k$|second paragraph"_s);
    EXPECT_EQ(Editor->TextPosition(), 14);
}

TEST_F(EditMoxWrap, ALargerFontOrAScrollBarWrapsAgain) {
    Editor->SetWordWrap(true);
    Show(u"cq cq de test test test test test test test test test test k"_s);
    Editor->SetTextPosition(30);
    const int rows = Editor->StringListAttr().Count();
    TFont font = Editor->Font();
    font.setSize(16);
    Editor->SetFont(font);
    // The wider characters of size 16 need more rows, each still within the text area, and the
    // caret keeps its text position.
    EXPECT_TRUE(RowsFit());
    EXPECT_GT(Editor->StringListAttr().Count(), rows);
    EXPECT_EQ(Editor->TextPosition(), 30);

    // Going back to size 10 must give back the earlier row count.
    font.setSize(10);
    Editor->SetFont(font);
    ASSERT_EQ(Editor->StringListAttr().Count(), rows);
    // Rows without spaces fill the width to within a character, less than
    // the bar takes.
    Show(QString(100, u'w'));
    Editor->SetScrollBars(Vcl::ssVertical);
    EXPECT_TRUE(RowsFit()) << "the bar narrows the text area";
    EXPECT_EQ(Editor->Text(), QString(100, u'w'));
}

TEST_F(EditMoxWrap, ARowNarrowerThanACharacterStillHoldsOne) {
    Editor->SetWordWrap(true);
    Show(u"abc de"_s);
    const int cw = CharWidth();
    // Text areas of 0 pixels (no wrapping at all), 1 pixel and one pixel
    // short of a character.
    for (const int area : {0, 1, cw - 1}) {
        // Eight pixels go to the frame and margins, so the text area is area pixels wide; at 0
        // only the text is checked, at 1 and cw - 1 every character, the space too, has a row of
        // its own.
        Editor->resize(8 + area, 120);
        EXPECT_EQ(Editor->Text(), u"abc de"_s) << area;
        if (area > 0) {
            EXPECT_EQ(Layout(), u"a|b|c| |d|e"_s) << area;
        }
    }
    // Word wrap switched on before the editor was ever laid out.
    auto* fresh = new TEditMox(Form.get());
    fresh->setGeometry(0, 0, 0, 0);
    fresh->show();
    fresh->SetWordWrap(true);
    fresh->SetText(u"abc"_s);
    EXPECT_EQ(fresh->StringListAttr().Count(), 1);
    fresh->resize(9, 50);
    EXPECT_EQ(fresh->StringListAttr().Count(), 3);
}

using EditMoxScroll = EditMoxFixture;

TEST_F(EditMoxScroll, VerticalBarFollowsAndMovesTheLines) {
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QString::number(i);
    Editor->SetWordWrap(true);
    Editor->SetScrollBars(Vcl::ssBoth);
    Show(lines.join(u'\n'));
    QScrollBar* bar = Editor->VertScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(Editor->HorzScrollBar()->isVisible()) << "no horizontal bar with word wrap";
    EXPECT_EQ(Editor->EditorClientRect().right(), bar->x() - 1);
    const int visible = Editor->VisibleLineCount();
    // The bar's maximum is 30 minus the visible lines, so at the maximum the last line shows at
    // the bottom.
    EXPECT_EQ(bar->maximum(), 30 - visible);

    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 30 - visible);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Editor->FirstVisibleLine(), 30 - 2 * visible);
    EXPECT_EQ(bar->value(), 30 - 2 * visible);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Editor->FirstVisibleLine(), 29 - 2 * visible);
    bar->setValue(4);
    EXPECT_EQ(Editor->FirstVisibleLine(), 4);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(Editor->FirstVisibleLine(), 0);
    // The caret stays after the end of "29", character 2 of the last line.
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(2, 29)) << "scrolling leaves the caret";
}

TEST_F(EditMoxScroll, HorizontalBarShowsTheRightEndOfAWideLine) {
    Editor->SetScrollBars(Vcl::ssHorizontal);
    Show(QString(60, u'w') + u"\nshort"_s);
    QScrollBar* bar = Editor->HorzScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isEnabled());
    // The maximum is the widest line less the text area's width, plus one; the offset is always
    // the bar value negated.
    const int max = Editor->StringListAttr().MaxWidth() - Editor->EditorTextRect().width() + 1;
    EXPECT_EQ(bar->maximum(), max);
    // The caret is set at the end of the wide line before the bar is moved to either end.
    Caret(60, 0);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(Editor->OffsetX(), -max);
    EXPECT_EQ(bar->value(), max);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(Editor->OffsetX(), 0);
}

TEST(EditMoxProperties, PublishedUnderTheirOwnNames) {
    TEditMox editor;
    TFont font;
    font.setName(u"DejaVu Sans"_s);
    font.setSize(12);
    font.Color = clNavy;
    // Each property is written through Qt's property system by name; ScrollBars takes its
    // enumerator's name as a string.
    EXPECT_TRUE(editor.setProperty("Font", QVariant::fromValue(font)));
    EXPECT_TRUE(editor.setProperty("Color", clYellow));
    EXPECT_TRUE(editor.setProperty("ScrollBars", u"ssVertical"_s));
    EXPECT_TRUE(editor.setProperty("WordWrap", true));
    EXPECT_EQ(editor.property("Font").value<TFont>(), font);
    EXPECT_EQ(editor.property("Color").value<TColor>(), clYellow);
    EXPECT_EQ(editor.ScrollBars(), Vcl::ssVertical);
    EXPECT_TRUE(editor.WordWrap());
    // WantReturns and BorderColor read back their defaults, true and 0x808080.
    EXPECT_EQ(editor.property("WantReturns"), QVariant(true));
    EXPECT_EQ(editor.property("BorderColor").value<TColor>(), 0x808080);
}

} // namespace
