// The editor model's state: positions and Text, the selection, the update
// bracket and its events, the caret and its scrolling.
#include "tests/controls/TestEditMox.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <functional>

using namespace Vcl;
using namespace Qt::StringLiterals;

namespace {

TEST(EditMoxModel, StartsAsOneEmptyLineWithThePublishedDefaults) {
    TestEditMox editor;
    EXPECT_EQ(editor.StringListAttr().Count(), 1);
    EXPECT_FALSE(editor.StringListAttr().GetStrings(0)->LineBreak);
    EXPECT_EQ(editor.Text(), u""_s);
    EXPECT_EQ(editor.Color(), clWhite);
    EXPECT_EQ(editor.Font().Name(), u"Tahoma"_s);
    EXPECT_EQ(editor.Font().Size(), 8);
    EXPECT_EQ(editor.BorderStyle(), bsSingle);
    EXPECT_EQ(editor.BorderWidth(), 1);
    EXPECT_EQ(editor.BorderColor(), 0x808080);
    EXPECT_TRUE(editor.WantReturns());
    EXPECT_FALSE(editor.WantTabs());
    EXPECT_TRUE(editor.ShowCaret());
    EXPECT_EQ(editor.ScrollBars(), ssNone);
    EXPECT_EQ(editor.VerticalAlignment(), taAlignTop);
    EXPECT_FALSE(editor.CursorAftertReadOnlyPos);

    // Published enumerations are stored by name.
    EXPECT_STREQ(QMetaEnum::fromType<TEditCharCase>().valueToKey(ecUpperCase), "ecUpperCase");
    EXPECT_STREQ(QMetaEnum::fromType<TScrollStyle>().valueToKey(ssBoth), "ssBoth");
    EXPECT_STREQ(QMetaEnum::fromType<TBorderStyle>().valueToKey(bsNone), "bsNone");
    EXPECT_STREQ(QMetaEnum::fromType<TVerticalAlignment>().valueToKey(taVerticalCenter),
                 "taVerticalCenter");

    editor.SetBorderWidth(6);
    EXPECT_EQ(editor.BorderWidth(), 1);
    editor.SetBorderWidth(0);
    EXPECT_EQ(editor.BorderWidth(), 0);
}

// Every text position maps to a point and back, and the text before it is
// the same whether taken from Text or, CR LF made LF, from a selection.
void ExpectPositionsAgreeWithText(TestEditMox& editor) {
    const QString text = editor.Text();
    for (int pos = 0; pos <= text.size(); ++pos) {
        editor.SetTextPosition(pos);
        EXPECT_EQ(editor.TextPosition(), pos);
        editor.SetSelStart(0);
        editor.SetSelEnd(pos);
        EXPECT_EQ(editor.SelEnd(), pos);
        if (editor.WordWrap())
            continue; // a soft break reads as CR LF in a selection
        EXPECT_EQ(editor.SelText().replace(u"\r\n"_s, u"\n"_s), text.left(pos)) << pos;
    }
}

TEST(EditMoxModel, TextAndPositionsCountAHardBreakAsOne) {
    TestEditMox editor(u"ab\ncd"_s);
    EXPECT_EQ(EditorLayout(editor), u"ab$|cd"_s);
    ASSERT_EQ(editor.Text().size(), 5);
    EXPECT_EQ(editor.Text()[2], u'\n');
    editor.SetCaretXY(CaretCoord(0, 1));
    EXPECT_EQ(editor.TextPosition(), 3);
    ExpectPositionsAgreeWithText(editor);

    // SelText joins lines with CR LF, so its length counts two per joint.
    editor.SelectAll();
    EXPECT_EQ(editor.SelText(), u"ab\r\ncd"_s);
    EXPECT_EQ(editor.SelLength(), 6);
}

TEST(EditMoxModel, WordWrapKeepsTextAndPositions) {
    TestEditMox editor(u"abc de fghi\nab"_s);
    editor.textRect.setWidth(50); // five characters
    editor.SetTextPosition(8);
    editor.SetWordWrap(true);
    EXPECT_EQ(EditorLayout(editor), u"abc |de |fghi$|ab"_s);
    EXPECT_EQ(editor.Text(), u"abc de fghi\nab"_s);
    EXPECT_EQ(editor.TextPosition(), 8);
    ExpectPositionsAgreeWithText(editor);

    // An edit re-wraps its paragraph.
    editor.InsertStringPos(u"XX"_s, 0, false);
    EXPECT_EQ(EditorLayout(editor), u"XXabc| de |fghi$|ab"_s);
    EXPECT_EQ(editor.TextPosition(), 2);

    editor.SetWordWrap(false);
    EXPECT_EQ(EditorLayout(editor), u"XXabc de fghi$|ab"_s);
    EXPECT_EQ(editor.TextPosition(), 2);

    // A character wider than the text area still gets a row of its own.
    editor.textRect.setWidth(5);
    editor.SetWordWrap(true);
    EXPECT_EQ(editor.StringListAttr().Count(), 15);
    EXPECT_EQ(editor.Text(), u"XXabc de fghi\nab"_s);
}

TEST(EditMoxModel, SelectionsRunForwardAndBackward) {
    struct Case {
        int start, end;
        QString text;
        int startX, startY, endX, endY;
    };
    const Case cases[] = {
        {1, 6, u"bc\r\nde"_s, 1, 0, 2, 1},
        {6, 1, u"bc\r\nde"_s, 2, 1, 1, 0}, // the anchor stays after the end
        {4, 4, u""_s, 0, 1, 0, 1},
        {3, 4, u"\r\n"_s, 3, 0, 0, 1}, // the end of a line is on that line
        {-2, 99, u"abc\r\ndef"_s, 0, 0, 3, 1},
    };
    for (const Case& c : cases) {
        TestEditMox editor(u"abc\ndef"_s);
        editor.SetTextPosition(5);
        editor.SetSelStart(c.start);
        editor.SetSelEnd(c.end);
        EXPECT_EQ(editor.SelText(), c.text) << c.start << ".." << c.end;
        EXPECT_EQ(editor.SelStartX(), c.startX);
        EXPECT_EQ(editor.SelStartY(), c.startY);
        EXPECT_EQ(editor.SelEndX(), c.endX);
        EXPECT_EQ(editor.SelEndY(), c.endY);
        EXPECT_EQ(editor.TextPosition(), 5) << "the caret stays";
    }

    TestEditMox editor(u"abc\ndef"_s);
    editor.SetSelStart(1);
    editor.SetSelLength(5);
    EXPECT_EQ(editor.SelEnd(), 6);
    EXPECT_EQ(editor.SelText(), u"bc\r\nde"_s);
    editor.ClearSelection();
    EXPECT_EQ(editor.SelText(), u""_s);
    EXPECT_EQ(editor.SelStart(), editor.TextPosition());
}

TEST(EditMoxModel, EventsFireOnceWhenTheOutermostBracketCloses) {
    struct Case {
        const char* what;
        std::function<void(TestEditMox&)> act;
        int changes;
        int selectChanges;
    };
    const Case cases[] = {
        {"nested edits and a select all",
         [](TestEditMox& e) {
             e.BeginUpdate();
             e.BeginUpdate();
             e.AddString(u"x"_s);
             e.AddString(u"\ny"_s);
             e.SelectAll();
             e.EndUpdate();
             EXPECT_EQ(e.changes + e.selectChanges + e.invalidations, 0) << "still open";
             EXPECT_FALSE(e.changedLines.empty()) << "line notices come at once";
             e.EndUpdate();
         },
         1, 1},
        {"select all", [](TestEditMox& e) { e.SelectAll(); }, 0, 1},
        {"caret move without a selection", [](TestEditMox& e) { e.SetTextPosition(1); }, 0, 0},
        {"caret move with a selection",
         [](TestEditMox& e) {
             e.SelectAll();
             e.ResetCounts();
             e.SetTextPosition(1);
         },
         0, 1},
        {"text cleared", [](TestEditMox& e) { e.SetText(u""_s); }, 1, 0},
        {"text replaced", [](TestEditMox& e) { e.SetText(u"new\ntext"_s); }, 1, 0},
        {"recolouring", [](TestEditMox& e) { e.SetFontXY(0, 0, 2, 0, clRed, clWhite, {}); }, 0, 0},
    };
    for (const Case& c : cases) {
        TestEditMox editor(u"abc"_s);
        c.act(editor);
        EXPECT_EQ(editor.changes, c.changes) << c.what;
        EXPECT_EQ(editor.selectChanges, c.selectChanges) << c.what;
        EXPECT_EQ(editor.invalidations, 1) << c.what;
        EXPECT_EQ(editor.LockUpdate(), 0) << c.what;
    }

    TestEditMox empty;
    empty.ResetCounts();
    empty.SetText(u""_s);
    EXPECT_EQ(empty.changes, 0) << "clearing an empty editor changes nothing";
    // An unmatched EndUpdate leaves the depth at 0 and still repaints.
    empty.EndUpdate();
    EXPECT_EQ(empty.LockUpdate(), 0);
    EXPECT_EQ(empty.invalidations, 2);
}

TEST(EditMoxModel, CaretIsClampedAndScrolledIntoView) {
    TestEditMox editor(u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9"_s);
    editor.textRect.setHeight(64); // four lines of 16 pixels
    editor.CalcVisibleLineCount();
    ASSERT_EQ(editor.VisibleLineCount(), 4);
    std::size_t scrolls = 0;
    editor.SetOnFirstVisibleLineChange([&](EditMoxModel*, int, int) { ++scrolls; });

    struct Case {
        TCaretCoord to, caret;
        int firstVisible;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, 0}, {{1, 8}, {1, 8}, 5},   {{0, 6}, {0, 6}, 5},
        {{5, 2}, {1, 2}, 2}, {{-3, -1}, {0, 0}, 0}, {{9, 100}, {1, 9}, 6},
    };
    for (const Case& c : cases) {
        editor.SetCaretXY(c.to);
        EXPECT_EQ(editor.CaretXY(), c.caret) << c.to.Char << "," << c.to.Line;
        EXPECT_EQ(editor.FirstVisibleLine(), c.firstVisible) << c.to.Char << "," << c.to.Line;
    }
    EXPECT_EQ(scrolls, std::size(cases));

    int reported = -1;
    editor.SetOnFirstVisibleLineChange([&](EditMoxModel*, int, int v) { reported = v; });
    editor.SetFirstVisibleLine(100);
    EXPECT_EQ(editor.FirstVisibleLine(), 6);
    EXPECT_EQ(reported, 100) << "the event carries the value as written";
    editor.SetFirstVisibleLine(-1);
    EXPECT_EQ(editor.FirstVisibleLine(), 0);
}

TEST(EditMoxModel, CaretBringsTheHorizontalOffsetAlong) {
    TestEditMox editor(u"abcdefghij"_s); // 100 pixels in a 50-pixel text area
    editor.textRect.setWidth(50);
    TCharAttrArray& line = *editor.StringListAttr().GetStrings(0);

    // Past the last character shown: the one after the caret becomes the last shown.
    line.FirstVisibleIndex = 0;
    line.LastVisibleIndex = 4;
    editor.SetCaretX(8);
    EXPECT_EQ(editor.OffsetX(), -40);
    // Before the first character shown: the one before the caret becomes the first.
    line.FirstVisibleIndex = 5;
    line.LastVisibleIndex = 9;
    editor.SetCaretX(3);
    EXPECT_EQ(editor.OffsetX(), -20);
    editor.SetCaretX(0);
    EXPECT_EQ(editor.OffsetX(), 0);

    // A line that fits never scrolls, nor does a wrapped text.
    editor.textRect.setWidth(200);
    editor.SetCaretX(8);
    EXPECT_EQ(editor.OffsetX(), 0);
    editor.SetOffsetX(10);
    EXPECT_EQ(editor.OffsetX(), 0);
}

} // namespace
