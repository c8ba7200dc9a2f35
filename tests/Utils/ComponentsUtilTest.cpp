#include "Utils/ComponentsUtil.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

TEST(TextForms, FloatsAreReadLeniently) {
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
            EXPECT_EQ(TextToFloatDef(Q(c.text), -1), c.expected) << c.text << " " << locale;
    }
    QLocale::setDefault(QLocale::c());
}

TEST(TextForms, TextToIntKeepsOnlyDigitsAndALeadingMinus) {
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
        EXPECT_EQ(TextToInt(Q(c.text)), c.expected) << c.text;
}

TEST(TextForms, IntegerSyntaxWithDefault) {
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
        EXPECT_EQ(TextToIntDef(Q(c.text), 99), c.expected) << c.text;
        EXPECT_EQ(IsIntegerText(Q(c.text)), c.expected != 99) << c.text;
    }
}

TEST(TextForms, ZeroPaddedFields) {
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
        EXPECT_EQ(IntToStrZero(c.value, c.width), Q(c.zero)) << c.value;
        EXPECT_EQ(IntToStrZeroFixed(c.value, c.width), Q(c.fixed)) << c.value;
    }
}

TEST(TextForms, PrefixTestsAndOrdinalOrder) {
    EXPECT_TRUE(TextStartsWith(Q("CW/Port"), Q("CW/")));
    EXPECT_FALSE(TextStartsWith(Q("CW/Port"), Q("cw/")));
    EXPECT_FALSE(TextStartsWith(Q("CW/Port"), Q("")));
    EXPECT_FALSE(TextStartsWith(Q(""), Q("CW/")));
    EXPECT_EQ(ComparePrefix(Q("CW/Port"), Q("CW/")), 0);
    EXPECT_LT(ComparePrefix(Q("CW"), Q("CW/")), 0);     // a proper prefix sorts first
    EXPECT_LT(ComparePrefix(Q("CW-2/a"), Q("CW/")), 0); // "-" sorts before "/"
    EXPECT_GT(ComparePrefix(Q("CWa/x"), Q("CW/")), 0);
    EXPECT_GT(ComparePrefix(Q("a"), Q("Z")), 0); // code units, not letters
}

TEST(TextForms, TokensAndWords) {
    const TSysCharSet comma = CharSet(",");
    int position = 1;
    const QString text = Q("a,,b");
    const char* tokens[] = {"a", "", "b"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(NextToken(text, position, comma), Q(tokens[i]));
        EXPECT_EQ(position, 3 + i);
    }

    const TSysCharSet blank = CharSet(" ");
    EXPECT_EQ(WordCount(Q("  a  b "), blank), 2);
    EXPECT_EQ(WordCount(Q(""), blank), 0);
    EXPECT_EQ(WordPosition(2, Q("  a  bc "), blank), 6);
    EXPECT_EQ(WordPosition(0, Q("a"), blank), 0);
    EXPECT_EQ(WordPosition(3, Q("a b"), blank), 0);
    EXPECT_EQ(ExtractWord(2, Q("  a  bc "), blank), Q("bc"));
    EXPECT_EQ(ExtractWord(3, Q("a b"), blank), Q(""));
    // Characters above U+00FF are never delimiters, whatever their low byte.
    EXPECT_EQ(WordCount(Q("a\xC4\xA0"
                          "b"),
                        blank),
              1); // U+0120 has the low byte of a blank

    EXPECT_EQ(ReplaceAll(Q("aaa"), Q("aa"), Q("b")), Q("ba"));
    EXPECT_EQ(ReplaceAll(Q("a.b.c"), Q("."), Q("..")), Q("a..b..c"));
    EXPECT_EQ(ReplaceAll(Q("abc"), Q(""), Q("x")), Q("abc"));
}

TEST(TextForms, FontStylesAsLetters) {
    using namespace Vcl;
    EXPECT_EQ(FontStylesToText(fsStrikeOut | fsBold | fsUnderline | fsItalic), Q("BIUS"));
    EXPECT_EQ(FontStylesToText({}), Q(""));
    for (const char* text : {"bi", "IB", "B-I"})
        EXPECT_EQ(TextToFontStyles(Q(text)), fsBold | fsItalic) << text;
    EXPECT_EQ(TextToFontStyles(Q("")), TFontStyles());
}

TEST(TextForms, FontTextRoundTrips) {
    TFont font;
    font.setStyle(Vcl::fsBold | Vcl::fsItalic);
    font.Color = clBlack;
    EXPECT_EQ(FontToText(font), Q("MS Sans Serif,8,BI,0,clBlack,1"));

    font.setName(Q("DejaVu Sans Mono"));
    font.setSize(11);
    font.setStyle(Vcl::fsUnderline);
    font.Pitch = Vcl::fpFixed;
    font.Color = static_cast<TColor>(0x00123456);
    font.Charset = 204;
    const QString text = FontToText(font);
    EXPECT_EQ(text, Q("DejaVu Sans Mono,11,U,2,$00123456,204"));
    TFont back;
    TextToFont(text, back);
    EXPECT_EQ(back, font);
}

TEST(TextForms, FontTextAppliesTheFieldsGiven) {
    TFont base;
    base.setStyle(Vcl::fsBold);
    base.Color = clRed;

    TFont font = base;
    TextToFont(Q("Arial"), font);
    EXPECT_EQ(font.Name(), Q("Arial"));
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Style(), Vcl::TFontStyles(Vcl::fsBold));

    font = base;
    TextToFont(Q("Arial;12"), font);
    EXPECT_EQ(font.Size(), 12);
    EXPECT_EQ(font.Color, clRed);

    font = base;
    TextToFont(Q(" Arial , 10 ,, 0 , clwindowtext , 0 ,junk"), font);
    EXPECT_EQ(font.Name(), Q("Arial"));
    EXPECT_EQ(font.Style(), Vcl::TFontStyles());
    EXPECT_EQ(font.Color, clWindowText);
    EXPECT_EQ(font.Charset, 0);

    font = base;
    TextToFont(Q(",x,B,9,$FF,"), font); // empty name, bad size and pitch keep theirs
    EXPECT_EQ(font.Name(), base.Name());
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Pitch, Vcl::fpDefault);
    EXPECT_EQ(font.Color, clRed);

    // A size of 0 keeps the current one; a negative size is a height in pixels
    // and comes back as it was written.
    font = base;
    TextToFont(Q("Arial,0"), font);
    EXPECT_EQ(font.Size(), 8);
    TextToFont(Q("Arial,-13"), font);
    EXPECT_EQ(font.Font.pixelSize(), 13);
    EXPECT_EQ(FontToText(font), Q("Arial,-13,B,0,clRed,1"));

    // A colour that does not convert throws, the fields before it applied.
    font = base;
    EXPECT_THROW(TextToFont(Q("Arial,14,,1,noColour,1"), font), EConvertError);
    EXPECT_EQ(font.Name(), Q("Arial"));
    EXPECT_EQ(font.Size(), 14);
    EXPECT_EQ(font.Pitch, Vcl::fpVariable);
    EXPECT_THROW(TextToFont(Q("Arial,14,,1,,1"), font), EConvertError);
}

TEST(TextForms, ColoursByIdentifierOrNumber) {
    EXPECT_EQ(ColorToString(clBtnFace), Q("clBtnFace"));
    EXPECT_EQ(ColorToString(clNone), Q("clNone"));
    EXPECT_EQ(ColorToString(static_cast<TColor>(0x00ABCDEF)), Q("$00ABCDEF"));
    EXPECT_EQ(ColorToString(static_cast<TColor>(0xFF000019)), Q("$FF000019"));
    EXPECT_EQ(StringToColor(Q("CLBTNFACE")), clBtnFace);
    EXPECT_EQ(StringToColor(Q("$000000FF")), clRed);
    EXPECT_EQ(StringToColor(Q("-16777201")), clBtnFace);
    EXPECT_THROW(StringToColor(Q("clPink")), EConvertError);
}

TEST(TextForms, GroupsOfFive) {
    struct Case {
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
        EXPECT_EQ(GroupText(Q(c.text), c.length, c.perLine), Q(c.expected)) << c.text;
    EXPECT_EQ(GroupText(QString(100, u'X'), 5, 10).count(QStringLiteral("\r\n")), 1);
}

} // namespace
