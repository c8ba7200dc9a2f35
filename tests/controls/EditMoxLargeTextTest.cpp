// Large texts in the editor model: what a paste holds grows in proportion to
// the text, and after any edit the rows, the text and the caret are what the
// whole text gives.
#include "tests/controls/TestEditMox.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Words of one to eight letters, the same for the same size every time;
// with Breaks a CR LF after every 60 or so characters, with Spaces false no
// space at all (one word as long as the text).
QString Words(qsizetype Size, bool Breaks, bool Spaces = true) {
    QString text;
    text.reserve(Size);
    std::minstd_rand random(7);
    qsizetype lineLength = 0;
    while (text.size() < Size) {
        const int letters = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < letters && text.size() < Size; ++i)
            text += QChar(u'a' + static_cast<char16_t>(random() % 26));
        lineLength += letters;
        if (text.size() >= Size)
            break;
        if (Breaks && lineLength >= 60 && text.size() + 2 <= Size) {
            text += u"\r\n"_s;
            lineLength = 0;
        } else if (Spaces) {
            text += u' ';
        }
    }
    return text;
}

// A record of 24 bytes and its pointer, storage of up to four times the
// characters a line holds, and the line objects of rows of sixty characters
// stay below this; a line holding more than its own rest (the fault) goes to
// thousands.
constexpr double MaxBytesPerChar = 100;

// What the model holds for its text, in bytes per character: the line list,
// each line's storage and object, and one record per character.
double HeldBytesPerChar(const EditMoxModel& editor) {
    const TStringListAttr& lines = editor.StringListAttr();
    double bytes = static_cast<double>(lines.List().capacity() * sizeof(lines.List()[0]));
    double chars = 0;
    for (int y = 0; y < lines.Count(); ++y) {
        const TCharAttrArray& line = *lines.GetStrings(y);
        bytes += static_cast<double>(sizeof(TCharAttrArray) +
                                     line.Items().capacity() * sizeof(line.Items()[0]) +
                                     static_cast<std::size_t>(line.Count()) * sizeof(TCharAttr));
        chars += line.Count();
    }
    return bytes / std::max(chars, 1.0);
}

// The rows of word wrap at Width, worked out from the text and the width of
// each of its characters alone: each row ends after the last space that
// fits, else before the first character that does not fit, and keeps at
// least one character. In EditorLayout's form.
QString ExpectedLayout(const QString& Text, const std::vector<int>& Widths, int Width) {
    QStringList rows;
    for (qsizetype start = 0;;) {
        qsizetype end = Text.indexOf(u'\n', start);
        const bool hard = end >= 0;
        end = hard ? end : Text.size();
        for (;;) {
            qsizetype cut = end;
            qsizetype lastSpace = -1;
            int s = 0;
            for (qsizetype i = start; i < end; ++i) {
                if (s + Widths[i] > Width) {
                    cut = Text[i] == u' ' ? i : lastSpace >= 0 ? lastSpace + 1 : i;
                    cut = std::max(cut, start + 1);
                    break;
                }
                if (Text[i] == u' ')
                    lastSpace = i;
                s += Widths[i];
            }
            if (cut >= end) {
                rows << Text.mid(start, end - start) + (hard ? u"$"_s : QString());
                break;
            }
            rows << Text.mid(start, cut - start);
            start = cut;
        }
        if (!hard)
            break;
        start = end + 1;
    }
    return rows.join(u'|');
}

// The point of the character at text position Pos: a position at the end
// of a row that a soft break ends is the next row's first character.
TCaretCoord CharacterAt(const EditMoxModel& editor, int Pos) {
    TCaretCoord point;
    editor.StringListAttr().FromPosToPosXY(Pos, point.Char, point.Line);
    if (point.Char == editor.StringListAttr().GetLenthAtIndex(point.Line) &&
        point.Line + 1 < editor.StringListAttr().Count())
        return CaretCoord(0, point.Line + 1);
    return point;
}

struct PasteCase {
    const char* name;
    qsizetype size;
    bool breaks;
    bool spaces;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
    *os << c.name;
}

class PasteGrowth : public ::testing::TestWithParam<PasteCase> {};

// A paste held the rest of its line once for every row word wrap cut off
// it: memory and time grew with the square of the text.
TEST_P(PasteGrowth, HoldsAFixedAmountPerCharacter) {
    const PasteCase& c = GetParam();
    TestEditMox editor;
    editor.textRect.setWidth(600); // sixty characters a row
    editor.SetWordWrap(true);
    const QString text = Words(c.size, c.breaks, c.spaces);
    editor.InsertString(text, 0, 0, 0, 0, true);

    QString expected = text;
    expected.replace(u"\r\n"_s, u"\n"_s);
    ASSERT_EQ(editor.Text(), expected);
    EXPECT_EQ(editor.TextPosition(), expected.size());
    EXPECT_GT(editor.StringListAttr().Count(), c.size / 61);
    EXPECT_LT(HeldBytesPerChar(editor), MaxBytesPerChar);

    // Typing at the end, and wrapping the whole text anew, keep it so.
    editor.InsertString(u"x"_s, editor.CaretX(), editor.CaretY(), editor.CaretX(), editor.CaretY(),
                        true);
    editor.SetWordWrap(false);
    EXPECT_LT(HeldBytesPerChar(editor), MaxBytesPerChar);
    editor.SetWordWrap(true);
    EXPECT_LT(HeldBytesPerChar(editor), MaxBytesPerChar);
    EXPECT_EQ(editor.Text(), expected + u"x"_s);
    EXPECT_EQ(editor.TextPosition(), expected.size() + 1);

    // Deleting all but its end gives the room back.
    editor.SetSelStart(0);
    editor.SetSelEnd(static_cast<int>(expected.size()) - 999);
    editor.InsertString(QString(), editor.SelStartX(), editor.SelStartY(), editor.SelEndX(),
                        editor.SelEndY(), true);
    EXPECT_EQ(editor.Text(), expected.right(999) + u"x"_s);
    EXPECT_LT(HeldBytesPerChar(editor), MaxBytesPerChar);
}

INSTANTIATE_TEST_SUITE_P(EditMoxLargeText, PasteGrowth,
                         ::testing::Values(PasteCase{"paragraph", 100000, false, true},
                                           PasteCase{"lines", 100000, true, true},
                                           PasteCase{"oneWord", 100000, false, false}));

TEST(EditMoxLargeText, PasteIntoTheMiddleOfAWrappedText) {
    TestEditMox editor;
    editor.textRect.setWidth(600);
    editor.SetWordWrap(true);
    const QString first = Words(100000, false);
    editor.SetText(first);
    editor.SetTextPosition(50000);
    const QString pasted = Words(100000, true);
    editor.InsertString(pasted, editor.CaretX(), editor.CaretY(), editor.CaretX(), editor.CaretY(),
                        true);

    QString expected = first;
    expected.insert(50000, QString(pasted).replace(u"\r\n"_s, u"\n"_s));
    EXPECT_EQ(editor.Text(), expected);
    EXPECT_EQ(editor.TextPosition(), 50000 + pasted.size() - pasted.count(u"\r\n"_s));
    EXPECT_LT(HeldBytesPerChar(editor), MaxBytesPerChar);
}

// Random edits of a wrapped text, each checked against the text kept aside
// and the rows that wrapping that text whole gives. Characters of other
// widths than ten pixels, a character wider than a row, runs of spaces, and
// characters made bold (two pixels wider) before an edit of their paragraph
// are among them.
TEST(EditMoxLargeText, RowsTextAndCaretFollowEveryEdit) {
    TestEditMox editor;
    FakeCharAttrCanvas& canvas = editor.canvas();
    canvas.widths = {{u'i', 4}, {u'm', 16}, {u'W', 130}};
    const int width = 100;
    editor.textRect.setWidth(width);
    editor.SetWordWrap(true);
    QString expected = u"the first paragraph of some words\nand a second one, "
                       u"longer than a row or two of the text area\n\nlast"_s;
    editor.SetText(expected);
    std::vector<bool> bold(static_cast<std::size_t>(expected.size()), false);
    const auto widths = [&] {
        std::vector<int> result;
        for (qsizetype i = 0; i < expected.size(); ++i)
            result.push_back(
                canvas.textExtent(QString(expected[i]), bold[i] ? Vcl::fsBold : Vcl::TFontStyles())
                    .width());
        return result;
    };

    std::minstd_rand random(11);
    const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
    const QString letters = u"aimW   "_s;
    for (int step = 0; step < 500; ++step) {
        const int length = static_cast<int>(expected.size());
        int pos = pick(length + 1);
        const int what = pick(11);
        int caret = pos;
        if (what == 10) {
            // Some characters of one paragraph made bold or plain again,
            // then a letter typed among them.
            const qsizetype lineEnd = expected.indexOf(u'\n', pos);
            const int end =
                std::min(pos + 1 + pick(20), static_cast<int>(lineEnd < 0 ? length : lineEnd));
            const bool makeBold = pick(2) == 0;
            if (pos < end) {
                const TCaretCoord first = CharacterAt(editor, pos);
                const TCaretCoord last = CharacterAt(editor, end - 1);
                editor.SetFontXY(first.Char, first.Line, last.Char, last.Line, clBlack, clWhite,
                                 makeBold ? Vcl::fsBold : Vcl::TFontStyles());
                std::fill(bold.begin() + pos, bold.begin() + end, makeBold);
            }
        }
        if (what < 5 || what == 10) {
            // Typing or a short paste on one line.
            QString piece;
            for (int n = 1 + (what == 0 ? pick(40) : 0); n > 0; --n)
                piece += letters[pick(static_cast<int>(letters.size()))];
            editor.InsertStringPos(piece, pos, false);
            expected.insert(pos, piece);
            bold.insert(bold.begin() + pos, static_cast<std::size_t>(piece.size()), false);
            caret = pos + static_cast<int>(piece.size());
        } else if (what == 5) {
            // Lines pasted at a paragraph's end.
            const qsizetype end = expected.indexOf(u'\n', pos);
            pos = static_cast<int>(end < 0 ? expected.size() : end);
            const QString piece = u"new  words\nand more"_s;
            editor.InsertStringPos(piece, pos, false);
            expected.insert(pos, piece);
            bold.insert(bold.begin() + pos, static_cast<std::size_t>(piece.size()), false);
            caret = pos + static_cast<int>(piece.size());
        } else {
            // A deletion, across breaks now and then.
            const int end = std::min(length, pos + 1 + (what == 6 ? pick(60) : pick(3)));
            editor.SetSelStart(pos);
            editor.SetSelEnd(end);
            editor.InsertString(QString(), editor.SelStartX(), editor.SelStartY(), editor.SelEndX(),
                                editor.SelEndY(), false);
            expected.remove(pos, end - pos);
            bold.erase(bold.begin() + pos, bold.begin() + end);
        }
        ASSERT_EQ(editor.Text(), expected) << "step " << step;
        ASSERT_EQ(EditorLayout(editor), ExpectedLayout(expected, widths(), width))
            << "step " << step;
        ASSERT_EQ(editor.TextPosition(), caret) << "step " << step;
    }
}

TEST(EditMoxLargeText, AnEditRewrapsRowsThatEnterLeftAsTheyWere) {
    TestEditMox editor;
    editor.textRect.setWidth(100);
    editor.SetWordWrap(true);
    editor.SetText(u"aaaa bbbb cc dddd"_s);
    ASSERT_EQ(EditorLayout(editor), u"aaaa bbbb |cc dddd"_s);
    // Enter cuts the line and leaves the rows after it alone, though "cc"
    // would now fit the row above.
    editor.BreakLine(0, 2);
    EXPECT_EQ(EditorLayout(editor), u"aa$|aa bbbb |cc dddd"_s);
    // An edit at the paragraph's end wraps the whole paragraph again.
    editor.InsertString(u"x"_s, 7, 2, 7, 2, true);
    EXPECT_EQ(EditorLayout(editor), u"aa$|aa bbbb cc| ddddx"_s);
}

// A row's end can hang on the first character of the row after next: here
// "bb" went to a row of its own only because the too wide W after it ends
// the walk of the first row.
TEST(EditMoxLargeText, ARowFollowsAChangeTwoRowsFurtherOn) {
    TestEditMox editor;
    editor.canvas().widths = {{u'W', 130}};
    editor.textRect.setWidth(100);
    editor.SetWordWrap(true);
    editor.SetText(u"aaaa bbW"_s);
    ASSERT_EQ(EditorLayout(editor), u"aaaa |bb|W"_s);
    editor.InsertString(QString(), 0, 2, 1, 2, true);
    EXPECT_EQ(EditorLayout(editor), u"aaaa bb"_s);
}

// The text is kept between reads; every kind of change reaches it.
TEST(EditMoxLargeText, TextFollowsEveryKindOfChange) {
    TestEditMox editor(u"one two\nthree four five six"_s);
    editor.textRect.setWidth(100);
    editor.SetWordWrap(true);
    const auto direct = [&editor] {
        QString text;
        for (int y = 0; y < editor.StringListAttr().Count(); ++y)
            text += editor.Strings(y) +
                    (editor.StringListAttr().GetStrings(y)->LineBreak ? u"\n"_s : QString());
        return text;
    };
    EXPECT_EQ(editor.Text(), u"one two\nthree four five six"_s);
    editor.SetStrings(1, u"THREE FOUR"_s);
    EXPECT_EQ(editor.Text(), direct());
    editor.SetCharCase(Vcl::ecUpperCase);
    EXPECT_EQ(editor.Text(), u"ONE TWO\nTHREE FOUR FIVE SIX"_s);
    editor.DeleteLine(0);
    EXPECT_EQ(editor.Text(), direct());
    editor.AddLine(u"seven\neight"_s);
    EXPECT_EQ(editor.Text(), direct());
    editor.SetMaxLength(3);
    EXPECT_EQ(editor.Text(), direct());
    editor.ClearAll();
    EXPECT_EQ(editor.Text(), QString());
}

} // namespace
