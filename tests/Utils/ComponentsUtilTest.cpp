/*
 * Tests the text helpers of ComponentsUtil: lenient and strict number parsing, zero-padded fields,
 * prefix and word handling, and the text forms of font styles, fonts and colours. Float reading is
 * checked under two default locales, and the locale is reset afterwards because it is global.
 */
#include "Utils/ComponentsUtil.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TextForms, FloatsAreReadLeniently) {
    // A point and a comma both work as the decimal separator, and blanks inside are dropped, so "1
    // 234,5" is 1234.5. A text with both separators, with no digits or with a minus inside is
    // refused and gives the default -1.
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"1.5", 1.5}, {"1,5", 1.5},    {"1 234,5", 1234.5}, {"1e3", 13}, {"-2.25", -2.25},
        {"+7", 7},    {"1.234,5", -1}, {"abc", -1},         {"-", -1},   {"", -1},
        {"1-2", -1},  {"5.", 5},       {",5", 0.5},
    };
    for (const char* locale : {"C", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const auto& c : cases)
            EXPECT_EQ(TextToFloatDef(QString::fromUtf8(c.text), -1), c.expected)
                << c.text << " " << locale;
    }
    QLocale::setDefault(QLocale::c());
}

TEST(TextForms, TextToIntKeepsOnlyDigitsAndALeadingMinus) {
    // Characters that are not digits are dropped and only a minus in front counts, so "-12a3" is
    // -123 and "12-3" is 123; a value past 32 bits gives 0.
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"-12a3", -123},
        {"12-3", 123},
        {"+7", 7},
        {"-", 0},
        {"", 0},
        {"abc", 0},
        {"2147483648", 0},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToInt(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TextForms, IntegerSyntaxWithDefault) {
    // Hex takes $, 0x, x or X, with a sign before $. A leading blank is allowed, but not a tab or
    // a trailing blank. $FFFFFFFF wraps to -1, while $100000000 and 2147483648 overflow to the
    // default.
    struct Case {
        const char* text;
        std::int32_t expected; // 99 stands for the default
    } cases[] = {
        {"$1F", 31},
        {" 12", 12},
        {"12 ", 99},
        {"0x10", 16},
        {"x10", 16},
        {"X1f", 31},
        {"0X10", 16},
        {"-$10", -16},
        {"+5", 5},
        {"$FFFFFFFF", -1},
        {"$100000000", 99},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 99},
        {"1.0", 99},
        {"", 99},
        {"$", 99},
        {"0x", 99},
        {"- 1", 99},
        {"\t1", 99},
        {"007", 7},
        {"1a", 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToIntDef(QString::fromUtf8(c.text), 99), c.expected) << c.text;
        // IsIntegerText accepts exactly the texts that TextToIntDef converts.
        EXPECT_EQ(IsIntegerText(QString::fromUtf8(c.text)), c.expected != 99) << c.text;
    }
}

TEST(TextForms, ZeroPaddedFields) {
    // IntToStrZero pads with zeros up to width and keeps longer numbers whole; IntToStrZeroFixed
    // also cuts to the first width characters, so 1234 in width 3 is 123. The zeros go before a
    // minus, giving 00-5.
    struct Case {
        std::int32_t value;
        int width;
        const char* zero;
        const char* fixed;
    } cases[] = {
        {7, 3, "007", "007"},        {1234, 3, "1234", "123"}, {25, 4, "0025", "0025"},
        {12345, 4, "12345", "1234"}, {-5, 4, "00-5", "00-5"},  {0, 0, "0", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntToStrZero(c.value, c.width), QString::fromUtf8(c.zero)) << c.value;
        EXPECT_EQ(IntToStrZeroFixed(c.value, c.width), QString::fromUtf8(c.fixed)) << c.value;
    }
}

TEST(TextForms, PrefixTestsAndOrdinalOrder) {
    EXPECT_TRUE(TextStartsWith(u"CW/Port"_s, u"CW/"_s));
    EXPECT_FALSE(TextStartsWith(u"CW/Port"_s, u"cw/"_s));
    // An empty prefix never matches, and no prefix matches an empty text.
    EXPECT_FALSE(TextStartsWith(u"CW/Port"_s, u""_s));
    EXPECT_FALSE(TextStartsWith(u""_s, u"CW/"_s));
    // ComparePrefix compares code units only as far as the prefix reaches, and gives 0 when the
    // text starts with it.
    EXPECT_EQ(ComparePrefix(u"CW/Port"_s, u"CW/"_s), 0);
    EXPECT_LT(ComparePrefix(u"CW"_s, u"CW/"_s), 0);     // a proper prefix sorts first
    EXPECT_LT(ComparePrefix(u"CW-2/a"_s, u"CW/"_s), 0); // "-" sorts before "/"
    EXPECT_GT(ComparePrefix(u"CWa/x"_s, u"CW/"_s), 0);
    EXPECT_GT(ComparePrefix(u"a"_s, u"Z"_s), 0); // code units, not letters
}

TEST(TextForms, TokensAndWords) {
    const TSysCharSet comma = CharSet(",");
    int position = 1;
    const QString text = u"a,,b"_s;
    const char* tokens[] = {"a", "", "b"};
    // Positions count from 1 and move past the delimiter after each token, so the empty token
    // between the two commas is returned, and the position ends one past the text, at 5.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(NextToken(text, position, comma), QString::fromUtf8(tokens[i]));
        EXPECT_EQ(position, 3 + i);
    }

    const TSysCharSet blank = CharSet(" ");
    EXPECT_EQ(WordCount(u"  a  b "_s, blank), 2);
    EXPECT_EQ(WordCount(u""_s, blank), 0);
    // WordPosition gives the 1-based index where the word starts: the b of the second word is the
    // sixth character. Word 0, or a word past the last, gives 0.
    EXPECT_EQ(WordPosition(2, u"  a  bc "_s, blank), 6);
    EXPECT_EQ(WordPosition(0, u"a"_s, blank), 0);
    EXPECT_EQ(WordPosition(3, u"a b"_s, blank), 0);
    EXPECT_EQ(ExtractWord(2, u"  a  bc "_s, blank), u"bc"_s);
    EXPECT_EQ(ExtractWord(3, u"a b"_s, blank), u""_s);
    // Characters above U+00FF are never delimiters, whatever their low byte.
    EXPECT_EQ(WordCount(QString::fromUtf8("a\xC4\xA0"
                                          "b"),
                        blank),
              1); // U+0120 has the low byte of a blank

    // Replacement runs left to right without overlap, so aaa becomes ba, and inserted text is not
    // searched again; an empty pattern changes nothing.
    EXPECT_EQ(ReplaceAll(u"aaa"_s, u"aa"_s, u"b"_s), u"ba"_s);
    EXPECT_EQ(ReplaceAll(u"a.b.c"_s, u"."_s, u".."_s), u"a..b..c"_s);
    EXPECT_EQ(ReplaceAll(u"abc"_s, u""_s, u"x"_s), u"abc"_s);
}

TEST(TextForms, FontStylesAsLetters) {
    using namespace Vcl;
    // The letters always come in the order B, I, U, S, whatever the order of the flags.
    EXPECT_EQ(FontStylesToText(fsStrikeOut | fsBold | fsUnderline | fsItalic), u"BIUS"_s);
    EXPECT_EQ(FontStylesToText({}), u""_s);
    for (const char* text : {"bi", "IB", "B-I"})
        EXPECT_EQ(TextToFontStyles(QString::fromUtf8(text)), fsBold | fsItalic) << text;
    EXPECT_EQ(TextToFontStyles(u""_s), TFontStyles());
}

TEST(TextForms, FontTextRoundTrips) {
    TFont font;
    font.setStyle(Vcl::fsBold | Vcl::fsItalic);
    font.Color = clBlack;
    // The fields are name, size, styles, pitch, colour and charset. A named colour prints as its
    // identifier, any other as $ and eight hex digits.
    EXPECT_EQ(FontToText(font), u"MS Sans Serif,8,BI,0,clBlack,1"_s);

    font.setName(u"DejaVu Sans Mono"_s);
    font.setSize(11);
    font.setStyle(Vcl::fsUnderline);
    font.Pitch = Vcl::fpFixed;
    font.Color = static_cast<TColor>(0x00123456);
    font.Charset = 204;
    const QString text = FontToText(font);
    EXPECT_EQ(text, u"DejaVu Sans Mono,11,U,2,$00123456,204"_s);
    TFont back;
    TextToFont(text, back);
    EXPECT_EQ(back, font);
}

TEST(TextForms, FontTextAppliesTheFieldsGiven) {
    TFont base;
    base.setStyle(Vcl::fsBold);
    base.Color = clRed;

    TFont font = base;
    // Fields the text leaves out keep the font's current values.
    TextToFont(u"Arial"_s, font);
    EXPECT_EQ(font.Name(), u"Arial"_s);
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Style(), Vcl::TFontStyles(Vcl::fsBold));

    font = base;
    TextToFont(u"Arial;12"_s, font);
    EXPECT_EQ(font.Size(), 12);
    EXPECT_EQ(font.Color, clRed);

    font = base;
    // Fields are trimmed and a semicolon also separates them. Colour identifiers match in any
    // case, an empty style field clears the styles, and fields past the sixth are ignored.
    TextToFont(u" Arial , 10 ,, 0 , clwindowtext , 0 ,junk"_s, font);
    EXPECT_EQ(font.Name(), u"Arial"_s);
    EXPECT_EQ(font.Style(), Vcl::TFontStyles());
    EXPECT_EQ(font.Color, clWindowText);
    EXPECT_EQ(font.Charset, 0);

    font = base;
    TextToFont(u",x,B,9,$FF,"_s, font); // empty name, bad size and pitch keep theirs
    EXPECT_EQ(font.Name(), base.Name());
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Pitch, Vcl::fpDefault);
    EXPECT_EQ(font.Color, clRed);

    // A colour that does not convert throws, the fields before it applied.
    font = base;
    EXPECT_THROW(TextToFont(u"Arial,14,,1,noColour,1"_s, font), EConvertError);
    EXPECT_EQ(font.Name(), u"Arial"_s);
    EXPECT_EQ(font.Size(), 14);
    EXPECT_EQ(font.Pitch, Vcl::fpVariable);
    EXPECT_THROW(TextToFont(u"Arial,14,,1,,1"_s, font), EConvertError);
}

TEST(TextForms, ColoursByIdentifierOrNumber) {
    EXPECT_EQ(ColorToString(clBtnFace), u"clBtnFace"_s);
    EXPECT_EQ(ColorToString(clNone), u"clNone"_s);
    EXPECT_EQ(ColorToString(static_cast<TColor>(0x00ABCDEF)), u"$00ABCDEF"_s);
    EXPECT_EQ(ColorToString(static_cast<TColor>(0xFF000019)), u"$FF000019"_s);
    EXPECT_EQ(StringToColor(u"CLBTNFACE"_s), clBtnFace);
    // $000000FF is clRed, and a signed decimal is read too, so -16777201 is clBtnFace; an unknown
    // identifier throws.
    EXPECT_EQ(StringToColor(u"$000000FF"_s), clRed);
    EXPECT_EQ(StringToColor(u"-16777201"_s), clBtnFace);
    EXPECT_THROW(StringToColor(u"clPink"_s), EConvertError);
}

TEST(TextForms, GroupsOfFive) {
    struct Case {
        // GroupText drops blanks and line breaks and splits the rest into groups of the given
        // length, joined by blanks. After perLine groups it ends the line with CR LF. So 100 X in
        // groups of 5, 10 to a line, make 2 lines and one CR LF. With length and perLine 0, ABC
        // stays as it is.
        const char* text;
        int length;
        int perLine;
        const char* expected;
    } cases[] = {
        {"ABCDEFGHIJKL", 2, 3, "AB CD EF \r\nGH IJ KL"},
        {"ABCDE", 5, 10, "ABCDE"},
        {"ABCDEF", 5, 10, "ABCDE F"},
        {" a\r\n b \n c ", 5, 10, "abc"},
        {"  \r\n", 5, 10, ""},
        {"", 5, 10, ""},
        {"ABC", 0, 0, "ABC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupText(QString::fromUtf8(c.text), c.length, c.perLine),
                  QString::fromUtf8(c.expected))
            << c.text;
    EXPECT_EQ(GroupText(QString(100, u'X'), 5, 10).count(QStringLiteral("\r\n")), 1);
}

} // namespace
