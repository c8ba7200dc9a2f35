#pragma once
// Breaking the editor's lines: a hard break at a column (Enter, a line that
// is too long) and word wrap, which cuts a paragraph into rows joined by soft
// breaks. Soft breaks count nothing in text positions, so wrapping and
// unwrapping never move a position.

#include "controls/CharAttrUnit.h"

// Cuts line Y at column X (clamped into the line): the rest becomes line
// Y + 1 and takes over line Y's LineBreak; line Y then ends in a hard break
// when Hard is set, else in a soft one.
void SplitLine(TStringListAttr& Lines, int Y, int X, bool Hard);

// Breaks line Index into rows no wider than Width, each new row continuing
// the one above it; returns the index after the last row. Every row keeps at
// least one character, so a character wider than Width still gets a row.
int WrapLine(TStringListAttr& Lines, int Index, int Width);
// Wraps the lines From..To, To counting the lines as they were before.
void WrapLines(TStringListAttr& Lines, int From, int To, int Width);
void WrapAll(TStringListAttr& Lines, int Width);

// Joins the rows of the paragraph that line Index belongs to into one line
// and returns the index of that line.
int UnwrapParagraph(TStringListAttr& Lines, int Index);
void UnwrapAll(TStringListAttr& Lines);
