#include "controls/EditMoxWrap.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using TLineList = TStringListAttr::TLineList;

// Where a row that starts with character From of Line ends, as far as the
// line decides it: the column after the row, or Line.Count() when the rest
// of the line fits. The same walk as GetWrapPos, from From on.
int RowEnd(const TCharAttrArray& Line, int From, int Width) {
    const TCharsArray& items = Line.Items();
    int s = 0;
    int lastSpace = -1;
    for (int i = From; i < Line.Count(); ++i) {
        const TCharAttr& c = *items[i];
        if (s + c.W > Width) {
            const int end = c.C == u' ' ? i : lastSpace >= 0 ? lastSpace + 1 : i;
            return std::max(end, From + 1);
        }
        if (c.C == u' ')
            lastSpace = i;
        s += c.W;
    }
    return Line.Count();
}

// Cuts Line at column First and at every later row end that the line
// itself decides; returns the rows cut off, in order. The last of them takes
// over the line's LineBreak; the line ends in a soft break.
TLineList CutOff(TCharAttrArray& Line, int First, int Width) {
    std::vector<int> cuts{First};
    for (;;) {
        const int end = RowEnd(Line, cuts.back(), Width);
        if (end >= Line.Count())
            break;
        cuts.push_back(end);
    }
    // From the back, so that each cut moves only the records of one row.
    TLineList rows(cuts.size());
    for (std::size_t j = cuts.size(); j-- > 0;)
        rows[j] = Line.Split(cuts[j]);
    rows.back()->LineBreak = Line.LineBreak;
    Line.LineBreak = false;
    return rows;
}

// The last row of the paragraph that row K belongs to.
int ParagraphEnd(const TLineList& List, int K) {
    const int last = static_cast<int>(List.size()) - 1;
    while (K < last && !List[K]->LineBreak)
        ++K;
    return K;
}

// Whether the paragraph holds a character after character I of row R.
bool CharacterFollows(const TLineList& List, int R, int I) {
    if (I + 1 < List[R]->Count())
        return true;
    const int last = ParagraphEnd(List, R);
    for (int r = R + 1; r <= last; ++r)
        if (List[r]->Count() > 0)
            return true;
    return false;
}

// How many characters the row that starts with the first character of row
// K takes, the walk going on into the following rows of its paragraph; and
// whether that is the whole rest of the paragraph.
struct RowFit {
    int Length = 0;
    bool Rest = false;
};

RowFit FitRow(const TLineList& List, int K, int Width) {
    int s = 0;
    int walked = 0;
    int lastSpace = -1;
    for (int r = K; r < static_cast<int>(List.size()); ++r) {
        const TCharAttrArray& line = *List[r];
        const TCharsArray& items = line.Items();
        for (int i = 0; i < line.Count(); ++i, ++walked) {
            const TCharAttr& c = *items[i];
            if (s + c.W > Width) {
                const int end = c.C == u' ' ? walked : lastSpace >= 0 ? lastSpace + 1 : walked;
                // The character that does not fit lies after the row.
                if (end > 0)
                    return {end, false};
                // Not even the first character fits: it gets a row of its own.
                return {1, !CharacterFollows(List, r, i)};
            }
            if (c.C == u' ')
                lastSpace = walked;
            s += c.W;
        }
        if (line.LineBreak)
            break;
    }
    return {walked, true};
}

// The note for row K at Width. A row's end depends on the characters from
// its start up to the first one that does not fit, and when the rows are
// right that one is at most the first character of the row after next; so
// while this note stands, the row still holds what wrapping gives it.
TCharAttrArray::TWrapFit FitNote(const TLineList& List, int K, int Width) {
    TCharAttrArray::TWrapFit note;
    note.Width = Width;
    const int count = static_cast<int>(List.size());
    for (int i = 0; i < 3 && K + i < count; ++i) {
        const TCharAttrArray& row = *List[K + i];
        note.Rows[i] = row.Revision();
        if (i < 2)
            note.Breaks[i] = row.LineBreak;
        if (row.LineBreak)
            break;
    }
    return note;
}

// Moves the first Count characters of the rows after row K to the end of
// row K; rows emptied on the way go.
void Pull(TStringListAttr& Lines, int K, int Count) {
    TLineList& list = Lines.List();
    int whole = 0;
    while (Count > 0 && Count >= list[K + 1 + whole]->Count()) {
        Count -= list[K + 1 + whole]->Count();
        ++whole;
    }
    Lines.JoinNextLines(K, whole);
    if (Count > 0) {
        TCharAttrArray& next = *list[K + 1];
        auto tail = next.Split(Count);
        tail->LineBreak = next.LineBreak;
        list[K]->Join(next);
        list[K + 1] = std::move(tail);
    }
}

} // namespace

void SplitLine(TStringListAttr& Lines, int Y, int X, bool Hard) {
    TCharAttrArray* line = Lines.GetStrings(Y);
    if (line == nullptr)
        return;
    auto rest = line->Split(std::clamp(X, 0, line->Count()));
    rest->LineBreak = line->LineBreak;
    line->LineBreak = Hard;
    Lines.List().insert(Lines.List().begin() + Y + 1, std::move(rest));
}

int WrapLine(TStringListAttr& Lines, int Index, int Width) {
    if (Index >= Lines.Count())
        return Index;
    return WrapLines(Lines, Index, Index, Width);
}

int WrapLines(TStringListAttr& Lines, int From, int To, int Width) {
    TLineList& list = Lines.List();
    From = std::max(From, 0);
    To = std::min(To, Lines.Count() - 1);
    if (From > To)
        return From;
    TLineList rows;
    rows.reserve(static_cast<std::size_t>(To - From + 1));
    bool cut = false;
    for (int i = From; i <= To; ++i) {
        TCharAttrArray& line = *list[i];
        rows.push_back(std::move(list[i]));
        const int first = RowEnd(line, 0, Width);
        if (first < line.Count()) {
            TLineList more = CutOff(line, first, Width);
            std::move(more.begin(), more.end(), std::back_inserter(rows));
            cut = true;
        }
    }
    const auto begin = list.begin() + From;
    if (!cut) {
        std::move(rows.begin(), rows.end(), begin);
        return To + 1;
    }
    // The lines after the range move once, however many rows come in.
    list.erase(begin, begin + (To - From + 1));
    list.insert(list.begin() + From, std::make_move_iterator(rows.begin()),
                std::make_move_iterator(rows.end()));
    return From + static_cast<int>(rows.size());
}

void WrapAll(TStringListAttr& Lines, int Width) {
    WrapLines(Lines, 0, Lines.Count() - 1, Width);
}

int UnwrapParagraph(TStringListAttr& Lines, int Index) {
    if (Index < 0 || Index >= Lines.Count())
        return std::clamp(Index, 0, std::max(Lines.Count() - 1, 0));
    const TLineList& list = Lines.List();
    int first = Index;
    while (first > 0 && !list[first - 1]->LineBreak)
        --first;
    Lines.JoinNextLines(first, ParagraphEnd(list, first) - first);
    return first;
}

void UnwrapAll(TStringListAttr& Lines) {
    TLineList& list = Lines.List();
    TLineList paragraphs;
    for (auto& line : list) {
        if (!paragraphs.empty() && !paragraphs.back()->LineBreak) {
            TCharAttrArray& joined = *paragraphs.back();
            joined.LineBreak = line->LineBreak;
            joined.Join(*line);
        } else {
            paragraphs.push_back(std::move(line));
        }
    }
    list.swap(paragraphs);
}

int RewrapParagraph(TStringListAttr& Lines, int Index, int Width) {
    TLineList& list = Lines.List();
    if (list.empty())
        return 0;
    int k = std::clamp(Index, 0, Lines.Count() - 1);
    while (k > 0 && !list[k - 1]->LineBreak)
        --k;
    // Row by row from the paragraph's start: each row is given the
    // characters that wrapping the joined paragraph would give it. A row
    // whose note stands is skipped; one without costs a walk over its widths,
    // and characters move only where a row is wrong.
    for (;;) {
        TCharAttrArray& row = *list[k];
        if (row.WrapFit == FitNote(list, k, Width)) {
            if (row.LineBreak || k == Lines.Count() - 1)
                return k + 1;
            ++k;
            continue;
        }
        const RowFit fit = FitRow(list, k, Width);
        if (fit.Rest) {
            Lines.JoinNextLines(k, ParagraphEnd(list, k) - k);
            row.WrapFit = FitNote(list, k, Width);
            return k + 1;
        }
        if (fit.Length < row.Count()) {
            const bool last = row.LineBreak || k == Lines.Count() - 1;
            if (last || RowEnd(row, fit.Length, Width) < row.Count()) {
                // More than one row too long (a pasted line): cut it into
                // rows at once. The last of them may take characters from
                // the row after it, so it is fitted in turn.
                TLineList rows = CutOff(row, fit.Length, Width);
                list.insert(list.begin() + k + 1, std::make_move_iterator(rows.begin()),
                            std::make_move_iterator(rows.end()));
                const int remainder = k + static_cast<int>(rows.size());
                for (; k < remainder; ++k)
                    list[k]->WrapFit = FitNote(list, k, Width);
                continue;
            }
            // A few characters too many: they go to the front of the next row.
            auto rest = row.Split(fit.Length);
            TCharAttrArray& next = *list[k + 1];
            rest->LineBreak = next.LineBreak;
            rest->Join(next);
            list[k + 1] = std::move(rest);
        } else if (fit.Length > row.Count()) {
            Pull(Lines, k, fit.Length - row.Count());
        }
        // A change of the rows after it makes this note stale, and the row
        // is walked again at the next edit.
        row.WrapFit = FitNote(list, k, Width);
        // Characters follow in the paragraph, so another row does.
        ++k;
    }
}
