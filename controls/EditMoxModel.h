#pragma once
// The send-window editor without its window: the attributed text, the caret,
// the selection, the update bracket and its events, the read-only prefix
// that marks sent text, and every editing operation. The editor widget
// derives from it and supplies the geometry, the scroll bars, the caret on
// screen and the painting through the virtual hooks at the end.
//
// Coordinates: a point is a column (the gap before character X of a line,
// 0..its length) and a line, both from 0. A text position counts characters
// from the start of the text, each hard line break as one and a soft
// (word-wrap) break as none; Text holds one line feed per hard break, so its
// indexes are text positions. There is always at least one line.

#include "Utils/Colors.h"
#include "Utils/FontValue.h"
#include "controls/CharAttrCanvas.h"
#include "controls/CharAttrUnit.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>

struct TCaretCoord {
    int Char = 0; // column
    int Line = 0;
    friend bool operator==(const TCaretCoord&, const TCaretCoord&) = default;
};

inline TCaretCoord CaretCoord(int Char, int Line) {
    return {Char, Line};
}

class EditMoxModel : public StringListAttrOwner {
public:
    using TNotifyEvent = std::function<void(EditMoxModel* Sender)>;
    using TOnChangeLine = std::function<void(EditMoxModel* Sender, int Index)>;
    using TOnPasteFromClipboard = std::function<void(EditMoxModel* Sender, const QString& S)>;
    using TFirstVisibleLineChange =
        std::function<void(EditMoxModel* Sender, int OldValue, int NewValue)>;

    // The canvas is the line bitmap's: all characters are measured on it.
    // Virtual calls do not reach a derived editor from here, so one whose
    // canvas keeps a face and size gives it the font itself (SetFont(Font())).
    explicit EditMoxModel(std::unique_ptr<CharAttrCanvas> Canvas);
    virtual ~EditMoxModel();
    EditMoxModel(const EditMoxModel&) = delete;
    EditMoxModel& operator=(const EditMoxModel&) = delete;

    TColor GetColor() const override { return FColor; }
    CharAttrCanvas& GetCanvas() const override { return *FCanvas; }
    TStringListAttr& StringListAttr() { return FStringListAttr; }
    const TStringListAttr& StringListAttr() const { return FStringListAttr; }

    // Update bracket: OnChangeSelect, OnChange and the repaint come once,
    // when the outermost bracket closes. An unmatched EndUpdate still closes.
    void BeginUpdate() { ++FLockUpdate; }
    void EndUpdate();
    int LockUpdate() const { return FLockUpdate; }
    // Holds an update bracket open for its scope: BeginUpdate when made,
    // EndUpdate on every way out, an exception included.
    class UpdateBracket {
    public:
        explicit UpdateBracket(EditMoxModel& Model) : FModel(Model) { FModel.BeginUpdate(); }
        // EndUpdate runs the handlers, which may throw.
        ~UpdateBracket() noexcept(false) { FModel.EndUpdate(); }
        UpdateBracket(const UpdateBracket&) = delete;
        UpdateBracket& operator=(const UpdateBracket&) = delete;

    private:
        EditMoxModel& FModel;
    };
    // Reports line Index as changed: OnChangeLine at once, OnChange later.
    void ChangeLine(int Index);

    // Published properties.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& Value);
    Vcl::TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(Vcl::TEditCharCase Value);
    // Characters per line; 0 or less: no limit.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    // Lines kept; the first lines go beyond it. Once set it cannot be lifted.
    int MaxCount() const { return FMaxCount; }
    void SetMaxCount(int Value);
    QString Text() const { return FStringListAttr.Text(); }
    void SetText(const QString& Value);
    Vcl::TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(Vcl::TBorderStyle Value);
    // 0 to 5; other values are ignored.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool OverShadowNotActive() const { return FOverShadowNotActive; }
    void SetOverShadowNotActive(bool Value);
    Vcl::TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(Vcl::TVerticalAlignment Value);
    Vcl::TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(Vcl::TScrollStyle Value);
    bool ShowCaret() const { return FShowCaret; }
    void SetShowCaret(bool Value);

    // Events.
    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
    const TOnChangeLine& OnChangeLine() const { return FOnChangeLine; }
    void SetOnChangeLine(TOnChangeLine Value) { FOnChangeLine = std::move(Value); }
    const TNotifyEvent& OnChangeSelect() const { return FOnChangeSelect; }
    void SetOnChangeSelect(TNotifyEvent Value) { FOnChangeSelect = std::move(Value); }
    const TOnPasteFromClipboard& OnPasteFromClipboard() const { return FOnPasteFromClipboard; }
    void SetOnPasteFromClipboard(TOnPasteFromClipboard Value) {
        FOnPasteFromClipboard = std::move(Value);
    }
    const TFirstVisibleLineChange& OnFirstVisibleLineChange() const {
        return FFirstVisibleLineChange;
    }
    void SetOnFirstVisibleLineChange(TFirstVisibleLineChange Value) {
        FFirstVisibleLineChange = std::move(Value);
    }

    // Caret. Every caret move ends in SetCaretXY, which clamps the point,
    // scrolls it into view and collapses the selection onto it.
    int TextPosition() const;
    void SetTextPosition(int Value);
    int CaretX() const { return FCaretX; }
    void SetCaretX(int Value) { SetCaretXY(CaretCoord(Value, FCaretY)); }
    int CaretY() const { return FCaretY; }
    void SetCaretY(int Value) { SetCaretXY(CaretCoord(FCaretX, Value)); }
    TCaretCoord CaretXY() const { return CaretCoord(FCaretX, FCaretY); }
    void SetCaretXY(TCaretCoord Value);

    // Caret moves of the keys and the mouse. With Select the selection runs
    // from its anchor before the move to the new caret; without, it collapses
    // onto the caret. Left of a line's start is the end of the line above,
    // right of a line's end the start of the next line.
    void MoveCaretX(int NewX, bool Select);
    void MoveCaretY(int NewY, bool Select);
    void CaretToTextStart() { SetCaretXY(CaretCoord(0, 0)); }
    // The end of the last line, shown at the bottom of the text area.
    void CaretToTextEnd();
    void ScrollToTop() { SetCaretY(0); }
    void ScrollToBottom() { SetCaretY(LastLine()); }

    // View state kept for the widget.
    int VisibleLineCount() const { return FVisibleLineCount; }
    int FirstVisibleLine() const { return FFirstVisibleLine; }
    void SetFirstVisibleLine(int Value);
    int OffsetX() const { return FOffsetX; }
    void SetOffsetX(int Value);
    // Lines of the text area that fit whole, at least 1.
    void CalcVisibleLineCount();

    // The read-only prefix: the first ReadOnlyPos characters of the text
    // (the sent ones). Edits that check it and start inside it are dropped.
    int ReadOnlyPos() const { return FReadOnlyPos; }
    void SetReadOnlyPos(int Value);
    // Whether an edit may start at (X, Y).
    bool CanEditAt(int X, int Y) const;
    // When set, moving the mark past the caret pulls the caret to the mark.
    bool CursorAftertReadOnlyPos = false;

    // Selection: start is the anchor, end the moving end; either may come
    // first; start = end means none. Ranges exclude their end.
    int SelStart() const;
    void SetSelStart(int Value);
    int SelEnd() const;
    void SetSelEnd(int Value);
    int SelStartX() const { return FSelStartX; }
    void SetSelStartX(int Value);
    int SelStartY() const { return FSelStartY; }
    void SetSelStartY(int Value);
    int SelEndX() const { return FSelEndX; }
    void SetSelEndX(int Value);
    int SelEndY() const { return FSelEndY; }
    void SetSelEndY(int Value);
    // The selected text, lines joined by CR LF.
    QString SelText() const;
    // Length of SelText, so each line joint counts two.
    int SelLength() const { return static_cast<int>(SelText().size()); }
    // The end moves to the text position SelStart + Value.
    void SetSelLength(int Value);
    void SelectAll();
    void ClearSelection();
    // Selects the one character that Backspace (X = caret column - 1) or
    // Delete (X = caret column) removes: before a line's start, the break
    // that ends the line above, or its last character when that break is a
    // soft one; at a line's end, the break after it, or the next row's first
    // character after a soft break.
    void SelectOneChar(int X, int Y);
    // Whether column Col of line Line lies in the selection, its ends
    // included, whichever way round the selection was made.
    bool IsInSelection(int Col, int Line) const;

    // The characters of line Index; empty outside the text.
    QString Strings(int Index) const;
    // Replaces the characters of line Index in the current attributes, as
    // they stand: no case, no length limit, no events.
    void SetStrings(int Index, const QString& S);

    // Editing. None of these check the read-only prefix unless told to.
    // Inserts S as whole lines before line LineIndex; the caret stays.
    void InsertLine(int LineIndex, const QString& S);
    void AddLine(const QString& S) { InsertLine(FStringListAttr.Count(), S); }
    // Appends S at the end of the text.
    void AddString(const QString& S);
    // Replaces the range (StartX, StartY)..(EndX, EndY) with S and puts the
    // caret after it. CR, LF and CR LF in S break lines. With
    // CheckreadOnlyPos, a range starting in the read-only prefix is refused.
    void InsertString(const QString& S, int StartX, int StartY, int EndX, int EndY,
                      bool CheckreadOnlyPos);
    void InsertStringPos(const QString& S, int Pos, bool CheckreadOnlyPos);
    // One empty line, caret at the start, no selection, no read-only prefix.
    void ClearAll();
    void DeleteLine(int LineIndex);
    // Cuts line Y at column X into two lines joined by a hard break.
    void BreakLine(int Y, int X);

    // Recolours (XBegin, YBegin)..(XEnd, YEnd), the end character included.
    void SetFontXY(int XBegin, int YBegin, int XEnd, int YEnd, TColor FontColor, TColor BkColor,
                   Vcl::TFontStyles FontStyles);
    void SetFontForLine(int Line, TColor FontColor, TColor BkColor, Vcl::TFontStyles FontStyles);

    // The word around column X of line Y (separators: space, ", ', comma,
    // semicolon); Xb and Xe get its first and last character, counted from 1.
    // With Select, the word becomes the selection.
    QString WordAtXY(int X, int Y, int& Xb, int& Xe, bool Select);

    // Word wrap over the text area's width. The wrapping ones do nothing
    // while word wrap is off or the text area has no width yet.
    int WrapLine(int Index);
    void WrapLines(int From, int To);
    void WrapAll();
    int UnwrapParagraph(int Index);
    void UnwrapAll();

    // The text area in the widget's coordinates; empty without a widget.
    virtual QRect EditorTextRect() const { return {}; }

protected:
    // Gives the canvas the font's face, size, colour and style. This default
    // sets only colour and style, which is all an abstract canvas keeps.
    virtual void AssignCanvasFont(const TFont& Value);
    // Hooks of the widget; they do nothing here.
    virtual void InvalidateEditor() {}
    virtual void UpdateScrollBars() {}
    virtual void RedrawFrame() {}
    virtual void SetVertScrollBarPosition(int /*Position*/) {}
    virtual void SetHorzScrollBarPosition(int /*Position*/) {}
    virtual void RecreateEditorCaret() {}
    virtual void ShowEditorCaret() {}
    virtual void HideEditorCaret() {}

private:
    // Sets the canvas attributes that new characters take.
    void PrepareNewChars();
    // Length of Text.
    int TextLength() const;
    int LastLine() const { return FStringListAttr.Count() - 1; }
    TCaretCoord PosToPoint(int Pos) const;
    // Inserts a piece into line Y at column X within MaxLength; returns how
    // many characters went in.
    int InsertIntoLine(int Y, int X, QString Piece);
    // A new line from a piece, cut to MaxLength, in the character case.
    std::unique_ptr<TCharAttrArray> NewRawLine(QString Piece, bool Break);
    // Inserts new lines before line Y, all at once; returns the length of
    // the last of them.
    int InsertRawLines(int Y, TStringListAttr::TLineList Lines);
    // With word wrap on, the paragraph of line Index as wrapping it whole
    // again gives it; returns the index after its last row.
    int RewrapParagraph(int Index);
    void RefuseEdit();
    void MarkSelection(int& Field, int Value);

    // The list measures on the canvas as it is created, so both come first.
    std::unique_ptr<CharAttrCanvas> FCanvas;
    TColor FColor = clWhite;
    TFont FFont;
    TStringListAttr FStringListAttr;
    int FLockUpdate = 0;
    bool FLineChanged = false;
    int FOffsetX = 0;
    int FSelStartX = 0;
    int FSelStartY = 0;
    int FSelEndX = 0;
    int FSelEndY = 0;
    bool FSelChange = false;
    int FCaretX = 0;
    int FCaretY = 0;
    int FFirstVisibleLine = 0;
    int FVisibleLineCount = 1;
    bool FShowCaret = true;
    bool FWantReturns = true;
    bool FWantTabs = false;
    bool FWordWrap = false;
    bool FOverShadowNotActive = false;
    Vcl::TVerticalAlignment FVerticalAlignment = Vcl::taAlignTop;
    int FMaxLength = 0;
    int FMaxCount = 0;
    Vcl::TEditCharCase FCharCase = Vcl::ecNormal;
    bool FReadOnly = false;
    int FReadOnlyPos = 0;
    Vcl::TBorderStyle FBorderStyle = Vcl::bsSingle;
    int FBorderWidth = 1;
    TColor FBorderColor = 0x808080;
    bool FCtl3D = false;
    Vcl::TScrollStyle FScrollBars = Vcl::ssNone;
    TNotifyEvent FOnChange;
    TOnChangeLine FOnChangeLine;
    TNotifyEvent FOnChangeSelect;
    TOnPasteFromClipboard FOnPasteFromClipboard;
    TFirstVisibleLineChange FFirstVisibleLineChange;
};
