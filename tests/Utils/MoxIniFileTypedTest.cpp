/*
 * Exercises the typed readers and writers of TMoxIniFile: integers in decimal and $ or 0x hex,
 * bare hex, characters, quoted strings, colours, booleans, locale-dependent floats, fonts,
 * rectangles, points, counted lists, lists packed into one value, and the combo box and check list
 * bindings. Most cases build a store from an empty path, put raw text under section S and key K
 * with WriteString, then read it through a typed reader, which pins both the parsed value and the
 * fallback to the caller's default. Integer readers report bad text, and the cases count those
 * reports through a MessageLog's shown list, while the other readers are checked to fall back
 * silently. Two tests go through a real file in a TempFolder: one checks a save-and-load round
 * trip, the other reads a megabyte-long value. LocaleGuard scopes the default QLocale so that
 * float text is checked under both the C and the German decimal separator.
 */
#include "Utils/MoxIniFile.h"

#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Section and key shared by most cases; with one letter each, a report reads as short as "S,K = 12
// ".
const QString S = u"S"_s;
const QString K = u"K"_s;

// Sets the process's locale for one test and restores the previous one.
class LocaleGuard {
public:
    // Saved is default-constructed before this body runs, and a default QLocale copies the current
    // default, so it holds the locale that was in force before the switch.
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(Saved); }

private:
    QLocale Saved;
};

// A store in memory with at most one value under S/K (nullptr: none).
struct OneValue {
    // nullptr leaves the key absent, while "" stores an empty value; the integer test expects both
    // to give the default without a report.
    explicit OneValue(const char* value) {
        if (value != nullptr)
            ini.WriteString(S, K, QString::fromUtf8(value));
    }
    TMoxIniFile ini{QString()};
    MessageLog log;
};

// Each row gives the stored text and, per reader width, the parsed value or nullopt for a
// fallback. Leading blanks and a plus sign are accepted but trailing blanks are not; $ and 0x mean
// hex, and hex wraps into the signed widths, so $FFFFFFFF is -1 at 32 bits but 4294967295 at 64.
// The unsigned reader rejects any minus sign, and each reader rejects a value one past its range.
TEST(MoxIniFileTyped, IntegerReadersFallBackAndReportOnlyWhenAsked) {
    constexpr std::int32_t d32 = -99;
    constexpr std::int64_t d64 = -99;
    constexpr std::uint64_t dU = 99;
    constexpr std::uint64_t uMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* stored;
        std::optional<std::int32_t> i32; // nullopt: the default, reported
        std::optional<std::int64_t> i64;
        std::optional<std::uint64_t> u64;
    } cases[] = {
        {"42", 42, 42, 42u},
        {"  -7", -7, -7, std::nullopt},
        {"+7", 7, 7, 7u},
        {"-7 ", std::nullopt, std::nullopt, std::nullopt},
        {"$FF", 255, 255, 255u},
        {"0x10", 16, 16, 16u},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt, std::nullopt},
        {"2147483647", 2147483647, 2147483647, 2147483647u},
        {"-2147483648", INT32_MIN, INT32_MIN, std::nullopt},
        {"2147483648", std::nullopt, 2147483648LL, 2147483648u},
        {"$FFFFFFFF", -1, 4294967295LL, 4294967295u},
        {"9223372036854775807", std::nullopt, INT64_MAX, 9223372036854775807u},
        {"-9223372036854775808", std::nullopt, INT64_MIN, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt, 9223372036854775808u},
        {"$FFFFFFFFFFFFFFFF", std::nullopt, -1, uMax},
        {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
    };
    // A fresh OneValue per row gives each row its own store and its own log, so report counts
    // never carry over from the row before.
    for (const Case& c : cases) {
        OneValue v(c.stored);
        EXPECT_EQ(v.ini.ReadInteger(S, K, d32, true), c.i32.value_or(d32)) << c.stored;
        EXPECT_EQ(v.ini.ReadInt64(S, K, d64, true), c.i64.value_or(d64)) << c.stored;
        EXPECT_EQ(v.ini.ReadUInt64(S, K, dU, true), c.u64.value_or(dU)) << c.stored;
        // Each empty optional adds one, the number of readers expected to fall back and report.
        // For "-7 " all three fail, giving 3; for "2147483648" only the 32-bit reader fails,
        // giving 1.
        const std::size_t reports = !c.i32 + !c.i64 + !c.u64;
        EXPECT_EQ(v.log.shown.size(), reports) << c.stored;
        // Without asking, the same fallbacks come silently.
        EXPECT_EQ(v.ini.ReadInteger(S, K, d32), c.i32.value_or(d32)) << c.stored;
        EXPECT_EQ(v.ini.ReadInt64(S, K, d64), c.i64.value_or(d64)) << c.stored;
        EXPECT_EQ(v.ini.ReadUInt64(S, K, dU), c.u64.value_or(dU)) << c.stored;
        // The count is unchanged from the flagged reads, so the calls without the flag added no
        // messages even where they fell back.
        EXPECT_EQ(v.log.shown.size(), reports) << c.stored;
    }
    // Neither an absent key nor an empty value counts as bad: the default comes back with no
    // report even when a report is asked for.
    for (const char* absent : {static_cast<const char*>(nullptr), ""}) {
        OneValue v(absent);
        EXPECT_EQ(v.ini.ReadInteger(S, K, d32, true), d32);
        EXPECT_EQ(v.ini.ReadInt64(S, K, d64, true), d64);
        EXPECT_EQ(v.ini.ReadUInt64(S, K, dU, true), dU);
        EXPECT_TRUE(v.log.shown.empty());
    }
    // The report text is "section,key = value" with the value exactly as stored, here including
    // its trailing blank, under the caption "Error!" with MB_OK as its only flag.
    OneValue v("12 ");
    v.ini.ReadInteger(S, K, 0, true);
    ASSERT_EQ(v.log.shown.size(), 1u);
    EXPECT_EQ(v.log.shown[0].text, "S,K = 12 ");
    EXPECT_EQ(v.log.shown[0].caption, "Error!");
    EXPECT_EQ(v.log.shown[0].flags, platform::MB_OK);
}

// ReadIntegerHex takes only bare hex digits in either letter case, at most eight of them, with no
// $ or 0x prefix; FFFFFFFF wraps to -1 and nine digits overflow. Anything else gives the default
// and is reported once without any flag being passed, while an empty or absent value gives the
// default silently.
TEST(MoxIniFileTyped, HexadecimalReaderTakesBareDigitsAndReportsEverythingElse) {
    struct Case {
        const char* stored;
        std::int32_t expected;
        bool reported;
    } cases[] = {
        {"FF", 255, false},      {"ff", 255, false}, {"FFFFFFFF", -1, false},
        {"$FF", -5, true},       {"0xFF", -5, true}, {"FG", -5, true},
        {"100000000", -5, true}, {"", -5, false},    {nullptr, -5, false},
    };
    for (const Case& c : cases) {
        OneValue v(c.stored);
        // A null char pointer cannot be streamed into the failure message, so absent rows are
        // labelled "(none)" instead.
        EXPECT_EQ(v.ini.ReadIntegerHex(S, K, -5), c.expected) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(v.log.shown.size(), c.reported ? 1u : 0u) << (c.stored ? c.stored : "(none)");
    }
}

TEST(MoxIniFileTyped, CharactersAndQuotedStrings) {
    TMoxIniFile ini{QString()};
    ini.WriteChar(S, K, QChar(u'Ж'));
    EXPECT_EQ(ini.ReadString(S, K, u"-"_s), u"Ж"_s);
    EXPECT_EQ(ini.ReadChar(S, K, u'x'), QChar(u'Ж'));
    // A null character is stored as an empty value rather than as a one-character string, so
    // ReadString then gives an empty string and ReadChar falls back to 'x'.
    ini.WriteChar(S, K, QChar(0));
    EXPECT_EQ(ini.ReadString(S, K, u"-"_s), QString());
    EXPECT_EQ(ini.ReadChar(S, K, u'x'), QChar(u'x'));
    ini.WriteString(S, K, u"abc"_s);
    // A value longer than one character yields its first character.
    EXPECT_EQ(ini.ReadChar(S, K, u'x'), QChar(u'a'));

    // ReadStringWithoutMarks drops one pair of double quotes only when the value both starts and
    // ends with one. A lone quote is both first and last, so it gives an empty string; "\"CQ" and
    // "CQ\"" come back as stored; and "\"\"x\"\"" loses only its outer pair.
    struct Case {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"\"CQ DE\"", "CQ DE"}, {"\"", ""}, {"\"\"", ""}, {"\"CQ", "\"CQ"}, {"CQ\"", "CQ\""},
        {"\"\"x\"\"", "\"x\""}, {"", ""},
    };
    for (const Case& c : cases) {
        ini.WriteString(S, K, QString::fromUtf8(c.stored));
        EXPECT_EQ(ini.ReadStringWithoutMarks(S, K, u"-"_s), QString::fromUtf8(c.expected))
            << c.stored;
    }
    // On an absent key the default goes through the same stripping, so "\"def\"" comes back as
    // def.
    EXPECT_EQ(ini.ReadStringWithoutMarks(S, u"none"_s, u"\"def\""_s), u"def"_s);
}

// WriteColor stores a name where the colour has one, including system colours such as clBtnFace,
// and otherwise $ with eight hex digits, as in $00123456.
TEST(MoxIniFileTyped, ColoursByNameOrNumberFallBackSilently) {
    TMoxIniFile ini{QString()};
    MessageLog log;
    ini.WriteColor(S, K, clRed);
    EXPECT_EQ(ini.ReadString(S, K, {}), u"clRed"_s);
    ini.WriteColor(S, K, 0x123456);
    EXPECT_EQ(ini.ReadString(S, K, {}), u"$00123456"_s);
    ini.WriteColor(S, K, clBtnFace);
    EXPECT_EQ(ini.ReadString(S, K, {}), u"clBtnFace"_s);

    // ReadColor accepts names in any letter case, $ hex or plain decimal, so "255" and "$000000FF"
    // both read as clRed, and "$FF000008" reads as clWindowText. An unknown name, a trailing
    // blank, a bad hex digit or an empty value gives the default.
    struct Case {
        const char* stored;
        TColor expected;
    } cases[] = {
        {"clRed", clRed},
        {"CLRED", clRed},
        {"clred", clRed},
        {"$000000FF", clRed},
        {"255", clRed},
        {"clWindowText", clWindowText},
        {"$FF000008", clWindowText},
        {"red", clLime},
        {"clRed ", clLime},
        {"$1G", clLime},
        {"", clLime},
    };
    for (const Case& c : cases) {
        ini.WriteString(S, K, QString::fromUtf8(c.stored));
        EXPECT_EQ(ini.ReadColor(S, K, clLime), c.expected) << c.stored;
    }
    EXPECT_EQ(ini.ReadColor(S, u"none"_s, clInfoBk), clInfoBk);
    // None of the bad colours above, nor the absent key, produced a report.
    EXPECT_TRUE(log.shown.empty());
}

// WriteBool stores True or False as words.
TEST(MoxIniFileTyped, BooleansFromDigitsNumbersAndWords) {
    TMoxIniFile ini{QString()};
    ini.WriteBool(S, K, true);
    EXPECT_EQ(ini.ReadString(S, K, {}), u"True"_s);
    ini.WriteBool(S, K, false);
    EXPECT_EQ(ini.ReadString(S, K, {}), u"False"_s);

    // Reading each value with both defaults shows which ones parsed: a row whose two columns
    // differ fell back. Numbers count as true when non-zero, so "2", "-1" and " 3 " are true and
    // "0.0" is false; true and false are matched in any letter case, while "yes", "truth", "1,5"
    // and an empty value fall back.
    struct Case {
        const char* stored;
        bool fromTrue;  // read with Default true
        bool fromFalse; // read with Default false
    } cases[] = {
        {"1", true, true},    {"0", false, false}, {"true", true, true},   {"FALSE", false, false},
        {"2", true, true},    {"-1", true, true},  {"0.0", false, false},  {" 3 ", true, true},
        {"yes", true, false}, {"", true, false},   {"truth", true, false}, {"1,5", true, false},
    };
    for (const Case& c : cases) {
        ini.WriteString(S, K, QString::fromUtf8(c.stored));
        EXPECT_EQ(ini.ReadBool(S, K, true), c.fromTrue) << c.stored;
        EXPECT_EQ(ini.ReadBool(S, K, false), c.fromFalse) << c.stored;
    }
}

// WriteFloat writes general text with fifteen significant digits and no trailing zeros. 1/3 gives
// fifteen threes; a sixteen-digit whole number rounds to 1.23456789012346E15 and takes an
// exponent, while the fifteen-digit one stays plain; small values switch to an exponent between
// 0.00001234 and 1.5E-7. Exponents carry no plus sign and no leading zeros.
TEST(MoxIniFileTyped, FloatsAsGeneralTextWithTheLocalesSeparator) {
    struct Case {
        double value;
        const char* c;
        const char* german;
    } cases[] = {
        {0, "0", "0"},
        {3.25, "3.25", "3,25"},
        {-1.5, "-1.5", "-1,5"},
        {1.0 / 3, "0.333333333333333", "0,333333333333333"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15", "1,23456789012346E15"},
        {1e20, "1E20", "1E20"},
        {0.00001234, "0.00001234", "0,00001234"},
        {1.5e-7, "1.5E-7", "1,5E-7"},
    };
    TMoxIniFile ini{QString()};
    for (const Case& c : cases) {
        {
            // The inner block ends the C guard before the German one starts, so each guard
            // restores the locale it found and every pass ends back on the default that was in
            // force before it.
            LocaleGuard locale(QLocale::c());
            ini.WriteFloat(S, K, c.value);
            EXPECT_EQ(ini.ReadString(S, K, {}), QString::fromUtf8(c.c)) << c.c;
        }
        LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
        ini.WriteFloat(S, K, c.value);
        EXPECT_EQ(ini.ReadString(S, K, {}), QString::fromUtf8(c.german)) << c.german;
    }
    // Outside any guard, ReadFloat accepts both '.' and ',' as the separator.
    for (const char* stored : {"1.5", "1,5"}) {
        ini.WriteString(S, K, QString::fromUtf8(stored));
        EXPECT_EQ(ini.ReadFloat(S, K, 9), 1.5) << stored;
    }
    for (const char* stored : {"", "abc", "1.2.3"}) {
        ini.WriteString(S, K, QString::fromUtf8(stored));
        EXPECT_EQ(ini.ReadFloat(S, K, 9), 9) << stored;
    }
}

// WriteFont stores one comma-separated value: name, size, style letters, a number, the colour and
// another number.
TEST(MoxIniFileTyped, FontsApplyTheStoredTextOrTheDefault) {
    TMoxIniFile ini{QString()};
    TFont stored;
    stored.setName(u"Courier New"_s);
    stored.setSize(12);
    stored.setStyle(Vcl::fsBold | Vcl::fsItalic);
    stored.Color = clRed;
    ini.WriteFont(S, K, stored);
    EXPECT_EQ(ini.ReadString(S, K, {}), u"Courier New,12,BI,0,clRed,1"_s);

    TFont def;
    def.setName(u"Arial"_s);
    def.setSize(10);
    def.Color = clBlue;

    TFont font;
    ini.ReadFont(font, S, K, def);
    EXPECT_EQ(font, stored);

    TFont absent;
    ini.ReadFont(absent, S, u"none"_s, def);
    EXPECT_EQ(absent, def);

    // An empty value leaves the target font as it was instead of copying the default, unlike the
    // absent key just above.
    ini.WriteString(S, K, {});
    TFont unchanged = stored;
    ini.ReadFont(unchanged, S, K, def);
    EXPECT_EQ(unchanged, stored);

    // A hand-edited colour that is no colour: the default, not a half-applied font.
    ini.WriteString(S, K, u"Courier New,12,BI,0,reddish,1"_s);
    TFont broken = stored;
    // One field that cannot be parsed makes the whole read fall back to the default, and no
    // exception escapes.
    EXPECT_NO_THROW(ini.ReadFont(broken, S, K, def));
    EXPECT_EQ(broken, def);

    // Out-of-range numbers keep the attribute they would replace.
    ini.WriteString(S, K, u"Arial,99999999999,U,7,clBlue,300"_s);
    // A size past the int range keeps 12 and a charset of 300 keeps the stored charset, while a
    // valid style of U replaces bold and italic entirely.
    TFont odd = stored;
    ini.ReadFont(odd, S, K, def);
    EXPECT_EQ(odd.Size(), 12);
    EXPECT_EQ(odd.Style(), Vcl::TFontStyles(Vcl::fsUnderline));
    EXPECT_EQ(odd.Charset, stored.Charset);
}

// Each coordinate falls back on its own, so a bad field keeps the default's field while the others
// still parse, and $ hex and blanks or tabs around a field are accepted.
TEST(MoxIniFileTyped, RectanglesAndPointsFieldByField) {
    const TRect d{-1, -2, -3, -4};
    struct RectCase {
        const char* text;
        TRect expected;
    } rects[] = {
        {"[1,2,3,4]", {1, 2, 3, 4}},
        {"(1,2,3,4)", {1, 2, 3, 4}},
        {"{1,2,3,4]", {1, 2, 3, 4}},
        {"1,2,3,4", {1, 2, 3, 4}},
        {"[ 1 , 2 ,\t3, -4 ]", {1, 2, 3, -4}},
        {"[$10,x,3,4]", {16, -2, 3, 4}},
        {"[1,2]", {1, -2, -3, -4}},
        {"[1,2,3]", {1, 2, -3, -4}},
        {"[1,2,3,4,5]", {1, 2, 3, -4}},
        {" [1,2,3,4]", {-1, 2, 3, -4}},
        {"[1 2 3 4]", d},
        {"", d},
    };
    // The outcomes pin the bracket rules: any of [, ( or { may open and a different bracket may
    // close, and plain "1,2,3,4" also parses. A closing bracket is only accepted after the fourth
    // field, so in "[1,2]" the 2 fails and keeps -2. With five numbers the fourth field fails. A
    // blank before the bracket makes the first and last fields fail, and with no commas every
    // field falls back.
    TMoxIniFile ini{QString()};
    for (const RectCase& c : rects) {
        ini.WriteString(S, K, QString::fromUtf8(c.text));
        EXPECT_EQ(ini.ReadRect(S, K, d), c.expected) << c.text;
    }
    EXPECT_EQ(ini.ReadRect(S, u"none"_s, d), d);
    // WriteRect stores the four fields in square brackets without blanks.
    ini.WriteRect(S, K, {10, -20, 30, 40});
    EXPECT_EQ(ini.ReadString(S, K, {}), u"[10,-20,30,40]"_s);

    // Points follow the same rules with two fields: "[1]" and "1,2,3" fail on their last field,
    // and a bad field keeps 7 or 8 from the default.
    const TPoint p{7, 8};
    struct PointCase {
        const char* text;
        TPoint expected;
    } points[] = {
        {"[1,2]", {1, 2}}, {"{1,2)", {1, 2}}, {"[1,y]", {1, 8}}, {"[x,2]", {7, 2}},
        {"[1]", p},        {"", p},           {"1,2,3", {1, 8}},
    };
    for (const PointCase& c : points) {
        ini.WriteString(S, K, QString::fromUtf8(c.text));
        EXPECT_EQ(ini.ReadPoint(S, K, p), c.expected) << c.text;
    }
    ini.WritePoint(S, K, {-3, 4});
    EXPECT_EQ(ini.ReadString(S, K, {}), u"[-3,4]"_s);
}

// A value far longer than any valid one (a damaged or hand-edited file) is
// bad by its length alone: blanks before a number convert, so a value that
// would convert shows that it was never looked at. At the limit it still is.
TEST(MoxIniFileTyped, AValueFarLongerThanAnyValidOneIsBadWithoutBeingConverted) {
    // The loop reads values of exactly the limit and one past it, so the limit is shown to be
    // inclusive.
    const qsizetype max = TMoxIniFile::MaxTypedValueLength;
    // Text of exactly length characters ending in tail, padded in front by pad.
    const auto padded = [](QChar pad, const QString& tail, qsizetype length) {
        // Builds text of exactly length characters; for "42" at length 5 that is three blanks and
        // then 42.
        return QString(length - tail.size(), pad) + tail;
    };
    TFont def;
    def.setName(u"Arial"_s);
    def.setSize(10);
    for (const qsizetype length : {max, max + 1}) {
        const bool bad = length > max;
        SCOPED_TRACE(bad ? "over the limit" : "at the limit");
        TMoxIniFile ini{QString()};
        MessageLog log;
        // Each reader sees the value written just before it, so every assertion has its own value
        // in the store.
        const auto read = [&](const QString& value, auto reader) {
            ini.WriteString(S, K, value);
            return reader();
        };
        const QString number = padded(u' ', u"42"_s, length);
        EXPECT_EQ(read(number, [&] { return ini.ReadInteger(S, K, -1, true); }), bad ? -1 : 42);
        EXPECT_EQ(read(number, [&] { return ini.ReadInt64(S, K, -1, true); }), bad ? -1 : 42);
        EXPECT_EQ(read(number, [&] { return ini.ReadUInt64(S, K, 1, true); }), bad ? 1u : 42u);
        // Zeros pad the hex value because ReadIntegerHex takes no blanks, and leading zeros keep
        // it at 255 as long as the limit is not crossed.
        EXPECT_EQ(read(padded(u'0', u"FF"_s, length), [&] { return ini.ReadIntegerHex(S, K, -1); }),
                  bad ? -1 : 255);
        // Over the limit each of the four integer reads reports once; at the limit all four parse
        // and none reports.
        EXPECT_EQ(log.shown.size(), bad ? 4u : 0u) << "only the integer readers report";
        // With a default of false, !bad expects true at the limit, where the blanks and 42 parse
        // as a non-zero number.
        EXPECT_EQ(read(number, [&] { return ini.ReadBool(S, K, false); }), !bad);
        EXPECT_EQ(read(number, [&] { return ini.ReadFloat(S, K, -1); }), bad ? -1 : 42);
        // At the limit the padded text parses as the decimal colour 42.
        EXPECT_EQ(read(number, [&] { return ini.ReadColor(S, K, clRed); }), bad ? clRed : 42);
        const TRect noRect{-1, -2, -3, -4};
        const TRect rect{1, 2, 3, 4};
        // The bracket comes first and the padding goes after it, with length - 1 keeping the total
        // at length, so the blanks sit before the first number, where they are accepted.
        EXPECT_EQ(read(u'[' + padded(u' ', u"1,2,3,4]"_s, length - 1),
                       [&] { return ini.ReadRect(S, K, noRect); }),
                  bad ? noRect : rect);
        const TPoint noPoint{-1, -2};
        const TPoint point{1, 2};
        EXPECT_EQ(read(u'[' + padded(u' ', u"1,2]"_s, length - 1),
                       [&] { return ini.ReadPoint(S, K, noPoint); }),
                  bad ? noPoint : point);
        TFont font;
        // "Courier" is seven characters, so padding to length - 7 keeps the whole value at length.
        // Within the limit the font changes away from def; over it the read falls back to def.
        ini.WriteString(S, K, u"Courier"_s + padded(u' ', u",12,B,0,clRed,1"_s, length - 7));
        ini.ReadFont(font, S, K, def);
        EXPECT_EQ(font == def, bad);
        // Still four: the readers of booleans, floats, colours, rectangles, points and fonts added
        // no reports.
        EXPECT_EQ(log.shown.size(), bad ? 4u : 0u) << "nothing else reports";
    }
}

// The value of the report: a million digits under RXDelay_Value, read at once
// with the default and reported.
TEST(MoxIniFileTyped, AMegabyteValueInTheFileIsReportedQuickly) {
    TempFolder dir;
    const std::string file = dir / "Keymox.ini";
    // One line of a million digits followed by an ordinary key, written as raw bytes with CRLF
    // line ends.
    const std::string digits(1'000'000, '7');
    writeBytes(file, "[CWForm]\r\nRXDelay_Value=" + digits + "\r\nTXDelay_Value=150\r\n");
    MessageLog log;
    const auto start = std::chrono::steady_clock::now();
    TMoxIniFile ini(QString::fromStdString(file));
    // Keeps the destructor from writing the store back into the temporary file.
    ini.SaveWhenExit = false;
    EXPECT_EQ(ini.ReadInteger(u"CWForm"_s, u"RXDelay_Value"_s, 0, true), 0);
    // The key after the long line still reads as 150, so the long line does not disturb the keys
    // that follow it.
    EXPECT_EQ(ini.ReadInteger(u"CWForm"_s, u"TXDelay_Value"_s, 200, true), 150);
    // The time bound covers loading the file and both reads.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ASSERT_EQ(log.shown.size(), 1u);
    // The report carries the whole value after "section,key = ", all million digits of it.
    EXPECT_EQ(log.shown[0].text, "CWForm,RXDelay_Value = " + digits);
    EXPECT_EQ(log.shown[0].caption, "Error!");
}

// Each writer puts one key into a real file; leaving the block destroys the store, which saves it,
// and a second store loads the file, so every value makes the full trip through disk. The string
// value holds '=' and ';', and the list holds an empty item and non-ASCII text.
TEST(MoxIniFileTyped, EveryTypeSurvivesSaveAndLoad) {
    TempFolder dir;
    const QString file = QString::fromStdString(dir / "Keymox.ini");
    TFont font;
    font.setName(u"DejaVu Sans"_s);
    font.setSize(14);
    font.setStyle(Vcl::fsUnderline | Vcl::fsStrikeOut);
    font.Pitch = Vcl::fpFixed;
    font.Color = 0x00A0B0C0;
    font.Charset = 204;
    const QStringList list{u"one"_s, u""_s, u"три"_s};
    {
        LocaleGuard locale(QLocale::c());
        TMoxIniFile ini(file);
        ini.WriteString(S, u"Str"_s, u"a = b ; c"_s);
        ini.WriteChar(S, u"Chr"_s, u'Щ');
        ini.WriteInteger(S, u"Int"_s, INT32_MIN);
        ini.WriteInt64(S, u"I64"_s, INT64_MIN);
        ini.WriteUInt64(S, u"U64"_s, std::numeric_limits<std::uint64_t>::max());
        ini.WriteColor(S, u"Col"_s, clHighlight);
        ini.WriteColor(S, u"Rgb"_s, 0x00010203);
        ini.WriteBool(S, u"Bool"_s, true);
        ini.WriteFloat(S, u"Flt"_s, -12.375);
        ini.WriteFont(S, u"Font"_s, font);
        ini.WriteRect(S, u"Rect"_s, {1, 2, 3, 4});
        ini.WritePoint(S, u"Pt"_s, {-5, 6});
        ini.WriteList(S, u"List"_s, list);
    } // saved
    // The same C locale is in force for reading as for writing, so the float text is read with the
    // separator it was written with.
    LocaleGuard locale(QLocale::c());
    TMoxIniFile ini(file);
    ini.SaveWhenExit = false;
    EXPECT_EQ(ini.ReadString(S, u"Str"_s, {}), u"a = b ; c"_s);
    EXPECT_EQ(ini.ReadChar(S, u"Chr"_s, u'-'), QChar(u'Щ'));
    EXPECT_EQ(ini.ReadInteger(S, u"Int"_s, 0), INT32_MIN);
    EXPECT_EQ(ini.ReadInt64(S, u"I64"_s, 0), INT64_MIN);
    EXPECT_EQ(ini.ReadUInt64(S, u"U64"_s, 0), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(ini.ReadColor(S, u"Col"_s, clNone), clHighlight);
    EXPECT_EQ(ini.ReadColor(S, u"Rgb"_s, clNone), 0x00010203);
    EXPECT_TRUE(ini.ReadBool(S, u"Bool"_s, false));
    EXPECT_EQ(ini.ReadFloat(S, u"Flt"_s, 0), -12.375);
    TFont read;
    ini.ReadFont(read, S, u"Font"_s, TFont());
    EXPECT_EQ(read, font);
    EXPECT_EQ(ini.ReadRect(S, u"Rect"_s, {}), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(ini.ReadPoint(S, u"Pt"_s, {}), (TPoint{-5, 6}));
    QStringList readList;
    ini.ReadClearList(S, u"List"_s, readList, nullptr, false);
    EXPECT_EQ(readList, list);
}

// WriteList stores the count under the key itself and the items under the key followed by 0, 1 and
// so on. Rewriting with three items removes P3 and P4, but keys that are not in that form, such as
// P05 and Px, stay.
TEST(MoxIniFileTyped, WriteListReplacesTheWholeStoredList) {
    TMoxIniFile ini{QString()};
    MessageLog log;
    ini.WriteList(S, u"P"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s});
    ini.WriteString(S, u"P05"_s, u"not an item"_s);
    ini.WriteString(S, u"Px"_s, u"not an item"_s);
    ini.WriteList(S, u"P"_s, {u"x"_s, u"y"_s, u"z"_s});
    QStringList section;
    ini.ReadSection(S, section);
    EXPECT_EQ(section, (QStringList{u"S/P=3"_s, u"S/P0=x"_s, u"S/P05=not an item"_s, u"S/P1=y"_s,
                                    u"S/P2=z"_s, u"S/Px=not an item"_s}));

    // An empty list leaves a count of 0 and removes every item key.
    ini.WriteList(S, u"P"_s, {});
    section.clear();
    ini.ReadSection(S, section);
    EXPECT_EQ(section, (QStringList{u"S/P=0"_s, u"S/P05=not an item"_s, u"S/Px=not an item"_s}));

    // A hand-edited count: reported, the list still written.
    ini.WriteString(S, u"P"_s, u"many"_s);
    ini.WriteList(S, u"P"_s, {u"q"_s});
    ASSERT_EQ(log.shown.size(), 1u);
    EXPECT_EQ(log.shown[0].text, "S,P = many");
    EXPECT_EQ(ini.ReadString(S, u"P0"_s, {}), u"q"_s);

    // A huge count is no reason to walk through two billion keys.
    ini.WriteString(S, u"P"_s, u"2147483647"_s);
    ini.WriteList(S, u"P"_s, {u"r"_s});
    EXPECT_EQ(ini.ReadString(S, u"P"_s, {}), u"1"_s);
    EXPECT_EQ(ini.ReadString(S, u"P0"_s, {}), u"r"_s);
}

TEST(MoxIniFileTyped, WriteListShowsItsProgressInTheFormTitle) {
    TMoxIniFile ini{QString()};
    QWidget form;
    ini.WriteList(S, u"P"_s, {u"a"_s, u"b"_s, u"c"_s}, &form);
    // After three items the title shows the last zero-based index, 2, against the total of 3.
    EXPECT_EQ(form.windowTitle(), u"Write rec.: 2/ Total rec.: 3"_s);
}

// Each case starts from a list holding "old". The default is used when no section exists at all,
// whatever the flag, and otherwise only when the list ends up empty and useDefaultIfEmpty is set.
// So a count of 0 appended to "old" leaves {"old"}, while clearing with no count key gives def. An
// absent item key adds an empty line, and a count larger than the section gives the default.
TEST(MoxIniFileTyped, ReadListsAppendClearAndFallBackToTheDefault) {
    const QStringList def{u"d1"_s, u"d2"_s};
    struct Case {
        const char* name;
        std::function<void(TMoxIniFile&)> store;
        bool append;
        bool useDefaultIfEmpty;
        QStringList expected; // List starts as {"old"}
    } cases[] = {
        {"stored items, cleared",
         [](TMoxIniFile& i) {
             i.WriteList(S, K, {u"a"_s, u"b"_s});
         },
         false,
         true,
         {u"a"_s, u"b"_s}},
        {"stored items, appended",
         [](TMoxIniFile& i) { i.WriteList(S, K, {u"a"_s}); },
         true,
         true,
         {u"old"_s, u"a"_s}},
        {"missing item key adds an empty line",
         [](TMoxIniFile& i) {
             i.WriteString(S, K, u"3"_s);
             i.WriteString(S, K + u"0"_s, u"a"_s);
             i.WriteString(S, K + u"2"_s, u"c"_s);
         },
         false,
         false,
         {u"a"_s, u""_s, u"c"_s}},
        {"section without count, default wanted",
         [](TMoxIniFile& i) { i.WriteString(S, u"other"_s, u"1"_s); }, false, true, def},
        {"section without count, default not wanted",
         [](TMoxIniFile& i) { i.WriteString(S, u"other"_s, u"1"_s); },
         false,
         false,
         {}},
        {"count 0, appending to a list that is not empty",
         [](TMoxIniFile& i) { i.WriteList(S, K, {}); },
         true,
         true,
         {u"old"_s}},
        {"no section at all: the default always",
         [](TMoxIniFile&) {},
         true,
         false,
         {u"old"_s, u"d1"_s, u"d2"_s}},
        {"count beyond the section: the default",
         [](TMoxIniFile& i) { i.WriteString(S, K, u"2000000000"_s); }, false, true, def},
    };
    for (const Case& c : cases) {
        TMoxIniFile ini{QString()};
        MessageLog log;
        c.store(ini);
        QStringList list{u"old"_s};
        ini.ReadListParam(S, K, c.append, list, &def, c.useDefaultIfEmpty);
        EXPECT_EQ(list, c.expected) << c.name;
    }

    // The default may be the list itself.
    TMoxIniFile ini{QString()};
    // The default may be the same list object as the target; clearing then does not lose the
    // default, and the list keeps x and y.
    QStringList list{u"x"_s, u"y"_s};
    ini.ReadClearList(S, K, list, &list, false);
    EXPECT_EQ(list, (QStringList{u"x"_s, u"y"_s}));
    // With no default and no stored section, the list is left as it is.
    ini.ReadList(S, K, list, nullptr, true);
    EXPECT_EQ(list, (QStringList{u"x"_s, u"y"_s}));

    // A count that is not a number is reported and read as 0.
    MessageLog log;
    // "five" is read as a count of 0 and reported once; the cleared list is empty and the flag is
    // set, so def fills it.
    ini.WriteString(S, K, u"five"_s);
    ini.ReadClearList(S, K, list, &def, true);
    EXPECT_EQ(list, def);
    ASSERT_EQ(log.shown.size(), 1u);
    EXPECT_EQ(log.shown[0].text, "S,K = five");
}

TEST(MoxIniFileTyped, ListsInOneValue) {
    TMoxIniFile ini{QString()};
    const QString lf = u"[LF]"_s;

    // For a string list, WriteStringsToString ends every line with the separator, stores the
    // result followed by CRLF, and replaces the list with that one joined line.
    QStringList lines{u"CQ CQ"_s, u"DE X"_s};
    ini.WriteStringsToString(lines, S, K, lf);
    EXPECT_EQ(ini.ReadString(S, K, {}), u"CQ CQ[LF]DE X[LF]\r\n"_s);
    EXPECT_EQ(lines, QStringList{u"CQ CQ[LF]DE X[LF]"_s});
    QStringList read{u"old"_s};
    // Reading back replaces "old" and splits on the separator; the separator after the last line
    // gives a third, empty line.
    ini.ReadStringToStrings(read, S, K, {}, lf);
    EXPECT_EQ(read, (QStringList{u"CQ CQ"_s, u"DE X"_s, u""_s}));

    QPlainTextEdit memo;
    memo.setPlainText(u"CQ CQ\nDE X"_s);
    // For a text edit the lines are joined without a trailing separator, and the edit's text is
    // replaced with the joined value.
    ini.WriteStringsToString(memo, S, K, lf);
    EXPECT_EQ(ini.ReadString(S, K, {}), u"CQ CQ[LF]DE X"_s);
    EXPECT_EQ(memo.toPlainText(), u"CQ CQ[LF]DE X"_s);
    QPlainTextEdit other;
    ini.ReadStringToStrings(other, S, K, {}, lf);
    EXPECT_EQ(other.toPlainText(), u"CQ CQ\nDE X"_s);

    // On an absent key the default text is split with the separator passed in, here "|".
    ini.ReadStringToStrings(read, S, u"none"_s, u"a|b"_s, u"|"_s);
    EXPECT_EQ(read, (QStringList{u"a"_s, u"b"_s}));
}

// ReadComboBox returns the stored text as it is and selects the item that matches it in any letter
// case. With no match the selection becomes -1, unless the last argument is true, which selects
// index 0. An editable box instead shows the stored text. On an absent key the default text takes
// part in the match in the same way.
TEST(MoxIniFileTyped, ComboBoxesShowTheStoredText) {
    TMoxIniFile ini{QString()};
    ini.WriteString(S, u"Port"_s, u"TTYUSB0"_s);
    ini.WriteString(S, u"Gone"_s, u"ttyACM9"_s);

    QComboBox list;
    list.addItems({u"ttyS0"_s, u"ttyUSB0"_s});
    EXPECT_EQ(ini.ReadComboBox(S, u"Port"_s, u"-"_s, list, false), u"TTYUSB0"_s);
    EXPECT_EQ(list.currentIndex(), 1);
    ini.ReadComboBox(S, u"Gone"_s, u"-"_s, list, false);
    EXPECT_EQ(list.currentIndex(), -1);
    ini.ReadComboBox(S, u"Gone"_s, u"-"_s, list, true);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(ini.ReadComboBox(S, u"none"_s, u"ttyusb0"_s, list, false), u"ttyusb0"_s);
    EXPECT_EQ(list.currentIndex(), 1);

    QComboBox empty;
    ini.ReadComboBox(S, u"Gone"_s, u"-"_s, empty, true);
    EXPECT_EQ(empty.currentIndex(), -1);

    QComboBox editable;
    editable.setEditable(true);
    editable.addItems({u"ttyS0"_s});
    ini.ReadComboBox(S, u"Gone"_s, u"-"_s, editable, true);
    EXPECT_EQ(editable.currentText(), u"ttyACM9"_s);
}

// Builds a list of checkable items, all unchecked; the parent widget owns the list, so nothing is
// deleted by hand.
QListWidget* checkList(QWidget& parent, const QStringList& items) {
    auto* list = new QListWidget(&parent);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Returns the texts of the checked items in row order.
QStringList checkedItems(const QListWidget& list) {
    QStringList checked;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->checkState() == Qt::Checked)
            checked.append(list.item(row)->text());
    }
    return checked;
}

TEST(MoxIniFileTyped, CheckListBoxesSaveAndRestoreTheirCheckedItems) {
    TMoxIniFile ini{QString()};
    QWidget form;
    QListWidget* source = checkList(form, {u"CW"_s, u"SSB"_s, u"RTTY"_s, u"FT8"_s});
    source->item(1)->setCheckState(Qt::Checked);
    source->item(3)->setCheckState(Qt::Checked);
    // Only checked items are stored, as a list in row order, and the count of those items is
    // returned.
    EXPECT_EQ(ini.WriteCheckListBox(S, u"Modes"_s, *source), 2);
    QStringList stored;
    ini.ReadClearList(S, u"Modes"_s, stored, nullptr, false);
    EXPECT_EQ(stored, (QStringList{u"SSB"_s, u"FT8"_s}));

    // Stored texts match in any letter case; items not named keep their state.
    ini.WriteList(S, u"Modes"_s, {u"ssb"_s, u"PSK"_s, u"ft8"_s});
    QListWidget* target = checkList(form, {u"CW"_s, u"SSB"_s, u"FT8"_s});
    target->item(0)->setCheckState(Qt::Checked);
    // Stored texts match items in any letter case; PSK has no item. The return value 2 counts SSB
    // and FT8, and CW stays checked because items not named are left as they were.
    EXPECT_EQ(ini.ReadCheckListBox(S, u"Modes"_s, *target), 2);
    EXPECT_EQ(checkedItems(*target), (QStringList{u"CW"_s, u"SSB"_s, u"FT8"_s}));

    QListWidget* none = checkList(form, {u"CW"_s});
    // An absent key checks nothing and returns 0.
    EXPECT_EQ(ini.ReadCheckListBox(S, u"absent"_s, *none), 0);
    EXPECT_TRUE(checkedItems(*none).isEmpty());
}

// Under the German locale, a stored 3.5 is matched as 3,5 and 14.07.1 as 14,07.1, with only its
// first point converted, while 7 matches unchanged. The item that still shows 28.5 stays
// unchecked, since the stored 28.5 is matched as 28,5.
TEST(MoxIniFileTyped, FloatCheckListBoxConvertsTheDecimalSeparator) {
    LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
    TMoxIniFile ini{QString()};
    ini.WriteList(S, u"Bands"_s, {u"3.5"_s, u"7"_s, u"14.07.1"_s, u"28.5"_s});
    QWidget form;
    QListWidget* bands = checkList(form, {u"1,8"_s, u"3,5"_s, u"7"_s, u"14,07.1"_s, u"28.5"_s});
    ini.ReadFloatCheckListBox(S, u"Bands"_s, *bands, u'.');
    EXPECT_EQ(checkedItems(*bands), (QStringList{u"3,5"_s, u"7"_s, u"14,07.1"_s}));
}

} // namespace
