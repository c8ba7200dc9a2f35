#pragma once
// The send window's text model: characters that each carry their own text
// colour, background colour and font style (TCharAttr), lines of them
// (TCharAttrArray) and the whole text as a list of visual lines
// (TStringListAttr).
//
// Characters are UTF-16 code units. Every line measures and draws on one
// canvas, given at creation; widths, heights and X offsets are pixels on it.

#include "controls/CharAttrCanvas.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One character and its attributes.
struct TCharAttr {
    TColor FontColor = clBlack;
    Vcl::TFontStyles FontStyles;
    TColor BkColor = clWhite;
    int W = 0; // cell width as last measured; a tab is two spaces wide
    int H = 0; // glyph height as last measured
    char16_t C = 0;
};
using PCharAttr = TCharAttr*;
// Storage of a line: its size is the capacity; entries past the count are empty.
using TCharsArray = std::vector<std::unique_ptr<TCharAttr>>;

// The character C as the given case shows it; control characters up to CR
// stay as they are. One UTF-16 unit in, one out.
char16_t ApplyCharCase(char16_t C, Vcl::TEditCharCase CharCase);
// S in the given case, unit by unit, so the length never changes.
QString ApplyStrCase(const QString& S, Vcl::TEditCharCase CharCase);

// One line of attributed characters. The line owns its character records;
// lines hand records to each other by moving them (Split, Join), never by
// copying.
class TCharAttrArray {
public:
    explicit TCharAttrArray(CharAttrCanvas& Canvas);
    ~TCharAttrArray();
    TCharAttrArray(const TCharAttrArray&) = delete;
    TCharAttrArray& operator=(const TCharAttrArray&) = delete;

    // Range of characters drawn by the last DrawLine; both -1 when it drew nothing.
    int FirstVisibleIndex = 0;
    int LastVisibleIndex = 0;
    // A hard line break follows this line. Kept here, set by the owner of the lines.
    bool LineBreak = false;
    // Word wrap's note that this row holds what wrapping its paragraph gives
    // it: taken at a text-area width, with the revisions of the rows the
    // row's end depends on (this one and the next two of its paragraph, 0
    // for none) and the breaks after this row and the next. Kept here,
    // written and read by word wrap only.
    struct TWrapFit {
        int Width = -1;
        std::uint64_t Rows[3] = {};
        bool Breaks[2] = {};
        friend bool operator==(const TWrapFit&, const TWrapFit&) = default;
    };
    TWrapFit WrapFit;

    // A new record for Cr in the canvas's attributes for new text, measured.
    std::unique_ptr<TCharAttr> NewChar(char16_t Cr) const;
    // Measures W and H of a record of this line again, its glyph shown in
    // CharCase. Also the call to make after changing a record's C.
    void Changed(TCharAttr& CharAttr, Vcl::TEditCharCase CharCase);
    // A stamp that every change of the characters gives anew; no two lines
    // and no two states of one line share one.
    std::uint64_t Revision() const { return FRevision; }

    // The record of character Value, or null outside 0..Count-1.
    PCharAttr GetItem(int Value) const;
    const TCharsArray& Items() const { return FItems; }
    int Count() const { return FCount; }

    // Removes all characters and releases the storage.
    void Clear();
    // Replaces a range by the characters of S in the canvas's attributes.
    // ReplaceLen < 0 names the -ReplaceLen characters before Index.
    void Insert(int Index, int ReplaceLen, const QString& S);
    // Removes Len characters from Index, or the -Len characters before it.
    void Delete(int Index, int Len) { Insert(Index, Len, QString()); }
    // Removes everything from Index on.
    void Cut(int Index) { Delete(Index, FCount); }

    QString Str() const;
    void SetStr(const QString& S) { Insert(0, FCount, S); }
    // The characters BeginPos..EndPos-1.
    QString GetStringFromPos(int BeginPos, int EndPos) const;

    int Width() const;
    // X of the boundary before character CharPos.
    int GetXFromCharPos(int CharPos) const;
    // The character boundary nearest to pixel offset X, as the line was last drawn.
    int GetCharPosFromX(int X) const;
    // Clamps both positions into 0..Count and orders them.
    void CheckBeginEndPos(int& BeginPos, int& EndPos) const;

    // A new line holding the characters from Index on, which leave this one;
    // null when Index > Count.
    std::unique_ptr<TCharAttrArray> Split(int Index);
    // Appends all characters of Other, which is left empty.
    void Join(TCharAttrArray& Other);
    // Index at which this line is broken to fit MaxWidth (Count: no break).
    int GetWrapPos(int MaxWidth) const;
    // Gives the characters BeginPos..EndPos, both included, these attributes.
    void SetFontX(int BeginPos, int EndPos, TColor sFontColor, TColor sBkColor,
                  Vcl::TFontStyles sFontStyles);

    // Draws the characters that fit LineRect whole, the first at LineRect.left() +
    // OffsetX; characters SelStart..SelEnd-1 are highlighted.
    void DrawLine(const QRect& LineRect, int OffsetX, int SelStart, int SelEnd);
    void DrawChar(int Index, int X, int Y, bool IsHighLight, bool PrevCharSel);

private:
    void Measure(TCharAttr& CharAttr, Vcl::TEditCharCase CharCase) const;
    void Touch();
    void Grow(int NeededCount);
    // Moves the characters into storage of exactly Capacity entries.
    void Resize(int Capacity);
    // Gives back storage that the characters no longer fill.
    void Trim();
    int CheckPos(int Pos) const;
    void Copy(TCharsArray& Items, int FromIndex, int ToIndex);

    TCharsArray FItems;
    int FCount = 0;
    CharAttrCanvas& FCanvas;
    std::uint64_t FRevision = 0;
    // Sum of the widths, -1 until asked for after a change.
    mutable int FWidth = -1;
};

// What the text list needs of the editor that owns it.
class StringListAttrOwner {
public:
    // The editor's background colour.
    virtual TColor GetColor() const = 0;
    // The canvas of the editor's line bitmap: its font is the editor's font,
    // its brush colour the editor's colour.
    virtual CharAttrCanvas& GetCanvas() const = 0;

protected:
    ~StringListAttrOwner() = default;
};

// The whole text of the send window as visual lines. A text position counts
// characters from 0, each hard line break as one position and a word-wrap
// break as none, the same counting as in Text.
class TStringListAttr {
public:
    using TLineList = std::vector<std::unique_ptr<TCharAttrArray>>;

    explicit TStringListAttr(StringListAttrOwner& Owner);
    TStringListAttr(const TStringListAttr&) = delete;
    TStringListAttr& operator=(const TStringListAttr&) = delete;

    // The lines in order; the editor inserts and removes lines here.
    TLineList& List() { return FArray; }
    const TLineList& List() const { return FArray; }
    int Count() const { return static_cast<int>(FArray.size()); }
    int FontHeight() const { return FFontHeight; }

    void Clear();
    // The line at Index, or null outside the list.
    TCharAttrArray* GetStrings(int Index) const;
    // Character count of line Index, 0 outside the list.
    int GetLenthAtIndex(int Index) const;
    int MaxWidth() const;
    // The lines with one line feed after each hard break.
    QString Text() const;

    // The text from (BeginPosX, BeginPosY) up to (EndPosX, EndPosY), the end
    // excluded; lines are joined by CR LF.
    QString GetStringFromPos(int BeginPosX, int BeginPosY, int EndPosX, int EndPosY) const;
    // Clamps a range of (column, line) pairs into the text and orders it.
    void CheckBeginEndPos(int& BeginPosX, int& BeginPosY, int& EndPosX, int& EndPosY) const;
    // Deletes a range, joining the lines it spans.
    void DeleteChars(int LineBegin, int IndexBegin, int LineEnd, int IndexEnd);
    // Joins line Index + 1 into line Index, which takes over its LineBreak.
    void AddNextString(int Index);
    // Joins the LineCount lines after line Index into it, as that many
    // AddNextString calls do, in one pass over the list.
    void JoinNextLines(int Index, int LineCount);

    void FromPosToPosXY(int Pos, int& PosX, int& PosY) const;
    int FromPosXYToPos(int PosX, int PosY) const;

    // Recolours a range, the character at (XEnd, YEnd) included.
    void SetFontXY(int XBegin, int YBegin, int XEnd, int YEnd, TColor FontColor, TColor BkColor,
                   Vcl::TFontStyles FontStyles);
    // The canvas font changed from one of OldColor and OldStyles: new line
    // height, every character measured again. A character in the old font's
    // colour takes the new font's; one with a colour of its own (sent text)
    // keeps it. Each takes the new font's styles, keeping those it had beyond
    // the old font's and still lacking those it lacked.
    void FontChanged(TColor OldColor, Vcl::TFontStyles OldStyles);
    // The editor's colour changed: every character takes it as its background.
    void ColorChanged();

    // Fills DrawRect and draws the lines from FirstLine that fit it.
    void DrawStrings(const QRect& DrawRect, int FirstLine, int OffsetX, int SelStartX,
                     int SelStartY, int SelEndX, int SelEndY,
                     Vcl::TVerticalAlignment VerticalAlignment);

private:
    CharAttrCanvas& GetCanvas() const { return FOwner.GetCanvas(); }
    TColor GetColor() const { return FOwner.GetColor(); }
    int ClampLine(int Line) const;
    void MeasureFontHeight();

    StringListAttrOwner& FOwner;
    TLineList FArray;
    int FFontHeight = 0;
    // Text as last read, and what each line held then: a read rebuilds only
    // the part between the first and the last line that changed since.
    struct TextLine {
        const TCharAttrArray* Line;
        std::uint64_t Revision;
        int Count;
        bool LineBreak;
    };
    mutable QString FText;
    mutable std::vector<TextLine> FTextLines;
};
