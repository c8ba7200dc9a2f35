#pragma once
// Breaking the editor's lines: a hard break at a column (Enter, a line that
// is too long) and word wrap, which cuts a paragraph into rows joined by soft
// breaks. Soft breaks count nothing in text positions, so wrapping and
// unwrapping never move a position.
//
// A row is cut where GetWrapPos cuts a line that starts with the row's first
// character: after the last space that fits, else before the first character
// that does not. Every row keeps at least one character, so a character
// wider than the text area still gets a row. Each operation here costs time
// in proportion to the characters it touches and moves each character's
// record a bounded number of times, however long the line or paragraph.

#include "controls/CharAttrUnit.h"

// Cuts line Y at column X (clamped into the line): the rest becomes line
// Y + 1 and takes over line Y's LineBreak; line Y then ends in a hard break
// when Hard is set, else in a soft one.
void SplitLine(TStringListAttr& Lines, int Y, int X, bool Hard);

// Breaks line Index into rows no wider than Width, each new row continuing
// the one above it; returns the index after the last row.
int WrapLine(TStringListAttr& Lines, int Index, int Width);
// Wraps the lines From..To, To counting the lines as they were before;
// returns the index after the last row of line To.
int WrapLines(TStringListAttr& Lines, int From, int To, int Width);
void WrapAll(TStringListAttr& Lines, int Width);

// Joins the rows of the paragraph that line Index belongs to into one line
// and returns the index of that line.
int UnwrapParagraph(TStringListAttr& Lines, int Index);
void UnwrapAll(TStringListAttr& Lines);

// Gives the paragraph that line Index belongs to the rows that joining it
// and wrapping it again would give, moving characters only between the rows
// that change; returns the index after the paragraph's last row. An edit
// near the end of a long paragraph therefore moves a few rows, not all.
int RewrapParagraph(TStringListAttr& Lines, int Index, int Width);
