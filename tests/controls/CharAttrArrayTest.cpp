#include "tests/controls/FakeCharAttrCanvas.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Vcl;
using namespace Qt::StringLiterals;

namespace {

struct ReplaceCase {
    const char16_t* before;
    int index;
    int replaceLen;
    const char16_t* inserted;
    const char16_t* after;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.before).toStdString() << " at " << c.index << " replace "
        << c.replaceLen << " by '" << QString::fromUtf16(c.inserted).toStdString() << "'";
}

class ReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, ReplacesTheRange) {
    const ReplaceCase& c = GetParam();
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, QString::fromUtf16(c.before));
    line->Insert(c.index, c.replaceLen, QString::fromUtf16(c.inserted));
    EXPECT_EQ(line->Str(), QString::fromUtf16(c.after));
    EXPECT_EQ(line->Count(), QString::fromUtf16(c.after).size());
    for (int i = 0; i < line->Count(); ++i)
        ASSERT_NE(line->GetItem(i), nullptr) << i;
}

INSTANTIATE_TEST_SUITE_P(
    CharAttrArray, ReplaceTest,
    ::testing::Values(
        // A negative length names the characters before the index, cut at the start.
        ReplaceCase{u"abcdefghijkl", 5, -10, u"", u"fghijkl"},
        ReplaceCase{u"abcdefghijkl", 5, -3, u"XY", u"abXYfghijkl"},
        ReplaceCase{u"abcdefghijkl", 5, 0, u"XY", u"abcdeXYfghijkl"},
        ReplaceCase{u"abcdefghijkl", 2, 3, u"XYZWV", u"abXYZWVfghijkl"},
        ReplaceCase{u"abcdefghijkl", 2, 3, u"X", u"abXfghijkl"},
        ReplaceCase{u"abcdefghij", 8, 100, u"", u"abcdefgh"},
        ReplaceCase{u"", 0, 0, u"abc", u"abc"},
        // Storage grows over several steps while the tail moves up.
        ReplaceCase{u"ab", 1, 0,
                    u"0123456789012345678901234567890123456789012345678901234567890123456789",
                    u"a0123456789012345678901234567890123456789012345678901234567890123456789b"},
        // An index past the end inserts at the end instead of writing past the storage.
        ReplaceCase{u"abc", 50, 0, u"X", u"abcX"}));

TEST(CharAttrArray, DeleteAndCut) {
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, u"abcdefghij"_s);
    line->Delete(5, -2);
    EXPECT_EQ(line->Str(), u"abcfghij"_s);
    line->Cut(3);
    EXPECT_EQ(line->Str(), u"abc"_s);
    line->Cut(0);
    EXPECT_EQ(line->Count(), 0);
    EXPECT_EQ(line->GetItem(0), nullptr);
}

TEST(CharAttrArray, NewCharactersTakeTheCanvasAttributesAndAreMeasured) {
    FakeCharAttrCanvas canvas;
    canvas.setFontColor(clRed);
    canvas.setFontStyles(fsBold | fsItalic);
    canvas.setBrushColor(clYellow);
    auto line = MakeLine(canvas, u"a\t"_s);
    const TCharAttr& a = *line->GetItem(0);
    EXPECT_EQ(a.FontColor, clRed);
    EXPECT_EQ(a.FontStyles, fsBold | fsItalic);
    EXPECT_EQ(a.BkColor, clYellow);
    EXPECT_EQ(a.W, 12);
    EXPECT_EQ(a.H, 16);
    // A tab is twice a space of its own style.
    EXPECT_EQ(line->GetItem(1)->W, 24);
    EXPECT_EQ(line->GetItem(1)->C, u'\t');
    EXPECT_EQ(line->GetItem(2), nullptr);
    EXPECT_EQ(line->GetItem(-1), nullptr);
}

TEST(CharAttrArray, CaseChangesTheMeasuredGlyphOnly) {
    FakeCharAttrCanvas canvas;
    canvas.widths[u'A'] = 15;
    auto line = MakeLine(canvas, u"a"_s);
    TCharAttr& a = *line->GetItem(0);
    line->Changed(a, ecUpperCase);
    EXPECT_EQ(a.W, 15);
    EXPECT_EQ(a.C, u'a');
    line->Changed(a, ecNormal);
    EXPECT_EQ(a.W, 10);
}

TEST(CharAttrArray, CaseFunctionsMapUnitByUnit) {
    EXPECT_EQ(ApplyCharCase(u'a', ecUpperCase), u'A');
    EXPECT_EQ(ApplyCharCase(u'Ж', ecLowerCase), u'ж');
    EXPECT_EQ(ApplyCharCase(u'a', ecNormal), u'a');
    EXPECT_EQ(ApplyCharCase(u'\r', ecUpperCase), u'\r');
    // A character whose upper case is two characters keeps its one unit.
    EXPECT_EQ(ApplyCharCase(u'ß', ecUpperCase), u'ß');

    // Sharp s, a tab and a supplementary character given as a surrogate pair.
    const QString mixed = u"aß\tz\xD801\xDC28"_s;
    const QString upper = ApplyStrCase(mixed, ecUpperCase);
    EXPECT_EQ(upper.size(), mixed.size());
    EXPECT_EQ(upper.left(4), u"Aß\tZ"_s);
    EXPECT_EQ(ApplyStrCase(u"ПрИвЕт"_s, ecLowerCase), u"привет"_s);
    EXPECT_EQ(ApplyStrCase(mixed, ecNormal), mixed);
}

TEST(CharAttrArray, StringFromPosExcludesTheEndAndClamps) {
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, u"abcdef"_s);
    EXPECT_EQ(line->GetStringFromPos(1, 4), u"bcd"_s);
    EXPECT_EQ(line->GetStringFromPos(4, 1), u"bcd"_s);
    EXPECT_EQ(line->GetStringFromPos(-5, 100), u"abcdef"_s);
    EXPECT_EQ(line->GetStringFromPos(3, 3), QString());

    int b = 9;
    int e = -2;
    line->CheckBeginEndPos(b, e);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(e, 6);
    auto empty = MakeLine(canvas, {});
    b = 3;
    e = 4;
    empty->CheckBeginEndPos(b, e);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(e, 0);
}

TEST(CharAttrArray, XFromCharPos) {
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, u"abcde"_s);
    EXPECT_EQ(line->Width(), 50);
    EXPECT_EQ(line->GetXFromCharPos(-1), 0);
    EXPECT_EQ(line->GetXFromCharPos(0), 0);
    EXPECT_EQ(line->GetXFromCharPos(2), 20);
    EXPECT_EQ(line->GetXFromCharPos(5), 50);
    EXPECT_EQ(line->GetXFromCharPos(100), 50);
}

struct HitCase {
    int firstVisible;
    int lastVisible;
    int x;
    int expected;
};

void PrintTo(const HitCase& c, std::ostream* os) {
    *os << "visible " << c.firstVisible << ".." << c.lastVisible << " x " << c.x;
}

class CharPosFromXTest : public ::testing::TestWithParam<HitCase> {};

// A five-character line of 10-pixel characters, with the visible range that
// the last painting left (or a stale or missing one).
TEST_P(CharPosFromXTest, GivesAColumnOfTheLine) {
    const HitCase& c = GetParam();
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, u"abcde"_s);
    line->FirstVisibleIndex = c.firstVisible;
    line->LastVisibleIndex = c.lastVisible;
    EXPECT_EQ(line->GetCharPosFromX(c.x), c.expected);
}

INSTANTIATE_TEST_SUITE_P(CharAttrArray, CharPosFromXTest,
                         ::testing::Values(
                             // Drawn in full: half a width goes to the boundary after.
                             HitCase{0, 4, 14, 1}, HitCase{0, 4, 15, 2}, HitCase{0, 4, 0, 0},
                             HitCase{0, 4, -7, 0}, HitCase{0, 4, 50, 5}, HitCase{0, 4, 500, 5},
                             // The right half of the last visible character gives its own index.
                             HitCase{0, 4, 48, 4}, HitCase{1, 2, 28, 2},
                             // Left of the visible range, and right of it inside the line.
                             HitCase{2, 3, 5, 2}, HitCase{1, 2, 45, 2},
                             // Never drawn, or drawn empty: the whole line is searched.
                             HitCase{-1, -1, 14, 1}, HitCase{-1, -1, 15, 2}, HitCase{-1, -1, 48, 4},
                             // The first visible character did not fit: no visible range at all.
                             HitCase{3, 2, 12, 1},
                             // Indexes from before the line was shortened.
                             HitCase{3, 9, 32, 3}, HitCase{3, 9, 48, 4}, HitCase{7, 9, 21, 2}));

TEST(CharAttrArray, CharPosFromXAfterALinePaintedLeftOfTheView) {
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, u"abc"_s);
    line->DrawLine(QRect(0, 0, 100, 16), -40, -1, -1);
    EXPECT_EQ(line->FirstVisibleIndex, -1);
    EXPECT_EQ(line->LastVisibleIndex, -1);
    EXPECT_TRUE(canvas.ops.empty());
    EXPECT_EQ(line->GetCharPosFromX(16), 2);
}

struct WrapCase {
    const char16_t* text;
    int maxWidth;
    int expected;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.text).toStdString() << " in " << c.maxWidth;
}

class WrapPosTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapPosTest, BreaksAfterTheLastSpaceThatFits) {
    const WrapCase& c = GetParam();
    FakeCharAttrCanvas canvas;
    canvas.widths[u'M'] = 30;
    auto line = MakeLine(canvas, QString::fromUtf16(c.text));
    EXPECT_EQ(line->GetWrapPos(c.maxWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(CharAttrArray, WrapPosTest,
                         ::testing::Values(WrapCase{u"abc def", 55, 4},
                                           // The space that does not fit begins the next part.
                                           WrapCase{u"abc def", 35, 3}, WrapCase{u"abc def", 70, 7},
                                           WrapCase{u"abc def", 1000, 7},
                                           WrapCase{u"ab cd ef", 75, 6}, WrapCase{u"abcdef", 25, 2},
                                           WrapCase{u"Mabc", 25, 0}, WrapCase{u"", 0, 0}));

// Which characters carry the given font colour, as a mask such as "..xx".
QString ColouredMask(const TCharAttrArray& line, TColor color) {
    QString mask;
    for (int i = 0; i < line.Count(); ++i)
        mask += line.GetItem(i)->FontColor == color ? u'x' : u'.';
    return mask;
}

TEST(CharAttrArray, SetFontXIncludesTheEndAndRemeasures) {
    struct Case {
        int begin;
        int end;
        const char16_t* mask;
    };
    for (const Case& c : {Case{3, 3, u"...x.."}, Case{2, 1000, u"..xxxx"}, Case{4, 1, u".xxxx."},
                          Case{-5, 0, u"x....."}, Case{100, 200, u".....x"}}) {
        FakeCharAttrCanvas canvas;
        auto line = MakeLine(canvas, u"abcdef"_s);
        line->SetFontX(c.begin, c.end, clRed, clAqua, fsBold);
        EXPECT_EQ(ColouredMask(*line, clRed), QString::fromUtf16(c.mask))
            << c.begin << ".." << c.end;
        for (int i = 0; i < line->Count(); ++i) {
            const TCharAttr& a = *line->GetItem(i);
            const bool changed = a.FontColor == clRed;
            EXPECT_EQ(a.BkColor, changed ? clAqua : clWhite);
            EXPECT_EQ(a.W, changed ? 12 : 10);
        }
    }
    FakeCharAttrCanvas canvas;
    auto empty = MakeLine(canvas, {});
    empty->SetFontX(0, 0, clRed, clAqua, fsBold);
    EXPECT_EQ(empty->Count(), 0);
}

TEST(CharAttrArray, SplitMovesTheRecordsToANewLine) {
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, u"abcde"_s, true);
    const PCharAttr c = line->GetItem(2);

    auto tail = line->Split(2);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(line->Str(), u"ab"_s);
    EXPECT_EQ(tail->Str(), u"cde"_s);
    EXPECT_EQ(tail->GetItem(0), c);
    EXPECT_FALSE(tail->LineBreak);
    EXPECT_TRUE(line->LineBreak);

    auto none = line->Split(3);
    EXPECT_EQ(none, nullptr);
    auto empty = line->Split(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_EQ(line->Str(), u"ab"_s);
}

TEST(CharAttrArray, JoinTakesOverTheRecords) {
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, u"ab"_s);
    auto other = MakeLine(canvas, u"cdefghijk"_s);
    const PCharAttr c = other->GetItem(0);
    line->Join(*other);
    EXPECT_EQ(line->Str(), u"abcdefghijk"_s);
    EXPECT_EQ(line->GetItem(2), c);
    EXPECT_EQ(other->Count(), 0);
    // Freeing the emptied line leaves the moved records alive.
    other.reset();
    EXPECT_EQ(line->GetItem(2)->C, u'c');
    line->Join(*line);
    EXPECT_EQ(line->Str(), u"abcdefghijk"_s);
}

TEST(CharAttrArray, DrawLineDrawsWholeCharactersOnly) {
    FakeCharAttrCanvas canvas;
    auto line = MakeLine(canvas, u"abcdef"_s);
    // Left edges at -15, -5, 5, 15, 25, 35; the rectangle is 40 wide, so c, d
    // and e are whole and f is cut at the right.
    line->DrawLine(QRect(100, 7, 40, 16), -15, 5, 3);
    EXPECT_EQ(line->FirstVisibleIndex, 2);
    EXPECT_EQ(line->LastVisibleIndex, 4);
    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, u"c"_s);
    EXPECT_EQ(texts[0].rect.topLeft(), QPoint(105, 7));
    EXPECT_EQ(texts[0].color, clWindowText);
    EXPECT_EQ(texts[1].text, u"d"_s);
    EXPECT_EQ(texts[1].color, clHighlightText);
    EXPECT_EQ(texts[2].rect.topLeft(), QPoint(125, 7));
    EXPECT_EQ(texts[2].color, clHighlightText);
    // Only the selected cells differ from the line background.
    std::vector<QRect> fills;
    for (const auto& op : canvas.ops)
        if (op.fill)
            fills.push_back(op.rect);
    EXPECT_EQ(fills, (std::vector<QRect>{QRect(115, 7, 10, 16), QRect(125, 7, 10, 16)}));

    // A character that ends exactly at the right edge is drawn.
    line->DrawLine(QRect(0, 0, 60, 16), 0, 0, 0);
    EXPECT_EQ(line->FirstVisibleIndex, 0);
    EXPECT_EQ(line->LastVisibleIndex, 5);
}

TEST(CharAttrArray, DrawCharPaintsOwnBackgroundAndRepairsItalics) {
    FakeCharAttrCanvas canvas;
    canvas.widths[u'z'] = 0;
    auto line = MakeLine(canvas, u"abzc"_s);
    line->SetFontX(0, 0, clRed, clWhite, fsItalic);
    line->SetFontX(3, 3, clGreen, clYellow, {});

    line->DrawChar(2, 0, 0, true, false);
    EXPECT_TRUE(canvas.ops.empty()) << "a zero-width character is never drawn";

    line->DrawChar(1, 10, 0, true, true);
    ASSERT_EQ(canvas.ops.size(), 3u);
    EXPECT_TRUE(canvas.ops[0].fill);
    EXPECT_EQ(canvas.ops[0].color, clHighlight);
    // The selected italic character before is drawn again in the highlight text colour.
    EXPECT_EQ(canvas.ops[1].text, u"a"_s);
    EXPECT_EQ(canvas.ops[1].rect.topLeft(), QPoint(0, 0));
    EXPECT_EQ(canvas.ops[1].color, clHighlightText);
    EXPECT_EQ(canvas.ops[1].styles, fsItalic);
    EXPECT_EQ(canvas.ops[2].text, u"b"_s);
    EXPECT_EQ(canvas.ops[2].color, clHighlightText);

    canvas.ops.clear();
    line->DrawChar(1, 10, 0, false, false);
    ASSERT_EQ(canvas.ops.size(), 2u) << "no fill where the cell has the line's background";
    EXPECT_EQ(canvas.ops[0].color, clRed);

    canvas.ops.clear();
    line->DrawChar(3, 20, 0, false, false);
    ASSERT_EQ(canvas.ops.size(), 2u);
    EXPECT_EQ(canvas.ops[0].color, clYellow);
    EXPECT_EQ(canvas.ops[1].color, clGreen);
}

} // namespace
