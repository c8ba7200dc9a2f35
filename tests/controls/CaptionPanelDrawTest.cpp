// The caption panel's properties and drawing, probed pixel by pixel.
#include "CaptionPanelFixture.h"

#include <QPainter>

namespace {

// Packs R into bits 0-7, G into 8-15 and B into 16-23; Rgb(10, 20, 30) is 10 + 20 * 256 + 30 *
// 65536 = 1971210.
TColor Rgb(int R, int G, int B) {
    return R | (G << 8) | (B << 16);
}

// Converts through fromQColor so the result compares directly with TColor constants such as
// clBlack and with Rgb values.
TColor Pixel(const QImage& Image, int X, int Y) {
    return fromQColor(Image.pixelColor(X, Y));
}

// The columns that hold a pixel of Color in rows 0 to Rows - 1 (all rows by default).
std::vector<int> ColumnsWith(const QImage& Image, TColor Color, int Rows = 1000) {
    std::vector<int> Columns;
    // Each column is listed once, at its first matching row, so the result is ascending and front
    // and back give the leftmost and rightmost hit.
    for (int X = 0; X < Image.width(); ++X)
        for (int Y = 0; Y < std::min(Rows, Image.height()); ++Y)
            if (Pixel(Image, X, Y) == Color) {
                Columns.push_back(X);
                break;
            }
    return Columns;
}

// One colour fills the whole pixmap, so every pixel of the drawn icon is that colour at whatever
// size it is scaled to.
QIcon SolidIcon(const QColor& Color) {
    QPixmap Picture(32, 32);
    Picture.fill(Color);
    return QIcon(Picture);
}

// With no buttons and no title only the background is drawn; the inactive colours run black to
// white, so a gradient column's grey level equals its ramp entry.
class CaptionPanelDrawTest : public CaptionPanelFixture {
protected:
    void SetUp() override {
        CaptionPanelFixture::SetUp();
        // No buttons and no text over the background.
        Panel->SetWinSizeButton({});
        Form->setWindowTitle(QString());
        Panel->SetColorInactiveStart(clBlack);
        Panel->SetColorInactiveEnd(clWhite);
        Show();
    }
};

TEST(LightenColorTest, AddsToEachChannelAndCapsAt255) {
    // 200 + 125 caps at 255, 100 + 125 = 225 and 0 + 125 = 125.
    EXPECT_EQ(LightenColor(Rgb(200, 100, 0), 125), Rgb(255, 225, 125));
    // System colours are resolved first.
    EXPECT_EQ(LightenColor(clBtnFace, 0), ColorToRGB(clBtnFace));
}

using CaptionPanelPropertiesTest = CaptionPanelFixture;

// Both end colours default to their start colour lightened by 125; the font is bold and the total
// height equals the 16-pixel panel height.
TEST_F(CaptionPanelPropertiesTest, NewPanelDefaults) {
    EXPECT_EQ(Panel->geometry(), QRect(0, 0, 200, 16));
    EXPECT_TRUE(Panel->Visible());
    EXPECT_FALSE(Panel->Active());
    EXPECT_EQ(Panel->Align(), TCaptionPanelMox::alNone);
    EXPECT_EQ(Panel->DrawStyle(), TCaptionPanelMox::dsStartEndGradient);
    EXPECT_EQ(Panel->ColorActiveStart(), clActiveCaption);
    EXPECT_EQ(Panel->ColorActiveEnd(), LightenColor(clActiveCaption, 125));
    EXPECT_EQ(Panel->ColorInactiveEnd(), LightenColor(clInactiveCaption, 125));
    EXPECT_EQ(Panel->FontColorActive(), clCaptionText);
    EXPECT_EQ(Panel->FontColorInactive(), clInactiveCaptionText);
    EXPECT_TRUE(Panel->Font().Font.bold());
    EXPECT_TRUE(Panel->HideWindowCaption());
    EXPECT_EQ(Panel->HeightTotal(), 16);
    // The published names reach the same values.
    EXPECT_EQ(Panel->property("Margin").toInt(), 1);
    EXPECT_EQ(Panel->property("CaptionAlignment").value<TCaptionPanelMox::TAlignment>(),
              TCaptionPanelMox::taLeftJustify);
    // setProperty accepts the enumerator name as a string and returns true, so FormIcon converts
    // from text.
    EXPECT_TRUE(Panel->setProperty("FormIcon", u"icoOnRight"_s));
    EXPECT_EQ(Panel->FormIcon(), TCaptionPanelMox::icoOnRight);
}

// A parent that is a plain widget, or no parent, makes the constructor throw
// std::invalid_argument.
TEST_F(CaptionPanelPropertiesTest, OwnerMustBeAForm) {
    QWidget NoForm(Form.get());
    EXPECT_THROW(TCaptionPanelMox{&NoForm}, std::invalid_argument);
    EXPECT_THROW(TCaptionPanelMox{nullptr}, std::invalid_argument);
}

// Margin is held to 0..8 and IndentIcon to 0..16; values in range pass through unchanged.
TEST_F(CaptionPanelPropertiesTest, MarginAndIndentAreClamped) {
    const struct { int Margin, Expected; } Margins[] = {{-5, 0}, {100, 8}, {3, 3}};
    for (const auto& Case : Margins) {
        Panel->SetMargin(Case.Margin);
        EXPECT_EQ(Panel->Margin(), Case.Expected) << Case.Margin;
    }
    const struct { int Indent, Expected; } Indents[] = {{20, 16}, {-1, 0}, {5, 5}};
    for (const auto& Case : Indents) {
        Panel->SetIndentIcon(Case.Indent);
        EXPECT_EQ(Panel->IndentIcon(), Case.Expected) << Case.Indent;
    }
}

TEST_F(CaptionPanelDrawTest, GradientShowsOneEntryPerColumnUpTo255PixelsAndStripesBeyond) {
    // Black to white steps by exactly one per entry.
    Panel->resize(100, 16);
    // At 100 wide each column has its own entry, so column X is grey X; at 510 wide each entry
    // covers two columns, so column 301 shows 301 / 2 = 150.
    QImage Image = Grab();
    for (int X : {0, 1, 50, 99})
        EXPECT_EQ(Pixel(Image, X, 8), Rgb(X, X, X)) << X;
    // The colour of a column is the same in its top and bottom rows; the gradient varies only
    // across.
    EXPECT_EQ(Pixel(Image, 99, 0), Pixel(Image, 99, 15));

    Panel->resize(510, 16);
    Image = Grab();
    for (int X : {0, 1, 2, 3, 300, 301, 508, 509})
        EXPECT_EQ(Pixel(Image, X, 8), Rgb(X / 2, X / 2, X / 2)) << X;

    // Stripes of a width that is no whole number abut: no column past the
    // first stripe shows the start colour.
    Panel->resize(420, 16);
    Image = Grab();
    // At 420 wide each of the 255 entries spans 420 / 255, about 1.65 columns, so black may cover
    // only columns 0 and 1.
    for (int X = 2; X < 420; ++X)
        ASSERT_NE(Pixel(Image, X, 8), clBlack) << X;
}

TEST_F(CaptionPanelDrawTest, LightGradientRunsFromTheStartColourTowardItsLightening) {
    Panel->SetDrawStyle(TCaptionPanelMox::dsStartLightGradient);
    Panel->resize(510, 16);
    const QImage Image = Grab();
    EXPECT_EQ(Pixel(Image, 0, 8), clBlack);
    // Entry 254 of black to (125, 125, 125).
    const int Last = Image.pixelColor(509, 8).red();
    // Exact interpolation gives 125 * 254 / 255, about 124.5, for entry 254; the check accepts 123
    // or 124 and requires a grey.
    EXPECT_GE(Last, 123);
    EXPECT_LE(Last, 124);
    EXPECT_EQ(Pixel(Image, 509, 8), Rgb(Last, Last, Last));
}

// The fill takes ColorActiveStart even though WndActivate is false, while the caption takes
// FontColorInactive: green appears, red does not.
TEST_F(CaptionPanelDrawTest,
       StartColourOnlyFillsWithTheActiveStartWhileTheTextTakesTheInactiveColour) {
    Panel->SetDrawStyle(TCaptionPanelMox::dsStartColorOnly);
    Panel->SetColorActiveStart(Rgb(10, 20, 30));
    Panel->SetFontColorInactive(Rgb(0, 255, 0));
    Panel->SetFontColorActive(Rgb(255, 0, 0));
    Form->setWindowTitle(u"WWW"_s);
    ASSERT_FALSE(Panel->WndActivate());
    const QImage Image = Grab();
    EXPECT_EQ(Pixel(Image, 199, 0), Rgb(10, 20, 30));
    EXPECT_FALSE(ColumnsWith(Image, Rgb(0, 255, 0)).empty());
    EXPECT_TRUE(ColumnsWith(Image, Rgb(255, 0, 0)).empty());
}

// Copies repeat every 10 pixels, so columns 0, 10, 20 and 190 fall in a red half and 5, 15 and 199
// in a blue half.
TEST_F(CaptionPanelDrawTest, BackgroundCopiesAbutAtThePicturesWidth) {
    // 10 wide and 16 high: red left half, blue right half.
    QPixmap Picture(10, 16);
    Picture.fill(Qt::blue);
    QPainter(&Picture).fillRect(0, 0, 5, 16, Qt::red);
    Panel->SetBackground(Picture);
    Panel->SetDrawStyle(TCaptionPanelMox::dsBackground);
    // dsBackground is accepted here because a picture was set first.
    ASSERT_EQ(Panel->DrawStyle(), TCaptionPanelMox::dsBackground);
    const QImage Image = Grab();
    for (int X : {0, 10, 20, 190})
        EXPECT_EQ(Pixel(Image, X, 8), clRed) << X;
    for (int X : {5, 15, 199})
        EXPECT_EQ(Pixel(Image, X, 8), clBlue) << X;

    // An empty picture turns the style back to the gradient.
    Panel->SetBackground(QPixmap());
    EXPECT_EQ(Panel->DrawStyle(), TCaptionPanelMox::dsStartEndGradient);
}

// Without a picture dsBackground is refused both through the setter and through the property
// system, and the earlier style remains.
TEST_F(CaptionPanelDrawTest, BackgroundStyleNeedsAPicture) {
    Panel->SetDrawStyle(TCaptionPanelMox::dsStartColorOnly);
    Panel->SetDrawStyle(TCaptionPanelMox::dsBackground);
    EXPECT_EQ(Panel->DrawStyle(), TCaptionPanelMox::dsStartColorOnly);
    Panel->setProperty("DrawStyle", u"dsBackground"_s);
    EXPECT_EQ(Panel->DrawStyle(), TCaptionPanelMox::dsStartColorOnly);
}

// With no window icon IconRect stays null and the text may start before column 17; once the form
// has an icon it fills (1, -1) at 16x16 and the text starts at 17 or later.
TEST_F(CaptionPanelDrawTest, IconTakesItsPlaceOnlyWhenTheFormHasOne) {
    Form->setWindowTitle(u"W"_s);
    Panel->SetFontColorInactive(Rgb(0, 255, 0));
    Panel->SetFormIcon(TCaptionPanelMox::icoOnLeft);
    QImage Image = Grab();
    EXPECT_TRUE(Panel->IconRect().isNull());
    const std::vector<int> TextWithout = ColumnsWith(Image, Rgb(0, 255, 0));
    ASSERT_FALSE(TextWithout.empty());
    EXPECT_LT(TextWithout.front(), 17);

    Form->setWindowIcon(SolidIcon(Qt::magenta));
    Image = Grab();
    EXPECT_EQ(Panel->IconRect(), QRect(1, -1, 16, 16));
    EXPECT_EQ(Pixel(Image, 1, 0), Rgb(255, 0, 255));
    EXPECT_EQ(Pixel(Image, 16, 14), Rgb(255, 0, 255));
    const std::vector<int> TextWith = ColumnsWith(Image, Rgb(0, 255, 0));
    ASSERT_FALSE(TextWith.empty());
    EXPECT_GE(TextWith.front(), 17);

    Panel->SetFormIcon(TCaptionPanelMox::icoOnRight);
    // Grab forces a paint before IconRect is read; the image itself is not needed. On the right
    // the icon sits at 200 - 1 - 16 = 183.
    Grab();
    EXPECT_EQ(Panel->IconRect(), QRect(200 - 1 - 16, -1, 16, 16));
}

// Left text must end before 60, centred text lie within 70..130 and right text start at 140 or
// later on the 200-wide panel.
TEST_F(CaptionPanelDrawTest, CaptionSitsByItsAlignment) {
    Panel->SetFontColorInactive(Rgb(0, 255, 0));
    Form->setWindowTitle(u"WW"_s);
    const struct {
        TCaptionPanelMox::TAlignment Alignment;
        int From, To;
    } Cases[] = {{TCaptionPanelMox::taLeftJustify, 0, 60},
                 {TCaptionPanelMox::taCenter, 70, 130},
                 {TCaptionPanelMox::taRightJustify, 140, 200}};
    for (const auto& Case : Cases) {
        Panel->SetCaptionAlignment(Case.Alignment);
        const std::vector<int> Text = ColumnsWith(Grab(), Rgb(0, 255, 0));
        ASSERT_FALSE(Text.empty()) << Case.Alignment;
        EXPECT_GE(Text.front(), Case.From) << Case.Alignment;
        EXPECT_LT(Text.back(), Case.To) << Case.Alignment;
    }
}

TEST_F(CaptionPanelDrawTest, CentredCaptionThatOverflowsTheSymmetricRoomRunsFromItsLeftEdge) {
    // Three buttons on the right: the text room is 0..158, the room
    // symmetric about the middle 42..158.
    Panel->SetWinSizeButton({TColorButtonCollectionItem::wscMinimized,
                             TColorButtonCollectionItem::wscMaximizeRestore,
                             TColorButtonCollectionItem::wscClose});
    Panel->SetFontColorInactive(Rgb(0, 255, 0));
    Panel->SetCaptionAlignment(TCaptionPanelMox::taCenter);
    QString Caption;
    const QFontMetrics Metrics(Panel->font());
    while (Metrics.horizontalAdvance(u' ' + Caption + u"I "_s) < 130)
        Caption += u'I';
    Form->setWindowTitle(Caption);
    const std::vector<int> Text = ColumnsWith(Grab(), Rgb(0, 255, 0));
    ASSERT_FALSE(Text.empty());
    // The text starts just inside 42, the symmetric room's left edge, rather than being centred
    // past it, and still ends before the buttons at 158.
    EXPECT_GE(Text.front(), 42);
    EXPECT_LT(Text.front(), 50);
    EXPECT_LT(Text.back(), 158);
}

TEST_F(CaptionPanelDrawTest, ATooLongCaptionLosesItsStart) {
    Panel->SetFontColorInactive(Rgb(0, 255, 0));
    Panel->resize(60, 16);
    // Dots leave the upper half of the panel blank; capitals do not.
    const QString Dots(200, u'.');
    Form->setWindowTitle(u"MM"_s + Dots);
    // At 60 wide, MM followed by dots shows no capitals in rows 0 to 6, while dots followed by MM
    // shows them past column 30, so the end of the text is what stays visible.
    EXPECT_TRUE(ColumnsWith(Grab(), Rgb(0, 255, 0), 7).empty());
    Form->setWindowTitle(Dots + u"MM"_s);
    const std::vector<int> Capitals = ColumnsWith(Grab(), Rgb(0, 255, 0), 7);
    ASSERT_FALSE(Capitals.empty());
    EXPECT_GT(Capitals.front(), 30);

    // Nothing fits beside buttons wider than the panel: the text goes, the
    // drawing goes on.
    Panel->SetWinSizeButton(
        {TColorButtonCollectionItem::wscMinimized, TColorButtonCollectionItem::wscMaximized,
         TColorButtonCollectionItem::wscClose, TColorButtonCollectionItem::wscRestore,
         TColorButtonCollectionItem::wscSize});
    // Five buttons of 14 pixels need 70 pixels, more than the 40-pixel panel, so no text room is
    // left; the grab must still return a full 40x16 image.
    Panel->resize(40, 16);
    const QImage Image = Grab();
    EXPECT_EQ(Image.size(), QSize(40, 16));
}

} // namespace
