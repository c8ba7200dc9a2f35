/*
 * Tests TStringListAttr, the list of attributed lines, on the fake canvas, where a character is 10
 * pixels wide (12 in bold) and glyphs have a set height. ThreeLines holds "ab" ending in a hard
 * break, "cd" ending at a wrap, and "ef". Its Text is "ab\ncdef", and positions count the hard
 * break as one character and the wrap as none. The tests map positions to points and back, clamp
 * and order ranges, delete, join, recolour and restyle, react to font and colour changes, and
 * record what DrawStrings fills and writes.
 */
#include "tests/controls/FakeCharAttrCanvas.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Vcl;
using namespace Qt::StringLiterals;

namespace {

// This owner answers GetColor with a settable background and lends the fake canvas; the canvas is
// mutable because GetCanvas is const.
class FakeEditor final : public StringListAttrOwner {
public:
    TColor color = clWhite;
    mutable FakeCharAttrCanvas canvas;

    TColor GetColor() const override { return color; }
    CharAttrCanvas& GetCanvas() const override { return canvas; }
};

// "ab" ending in a hard break, "cd" ending at a wrap point, "ef" the last line.
class ThreeLines : public ::testing::Test {
protected:
    ThreeLines() : list(editor) {
        list.List().push_back(MakeLine(editor.canvas, u"ab"_s, true));
        list.List().push_back(MakeLine(editor.canvas, u"cd"_s, false));
        list.List().push_back(MakeLine(editor.canvas, u"ef"_s, false));
    }

    // Which characters carry the font colour, line by line: "xx|..|x.".
    QString Mask(TColor color) const {
        // The mask has one mark per character, with '|' between lines. For example, red on b, c
        // and d gives ".x|xx|..".
        QString mask;
        for (int y = 0; y < list.Count(); ++y) {
            if (y > 0)
                mask += u'|';
            for (int i = 0; i < list.GetLenthAtIndex(y); ++i)
                mask += list.GetStrings(y)->GetItem(i)->FontColor == color ? u'x' : u'.';
        }
        return mask;
    }

    FakeEditor editor;
    TStringListAttr list;
};

TEST_F(ThreeLines, TextHasOneLineFeedPerHardBreak) {
    EXPECT_EQ(list.Text(), u"ab\ncdef"_s);
    EXPECT_EQ(list.Count(), 3);
    // Indexes outside 0..2 give a length of 0 and a null line. MaxWidth is two 10-pixel
    // characters, 20.
    EXPECT_EQ(list.GetLenthAtIndex(1), 2);
    EXPECT_EQ(list.GetLenthAtIndex(3), 0);
    EXPECT_EQ(list.GetLenthAtIndex(-1), 0);
    EXPECT_EQ(list.GetStrings(3), nullptr);
    EXPECT_EQ(list.GetStrings(-1), nullptr);
    EXPECT_EQ(list.MaxWidth(), 20);
}

TEST_F(ThreeLines, PositionsCountAHardBreakAsOneAndAWrapAsNone) {
    const std::pair<int, QPoint> cases[] = {
        {0, {0, 0}},
        {2, {2, 0}},
        {3, {0, 1}},
        {5, {2, 1}},
        {6, {1, 2}},
        {7, {2, 2}},
        {100, {2, 2}},
        // Not a position; the start is the nearest one.
        {-3, {0, 0}},
    };
    for (const auto& [pos, xy] : cases) {
        int x = -1;
        int y = -1;
        list.FromPosToPosXY(pos, x, y);
        EXPECT_EQ(QPoint(x, y), xy) << "position " << pos;
    }

    // The end of a wrapped line and the start of the next are one position, so (2,1) and (0,2)
    // both give 5. A column past the end, (9,2), clamps to the line's length.
    const std::pair<QPoint, int> back[] = {
        {{2, 0}, 2},
        {{0, 1}, 3},
        {{2, 1}, 5},
        {{0, 2}, 5},
        {{9, 2}, 7},
        // Past the last line there is no column to add.
        {{1, 9}, 7},
    };
    for (const auto& [xy, pos] : back)
        EXPECT_EQ(list.FromPosXYToPos(xy.x(), xy.y()), pos) << xy.x() << "," << xy.y();

    // Every position of Text maps to a point and back.
    for (int pos = 0; pos <= list.Text().size(); ++pos) {
        int x = 0;
        int y = 0;
        list.FromPosToPosXY(pos, x, y);
        EXPECT_EQ(list.FromPosXYToPos(x, y), pos);
    }
}

// An empty list clamps every input to zero, and SetFontXY on it adds no line.
TEST(StringListAttr, EmptyListAnswersWithZeros) {
    FakeEditor editor;
    TStringListAttr list(editor);
    int x = 5;
    int y = 5;
    list.FromPosToPosXY(4, x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(0, 0));
    EXPECT_EQ(list.FromPosXYToPos(3, 0), 0);
    EXPECT_EQ(list.Text(), QString());
    EXPECT_EQ(list.GetStringFromPos(0, 0, 3, 0), QString());
    EXPECT_EQ(list.MaxWidth(), 0);
    int bx = 1, by = 2, ex = 3, ey = 4;
    list.CheckBeginEndPos(bx, by, ex, ey);
    EXPECT_EQ(QRect(QPoint(bx, by), QPoint(ex, ey)), QRect(QPoint(0, 0), QPoint(0, 0)));
    list.SetFontXY(0, 0, 5, 0, clRed, clRed, fsBold);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ThreeLines, StringFromPosJoinsEveryTwoLinesWithCrLf) {
    struct Case {
        int bx, by, ex, ey;
        QString text;
    };
    // The order of the ends does not matter, and the end column is excluded. (1,0)..(1,2) gives
    // "b", "cd" and "e" joined by CR LF, even across the wrap that Text leaves unbroken.
    // (2,1)..(0,2) is only the separator.
    const Case cases[] = {
        {1, 0, 1, 2, u"b\r\ncd\r\ne"_s},
        {1, 2, 1, 0, u"b\r\ncd\r\ne"_s},
        {0, 0, 2, 2, u"ab\r\ncd\r\nef"_s},
        {2, 1, 0, 2, u"\r\n"_s},
        {1, 1, 0, 1, u"c"_s},
        {-4, -1, 99, 99, u"ab\r\ncd\r\nef"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.GetStringFromPos(c.bx, c.by, c.ex, c.ey), c.text)
            << c.bx << "," << c.by << " " << c.ex << "," << c.ey;
}

TEST_F(ThreeLines, CheckBeginEndPosClampsLinesAndOrders) {
    struct Case {
        int in[4];
        int out[4];
    };
    const Case cases[] = {
        // One line, named out of range: it lands on the nearest line.
        {{5, 9, 1, 9}, {1, 2, 2, 2}},
        {{1, -4, 0, -4}, {0, 0, 1, 0}},
        // Two lines, clamped and swapped as pairs.
        {{5, 2, 1, 0}, {1, 0, 2, 2}},
        {{5, -1, 1, 9}, {2, 0, 1, 2}},
        // Lines meeting only through clamping keep their columns' order.
        {{2, 7, 0, 9}, {2, 2, 0, 2}},
    };
    for (const Case& c : cases) {
        int v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        list.CheckBeginEndPos(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(c.out, c.out + 4))
            << c.in[0] << "," << c.in[1] << " " << c.in[2] << "," << c.in[3];
    }
}

TEST_F(ThreeLines, RangesOnLinesOutOfRangeActOnTheNearestLine) {
    EXPECT_EQ(list.GetStringFromPos(0, 9, 1, 9), u"e"_s);
    list.SetFontXY(1, 9, 1, 9, clRed, clWhite, {});
    EXPECT_EQ(Mask(clRed), u"..|..|.x"_s);
    list.DeleteChars(-2, 0, -2, 1);
    EXPECT_EQ(list.Text(), u"b\ncdef"_s);
}

TEST_F(ThreeLines, DeleteCharsAcrossLinesJoinsThem) {
    list.GetStrings(2)->LineBreak = true;
    list.DeleteChars(2, 1, 0, 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Text(), u"af\n"_s);
    EXPECT_TRUE(list.GetStrings(0)->LineBreak);
}

TEST_F(ThreeLines, DeleteCharsOnOneLine) {
    list.DeleteChars(1, 2, 1, 0);
    EXPECT_EQ(list.Text(), u"ab\nef"_s);
    list.DeleteChars(0, 1, 0, 1);
    EXPECT_EQ(list.Text(), u"ab\nef"_s);
    // Both ends clamped onto the last line: only the columns between them go.
    list.DeleteChars(5, 1, 7, 2);
    EXPECT_EQ(list.Text(), u"ab\ne"_s);
}

TEST(StringListAttr, DeleteCharsOnAnEmptyListMakesALine) {
    FakeEditor editor;
    TStringListAttr list(editor);
    // Deleting from nothing leaves one empty line with no break.
    list.DeleteChars(0, 0, 0, 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetLenthAtIndex(0), 0);
    EXPECT_FALSE(list.GetStrings(0)->LineBreak);
}

TEST_F(ThreeLines, AddNextStringTakesTheNextLinesBreak) {
    list.AddNextString(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetStrings(0)->Str(), u"abcd"_s);
    EXPECT_FALSE(list.GetStrings(0)->LineBreak);
    EXPECT_EQ(list.Text(), u"abcdef"_s);
    list.AddNextString(1);
    list.AddNextString(-1);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(ThreeLines, SetFontXYIncludesTheEnd) {
    struct Case {
        int xb, yb, xe, ye;
        QString mask;
    };
    // Unlike GetStringFromPos, the end point is coloured: (1,0)..(0,2) covers b, c, d and e. Each
    // case first resets everything to black.
    const Case cases[] = {
        {1, 1, 1, 1, u"..|.x|.."_s},
        {0, 0, 2, 2, u"xx|xx|xx"_s},
        {1, 0, 0, 2, u".x|xx|x."_s},
        {0, 2, 1, 0, u".x|xx|x."_s},
    };
    for (const Case& c : cases) {
        list.SetFontXY(0, 0, 2, 2, clBlack, clWhite, {});
        list.SetFontXY(c.xb, c.yb, c.xe, c.ye, clRed, clYellow, fsBold);
        EXPECT_EQ(Mask(clRed), c.mask) << c.xb << "," << c.yb << " " << c.xe << "," << c.ye;
    }
    // SetFontXY also remeasures each character: bold makes it 12 pixels wide.
    EXPECT_EQ(list.GetStrings(1)->GetItem(0)->W, 12);
    EXPECT_EQ(list.GetStrings(1)->GetItem(0)->BkColor, clYellow);
}

TEST_F(ThreeLines, RecolouringSentTextByPositions) {
    // Positions 1 to 5 sent: from the point of 1 to the point of 5 - 1.
    int xb = 0, yb = 0, xe = 0, ye = 0;
    // Sent positions are 1 to 5, end excluded, so the last sent one, 4, is converted. That is
    // (1,1) on "d", and b, c, d turn red.
    list.FromPosToPosXY(1, xb, yb);
    list.FromPosToPosXY(5 - 1, xe, ye);
    list.SetFontXY(xb, yb, xe, ye, clRed, clWhite, {});
    EXPECT_EQ(Mask(clRed), u".x|xx|.."_s);
}

TEST_F(ThreeLines, FontChangeKeepsColoursAndStylesOfTheirOwnAndRemeasures) {
    // "bcd" grey and underlined beyond the font, as sent text is.
    list.SetFontXY(1, 0, 1, 1, clGray, clYellow, fsUnderline);
    // The font turns italic; "f" is then set without it.
    editor.canvas.setFontStyles(fsItalic);
    list.FontChanged(clWindowText, {});
    list.SetFontXY(1, 2, 1, 2, clWindowText, clWhite, {});

    editor.canvas.setFontColor(clNavy);
    editor.canvas.setFontStyles(fsItalic | fsBold);
    editor.canvas.height = 20;
    list.FontChanged(clWindowText, fsItalic);
    EXPECT_EQ(list.FontHeight(), 20);
    EXPECT_EQ(Mask(clGray), u".x|xx|.."_s);
    EXPECT_EQ(Mask(clNavy), u"x.|..|xx"_s);
    const TFontStyles font = fsItalic | fsBold;
    const TFontStyles styles[3][2] = {
        {font, font | fsUnderline},
        {font | fsUnderline, font | fsUnderline},
        {font, fsBold},
    };
    for (int y = 0; y < 3; ++y) {
        for (int i = 0; i < 2; ++i) {
            const TCharAttr& c = *list.GetStrings(y)->GetItem(i);
            EXPECT_EQ(c.FontStyles, styles[y][i]) << y << "," << i;
            // Bold everywhere makes every width 12, and each height follows the canvas, 20.
            EXPECT_EQ(c.W, 12) << "measured bold";
            EXPECT_EQ(c.H, 20);
        }
    }
    EXPECT_EQ(list.GetStrings(1)->GetItem(0)->BkColor, clYellow);
}

TEST_F(ThreeLines, ColorChangeResetsEveryBackground) {
    // ColorChanged sets every background to the canvas brush colour, even the yellow set by
    // SetFontXY, and leaves font colours alone.
    list.SetFontXY(1, 0, 1, 0, clRed, clYellow, {});
    editor.canvas.setBrushColor(clSilver);
    list.ColorChanged();
    for (int y = 0; y < list.Count(); ++y)
        for (int i = 0; i < list.GetLenthAtIndex(y); ++i)
            EXPECT_EQ(list.GetStrings(y)->GetItem(i)->BkColor, clSilver);
    EXPECT_EQ(Mask(clRed), u".x|..|.."_s);
}

// Top of each drawn line, from the first glyph drawn on it.
std::vector<int> LineTops(const FakeCharAttrCanvas& canvas) {
    // A top is recorded whenever a glyph's y differs from the one before, so each line counts once
    // while its glyphs share a top.
    std::vector<int> tops;
    for (const auto& op : canvas.texts())
        if (tops.empty() || tops.back() != op.rect.top())
            tops.push_back(op.rect.top());
    return tops;
}

TEST(StringListAttr, DrawStringsAlignsTheLinesVertically) {
    struct Case {
        int lines;
        int glyphHeight;
        QRect rect;
        TVerticalAlignment alignment;
        std::vector<int> tops;
    };
    // At the bottom, two 16-pixel lines in 100 pixels start at 100 - 32 = 68, and in a rect at y
    // 10 they start at 110 - 32 = 78. Centred, (101 - 40) / 2 = 30.5 gives 30 and 31.5 gives 32.
    // 40 pixels hold only two of three lines.
    const Case cases[] = {
        {2, 16, QRect(0, 0, 50, 100), taAlignTop, {0, 16}},
        {2, 16, QRect(0, 0, 50, 100), taAlignBottom, {68, 84}},
        {2, 16, QRect(0, 10, 50, 100), taAlignBottom, {78, 94}},
        // 30.5 rounds to the even neighbour.
        {1, 40, QRect(0, 0, 50, 101), taVerticalCenter, {30}},
        {1, 40, QRect(0, 0, 50, 103), taVerticalCenter, {32}},
        // A rectangle lower than one line still shows one.
        {3, 16, QRect(0, 0, 50, 5), taAlignTop, {0}},
        {3, 16, QRect(0, 0, 50, 40), taAlignTop, {0, 16}},
    };
    for (const Case& c : cases) {
        FakeEditor editor;
        editor.canvas.height = c.glyphHeight;
        TStringListAttr list(editor);
        for (int i = 0; i < c.lines; ++i)
            list.List().push_back(MakeLine(editor.canvas, u"ab"_s, true));
        list.DrawStrings(c.rect, 0, 0, 0, 0, 0, 0, c.alignment);
        EXPECT_EQ(LineTops(editor.canvas), c.tops)
            << c.lines << " lines in " << c.rect.height() << " alignment " << c.alignment;
    }
}

TEST_F(ThreeLines, DrawStringsFillsAndHighlightsTheSelection) {
    editor.color = clCream;
    // The whole rect is filled with the owner's colour first, and the brush is left on it. The
    // range from b to e is then written in clHighlightText, which "drawn" shows in upper case.
    list.DrawStrings(QRect(5, 0, 100, 48), 0, 0, 1, 2, 1, 0, taAlignTop);
    const auto& ops = editor.canvas.ops;
    ASSERT_FALSE(ops.empty());
    EXPECT_TRUE(ops[0].fill);
    EXPECT_EQ(ops[0].rect, QRect(5, 0, 100, 48));
    EXPECT_EQ(ops[0].color, clCream);
    EXPECT_EQ(editor.canvas.brushColor(), clCream);

    QString drawn;
    for (const auto& op : editor.canvas.texts())
        drawn += op.color == clHighlightText ? op.text.toUpper() : op.text;
    EXPECT_EQ(drawn, u"aBCDEf"_s);
    // The last line's visible range ends at its last character, index 1.
    EXPECT_EQ(list.GetStrings(2)->LastVisibleIndex, 1);
}

TEST_F(ThreeLines, DrawStringsStartsAtTheFirstLine) {
    list.DrawStrings(QRect(0, 0, 100, 16), 1, 0, 0, 0, 0, 0, taAlignTop);
    QString drawn;
    for (const auto& op : editor.canvas.texts())
        drawn += op.text;
    EXPECT_EQ(drawn, u"cd"_s);
    // Lines not drawn keep the visible range of their last painting.
    EXPECT_EQ(list.GetStrings(0)->FirstVisibleIndex, 0);
    EXPECT_EQ(list.GetStrings(1)->LastVisibleIndex, 1);
}

TEST_F(ThreeLines, ClearFreesEveryLine) {
    // Clear leaves no line at all, unlike DeleteChars on an empty list.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Text(), QString());
}

} // namespace
