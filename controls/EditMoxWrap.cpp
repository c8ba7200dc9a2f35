#include "controls/EditMoxWrap.h"

#include <algorithm>
#include <utility>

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
    while (Index < Lines.Count()) {
        const TCharAttrArray& line = *Lines.GetStrings(Index);
        const int pos = std::max(line.GetWrapPos(Width), 1);
        if (line.Count() <= pos)
            return Index + 1;
        SplitLine(Lines, Index, pos, false);
        ++Index;
    }
    return Index;
}

void WrapLines(TStringListAttr& Lines, int From, int To, int Width) {
    int i = std::max(From, 0);
    while (i <= To && i < Lines.Count()) {
        const int next = WrapLine(Lines, i, Width);
        To += next - i - 1;
        i = next;
    }
}

void WrapAll(TStringListAttr& Lines, int Width) {
    WrapLines(Lines, 0, Lines.Count() - 1, Width);
}

int UnwrapParagraph(TStringListAttr& Lines, int Index) {
    if (Index < 0 || Index >= Lines.Count())
        return std::clamp(Index, 0, std::max(Lines.Count() - 1, 0));
    while (Index < Lines.Count() - 1 && !Lines.GetStrings(Index)->LineBreak)
        Lines.AddNextString(Index);
    while (Index > 0 && !Lines.GetStrings(Index - 1)->LineBreak) {
        --Index;
        Lines.AddNextString(Index);
    }
    return Index;
}

void UnwrapAll(TStringListAttr& Lines) {
    for (int i = 0; i < Lines.Count(); ++i)
        UnwrapParagraph(Lines, i);
}
