/*
 * Holds the editor's text as lines of attributed characters in FStringListAttr, together with the
 * caret, the selection, the scroll offsets, the length and line limits and the read-only prefix.
 * Edits enter through InsertString, which deletes the target range, cuts the new text into pieces
 * at line breaks, inserts them, rewraps the touched paragraph and places the caret by linear text
 * position. Most setters open an UpdateBracket around their work and set the FSelChange and
 * FLineChanged flags. EndUpdate reports these flags only once its lock count FLockUpdate is back
 * at zero, and trims lines to FMaxCount at that point. Repainting, scroll bars, the frame and the
 * caret are reached only through virtual hooks that the widget overrides.
 */
#include "controls/EditMoxModel.h"

#include "controls/EditMoxWrap.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One line of a text to insert and whether a line break ended it.
struct TextPiece {
    // The piece's characters, without the CR or LF that ended it.
    QString Text;
    // False only for a final piece that ran to the end of the source text.
    bool Break = false;
};

// Cuts S at CR, LF and CR LF: a lone CR or LF is one break, LF CR two.
std::vector<TextPiece> ExtractLines(const QString& S) {
    // Empty input gives no pieces, and a trailing break adds no empty piece: "ab\n" gives only
    // {"ab", true}. For "ab\n\rcd", LF ends "ab", the CR stands alone and ends an empty piece, and
    // "cd" follows with no break.
    std::vector<TextPiece> pieces;
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && S[j] != u'\r' && S[j] != u'\n')
            ++j;
        // The scan stopped before n only at a CR or LF, so that is whether the piece had a break.
        TextPiece piece{S.mid(i, j - i), j < n};
        if (j < n)
            j += S[j] == u'\r' && j + 1 < n && S[j + 1] == u'\n' ? 2 : 1;
        pieces.push_back(std::move(piece));
        i = j;
    }
    return pieces;
}

// Only these five characters end a word in WordAtXY; tabs and other punctuation count as word
// characters.
bool IsWordSeparator(QChar C) {
    return C == u' ' || C == u'"' || C == u'\'' || C == u',' || C == u';';
}

TFont DefaultFont() {
    TFont font;
    font.setName(QStringLiteral("Tahoma"));
    font.setSize(8);
    return font;
}

} // namespace

// The canvas gets its brush colour and font before the first line is built on it, so the model
// starts with one empty line in the control's look.
EditMoxModel::EditMoxModel(std::unique_ptr<CharAttrCanvas> Canvas)
    : FCanvas(std::move(Canvas)), FFont(DefaultFont()), FStringListAttr(*this) {
    FCanvas->setBrushColor(FColor);
    // Qualified so that the model's own version runs; during base construction the widget's
    // override could not be reached anyway.
    EditMoxModel::AssignCanvasFont(FFont);
    FStringListAttr.FontChanged(FFont.Color, FFont.Style());
    FStringListAttr.List().push_back(std::make_unique<TCharAttrArray>(*FCanvas));
}

EditMoxModel::~EditMoxModel() = default;

// The count is floored at zero, and only the outermost call reports. With two nested brackets, the
// first EndUpdate takes 2 to 1 and returns, and the second takes 1 to 0 and fires the
// notifications.
void EditMoxModel::EndUpdate() {
    if (FLockUpdate > 0)
        --FLockUpdate;
    if (FLockUpdate > 0)
        return;
    // The selection notice goes out before the change notice; each flag is cleared before its
    // handler runs.
    if (FSelChange) {
        FSelChange = false;
        if (FOnChangeSelect)
            FOnChangeSelect(this);
    }
    if (FLineChanged) {
        FLineChanged = false;
        // The line limit is enforced here, after the outermost edit, by dropping lines from the
        // top.
        if (FMaxCount > 0)
            while (FStringListAttr.Count() > FMaxCount)
                DeleteLine(0);
        if (FOnChange)
            FOnChange(this);
        UpdateScrollBars();
    }
    // Runs at every outermost EndUpdate, even when neither flag was set.
    InvalidateEditor();
}

// The line is reported to the handler at once; the whole-text change waits for the outermost
// EndUpdate.
void EditMoxModel::ChangeLine(int Index) {
    if (FOnChangeLine)
        FOnChangeLine(this, Index);
    FLineChanged = true;
}

// The base version copies only colour and style to the canvas.
void EditMoxModel::AssignCanvasFont(const TFont& Value) {
    FCanvas->setFontColor(Value.Color);
    FCanvas->setFontStyles(Value.Style());
}

// Resets the canvas to the control's font and background, so the characters created next take
// these rather than whatever the canvas last held.
void EditMoxModel::PrepareNewChars() {
    FCanvas->setFontColor(FFont.Color);
    FCanvas->setFontStyles(FFont.Style());
    FCanvas->setBrushColor(FColor);
}

void EditMoxModel::SetColor(TColor Value) {
    if (Value == FColor)
        return;
    FColor = Value;
    FCanvas->setBrushColor(Value);
    // The stored lines are told of the new background so their characters can follow it.
    FStringListAttr.ColorChanged();
    InvalidateEditor();
}

void EditMoxModel::SetFont(const TFont& Value) {
    const UpdateBracket bracket(*this);
    // The old colour and style are captured before FFont is overwritten, because FontChanged needs
    // them.
    const TColor oldColor = FFont.Color;
    const Vcl::TFontStyles oldStyles = FFont.Style();
    FFont = Value;
    AssignCanvasFont(FFont);
    // Sent text keeps its own colour and underline.
    FStringListAttr.FontChanged(oldColor, oldStyles);
    // New glyph widths and line height: the rows are cut again to the text
    // area, or a larger font would push characters out of sight.
    if (FWordWrap) {
        // Saved as a linear text position because rewrapping moves row and column; PosToPoint maps
        // it back afterwards.
        const int pos = TextPosition();
        UnwrapAll();
        WrapAll();
        SetCaretXY(PosToPoint(pos));
    }
    UpdateScrollBars();
    RecreateEditorCaret();
}

void EditMoxModel::SetCharCase(Vcl::TEditCharCase Value) {
    if (Value == FCharCase)
        return;
    FCharCase = Value;
    // The characters already typed take the new case too, so that what is
    // shown, measured and sent is the same text.
    const UpdateBracket bracket(*this);
    for (int y = 0; y < FStringListAttr.Count(); ++y) {
        TCharAttrArray& line = *FStringListAttr.GetStrings(y);
        bool converted = false;
        for (int i = 0; i < line.Count(); ++i) {
            TCharAttr& c = *line.GetItem(i);
            // Every character is converted and passed to Changed, but only lines where some
            // character actually changed are reported.
            const char16_t code = ApplyCharCase(c.C, Value);
            converted = converted || code != c.C;
            c.C = code;
            line.Changed(c, Value);
        }
        if (converted)
            ChangeLine(y);
    }
}

void EditMoxModel::SetMaxLength(int Value) {
    if (Value == FMaxLength)
        return;
    FMaxLength = Value;
    // Zero or a negative value is stored and means no limit; NewRawLine and InsertIntoLine skip
    // truncation then.
    if (Value <= 0)
        return;
    // The rest cut off a line is the next line, so the walk tests it in turn.
    const UpdateBracket bracket(*this);
    // Count() is read on every pass because BreakLine adds a line. With a limit of 3, "abcdefg"
    // becomes "abc" and "defg", and the next pass cuts that into "def" and "g".
    for (int y = 0; y < FStringListAttr.Count(); ++y) {
        if (FStringListAttr.GetLenthAtIndex(y) > Value) {
            BreakLine(y, Value);
            ChangeLine(y);
        }
    }
}

void EditMoxModel::SetMaxCount(int Value) {
    // -1 always gets past this guard, so SetMaxCount(-1) reapplies the current limit without
    // changing it.
    if (Value == FMaxCount && Value != -1)
        return;
    // Values of zero or below are not stored, so an existing limit stays in force.
    if (Value > 0)
        FMaxCount = Value;
    if (FMaxCount <= 0)
        return;
    const UpdateBracket bracket(*this);
    while (FStringListAttr.Count() > FMaxCount)
        DeleteLine(0);
}

void EditMoxModel::SetText(const QString& Value) {
    const UpdateBracket bracket(*this);
    // Clearing a text is a change of its own.
    if (TextLength() > 0)
        FLineChanged = true;
    // ClearAll also resets the read-only prefix to 0, so the new text is inserted without the
    // prefix check.
    ClearAll();
    if (!Value.isEmpty())
        InsertString(Value, 0, 0, 0, 0, false);
}

void EditMoxModel::SetBorderStyle(Vcl::TBorderStyle Value) {
    FBorderStyle = Value;
    RedrawFrame();
    InvalidateEditor();
}

void EditMoxModel::SetBorderWidth(int Value) {
    // Widths outside 0 to 5 are ignored silently.
    if (Value < 0 || Value > 5)
        return;
    FBorderWidth = Value;
    RedrawFrame();
}

void EditMoxModel::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    RedrawFrame();
}

void EditMoxModel::SetCtl3D(bool Value) {
    FCtl3D = Value;
    RedrawFrame();
    UpdateScrollBars();
}

void EditMoxModel::SetWordWrap(bool Value) {
    if (Value == FWordWrap)
        return;
    FWordWrap = Value;
    const UpdateBracket bracket(*this);
    const int pos = TextPosition();
    if (Value) {
        // Wrapped text never scrolls sideways; SetOffsetX returns early while wrapping is on.
        FOffsetX = 0;
        WrapAll();
    } else {
        UnwrapAll();
    }
    UpdateScrollBars();
    SetCaretXY(PosToPoint(pos));
}

void EditMoxModel::SetOverShadowNotActive(bool Value) {
    if (Value == FOverShadowNotActive)
        return;
    const UpdateBracket bracket(*this);
    // Set inside the bracket, so the repaint at its closing EndUpdate already shows the new value.
    FOverShadowNotActive = Value;
}

void EditMoxModel::SetVerticalAlignment(Vcl::TVerticalAlignment Value) {
    if (Value == FVerticalAlignment)
        return;
    const UpdateBracket bracket(*this);
    FVerticalAlignment = Value;
}

void EditMoxModel::SetScrollBars(Vcl::TScrollStyle Value) {
    if (Value == FScrollBars)
        return;
    FScrollBars = Value;
    UpdateScrollBars();
    // Places the caret again, so the first visible line and horizontal offset fit the area the new
    // bars leave. As with every SetCaretXY, the selection collapses.
    SetCaretXY(CaretXY());
}

void EditMoxModel::SetShowCaret(bool Value) {
    if (Value == FShowCaret)
        return;
    FShowCaret = Value;
    if (Value)
        ShowEditorCaret();
    else
        HideEditorCaret();
}

// Each line counts its characters plus one for a line break; wrapped rows without a break add
// nothing. "ab" with a break followed by "cd" gives 2 + 1 + 2 = 5.
int EditMoxModel::TextLength() const {
    int length = 0;
    for (const auto& line : FStringListAttr.List())
        length += line->Count() + (line->LineBreak ? 1 : 0);
    return length;
}

TCaretCoord EditMoxModel::PosToPoint(int Pos) const {
    TCaretCoord point;
    // A negative position maps to the start of the text.
    FStringListAttr.FromPosToPosXY(std::max(Pos, 0), point.Char, point.Line);
    return point;
}

int EditMoxModel::TextPosition() const {
    return FStringListAttr.FromPosXYToPos(FCaretX, FCaretY);
}

void EditMoxModel::SetTextPosition(int Value) {
    SetCaretXY(PosToPoint(Value));
}

void EditMoxModel::SetCaretXY(TCaretCoord Value) {
    const UpdateBracket bracket(*this);
    const int count = FStringListAttr.Count();
    if (Value.Line < 0) {
        FCaretY = 0;
        FFirstVisibleLine = 0;
    } else if (Value.Line > count - 1) {
        FCaretY = count - 1;
        FFirstVisibleLine = std::max(0, count - FVisibleLineCount);
    } else {
        FCaretY = Value.Line;
        if (FCaretY < FFirstVisibleLine)
            FFirstVisibleLine = FCaretY;
        if (FCaretY >= FFirstVisibleLine + FVisibleLineCount)
            FFirstVisibleLine = FCaretY - FVisibleLineCount + 1;
        // Keeps the view from showing empty space below the text when fewer lines remain than fit.
        if (count < FFirstVisibleLine + FVisibleLineCount)
            FFirstVisibleLine = std::max(0, count - FVisibleLineCount);
    }
    SetFirstVisibleLine(FFirstVisibleLine);

    const TCharAttrArray* line = FStringListAttr.GetStrings(FCaretY);
    // Column 0, a negative column, an empty line or a missing line all put the caret at the line
    // start with no sideways scroll.
    if (line == nullptr || line->Count() == 0 || Value.Char < 1) {
        FCaretX = 0;
        FOffsetX = 0;
    } else {
        // A column past the line's end is clamped to just after its last character.
        FCaretX = std::min(Value.Char, line->Count());
        const int width = EditorTextRect().width();
        // No sideways scroll when wrapping or when even the widest line fits the text area.
        if (FWordWrap || width >= FStringListAttr.MaxWidth()) {
            FOffsetX = 0;
        } else if (line->FirstVisibleIndex == -1 || line->FirstVisibleIndex > FCaretX) {
            // The character before the caret becomes the first one shown.
            FOffsetX = -line->GetXFromCharPos(FCaretX - 1);
        } else if (line->LastVisibleIndex + 1 < FCaretX) {
            // The character after the caret becomes the last one shown, and
            // the first one shown is a whole character.
            FOffsetX = width - line->GetXFromCharPos(FCaretX + 1);
            // Rounds the hidden width up to a character boundary. With widths 6, 6 and 6 and 8
            // pixels hidden, the sum reaches 12, so the offset becomes -12 and the third character
            // is shown first.
            const int hidden = -FOffsetX;
            int sum = 0;
            for (int i = 0; i < line->Count() && sum < hidden; ++i)
                sum += line->GetItem(i)->W;
            if (hidden < sum)
                FOffsetX = -sum;
        }
    }
    // SetOffsetX checks the value again against the caret line's width.
    SetOffsetX(FOffsetX);

    // Placing the caret always collapses the selection; a change is flagged only if one existed.
    if (FSelStartX != FSelEndX || FSelStartY != FSelEndY)
        FSelChange = true;
    FSelStartX = FSelEndX = FCaretX;
    FSelStartY = FSelEndY = FCaretY;
}

void EditMoxModel::SetFirstVisibleLine(int Value) {
    const int old = FFirstVisibleLine;
    {
        const UpdateBracket bracket(*this);
        const int count = FStringListAttr.Count();
        // With 10 lines, 4 visible and a value of 8, the first visible line becomes 6.
        if (Value < 0)
            FFirstVisibleLine = 0;
        else if (Value + FVisibleLineCount > count)
            FFirstVisibleLine = std::max(0, count - FVisibleLineCount);
        else
            FFirstVisibleLine = Value;
    }
    // The handler gets the requested value, not the clamped one.
    if (FFirstVisibleLineChange)
        FFirstVisibleLineChange(this, old, Value);
    SetVertScrollBarPosition(FFirstVisibleLine);
}

void EditMoxModel::SetOffsetX(int Value) {
    if (FWordWrap)
        return;
    {
        const UpdateBracket bracket(*this);
        const TCharAttrArray* line = FStringListAttr.GetStrings(FCaretY);
        const bool wide = line != nullptr && line->Width() > EditorTextRect().width();
        // Only offsets of zero or below are kept, and only when the caret's line is wider than the
        // text area; everything else becomes 0.
        FOffsetX = Value <= 0 && wide ? Value : 0;
    }
    // The bar gets the offset as a positive pixel count.
    SetHorzScrollBarPosition(-FOffsetX);
}

void EditMoxModel::CalcVisibleLineCount() {
    // Both floors keep this from dividing by zero and from reporting zero lines. With 100 pixels
    // and a line height of 13, 7 lines fit.
    const int lineHeight = std::max(FStringListAttr.FontHeight(), 1);
    FVisibleLineCount = std::max(EditorTextRect().height() / lineHeight, 1);
}

void EditMoxModel::SetReadOnlyPos(int Value) {
    // Clamped between 0 and the text's length.
    FReadOnlyPos = std::clamp(Value, 0, TextLength());
    if (CursorAftertReadOnlyPos && !CanEditAt(FCaretX, FCaretY))
        SetTextPosition(FReadOnlyPos);
}

bool EditMoxModel::CanEditAt(int X, int Y) const {
    // A negative column is read as 0. The position equal to FReadOnlyPos is editable: with a
    // prefix of 5, position 5 can be edited and position 4 cannot.
    return !FReadOnly && FStringListAttr.FromPosXYToPos(std::max(X, 0), Y) >= FReadOnlyPos;
}

int EditMoxModel::SelStart() const {
    // The anchor's linear position, which may lie after SelEnd.
    return FStringListAttr.FromPosXYToPos(FSelStartX, FSelStartY);
}

int EditMoxModel::SelEnd() const {
    return FStringListAttr.FromPosXYToPos(FSelEndX, FSelEndY);
}

void EditMoxModel::MarkSelection(int& Field, int Value) {
    // A selection change is flagged only when the value really differs.
    const UpdateBracket bracket(*this);
    if (Field != Value) {
        Field = Value;
        FSelChange = true;
    }
}

void EditMoxModel::SetSelStart(int Value) {
    const TCaretCoord point = PosToPoint(Value);
    const UpdateBracket bracket(*this);
    MarkSelection(FSelStartX, point.Char);
    MarkSelection(FSelStartY, point.Line);
}

void EditMoxModel::SetSelEnd(int Value) {
    const TCaretCoord point = PosToPoint(Value);
    const UpdateBracket bracket(*this);
    MarkSelection(FSelEndX, point.Char);
    MarkSelection(FSelEndY, point.Line);
}

void EditMoxModel::SetSelStartX(int Value) {
    MarkSelection(FSelStartX, Value);
}

void EditMoxModel::SetSelStartY(int Value) {
    MarkSelection(FSelStartY, Value);
}

void EditMoxModel::SetSelEndX(int Value) {
    MarkSelection(FSelEndX, Value);
}

void EditMoxModel::SetSelEndY(int Value) {
    MarkSelection(FSelEndY, Value);
}

QString EditMoxModel::SelText() const {
    return FStringListAttr.GetStringFromPos(FSelStartX, FSelStartY, FSelEndX, FSelEndY);
}

// Measured from the anchor, so a negative value reaches back before it; PosToPoint stops at the
// start of the text.
void EditMoxModel::SetSelLength(int Value) {
    const UpdateBracket bracket(*this);
    const TCaretCoord end = PosToPoint(SelStart() + Value);
    FSelEndX = end.Char;
    FSelEndY = end.Line;
    FSelChange = true;
}

void EditMoxModel::SelectAll() {
    const UpdateBracket bracket(*this);
    FSelStartX = 0;
    FSelStartY = 0;
    FSelEndY = LastLine();
    FSelEndX = FStringListAttr.GetLenthAtIndex(FSelEndY);
    FSelChange = true;
}

void EditMoxModel::ClearSelection() {
    // Records whether a selection existed before it collapses onto the caret.
    FSelChange = FSelStartX != FSelEndX || FSelStartY != FSelEndY;
    const UpdateBracket bracket(*this);
    FSelStartX = FSelEndX = FCaretX;
    FSelStartY = FSelEndY = FCaretY;
}

QString EditMoxModel::Strings(int Index) const {
    const TCharAttrArray* line = FStringListAttr.GetStrings(Index);
    // A line outside the text reads as an empty string.
    return line != nullptr ? line->Str() : QString();
}

void EditMoxModel::SetStrings(int Index, const QString& S) {
    TCharAttrArray* line = FStringListAttr.GetStrings(Index);
    if (line == nullptr)
        return;
    // The replacement characters take the control's current font and background.
    PrepareNewChars();
    line->SetStr(S);
}

std::unique_ptr<TCharAttrArray> EditMoxModel::NewRawLine(QString Piece, bool Break) {
    // Cut to the length limit before the case is applied: with a limit of 4, "abcdef" becomes
    // "abcd".
    if (FMaxLength > 0 && Piece.size() > FMaxLength)
        Piece.truncate(FMaxLength);
    auto line = std::make_unique<TCharAttrArray>(*FCanvas);
    // An empty piece still makes a line, which keeps its break flag.
    line->LineBreak = Break;
    if (!Piece.isEmpty()) {
        PrepareNewChars();
        line->SetStr(ApplyStrCase(Piece, FCharCase));
    }
    return line;
}

int EditMoxModel::InsertRawLines(int Y, TStringListAttr::TLineList Lines) {
    // Taken before the lines are moved into the list. The caller uses it as the caret column after
    // the last inserted line.
    const int lastLength = Lines.empty() ? 0 : Lines.back()->Count();
    // All at once, so that the lines after them move once, not once a line.
    auto& list = FStringListAttr.List();
    // The index is clamped so that lines can go at most after the last one.
    list.insert(list.begin() + std::clamp(Y, 0, FStringListAttr.Count()),
                std::make_move_iterator(Lines.begin()), std::make_move_iterator(Lines.end()));
    return lastLength;
}

int EditMoxModel::InsertIntoLine(int Y, int X, QString Piece) {
    TCharAttrArray* line = FStringListAttr.GetStrings(Y);
    if (line == nullptr)
        return 0;
    if (FMaxLength > 0) {
        // A line already at the limit takes nothing, and the call returns 0.
        if (line->Count() >= FMaxLength)
            return 0;
        // With a limit of 10, a line of 8 and the piece "abcd", only "ab" goes in and 2 is
        // returned.
        Piece.truncate(FMaxLength - line->Count());
    }
    if (Piece.isEmpty())
        return 0;
    PrepareNewChars();
    line->Insert(X, 0, ApplyStrCase(Piece, FCharCase));
    return static_cast<int>(Piece.size());
}

void EditMoxModel::InsertLine(int LineIndex, const QString& S) {
    const UpdateBracket bracket(*this);
    // The text becomes whole new lines and is never merged into a neighbour; an empty string
    // changes nothing.
    if (!S.isEmpty()) {
        LineIndex = std::clamp(LineIndex, 0, FStringListAttr.Count());
        TStringListAttr::TLineList lines;
        for (const TextPiece& piece : ExtractLines(S))
            lines.push_back(NewRawLine(piece.Text, piece.Break));
        const int count = static_cast<int>(lines.size());
        InsertRawLines(LineIndex, std::move(lines));
        const int first = LineIndex;
        for (int i = 0; i < count; ++i)
            ChangeLine(LineIndex++);
        // Only the new lines are cut into rows.
        WrapLines(first, LineIndex - 1);
    }
}

void EditMoxModel::AddString(const QString& S) {
    const int last = LastLine();
    const int end = FStringListAttr.GetLenthAtIndex(last);
    // Appends at the end of the last line without the read-only check.
    InsertString(S, end, last, end, last, false);
}

void EditMoxModel::RefuseEdit() {
    const UpdateBracket bracket(*this);
    // A refused edit collapses the selection onto the caret.
    FSelStartX = FSelEndX = FCaretX;
    FSelStartY = FSelEndY = FCaretY;
}

void EditMoxModel::InsertString(const QString& S, int StartX, int StartY, int EndX, int EndY,
                                bool CheckreadOnlyPos) {
    // Puts the two ends in text order; only the start is then tested against the read-only prefix.
    FStringListAttr.CheckBeginEndPos(StartX, StartY, EndX, EndY);
    if (CheckreadOnlyPos && !CanEditAt(StartX, StartY)) {
        RefuseEdit();
        return;
    }
    const UpdateBracket bracket(*this);
    FStringListAttr.DeleteChars(StartY, StartX, EndY, EndX);
    int newPos = 0;
    if (S.isEmpty()) {
        // An empty string is a pure deletion; the caret goes to where the range began.
        ChangeLine(StartY);
        newPos = FStringListAttr.FromPosXYToPos(StartX, StartY);
        RewrapParagraph(StartY);
    } else {
        // Caret after "hello" in "helloworld", text "A\nB": "A" goes in, the line breaks after it
        // into "helloA" and "world", and "B" is inserted between them. Having no break, "B" is
        // joined with "world", and the caret lands at column 1 of "Bworld".
        const std::vector<TextPiece> pieces = ExtractLines(S);
        // The length limit may cut the first piece: the break and the caret
        // follow what actually went in, never past the line's end.
        const int inserted = InsertIntoLine(StartY, StartX, pieces.front().Text);
        if (pieces.front().Break)
            BreakLine(StartY, StartX + inserted);
        ChangeLine(StartY);
        // Without later pieces, the caret goes just after the inserted characters on the first
        // line.
        int endX = StartX + inserted;
        int endY = StartY;
        // The later pieces become lines of their own after it.
        if (pieces.size() > 1) {
            // One new line for each piece after the first.
            endY = StartY + static_cast<int>(pieces.size()) - 1;
            TStringListAttr::TLineList lines;
            lines.reserve(pieces.size() - 1);
            for (std::size_t i = 1; i < pieces.size(); ++i)
                lines.push_back(NewRawLine(pieces[i].Text, pieces[i].Break));
            endX = InsertRawLines(StartY + 1, std::move(lines));
            // Without a break the last piece runs on into the rest of the
            // first line, which the first piece's break cut off.
            if (!pieces.back().Break && endY < LastLine())
                FStringListAttr.AddNextString(endY);
            for (int y = StartY + 1; y <= endY; ++y)
                ChangeLine(y);
        }
        // The caret is placed by linear position, which stays right after rewrapping moves rows.
        newPos = FStringListAttr.FromPosXYToPos(endX, endY);
        // A text that ends in a line break leaves the caret after that break.
        if (pieces.back().Break)
            ++newPos;
        // The first piece's paragraph is wrapped whole again; the lines of
        // the later pieces are cut into rows.
        const int end = RewrapParagraph(StartY);
        // The first argument is the line after the rewrapped paragraph; the range covers one line
        // per later piece.
        WrapLines(end, end + endY - StartY - 1);
    }
    SetCaretXY(PosToPoint(newPos));
}

void EditMoxModel::InsertStringPos(const QString& S, int Pos, bool CheckreadOnlyPos) {
    const TCaretCoord point = PosToPoint(Pos);
    InsertString(S, point.Char, point.Line, point.Char, point.Line, CheckreadOnlyPos);
}

// Leaves one empty line, the caret at the start and no read-only prefix.
void EditMoxModel::ClearAll() {
    const UpdateBracket bracket(*this);
    FStringListAttr.Clear();
    FStringListAttr.List().push_back(std::make_unique<TCharAttrArray>(*FCanvas));
    SetCaretXY(CaretCoord(0, 0));
    ClearSelection();
    FReadOnlyPos = 0;
}

void EditMoxModel::DeleteLine(int LineIndex) {
    if (LineIndex < 0 || LineIndex >= FStringListAttr.Count())
        return;
    const UpdateBracket bracket(*this);
    auto& list = FStringListAttr.List();
    // Removed directly from the list; no line is reported as changed.
    list.erase(list.begin() + LineIndex);
    // The model never keeps an empty list: removing the only line restores one empty line.
    if (list.empty()) {
        ClearAll();
    } else if (FCaretY > LineIndex) {
        // The caret keeps its place in the text when a line above it goes.
        SetCaretXY(CaretCoord(FCaretX, FCaretY - 1));
    } else if (FCaretY == LineIndex) {
        // The caret goes to the end of the line above; on the first line it
        // stays at the start of the text.
        if (LineIndex > 0)
            SetCaretXY(CaretCoord(FStringListAttr.GetLenthAtIndex(LineIndex - 1), LineIndex - 1));
        else
            SetCaretXY(CaretCoord(0, 0));
    }
}

void EditMoxModel::BreakLine(int Y, int X) {
    SplitLine(FStringListAttr, Y, X, true);
}

void EditMoxModel::SetFontXY(int XBegin, int YBegin, int XEnd, int YEnd, TColor FontColor,
                             TColor BkColor, Vcl::TFontStyles FontStyles) {
    const UpdateBracket bracket(*this);
    FStringListAttr.SetFontXY(XBegin, YBegin, XEnd, YEnd, FontColor, BkColor, FontStyles);
}

void EditMoxModel::SetFontForLine(int Line, TColor FontColor, TColor BkColor,
                                  Vcl::TFontStyles FontStyles) {
    // A line outside the text has nothing to recolour; the list would clamp
    // it onto the last line.
    if (FStringListAttr.GetStrings(Line) == nullptr)
        return;
    SetFontXY(0, Line, FStringListAttr.GetLenthAtIndex(Line), Line, FontColor, BkColor, FontStyles);
}

// Xb and Xe count from 1, while the selection set below counts from 0. In "ab cd", X = 3 gives Xb
// = 4 and Xe = 5, selects columns 3 to 5 and returns "cd".
QString EditMoxModel::WordAtXY(int X, int Y, int& Xb, int& Xe, bool Select) {
    const TCharAttrArray* line = FStringListAttr.GetStrings(Y);
    // No word on an empty or missing line, or for a column outside 0 to the line's length.
    if (line == nullptr || line->Count() == 0 || X < 0 || X > line->Count())
        return {};
    const QString s = line->Str();
    const int length = static_cast<int>(s.size());
    // Character indexes from 1: the word runs from Xb to Xe.
    Xe = X;
    Xb = X + 1;
    for (int i = X + 1; i <= length && !IsWordSeparator(s[i - 1]); ++i)
        Xe = i;
    for (int i = X; i >= 1 && !IsWordSeparator(s[i - 1]); --i)
        Xb = i;
    if (Select) {
        const UpdateBracket bracket(*this);
        FSelStartX = Xb - 1;
        FSelStartY = Y;
        FSelEndX = Xe;
        FSelEndY = Y;
        FSelChange = true;
    }
    // When the column sits between two separators, Xe ends below Xb; the result is empty and the
    // selection is collapsed.
    return Xe >= Xb ? s.mid(Xb - 1, Xe - Xb + 1) : QString();
}

int EditMoxModel::WrapLine(int Index) {
    const int width = EditorTextRect().width();
    // Returns the index to continue from; without wrapping or a text area, that is simply the next
    // line.
    if (!FWordWrap || width <= 0)
        return Index + 1;
    return ::WrapLine(FStringListAttr, Index, width);
}

void EditMoxModel::WrapLines(int From, int To) {
    const int width = EditorTextRect().width();
    if (FWordWrap && width > 0)
        ::WrapLines(FStringListAttr, From, To, width);
}

void EditMoxModel::WrapAll() {
    WrapLines(0, FStringListAttr.Count() - 1);
}

int EditMoxModel::RewrapParagraph(int Index) {
    // The return value is the index of the line after the paragraph, which InsertString relies on.
    if (!FWordWrap)
        return Index + 1;
    const int width = EditorTextRect().width();
    // Without a text area yet the paragraph is joined and waits for one.
    if (width <= 0)
        return UnwrapParagraph(Index) + 1;
    return ::RewrapParagraph(FStringListAttr, Index, width);
}

int EditMoxModel::UnwrapParagraph(int Index) {
    return ::UnwrapParagraph(FStringListAttr, Index);
}

void EditMoxModel::UnwrapAll() {
    ::UnwrapAll(FStringListAttr);
}

void EditMoxModel::MoveCaretX(int NewX, bool Select) {
    const UpdateBracket bracket(*this);
    // Taken before moving, because SetCaretXY collapses the selection onto the caret.
    const TCaretCoord anchor = CaretCoord(FSelStartX, FSelStartY);
    // Left from column 0 goes to the end of the line above, and right past a line's end goes to
    // the start of the next; on the first or last line the value goes to SetCaretX unchanged.
    if (NewX < 0 && FCaretY > 0)
        SetCaretXY(CaretCoord(FStringListAttr.GetLenthAtIndex(FCaretY - 1), FCaretY - 1));
    else if (NewX > FStringListAttr.GetLenthAtIndex(FCaretY) && FCaretY < LastLine())
        SetCaretXY(CaretCoord(0, FCaretY + 1));
    else
        SetCaretX(NewX);
    if (Select) {
        SetSelStartX(anchor.Char);
        SetSelStartY(anchor.Line);
        SetSelEndX(FCaretX);
        SetSelEndY(FCaretY);
    }
}

void EditMoxModel::MoveCaretY(int NewY, bool Select) {
    const UpdateBracket bracket(*this);
    // The anchor is saved so that Shift with Up, Down or the page keys extends the selection from
    // where it started.
    const TCaretCoord anchor = CaretCoord(FSelStartX, FSelStartY);
    SetCaretY(NewY);
    if (Select) {
        SetSelStartX(anchor.Char);
        SetSelStartY(anchor.Line);
        SetSelEndX(FCaretX);
        SetSelEndY(FCaretY);
    } else {
        ClearSelection();
    }
}

void EditMoxModel::CaretToTextEnd() {
    const int last = LastLine();
    // A line past the last takes SetCaretXY's clamping branch, which also scrolls to the final
    // page.
    SetCaretXY(CaretCoord(FStringListAttr.GetLenthAtIndex(last), FStringListAttr.Count()));
}

void EditMoxModel::SelectOneChar(int X, int Y) {
    FSelStartX = X;
    FSelStartY = Y;
    // Backspace at column 0: the range, once ordered, runs from the end of the line above to
    // column 0 here. With a break that is the break; on a wrapped row, the last character of the
    // row above.
    if (X < 0 && Y > 0) {
        const TCharAttrArray* above = FStringListAttr.GetStrings(Y - 1);
        const int n = FStringListAttr.GetLenthAtIndex(Y - 1);
        FSelStartX = 0;
        FSelEndX = above != nullptr && above->LineBreak ? n : n - 1;
        FSelEndY = Y - 1;
    } else if (X >= 0 && X <= FStringListAttr.GetLenthAtIndex(Y)) {
        const TCharAttrArray* line = FStringListAttr.GetStrings(Y);
        // At a line's end, the range covers the break, or the first character of the next row when
        // the line has no break.
        if (line != nullptr && X == line->Count() && Y < LastLine()) {
            FSelEndX = line->LineBreak ? 0 : 1;
            FSelEndY = Y + 1;
        } else {
            FSelEndX = X + 1;
            FSelEndY = Y;
        }
    }
    // Puts the ends in text order for DeleteKey's call to InsertString.
    FStringListAttr.CheckBeginEndPos(FSelStartX, FSelStartY, FSelEndX, FSelEndY);
}

bool EditMoxModel::IsInSelection(int Col, int Line) const {
    if (SelText().isEmpty())
        return false;
    // The anchor may lie after the moving end: compare in text order.
    int startX = FSelStartX;
    int startY = FSelStartY;
    int endX = FSelEndX;
    int endY = FSelEndY;
    FStringListAttr.CheckBeginEndPos(startX, startY, endX, endY);
    if (Line < startY || Line > endY)
        return false;
    if (startY == endY)
        return startX <= Col && Col <= endX;
    // Both ends are inclusive, so a click exactly at either end of the selection counts as inside
    // it.
    return (Line == startY && Col >= startX) || (Line == endY && Col <= endX) ||
           (startY < Line && Line < endY);
}
