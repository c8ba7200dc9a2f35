/*
 * Checks the Qt canvas of the text model against real glyphs. Measurement follows the style passed
 * with each call and the font currently set. Fills and text land on the canvas image in the right
 * colours. A text list drawn onto it paints its selection in the system highlight over the owner's
 * background. One QGuiApplication is made for the whole suite, since fonts and images need one,
 * and HasPixelOf scans a rectangle for one exact colour.
 */
#include "controls/CharAttrUnit.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class QtCharAttrCanvasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only one application object may exist, so it is made once. The function-local statics
        // keep it and its argc/argv alive for every later test, as Qt requires.
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "controls_charattr_tests";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }
};

bool HasPixelOf(const QImage& image, const QRect& rect, QColor color) {
    // Both ends are included, because QRect's right() and bottom() are the last column and row. A
    // 10x10 rect at the origin checks 0..9 each way and stops at the first match.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) == color)
                return true;
    return false;
}

TEST_F(QtCharAttrCanvasTest, MeasuresWithTheStyleOfEachCall) {
    QtCharAttrCanvas canvas;
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(20);
    canvas.setFont(font);
    const QSize plain = canvas.textExtent(u"W"_s, {});
    EXPECT_GT(plain.width(), 0);
    EXPECT_GE(plain.height(), 20);
    EXPECT_GT(canvas.textExtent(u"W"_s, Vcl::fsBold).width(), plain.width());
    EXPECT_EQ(canvas.textExtent(u"WW"_s, {}).width(), 2 * plain.width());
    // Another font is measured anew, not answered from the last one's widths.
    font.setPixelSize(40);
    canvas.setFont(font);
    EXPECT_GT(canvas.textExtent(u"W"_s, {}).width(), plain.width());
    EXPECT_GT(canvas.textExtent(u"W"_s, Vcl::fsBold).height(), plain.height());

    TCharAttrArray line(canvas);
    line.SetStr(u" \t"_s);
    // Item 1 is the tab and item 0 the space before it, so a tab is measured as two spaces.
    EXPECT_EQ(line.GetItem(1)->W, 2 * line.GetItem(0)->W);
}

TEST_F(QtCharAttrCanvasTest, PaintsColoursOntoItsBitmap) {
    QtCharAttrCanvas canvas;
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(20);
    canvas.setFont(font);
    canvas.resize(QSize(60, 30));
    // A white background comes first, so the edge of the blue square can be checked against a
    // known colour at (15,5).
    canvas.fillRect(QRect(0, 0, 60, 30), clWhite);
    // $00BBGGRR: clBlue is pure blue, not red.
    canvas.fillRect(QRect(0, 0, 10, 10), clBlue);
    EXPECT_EQ(canvas.image().pixelColor(5, 5), QColor(0, 0, 255));
    EXPECT_EQ(canvas.image().pixelColor(15, 5), QColor(255, 255, 255));

    const QSize cell = canvas.textExtent(u"W"_s, {});
    canvas.textOut(20, 2, u"W"_s, clRed, {});
    // The glyph's own extent bounds where red must appear, and the strip at x 0..19, y 20..29 must
    // hold none.
    EXPECT_TRUE(HasPixelOf(canvas.image(), QRect(QPoint(20, 2), cell), QColor(255, 0, 0)));
    EXPECT_FALSE(HasPixelOf(canvas.image(), QRect(0, 20, 20, 10), QColor(255, 0, 0)));
}

// This is the least an owner needs: a cream background and a writable canvas returned from a const
// method, hence mutable.
class BitmapEditor final : public StringListAttrOwner {
public:
    mutable QtCharAttrCanvas canvas;
    TColor GetColor() const override { return clCream; }
    CharAttrCanvas& GetCanvas() const override { return canvas; }
};

TEST_F(QtCharAttrCanvasTest, TextListPaintsSelectionInSystemHighlight) {
    BitmapEditor editor;
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(20);
    editor.canvas.setFont(font);
    editor.canvas.resize(QSize(200, 60));
    TStringListAttr list(editor);
    list.List().push_back(std::make_unique<TCharAttrArray>(editor.canvas));
    list.List()[0]->SetStr(u"ab"_s);

    list.DrawStrings(QRect(0, 0, 200, 60), 0, 0, 0, 0, 1, 0, Vcl::taAlignTop);
    const TCharAttr& a = *list.GetStrings(0)->GetItem(0);
    const QImage& image = editor.canvas.image();
    EXPECT_TRUE(HasPixelOf(image, QRect(0, 0, a.W, a.H), toQColor(clHighlight)));
    EXPECT_EQ(image.pixelColor(199, 59), toQColor(clCream));
    EXPECT_FALSE(HasPixelOf(image, QRect(a.W, 0, 200 - a.W, 60), toQColor(clHighlight)));
}

} // namespace
