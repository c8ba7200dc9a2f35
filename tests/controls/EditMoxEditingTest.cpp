// Editing the model: the read-only prefix, inserting and deleting, the
// length and line limits, the character case, words and whole lines.
#include "tests/controls/TestEditMox.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Vcl;
using namespace Qt::StringLiterals;

namespace {

// "ab\ncd" has five positions counting the break, so -5 is clamped up to 0 and 100 down to 5,
// while 3 and 5 are kept as written.
TEST(EditMoxEditing, ReadOnlyPosIsClampedAndCanPullTheCaret) {
    const std::pair<int, int> cases[] = {{-5, 0}, {3, 3}, {5, 5}, {100, 5}};
    for (const auto& [written, stored] : cases) {
        TestEditMox editor(u"ab\ncd"_s);
        editor.SetReadOnlyPos(written);
        EXPECT_EQ(editor.ReadOnlyPos(), stored) << written;
    }

    TestEditMox editor(u"ab\ncd"_s);
    editor.SetTextPosition(1);
    // With CursorAftertReadOnlyPos left off, a mark past the caret leaves the caret at 1, inside
    // the read-only prefix.
    editor.SetReadOnlyPos(4);
    EXPECT_EQ(editor.TextPosition(), 1) << "the caret stays unless asked to follow";
    editor.CursorAftertReadOnlyPos = true;
    editor.SetReadOnlyPos(1);
    EXPECT_EQ(editor.TextPosition(), 1) << "a caret at the mark can still edit";
    // With the flag on, moving the mark from 1 to 4 pulls the caret from 1 forward to 4.
    editor.SetReadOnlyPos(4);
    EXPECT_EQ(editor.TextPosition(), 4);
}

// "ab\ncd" with the first three characters (ab and the break) sent.
TEST(EditMoxEditing, EditsStartingInTheReadOnlyPrefixAreDropped) {
    // The text field doubles as the verdict: left empty, the edit must be refused, so no case can
    // expect an empty text.
    struct Case {
        const char* what;
        std::function<void(TestEditMox&)> act;
        QString text = {}; // empty: unchanged
    };
    // InsertString takes the text, then start column and line, then end column and line, then
    // whether to check the mark. With the mark at 3, backspace covers (2,0)-(0,1), which is the
    // sent break, and is refused. Delete covers (0,1)-(1,1), which is the "c" after the mark, and
    // is allowed. A range given as (1,1)-(1,0) is put in order, so it starts at (1,0) and is
    // refused.
    const Case cases[] = {
        {"typing before the mark", [](TestEditMox& e) { e.InsertStringPos(u"x"_s, 2, true); }},
        {"typing at the mark", [](TestEditMox& e) { e.InsertStringPos(u"x"_s, 3, true); },
         u"ab\nxcd"_s},
        {"typing after the mark", [](TestEditMox& e) { e.InsertStringPos(u"x"_s, 4, true); },
         u"ab\ncxd"_s},
        {"backspace at the mark", [](TestEditMox& e) { e.InsertString(u""_s, 2, 0, 0, 1, true); }},
        {"delete at the mark", [](TestEditMox& e) { e.InsertString(u""_s, 0, 1, 1, 1, true); },
         u"ab\nd"_s},
        {"a range given end first that starts before the mark",
         [](TestEditMox& e) { e.InsertString(u"x"_s, 1, 1, 1, 0, true); }},
        {"an edit that does not check the mark",
         [](TestEditMox& e) { e.InsertStringPos(u"x"_s, 1, false); }, u"axb\ncd"_s},
        {"read-only editor",
         [](TestEditMox& e) {
             e.SetReadOnly(true);
             e.InsertStringPos(u"x"_s, 4, true);
         }},
    };
    for (const Case& c : cases) {
        TestEditMox editor(u"ab\ncd"_s);
        editor.SetReadOnlyPos(3);
        editor.ResetCounts();
        c.act(editor);
        const bool refused = c.text.isEmpty();
        EXPECT_EQ(editor.Text(), refused ? u"ab\ncd"_s : c.text) << c.what;
        // Exactly one change notification for an accepted edit and none for a refused one; the
        // mark never moves, even when text is inserted at it.
        EXPECT_EQ(editor.changes, refused ? 0 : 1) << c.what;
        EXPECT_EQ(editor.ReadOnlyPos(), 3) << c.what;
    }

    // A refused replacement collapses the selection onto the caret silently.
    TestEditMox editor(u"ab\ncd"_s);
    editor.SetReadOnlyPos(3);
    editor.SetTextPosition(4);
    // The selection runs from 1 to the caret at 4, so it starts inside the prefix and covers the
    // mark at 3.
    editor.SetSelStart(1);
    editor.ResetCounts();
    editor.InsertString(u"x"_s, editor.SelStartX(), editor.SelStartY(), editor.SelEndX(),
                        editor.SelEndY(), true);
    EXPECT_EQ(editor.Text(), u"ab\ncd"_s);
    EXPECT_EQ(editor.SelStart(), 4);
    EXPECT_EQ(editor.SelEnd(), 4);
    // The collapse onto the caret at 4 must raise neither a change nor a selection notification.
    EXPECT_EQ(editor.changes + editor.selectChanges, 0);
}

// In the layout, "|" separates lines and "$" marks a hard break. "x\ry\nz" yields three lines
// because a lone CR and a lone LF each break, while "\n\r" gives two empty breaks because it is
// not the CR-LF pair. The caret lands after the last inserted character, for example (1,2) after
// "z".
TEST(EditMoxEditing, InsertStringBreaksLinesAtCrLfAndEachLoneCrOrLf) {
    struct Case {
        QString inserted;
        QString layout;
        TCaretCoord caret;
        std::vector<int> changedLines;
    };
    // Into "abc" (hard break) + "def", at column 1.
    const Case cases[] = {
        {u"x\r\ny"_s, u"ax$|ybc$|def"_s, {1, 1}, {0, 1}},
        {u"x\ry\nz"_s, u"ax$|y$|zbc$|def"_s, {1, 2}, {0, 1, 2}},
        {u"\n\r"_s, u"a$|$|bc$|def"_s, {0, 2}, {0, 1}},
        // A text ending in a break leaves the caret after it.
        {u"x\n"_s, u"ax$|bc$|def"_s, {0, 1}, {0}},
        {u"xy"_s, u"axybc$|def"_s, {3, 0}, {0}},
    };
    for (const Case& c : cases) {
        TestEditMox editor(u"abc\ndef"_s);
        // An empty range at (1,0) is a pure insertion, with the mark check off.
        editor.InsertString(c.inserted, 1, 0, 1, 0, false);
        EXPECT_EQ(EditorLayout(editor), c.layout) << c.inserted.toStdString();
        EXPECT_EQ(editor.CaretXY(), c.caret) << c.inserted.toStdString();
        EXPECT_EQ(editor.changedLines, c.changedLines) << c.inserted.toStdString();
        EXPECT_EQ(editor.changes, 1);
    }

    // A replaced range across lines is deleted first; the empty string only deletes.
    TestEditMox editor(u"abc\ndef"_s);
    // The range (1,0)-(1,1) removes "bc", the break and "d", leaving "aef" with the caret at the
    // range start.
    editor.InsertString(u""_s, 1, 0, 1, 1, false);
    EXPECT_EQ(EditorLayout(editor), u"aef"_s);
    EXPECT_EQ(editor.CaretXY(), CaretCoord(1, 0));
    // AddString appends at the end of the text rather than at the caret at (1,0).
    editor.AddString(u"!"_s);
    EXPECT_EQ(editor.Text(), u"aef!"_s);
}

// The limit counts the whole line. In "a cut first piece", inserting at 1 of "abc" under a limit
// of 4 leaves room for 4 - 3 = 1 character, so "xy" is cut to "x" and "bc" moves to the new line
// behind "z".
TEST(EditMoxEditing, MaxLengthCutsInsertsAndBreaksLongLines) {
    struct Case {
        const char* what;
        QString text;
        int maxLength;
        QString inserted;
        TCaretCoord at;
        QString layout;
        TCaretCoord caret;
    };
    const Case cases[] = {
        {"typing into a full line", u"abcde"_s, 5, u"x"_s, {2, 0}, u"abcde"_s, {2, 0}},
        {"pasting six characters", u""_s, 5, u"123456"_s, {0, 0}, u"12345"_s, {5, 0}},
        {"a cut first piece", u"abc"_s, 4, u"xy\nz"_s, {1, 0}, u"ax$|zbc"_s, {1, 1}},
        {"a cut later piece", u""_s, 3, u"a\nwxyz"_s, {0, 0}, u"a$|wxy"_s, {3, 1}},
        // The break of a piece cut to nothing falls at the end of the full line.
        {"a break after a full line", u"abcde"_s, 5, u"x\ny"_s, {5, 0}, u"abcde$|y"_s, {1, 1}},
        {"a break inside a full line", u"abcde"_s, 5, u"x\ny"_s, {2, 0}, u"ab$|ycde"_s, {1, 1}},
    };
    for (const Case& c : cases) {
        TestEditMox editor(c.text);
        editor.SetMaxLength(c.maxLength);
        // Each insertion goes at an empty range at the given point, with the mark check on.
        editor.InsertString(c.inserted, c.at.Char, c.at.Line, c.at.Char, c.at.Line, true);
        EXPECT_EQ(EditorLayout(editor), c.layout) << c.what;
        EXPECT_EQ(editor.CaretXY(), c.caret) << c.what;
    }

    // Writing the limit breaks the lines already there.
    TestEditMox editor(u"abcdefgh\nij"_s);
    // A limit of 3 splits "abcdefgh" into "abc", "def" and "gh", each ending in a hard break, and
    // raises a single change notification.
    editor.SetMaxLength(3);
    EXPECT_EQ(EditorLayout(editor), u"abc$|def$|gh$|ij"_s);
    EXPECT_EQ(editor.changes, 1);
    // A limit of 0 lifts the limit, so text appended to the last line may grow past 3 characters.
    editor.SetMaxLength(0);
    editor.AddString(u"klmnop"_s);
    EXPECT_EQ(editor.Strings(3), u"ijklmnop"_s);
}

// Adding "\n4" makes four lines, and the first is dropped before OnChange, which sees three. The
// caret's line index goes down with the dropped line, ending at (1,2) after "4".
TEST(EditMoxEditing, MaxCountDropsTheFirstLinesBeforeOnChange) {
    TestEditMox editor(u"1\n2\n3"_s);
    editor.SetMaxCount(3);
    editor.AddString(u"\n4"_s);
    EXPECT_EQ(editor.changes, 1);
    EXPECT_EQ(editor.linesAtChange, 3);
    EXPECT_EQ(editor.Text(), u"2\n3\n4"_s);
    EXPECT_EQ(editor.CaretXY(), CaretCoord(1, 2)) << "the caret stays on the same text";

    // Writing the limit applies it at once; it cannot be lifted.
    editor.SetMaxCount(2);
    EXPECT_EQ(editor.Text(), u"3\n4"_s);
    // A limit of zero or below is ignored, so once a line limit is set these calls keep it at 2.
    editor.SetMaxCount(0);
    EXPECT_EQ(editor.MaxCount(), 2);
    editor.SetMaxCount(-1);
    EXPECT_EQ(editor.MaxCount(), 2);
}

TEST(EditMoxEditing, CharCaseConvertsTypedAndStoredCharacters) {
    TestEditMox editor(u"abc"_s);
    // Only the test canvas's width for 'A' is set to 14, so W shows whether the converted
    // character was measured again.
    editor.canvas().widths[u'A'] = 14;
    editor.SetCharCase(ecUpperCase);
    EXPECT_EQ(editor.Text(), u"ABC"_s);
    const TCharAttr& first = *editor.StringListAttr().GetStrings(0)->GetItem(0);
    EXPECT_EQ(first.C, u'A');
    EXPECT_EQ(first.W, 14) << "measured as stored";
    EXPECT_EQ(editor.changes, 1);
    EXPECT_EQ(editor.changedLines, std::vector<int>{0});

    // The typed CR-LF becomes one break, and the new letters are upper-cased as they come in.
    editor.AddString(u"d\r\ne"_s);
    EXPECT_EQ(editor.Text(), u"ABCD\nE"_s);
    editor.SetCharCase(ecLowerCase);
    EXPECT_EQ(editor.Text(), u"abcd\ne"_s);
    // After lowering, the first character 'a' measures 10 rather than the 14 of 'A'.
    EXPECT_EQ(editor.StringListAttr().GetStrings(0)->GetItem(0)->W, 10);

    editor.ResetCounts();
    // ecNormal converts nothing already stored and stops converting input, so "F" stays upper
    // case.
    editor.SetCharCase(ecNormal);
    EXPECT_EQ(editor.Text(), u"abcd\ne"_s);
    EXPECT_EQ(editor.changes, 0) << "nothing to convert";
    editor.AddString(u"F"_s);
    EXPECT_EQ(editor.Text(), u"abcd\neF"_s);
}

// Columns here count from 1: in "ab cd,ef", x = 3 is the space, and the word after it, "cd", spans
// 4..5. Spaces, commas, semicolons and both kinds of quote end words. Between two spaces the
// result is empty with xb = 3 past xe = 2.
TEST(EditMoxEditing, WordAtXYFindsAndSelectsTheWordAtAColumn) {
    struct Case {
        QString line;
        int x;
        QString word;
        int xb, xe;
    };
    const Case cases[] = {
        {u"ab cd,ef"_s, 3, u"cd"_s, 4, 5}, // just before a word between a space and a comma
        {u"ab cd,ef"_s, 2, u"ab"_s, 1, 2}, {u"ab cd,ef"_s, 8, u"ef"_s, 7, 8},
        {u"a  b"_s, 2, u""_s, 3, 2}, // a space on both sides
        {u"x;\"y'z"_s, 3, u"y"_s, 4, 4},
    };
    for (const Case& c : cases) {
        TestEditMox editor(u"first\n"_s + c.line);
        int xb = -1;
        int xe = -1;
        EXPECT_EQ(editor.WordAtXY(c.x, 1, xb, xe, true), c.word) << c.line.toStdString();
        EXPECT_EQ(xb, c.xb) << c.line.toStdString();
        EXPECT_EQ(xe, c.xe) << c.line.toStdString();
        // The selection is zero-based and half-open: it starts at xb - 1 and ends at xe.
        EXPECT_EQ(editor.SelStartX(), c.xb - 1);
        EXPECT_EQ(editor.SelEndX(), c.xe);
        EXPECT_EQ(editor.SelStartY(), 1);
        EXPECT_EQ(editor.selectChanges, 1);
    }

    TestEditMox editor(u"ab"_s);
    int xb = -1;
    int xe = -1;
    EXPECT_EQ(editor.WordAtXY(0, 1, xb, xe, true), u""_s);
    EXPECT_EQ(editor.WordAtXY(3, 0, xb, xe, true), u""_s);
    EXPECT_EQ(editor.selectChanges, 0);
}

TEST(EditMoxEditing, DeleteLineMovesTheCaretWithItsText) {
    struct Case {
        TCaretCoord caret;
        int deleted;
        TCaretCoord after;
    };
    const Case cases[] = {
        {{1, 3}, 1, {1, 2}}, // a later line moves up
        {{1, 1}, 1, {2, 0}}, // on the deleted line: end of the line above
        {{1, 0}, 0, {0, 0}}, // on the deleted first line: start of the text
        {{1, 0}, 2, {1, 0}}, // an earlier line stays
        {{1, 0}, 7, {1, 0}}, // no such line
    };
    for (const Case& c : cases) {
        TestEditMox editor(u"aa\nbbb\ncc\ndd"_s);
        editor.SetCaretXY(c.caret);
        editor.DeleteLine(c.deleted);
        EXPECT_EQ(editor.CaretXY(), c.after) << c.deleted;
    }

    // Deleting the only line clears the editor, and the read-only mark goes back to 0 with the
    // text it guarded.
    TestEditMox editor(u"sent"_s);
    editor.SetReadOnlyPos(4);
    editor.DeleteLine(0);
    EXPECT_EQ(EditorLayout(editor), u""_s) << "the last line goes: the editor is cleared";
    EXPECT_EQ(editor.ReadOnlyPos(), 0);
}

TEST(EditMoxEditing, WholeLinesAreInsertedWithoutMovingTheCaret) {
    TestEditMox editor(u"ab"_s);
    editor.SetCaretXY(CaretCoord(1, 0));
    editor.AddLine(u"cd\nef"_s);
    // The former last line has no break, so it runs on into the new lines.
    EXPECT_EQ(EditorLayout(editor), u"ab|cd$|ef"_s);
    EXPECT_EQ(editor.Text(), u"abcd\nef"_s);
    // The trailing CR-LF is the inserted line's own break, not an extra empty line, and the caret
    // keeps its coordinates (1,0) although its text moved down.
    editor.InsertLine(0, u"x\r\n"_s);
    EXPECT_EQ(EditorLayout(editor), u"x$|ab|cd$|ef"_s);
    EXPECT_EQ(editor.CaretXY(), CaretCoord(1, 0));
    EXPECT_EQ(editor.changedLines, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(editor.changes, 2);

    // Writing a line that does not exist is ignored, and reading one returns the empty string.
    editor.SetStrings(1, u"AB"_s);
    editor.SetStrings(9, u"nowhere"_s);
    EXPECT_EQ(editor.Strings(1), u"AB"_s);
    EXPECT_EQ(editor.Strings(9), u""_s);
}

TEST(EditMoxEditing, SetFontXYRecoloursTheRangeWithItsEnd) {
    TestEditMox editor(u"abc\ndef"_s);
    editor.SetFontXY(2, 0, 1, 1, clRed, clYellow, fsBold);
    QString mask;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            mask +=
                editor.StringListAttr().GetStrings(y)->GetItem(x)->FontColor == clRed ? u'x' : u'.';
    EXPECT_EQ(mask, u"..xxx."_s);
    EXPECT_EQ(editor.StringListAttr().GetStrings(1)->GetItem(0)->W, 12) << "measured bold";

    editor.SetFontForLine(5, clBlue, clWhite, {});
    EXPECT_NE(editor.StringListAttr().GetStrings(1)->GetItem(2)->FontColor, clBlue);
    editor.SetFontForLine(1, clBlue, clWhite, {});
    EXPECT_EQ(editor.StringListAttr().GetStrings(1)->GetItem(2)->FontColor, clBlue);

    // New text takes the editor's font colour and background.
    TFont font = editor.Font();
    font.Color = clGreen;
    editor.SetFont(font);
    editor.SetColor(clCream);
    editor.AddString(u"g"_s);
    const TCharAttr& typed = *editor.StringListAttr().GetStrings(1)->GetItem(3);
    EXPECT_EQ(typed.FontColor, clGreen);
    EXPECT_EQ(typed.BkColor, clCream);
}

} // namespace
