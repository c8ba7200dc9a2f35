#pragma once
// Text forms of values: tolerant number conversions, zero-padded number
// fields, prefix tests, tokens and words, font styles and whole fonts as text,
// and five-character groups. Positions and counts are 1-based.

#include "Utils/FontValue.h"

#include <QString>
#include <bitset>
#include <cstdint>
#include <string_view>

// A set of 8-bit characters. A text character is in it only when its code is
// at most 255 and it is a member.
using TSysCharSet = std::bitset<256>;

// The set of the given characters (Latin-1).
TSysCharSet CharSet(std::string_view chars);

// Reads Text leniently: digits and "-" are kept, "," and "." (and the
// locale's decimal separator) mark the decimals, everything else is dropped;
// Default when what is left is not a number.
double TextToFloatDef(const QString& Text, double Default);

// The digits of Text as a number, with a leading "-" as its sign; all other
// characters are dropped. 0 when nothing or too much is left.
std::int32_t TextToInt(const QString& Text);

// The integer syntax of the settings file: leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or
// "0X" (which may use all 32 bits), and nothing after them. False when Text
// does not follow it or the value does not fit.
bool TryTextToInt(const QString& Text, std::int32_t& Value);

// The same syntax for 64-bit integers (hexadecimal text may use all 64 bits).
bool TryTextToInt64(const QString& Text, std::int64_t& Value);
bool TryTextToUInt64(const QString& Text, std::uint64_t& Value);

// The text without blanks and control characters at either end.
QString TrimBlanks(const QString& text);

// TryTextToInt's value, or Default.
std::int32_t TextToIntDef(const QString& Text, std::int32_t Default);

// True when TryTextToInt accepts Text.
bool IsIntegerText(const QString& Text);

// The decimal text of Value with "0" in front up to Width characters (in front
// of a sign too: -5 at width 4 is "00-5"); a longer text stays whole.
QString IntToStrZero(std::int32_t Value, int Width);

// As IntToStrZero, but a longer text is cut to its first Width characters.
QString IntToStrZeroFixed(std::int32_t Value, int Width);

// True when Text begins with Prefix (case-sensitive); false for an empty text or prefix.
bool TextStartsWith(const QString& Text, const QString& Prefix);

// 0 when TextStartsWith(Text, Prefix); otherwise the ordinal comparison of the
// two by UTF-16 code units (negative when Text sorts first).
int ComparePrefix(const QString& Text, const QString& Prefix);

// The text from Position up to the next delimiter; Position moves past that
// one delimiter (or to the end). A run of delimiters gives empty tokens.
QString NextToken(const QString& Text, int& Position, const TSysCharSet& Delimiters);

// Text with every occurrence of Pattern replaced, left to right; replaced
// text is not searched again. An empty Pattern changes nothing.
QString ReplaceAll(const QString& Text, const QString& Pattern, const QString& Replacement);

// Words are maximal runs of non-delimiters.
int WordCount(const QString& Text, const TSysCharSet& Delimiters);
// Position of the first character of word N, 0 when there is no such word.
int WordPosition(int N, const QString& Text, const TSysCharSet& Delimiters);
// Word N, or the empty text.
QString ExtractWord(int N, const QString& Text, const TSysCharSet& Delimiters);

// "B", "I", "U", "S" for the styles that are on, in this order.
QString FontStylesToText(Vcl::TFontStyles Styles);
// Bold when Text holds "B" or "b" anywhere, and so on; other characters are ignored.
Vcl::TFontStyles TextToFontStyles(const QString& Text);

// "name,size,styles,pitch,colour,charset".
QString FontToText(const TFont& Font);

// Applies the fields of a font text (separated by "," or ";", each trimmed) to
// Font in order; missing fields leave their attributes, fields after the sixth
// are ignored, an empty name keeps the name. A colour field that is neither a
// colour identifier nor an integer throws EConvertError, the fields before it
// applied.
void TextToFont(const QString& Text, TFont& Font);

// Text without blanks and line breaks, in groups of GroupLength characters
// separated by a blank, GroupsPerLine groups to a line (a line ends with a
// blank and CR LF), nothing after the last character.
QString GroupText(const QString& Text, int GroupLength, int GroupsPerLine);
