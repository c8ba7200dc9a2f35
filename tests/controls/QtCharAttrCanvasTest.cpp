#include "controls/CharAttrUnit.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class QtCharAttrCanvasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "controls_charattr_tests";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }
};

bool HasPixelOf(const QImage& image, const QRect& rect, QColor color) {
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

    TCharAttrArray line(canvas);
    line.SetStr(u" \t"_s);
    EXPECT_EQ(line.GetItem(1)->W, 2 * line.GetItem(0)->W);
}

TEST_F(QtCharAttrCanvasTest, PaintsColoursOntoItsBitmap) {
    QtCharAttrCanvas canvas;
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(20);
    canvas.setFont(font);
    canvas.resize(QSize(60, 30));
    canvas.fillRect(QRect(0, 0, 60, 30), clWhite);
    // $00BBGGRR: clBlue is pure blue, not red.
    canvas.fillRect(QRect(0, 0, 10, 10), clBlue);
    EXPECT_EQ(canvas.image().pixelColor(5, 5), QColor(0, 0, 255));
    EXPECT_EQ(canvas.image().pixelColor(15, 5), QColor(255, 255, 255));

    const QSize cell = canvas.textExtent(u"W"_s, {});
    canvas.textOut(20, 2, u"W"_s, clRed, {});
    EXPECT_TRUE(HasPixelOf(canvas.image(), QRect(QPoint(20, 2), cell), QColor(255, 0, 0)));
    EXPECT_FALSE(HasPixelOf(canvas.image(), QRect(0, 20, 20, 10), QColor(255, 0, 0)));
}

} // namespace
