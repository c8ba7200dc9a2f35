#include "controls/CharAttrUnit.h"

#include <QChar>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

char16_t ApplyCharCase(char16_t C, Vcl::TEditCharCase CharCase) {
    if (C <= 0x000D)
        return C;
    // QChar's own mapping is one unit to one unit: a character whose case
    // form needs more units, and a surrogate half, stay as they are.
    switch (CharCase) {
    case Vcl::ecUpperCase:
        return QChar(C).toUpper().unicode();
    case Vcl::ecLowerCase:
        return QChar(C).toLower().unicode();
    case Vcl::ecNormal:
        break;
    }
    return C;
}

QString ApplyStrCase(const QString& S, Vcl::TEditCharCase CharCase) {
    if (CharCase == Vcl::ecNormal)
        return S;
    QString result = S;
    for (QChar& c : result)
        c = CharCase == Vcl::ecUpperCase ? c.toUpper() : c.toLower();
    return result;
}

namespace {

// Revisions are handed out from one counter, so that a line made at the
// address of a freed one never shows that one's stamp.
std::atomic<std::uint64_t> NextRevision{0};

} // namespace

TCharAttrArray::TCharAttrArray(CharAttrCanvas& Canvas) : FCanvas(Canvas) {
    Touch();
}

void TCharAttrArray::Touch() {
    FRevision = NextRevision.fetch_add(1, std::memory_order_relaxed) + 1;
    FWidth = -1;
}

TCharAttrArray::~TCharAttrArray() = default;

std::unique_ptr<TCharAttr> TCharAttrArray::NewChar(char16_t Cr) const {
    auto record = std::make_unique<TCharAttr>();
    record->FontColor = FCanvas.fontColor();
    record->FontStyles = FCanvas.fontStyles();
    record->BkColor = FCanvas.brushColor();
    record->C = Cr;
    Measure(*record, Vcl::ecNormal);
    return record;
}

void TCharAttrArray::Changed(TCharAttr& CharAttr, Vcl::TEditCharCase CharCase) {
    Measure(CharAttr, CharCase);
    Touch();
}

void TCharAttrArray::Measure(TCharAttr& CharAttr, Vcl::TEditCharCase CharCase) const {
    // A tab is measured as a space and takes the room of two.
    const bool isTab = CharAttr.C == u'\t';
    const QString text =
        isTab ? QString(QChar(u' ')) : QString(QChar(ApplyCharCase(CharAttr.C, CharCase)));
    const QSize extent = FCanvas.textExtent(text, CharAttr.FontStyles);
    CharAttr.W = isTab ? extent.width() * 2 : extent.width();
    CharAttr.H = extent.height();
}

PCharAttr TCharAttrArray::GetItem(int Value) const {
    return Value >= 0 && Value < FCount ? FItems[Value].get() : nullptr;
}

void TCharAttrArray::Clear() {
    TCharsArray().swap(FItems);
    FCount = 0;
    Touch();
}

namespace {

// The capacity after Capacity in the storage's growth steps: half as much
// again above 64, 16 more from 9, 4 more below.
long long NextCapacity(long long Capacity) {
    if (Capacity > 64)
        return Capacity * 3 / 2;
    if (Capacity >= 9)
        return Capacity + 16;
    return Capacity + 4;
}

// Storage lines hold no less of: trimming below this gains nothing.
constexpr int MinTrimCapacity = 64;

} // namespace

void TCharAttrArray::Grow(int NeededCount) {
    const int capacity = static_cast<int>(FItems.size());
    if (capacity > NeededCount)
        return;
    long long c = capacity;
    while (c < NeededCount) {
        c = NextCapacity(c);
        if (c > INT_MAX)
            throw std::bad_alloc();
    }
    Resize(static_cast<int>(c));
}

void TCharAttrArray::Resize(int Capacity) {
    // A new block of exactly this size: growing the vector in place could
    // double its block on top of the steps above.
    TCharsArray items;
    items.reserve(static_cast<std::size_t>(Capacity));
    const int kept = std::min(FCount, Capacity);
    for (int i = 0; i < kept; ++i)
        items.push_back(std::move(FItems[i]));
    items.resize(static_cast<std::size_t>(Capacity));
    FItems.swap(items);
}

void TCharAttrArray::Trim() {
    // A line that lost most of its characters (the rows that word wrap cuts
    // off a long pasted line, one after the other) gives the room back, so
    // that what every line holds stays in proportion to its characters.
    const int capacity = static_cast<int>(FItems.size());
    if (capacity <= MinTrimCapacity || FCount >= capacity / 4)
        return;
    long long c = 0;
    while (c <= FCount)
        c = NextCapacity(c);
    Resize(static_cast<int>(c));
}

int TCharAttrArray::CheckPos(int Pos) const {
    if (FCount == 0 || Pos < 0)
        return 0;
    return std::min(Pos, FCount);
}

void TCharAttrArray::Insert(int Index, int ReplaceLen, const QString& S) {
    // An index outside the line would write past the storage.
    Index = CheckPos(Index);
    int start = Index;
    int length = ReplaceLen;
    if (ReplaceLen < 0) {
        if (ReplaceLen < -Index) {
            start = 0;
            length = Index;
        } else {
            start = Index + ReplaceLen;
            length = -ReplaceLen;
        }
    } else if (ReplaceLen > FCount - Index) {
        length = FCount - Index;
    }

    Touch();
    // Allocate first, so that a failed allocation leaves the line as it was.
    std::vector<std::unique_ptr<TCharAttr>> added;
    added.reserve(static_cast<std::size_t>(S.size()));
    for (QChar c : S)
        added.push_back(NewChar(c.unicode()));
    const int delta = static_cast<int>(S.size()) - length;
    if (delta > 0)
        Grow(FCount + delta);

    // Records already handed to another line are empty here.
    for (int i = start; i < start + length; ++i)
        FItems[i].reset();

    if (delta > 0) {
        const auto begin = FItems.begin();
        if (FCount > start)
            std::move_backward(begin + start + length, begin + FCount, begin + FCount + delta);
        FCount += delta;
    } else if (delta < 0) {
        const int removed = std::min(-delta, FCount - start);
        const auto begin = FItems.begin();
        std::move(begin + start + removed, begin + FCount, begin + start);
        FCount -= removed;
        Trim();
    }

    for (std::size_t i = 0; i < added.size(); ++i)
        FItems[start + i] = std::move(added[i]);
}

QString TCharAttrArray::Str() const {
    QString result(FCount, Qt::Uninitialized);
    for (int i = 0; i < FCount; ++i)
        result[i] = QChar(FItems[i]->C);
    return result;
}

QString TCharAttrArray::GetStringFromPos(int BeginPos, int EndPos) const {
    BeginPos = CheckPos(BeginPos);
    EndPos = CheckPos(EndPos);
    CheckBeginEndPos(BeginPos, EndPos);
    QString result(EndPos - BeginPos, Qt::Uninitialized);
    for (int i = BeginPos; i < EndPos; ++i)
        result[i - BeginPos] = QChar(FItems[i]->C);
    return result;
}

int TCharAttrArray::Width() const {
    // Every change of a character's width passes Touch, which forgets the sum.
    if (FWidth < 0) {
        int width = 0;
        for (int i = 0; i < FCount; ++i)
            width += FItems[i]->W;
        FWidth = width;
    }
    return FWidth;
}

int TCharAttrArray::GetXFromCharPos(int CharPos) const {
    if (CharPos <= 0)
        return 0;
    const int end = std::min(CharPos, FCount);
    int x = 0;
    for (int i = 0; i < end; ++i)
        x += FItems[i]->W;
    return x;
}

int TCharAttrArray::GetCharPosFromX(int X) const {
    if (X <= 0)
        return 0;
    if (Width() <= X)
        return FCount;
    // X lies inside the line, so it has characters. The visible range is the
    // one of the last painting: a line not drawn yet, one whose first visible
    // character did not fit, or one shortened since, is searched whole.
    int first = FirstVisibleIndex;
    int last = std::min(LastVisibleIndex, FCount - 1);
    if (first < 0 || first > last) {
        first = 0;
        last = FCount - 1;
    }
    int s = GetXFromCharPos(first);
    if (X < s)
        return first;
    for (int i = first; i <= last; ++i) {
        const int w = FItems[i]->W;
        if (s <= X && X < s + w) {
            if (i == last)
                return i;
            return X < s + w / 2 ? i : i + 1;
        }
        s += w;
    }
    return last;
}

void TCharAttrArray::CheckBeginEndPos(int& BeginPos, int& EndPos) const {
    if (FCount == 0) {
        BeginPos = 0;
        EndPos = 0;
        return;
    }
    BeginPos = std::clamp(BeginPos, 0, FCount);
    EndPos = std::clamp(EndPos, 0, FCount);
    if (BeginPos > EndPos)
        std::swap(BeginPos, EndPos);
}

std::unique_ptr<TCharAttrArray> TCharAttrArray::Split(int Index) {
    if (FCount < Index)
        return nullptr;
    Index = std::max(Index, 0);
    auto line = std::make_unique<TCharAttrArray>(FCanvas);
    line->Copy(FItems, Index, FCount - 1);
    Cut(Index);
    return line;
}

void TCharAttrArray::Copy(TCharsArray& Items, int FromIndex, int ToIndex) {
    const int count = ToIndex - FromIndex + 1;
    Grow(count);
    for (int i = 0; i < count; ++i)
        FItems[i] = std::move(Items[FromIndex + i]);
    FCount = count;
    Touch();
}

void TCharAttrArray::Join(TCharAttrArray& Other) {
    if (&Other == this)
        return;
    const int count = Other.FCount;
    Grow(FCount + count);
    for (int i = 0; i < count; ++i)
        FItems[FCount + i] = std::move(Other.FItems[i]);
    Other.Clear();
    FCount += count;
    Touch();
}

int TCharAttrArray::GetWrapPos(int MaxWidth) const {
    // The walk stops at the first character that does not fit, so a long
    // line costs no more than the part that fits; a line that fits whole
    // walks to its end and gives Count.
    int s = 0;
    int lastSpace = -1;
    for (int i = 0; i < FCount; ++i) {
        const TCharAttr& c = *FItems[i];
        if (s + c.W > MaxWidth) {
            if (c.C == u' ')
                return i;
            return lastSpace >= 0 ? lastSpace + 1 : i;
        }
        if (c.C == u' ')
            lastSpace = i;
        s += c.W;
    }
    return FCount;
}

void TCharAttrArray::SetFontX(int BeginPos, int EndPos, TColor sFontColor, TColor sBkColor,
                              Vcl::TFontStyles sFontStyles) {
    if (FCount == 0)
        return;
    CheckBeginEndPos(BeginPos, EndPos);
    BeginPos = std::min(BeginPos, FCount - 1);
    EndPos = std::min(EndPos, FCount - 1);
    for (int i = BeginPos; i <= EndPos; ++i) {
        TCharAttr& c = *FItems[i];
        c.FontColor = sFontColor;
        c.BkColor = sBkColor;
        c.FontStyles = sFontStyles;
        // The style can change the width.
        Changed(c, Vcl::ecNormal);
    }
}

void TCharAttrArray::DrawLine(const QRect& LineRect, int OffsetX, int SelStart, int SelEnd) {
    FirstVisibleIndex = -1;
    LastVisibleIndex = -1;
    if (FCount == 0)
        return;
    if (SelStart > SelEnd)
        std::swap(SelStart, SelEnd);

    // A character cut by the left edge is not drawn.
    int first = 0;
    int left = OffsetX;
    if (OffsetX < 0) {
        first = -1;
        for (int i = 0; i < FCount; ++i) {
            if (left >= 0) {
                first = i;
                break;
            }
            left += FItems[i]->W;
        }
        if (first < 0)
            return;
    }

    FirstVisibleIndex = first;
    LastVisibleIndex = FCount - 1;
    bool prevSelected = false;
    for (int i = first; i < FCount; ++i) {
        const int right = left + FItems[i]->W;
        // Nor is one cut by the right edge; one that ends exactly there is.
        if (right > LineRect.width()) {
            LastVisibleIndex = i - 1;
            break;
        }
        const bool selected = SelStart <= i && i < SelEnd;
        DrawChar(i, LineRect.left() + left, LineRect.top(), selected, prevSelected);
        prevSelected = selected;
        left = right;
    }
}

void TCharAttrArray::DrawChar(int Index, int X, int Y, bool IsHighLight, bool PrevCharSel) {
    const TCharAttr* c = GetItem(Index);
    if (c == nullptr || c->W == 0)
        return;
    // The list has filled the line with the brush colour already.
    const TColor cell = IsHighLight ? clHighlight : c->BkColor;
    if (cell != FCanvas.brushColor())
        FCanvas.fillRect(QRect(X, Y, c->W, c->H), cell);
    // A slanted glyph reaches into the next cell; its part there was just
    // painted over, so draw it again.
    if (Index > 0) {
        const TCharAttr& prev = *FItems[Index - 1];
        if (prev.FontStyles.testFlag(Vcl::fsItalic))
            FCanvas.textOut(X - prev.W, Y, QString(QChar(prev.C)),
                            PrevCharSel ? clHighlightText : prev.FontColor, prev.FontStyles);
    }
    FCanvas.textOut(X, Y, QString(QChar(c->C)), IsHighLight ? clHighlightText : c->FontColor,
                    c->FontStyles);
}

TStringListAttr::TStringListAttr(StringListAttrOwner& Owner) : FOwner(Owner) {
    MeasureFontHeight();
}

void TStringListAttr::Clear() {
    FArray.clear();
}

TCharAttrArray* TStringListAttr::GetStrings(int Index) const {
    return Index >= 0 && Index < Count() ? FArray[Index].get() : nullptr;
}

int TStringListAttr::GetLenthAtIndex(int Index) const {
    const TCharAttrArray* line = GetStrings(Index);
    return line != nullptr ? line->Count() : 0;
}

int TStringListAttr::MaxWidth() const {
    int width = 0;
    for (const auto& line : FArray)
        width = std::max(width, line->Width());
    return width;
}

QString TStringListAttr::Text() const {
    // The lines that still hold what they held at the last read, from the
    // front and from the back, keep their part of the text.
    const auto same = [](const TextLine& known, const TCharAttrArray& line) {
        return known.Line == &line && known.Revision == line.Revision() &&
               known.Count == line.Count() && known.LineBreak == line.LineBreak;
    };
    const int count = Count();
    const int known = static_cast<int>(FTextLines.size());
    int head = 0;
    while (head < count && head < known && same(FTextLines[head], *FArray[head]))
        ++head;
    if (head == count && head == known)
        return FText;
    int tail = 0;
    while (tail < count - head && tail < known - head &&
           same(FTextLines[known - 1 - tail], *FArray[count - 1 - tail]))
        ++tail;

    const auto length = [](const TextLine& line) {
        return static_cast<qsizetype>(line.Count) + (line.LineBreak ? 1 : 0);
    };
    qsizetype from = 0;
    for (int i = 0; i < head; ++i)
        from += length(FTextLines[i]);
    qsizetype oldLength = 0;
    for (int i = head; i < known - tail; ++i)
        oldLength += length(FTextLines[i]);

    std::vector<TextLine> lines;
    lines.reserve(static_cast<std::size_t>(count - tail - head));
    qsizetype newLength = 0;
    for (int y = head; y < count - tail; ++y) {
        const TCharAttrArray& line = *FArray[y];
        lines.push_back({&line, line.Revision(), line.Count(), line.LineBreak});
        newLength += length(lines.back());
    }
    QString middle(newLength, Qt::Uninitialized);
    QChar* out = middle.data();
    for (const TextLine& known : lines) {
        const TCharsArray& items = known.Line->Items();
        for (int i = 0; i < known.Count; ++i)
            *out++ = QChar(items[i]->C);
        if (known.LineBreak)
            *out++ = QChar(u'\n');
    }
    if (head == 0 && tail == 0)
        FText = std::move(middle);
    else
        FText.replace(from, oldLength, middle);
    const auto first = FTextLines.begin() + head;
    FTextLines.erase(first, FTextLines.end() - tail);
    FTextLines.insert(FTextLines.begin() + head, lines.begin(), lines.end());
    return FText;
}

int TStringListAttr::ClampLine(int Line) const {
    return std::clamp(Line, 0, Count() - 1);
}

void TStringListAttr::CheckBeginEndPos(int& BeginPosX, int& BeginPosY, int& EndPosX,
                                       int& EndPosY) const {
    if (FArray.empty()) {
        BeginPosX = BeginPosY = EndPosX = EndPosY = 0;
        return;
    }
    // Whether the range lies on one line is decided before clamping: lines
    // that meet only through clamping keep their columns in the given order.
    const bool oneLine = BeginPosY == EndPosY;
    BeginPosY = ClampLine(BeginPosY);
    EndPosY = ClampLine(EndPosY);
    if (oneLine) {
        FArray[BeginPosY]->CheckBeginEndPos(BeginPosX, EndPosX);
        return;
    }
    BeginPosX = std::clamp(BeginPosX, 0, FArray[BeginPosY]->Count());
    EndPosX = std::clamp(EndPosX, 0, FArray[EndPosY]->Count());
    if (BeginPosY > EndPosY) {
        std::swap(BeginPosX, EndPosX);
        std::swap(BeginPosY, EndPosY);
    }
}

QString TStringListAttr::GetStringFromPos(int BeginPosX, int BeginPosY, int EndPosX,
                                          int EndPosY) const {
    if (FArray.empty())
        return {};
    CheckBeginEndPos(BeginPosX, BeginPosY, EndPosX, EndPosY);
    if (BeginPosY == EndPosY)
        return FArray[BeginPosY]->GetStringFromPos(BeginPosX, EndPosX);
    // Every two lines of the range are joined by CR LF, at a hard break and at
    // a wrap point alike.
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = FArray[BeginPosY]->GetStringFromPos(BeginPosX, FArray[BeginPosY]->Count());
    for (int y = BeginPosY + 1; y < EndPosY; ++y)
        text += lineEnd + FArray[y]->Str();
    text += lineEnd + FArray[EndPosY]->GetStringFromPos(0, EndPosX);
    return text;
}

void TStringListAttr::DeleteChars(int LineBegin, int IndexBegin, int LineEnd, int IndexEnd) {
    if (FArray.empty())
        FArray.push_back(std::make_unique<TCharAttrArray>(GetCanvas()));
    if (LineBegin == LineEnd) {
        // A negative count deletes the characters before IndexBegin, so the
        // two columns may come in either order.
        if (IndexBegin != IndexEnd)
            FArray[ClampLine(LineBegin)]->Delete(IndexBegin, IndexEnd - IndexBegin);
        return;
    }
    CheckBeginEndPos(IndexBegin, LineBegin, IndexEnd, LineEnd);
    if (LineBegin == LineEnd) {
        // Both ends were clamped onto the same line: only the columns between them go.
        FArray[LineBegin]->Delete(IndexBegin, IndexEnd - IndexBegin);
        return;
    }
    int count = FArray[LineBegin]->Count() - IndexBegin;
    for (int y = LineBegin + 1; y < LineEnd; ++y)
        count += FArray[y]->Count();
    count += IndexEnd;
    JoinNextLines(LineBegin, LineEnd - LineBegin);
    FArray[LineBegin]->Delete(IndexBegin, count);
}

void TStringListAttr::AddNextString(int Index) {
    JoinNextLines(Index, 1);
}

void TStringListAttr::JoinNextLines(int Index, int LineCount) {
    if (Index < 0 || Index >= Count() - 1 || LineCount <= 0)
        return;
    LineCount = std::min(LineCount, Count() - 1 - Index);
    TCharAttrArray& line = *FArray[Index];
    for (int y = Index + 1; y <= Index + LineCount; ++y) {
        line.LineBreak = FArray[y]->LineBreak;
        line.Join(*FArray[y]);
    }
    // One erase for all of them: the lines after move up once.
    const auto first = FArray.begin() + Index + 1;
    FArray.erase(first, first + LineCount);
}

void TStringListAttr::FromPosToPosXY(int Pos, int& PosX, int& PosY) const {
    PosX = 0;
    PosY = 0;
    if (FArray.empty() || Pos <= 0)
        return;
    // A position on the end of a line belongs to that line, not to the start
    // of the next one.
    while (PosY < Count() - 1 && FArray[PosY]->Count() < Pos) {
        Pos -= FArray[PosY]->Count();
        if (FArray[PosY]->LineBreak)
            --Pos;
        ++PosY;
    }
    PosX = std::min(Pos, FArray[PosY]->Count());
}

int TStringListAttr::FromPosXYToPos(int PosX, int PosY) const {
    if (FArray.empty())
        return 0;
    int pos = 0;
    const int before = std::min(PosY, Count());
    for (int y = 0; y < before; ++y)
        pos += FArray[y]->Count() + (FArray[y]->LineBreak ? 1 : 0);
    // Past the last line there is no column to add.
    if (const TCharAttrArray* line = GetStrings(PosY))
        pos += std::min(PosX, line->Count());
    return pos;
}

void TStringListAttr::SetFontXY(int XBegin, int YBegin, int XEnd, int YEnd, TColor FontColor,
                                TColor BkColor, Vcl::TFontStyles FontStyles) {
    if (FArray.empty())
        return;
    CheckBeginEndPos(XBegin, YBegin, XEnd, YEnd);
    if (YBegin == YEnd) {
        FArray[YBegin]->SetFontX(XBegin, XEnd, FontColor, BkColor, FontStyles);
        return;
    }
    FArray[YBegin]->SetFontX(XBegin, FArray[YBegin]->Count(), FontColor, BkColor, FontStyles);
    for (int y = YBegin + 1; y < YEnd; ++y)
        FArray[y]->SetFontX(0, FArray[y]->Count(), FontColor, BkColor, FontStyles);
    FArray[YEnd]->SetFontX(0, XEnd, FontColor, BkColor, FontStyles);
}

void TStringListAttr::MeasureFontHeight() {
    const CharAttrCanvas& canvas = GetCanvas();
    FFontHeight = canvas.textExtent(QStringLiteral("W"), canvas.fontStyles()).height();
}

void TStringListAttr::FontChanged(TColor OldColor, Vcl::TFontStyles OldStyles) {
    MeasureFontHeight();
    const CharAttrCanvas& canvas = GetCanvas();
    const TColor color = canvas.fontColor();
    const Vcl::TFontStyles styles = canvas.fontStyles();
    for (const auto& line : FArray) {
        for (int i = 0; i < line->Count(); ++i) {
            TCharAttr& c = *line->GetItem(i);
            if (c.FontColor == OldColor)
                c.FontColor = color;
            const Vcl::TFontStyles added = c.FontStyles & ~OldStyles;
            const Vcl::TFontStyles dropped = OldStyles & ~c.FontStyles;
            c.FontStyles = (styles | added) & ~dropped;
            line->Changed(c, Vcl::ecNormal);
        }
    }
}

void TStringListAttr::ColorChanged() {
    const TColor color = GetCanvas().brushColor();
    for (const auto& line : FArray)
        for (int i = 0; i < line->Count(); ++i)
            line->GetItem(i)->BkColor = color;
}

void TStringListAttr::DrawStrings(const QRect& DrawRect, int FirstLine, int OffsetX, int SelStartX,
                                  int SelStartY, int SelEndX, int SelEndY,
                                  Vcl::TVerticalAlignment VerticalAlignment) {
    CharAttrCanvas& canvas = GetCanvas();
    canvas.setBrushColor(GetColor());
    canvas.fillRect(DrawRect, canvas.brushColor());

    // A font always has some height; the guard keeps a broken one from dividing by zero.
    const int lineHeight = std::max(FFontHeight, 1);
    const int visibleCount = std::max(DrawRect.height() / lineHeight, 1);
    const int drawnCount = std::max(std::min(visibleCount, Count()), 1);
    const int lastLine = std::min(FirstLine + visibleCount, Count()) - 1;

    int top = DrawRect.top();
    if (VerticalAlignment == Vcl::taAlignBottom) {
        top = DrawRect.top() + DrawRect.height() - FFontHeight * drawnCount;
    } else if (VerticalAlignment == Vcl::taVerticalCenter) {
        // Halves round to the even neighbour.
        top = static_cast<int>(std::nearbyint(DrawRect.height() / 2.0 + DrawRect.top() -
                                              FFontHeight * drawnCount / 2.0));
    }

    CheckBeginEndPos(SelStartX, SelStartY, SelEndX, SelEndY);
    for (int l = FirstLine; l <= lastLine; ++l, top += FFontHeight) {
        TCharAttrArray* line = GetStrings(l);
        if (line == nullptr)
            continue;
        int selStart = -1;
        int selEnd = -1;
        if (l == SelStartY && l == SelEndY) {
            selStart = SelStartX;
            selEnd = SelEndX;
        } else if (l == SelStartY) {
            selStart = SelStartX;
            selEnd = line->Count();
        } else if (l == SelEndY) {
            selStart = 0;
            selEnd = SelEndX;
        } else if (SelStartY < l && l < SelEndY) {
            selStart = 0;
            selEnd = line->Count();
        }
        line->DrawLine(QRect(DrawRect.left(), top, DrawRect.width(), FFontHeight), OffsetX,
                       selStart, selEnd);
    }
}
