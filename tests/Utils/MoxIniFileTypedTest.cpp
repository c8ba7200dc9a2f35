#include "Utils/MoxIniFile.h"

#include "MessageLog.h"
#include "TempFolder.h"

#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QWidget>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

const QString S = Q("S");
const QString K = Q("K");

// Sets the process's locale for one test and restores the previous one.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(Saved); }

private:
    QLocale Saved;
};

// A store in memory with at most one value under S/K (nullptr: none).
struct OneValue {
    explicit OneValue(const char* value) {
        if (value != nullptr)
            ini.WriteString(S, K, Q(value));
    }
    TMoxIniFile ini{QString()};
    MessageLog log;
};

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
    for (const Case& c : cases) {
        OneValue v(c.stored);
        EXPECT_EQ(v.ini.ReadInteger(S, K, d32, true), c.i32.value_or(d32)) << c.stored;
        EXPECT_EQ(v.ini.ReadInt64(S, K, d64, true), c.i64.value_or(d64)) << c.stored;
        EXPECT_EQ(v.ini.ReadUInt64(S, K, dU, true), c.u64.value_or(dU)) << c.stored;
        const std::size_t reports = !c.i32 + !c.i64 + !c.u64;
        EXPECT_EQ(v.log.shown.size(), reports) << c.stored;
        // Without asking, the same fallbacks come silently.
        EXPECT_EQ(v.ini.ReadInteger(S, K, d32), c.i32.value_or(d32)) << c.stored;
        EXPECT_EQ(v.ini.ReadInt64(S, K, d64), c.i64.value_or(d64)) << c.stored;
        EXPECT_EQ(v.ini.ReadUInt64(S, K, dU), c.u64.value_or(dU)) << c.stored;
        EXPECT_EQ(v.log.shown.size(), reports) << c.stored;
    }
    for (const char* absent : {static_cast<const char*>(nullptr), ""}) {
        OneValue v(absent);
        EXPECT_EQ(v.ini.ReadInteger(S, K, d32, true), d32);
        EXPECT_EQ(v.ini.ReadInt64(S, K, d64, true), d64);
        EXPECT_EQ(v.ini.ReadUInt64(S, K, dU, true), dU);
        EXPECT_TRUE(v.log.shown.empty());
    }
    OneValue v("12 ");
    v.ini.ReadInteger(S, K, 0, true);
    ASSERT_EQ(v.log.shown.size(), 1u);
    EXPECT_EQ(v.log.shown[0].text, "S,K = 12 ");
    EXPECT_EQ(v.log.shown[0].caption, "Error!");
    EXPECT_EQ(v.log.shown[0].flags, platform::MB_OK);
}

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
        EXPECT_EQ(v.ini.ReadIntegerHex(S, K, -5), c.expected) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(v.log.shown.size(), c.reported ? 1u : 0u) << (c.stored ? c.stored : "(none)");
    }
}

TEST(MoxIniFileTyped, CharactersAndQuotedStrings) {
    TMoxIniFile ini{QString()};
    ini.WriteChar(S, K, QChar(u'Ж'));
    EXPECT_EQ(ini.ReadString(S, K, Q("-")), Q("Ж"));
    EXPECT_EQ(ini.ReadChar(S, K, u'x'), QChar(u'Ж'));
    ini.WriteChar(S, K, QChar(0));
    EXPECT_EQ(ini.ReadString(S, K, Q("-")), QString());
    EXPECT_EQ(ini.ReadChar(S, K, u'x'), QChar(u'x'));
    ini.WriteString(S, K, Q("abc"));
    EXPECT_EQ(ini.ReadChar(S, K, u'x'), QChar(u'a'));

    struct Case {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"\"CQ DE\"", "CQ DE"}, {"\"", ""}, {"\"\"", ""}, {"\"CQ", "\"CQ"}, {"CQ\"", "CQ\""},
        {"\"\"x\"\"", "\"x\""}, {"", ""},
    };
    for (const Case& c : cases) {
        ini.WriteString(S, K, Q(c.stored));
        EXPECT_EQ(ini.ReadStringWithoutMarks(S, K, Q("-")), Q(c.expected)) << c.stored;
    }
    EXPECT_EQ(ini.ReadStringWithoutMarks(S, Q("none"), Q("\"def\"")), Q("def"));
}

TEST(MoxIniFileTyped, ColoursByNameOrNumberFallBackSilently) {
    TMoxIniFile ini{QString()};
    MessageLog log;
    ini.WriteColor(S, K, clRed);
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("clRed"));
    ini.WriteColor(S, K, 0x123456);
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("$00123456"));
    ini.WriteColor(S, K, clBtnFace);
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("clBtnFace"));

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
        ini.WriteString(S, K, Q(c.stored));
        EXPECT_EQ(ini.ReadColor(S, K, clLime), c.expected) << c.stored;
    }
    EXPECT_EQ(ini.ReadColor(S, Q("none"), clInfoBk), clInfoBk);
    EXPECT_TRUE(log.shown.empty());
}

TEST(MoxIniFileTyped, BooleansFromDigitsNumbersAndWords) {
    TMoxIniFile ini{QString()};
    ini.WriteBool(S, K, true);
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("True"));
    ini.WriteBool(S, K, false);
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("False"));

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
        ini.WriteString(S, K, Q(c.stored));
        EXPECT_EQ(ini.ReadBool(S, K, true), c.fromTrue) << c.stored;
        EXPECT_EQ(ini.ReadBool(S, K, false), c.fromFalse) << c.stored;
    }
}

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
            LocaleGuard locale(QLocale::c());
            ini.WriteFloat(S, K, c.value);
            EXPECT_EQ(ini.ReadString(S, K, {}), Q(c.c)) << c.c;
        }
        LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
        ini.WriteFloat(S, K, c.value);
        EXPECT_EQ(ini.ReadString(S, K, {}), Q(c.german)) << c.german;
    }
    for (const char* stored : {"1.5", "1,5"}) {
        ini.WriteString(S, K, Q(stored));
        EXPECT_EQ(ini.ReadFloat(S, K, 9), 1.5) << stored;
    }
    for (const char* stored : {"", "abc", "1.2.3"}) {
        ini.WriteString(S, K, Q(stored));
        EXPECT_EQ(ini.ReadFloat(S, K, 9), 9) << stored;
    }
}

TEST(MoxIniFileTyped, FontsApplyTheStoredTextOrTheDefault) {
    TMoxIniFile ini{QString()};
    TFont stored;
    stored.setName(Q("Courier New"));
    stored.setSize(12);
    stored.setStyle(Vcl::fsBold | Vcl::fsItalic);
    stored.Color = clRed;
    ini.WriteFont(S, K, stored);
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("Courier New,12,BI,0,clRed,1"));

    TFont def;
    def.setName(Q("Arial"));
    def.setSize(10);
    def.Color = clBlue;

    TFont font;
    ini.ReadFont(font, S, K, def);
    EXPECT_EQ(font, stored);

    TFont absent;
    ini.ReadFont(absent, S, Q("none"), def);
    EXPECT_EQ(absent, def);

    ini.WriteString(S, K, {});
    TFont unchanged = stored;
    ini.ReadFont(unchanged, S, K, def);
    EXPECT_EQ(unchanged, stored);

    // A hand-edited colour that is no colour: the default, not a half-applied font.
    ini.WriteString(S, K, Q("Courier New,12,BI,0,reddish,1"));
    TFont broken = stored;
    EXPECT_NO_THROW(ini.ReadFont(broken, S, K, def));
    EXPECT_EQ(broken, def);

    // Out-of-range numbers keep the attribute they would replace.
    ini.WriteString(S, K, Q("Arial,99999999999,U,7,clBlue,300"));
    TFont odd = stored;
    ini.ReadFont(odd, S, K, def);
    EXPECT_EQ(odd.Size(), 12);
    EXPECT_EQ(odd.Style(), Vcl::TFontStyles(Vcl::fsUnderline));
    EXPECT_EQ(odd.Charset, stored.Charset);
}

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
    TMoxIniFile ini{QString()};
    for (const RectCase& c : rects) {
        ini.WriteString(S, K, Q(c.text));
        EXPECT_EQ(ini.ReadRect(S, K, d), c.expected) << c.text;
    }
    EXPECT_EQ(ini.ReadRect(S, Q("none"), d), d);
    ini.WriteRect(S, K, {10, -20, 30, 40});
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("[10,-20,30,40]"));

    const TPoint p{7, 8};
    struct PointCase {
        const char* text;
        TPoint expected;
    } points[] = {
        {"[1,2]", {1, 2}}, {"{1,2)", {1, 2}}, {"[1,y]", {1, 8}}, {"[x,2]", {7, 2}},
        {"[1]", p},        {"", p},           {"1,2,3", {1, 8}},
    };
    for (const PointCase& c : points) {
        ini.WriteString(S, K, Q(c.text));
        EXPECT_EQ(ini.ReadPoint(S, K, p), c.expected) << c.text;
    }
    ini.WritePoint(S, K, {-3, 4});
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("[-3,4]"));
}

TEST(MoxIniFileTyped, EveryTypeSurvivesSaveAndLoad) {
    TempFolder dir;
    const QString file = QString::fromStdString(dir / "Keymox.ini");
    TFont font;
    font.setName(Q("DejaVu Sans"));
    font.setSize(14);
    font.setStyle(Vcl::fsUnderline | Vcl::fsStrikeOut);
    font.Pitch = Vcl::fpFixed;
    font.Color = 0x00A0B0C0;
    font.Charset = 204;
    const QStringList list{Q("one"), Q(""), Q("три")};
    {
        LocaleGuard locale(QLocale::c());
        TMoxIniFile ini(file);
        ini.WriteString(S, Q("Str"), Q("a = b ; c"));
        ini.WriteChar(S, Q("Chr"), u'Щ');
        ini.WriteInteger(S, Q("Int"), INT32_MIN);
        ini.WriteInt64(S, Q("I64"), INT64_MIN);
        ini.WriteUInt64(S, Q("U64"), std::numeric_limits<std::uint64_t>::max());
        ini.WriteColor(S, Q("Col"), clHighlight);
        ini.WriteColor(S, Q("Rgb"), 0x00010203);
        ini.WriteBool(S, Q("Bool"), true);
        ini.WriteFloat(S, Q("Flt"), -12.375);
        ini.WriteFont(S, Q("Font"), font);
        ini.WriteRect(S, Q("Rect"), {1, 2, 3, 4});
        ini.WritePoint(S, Q("Pt"), {-5, 6});
        ini.WriteList(S, Q("List"), list);
    } // saved
    LocaleGuard locale(QLocale::c());
    TMoxIniFile ini(file);
    ini.SaveWhenExit = false;
    EXPECT_EQ(ini.ReadString(S, Q("Str"), {}), Q("a = b ; c"));
    EXPECT_EQ(ini.ReadChar(S, Q("Chr"), u'-'), QChar(u'Щ'));
    EXPECT_EQ(ini.ReadInteger(S, Q("Int"), 0), INT32_MIN);
    EXPECT_EQ(ini.ReadInt64(S, Q("I64"), 0), INT64_MIN);
    EXPECT_EQ(ini.ReadUInt64(S, Q("U64"), 0), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(ini.ReadColor(S, Q("Col"), clNone), clHighlight);
    EXPECT_EQ(ini.ReadColor(S, Q("Rgb"), clNone), 0x00010203);
    EXPECT_TRUE(ini.ReadBool(S, Q("Bool"), false));
    EXPECT_EQ(ini.ReadFloat(S, Q("Flt"), 0), -12.375);
    TFont read;
    ini.ReadFont(read, S, Q("Font"), TFont());
    EXPECT_EQ(read, font);
    EXPECT_EQ(ini.ReadRect(S, Q("Rect"), {}), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(ini.ReadPoint(S, Q("Pt"), {}), (TPoint{-5, 6}));
    QStringList readList;
    ini.ReadClearList(S, Q("List"), readList, nullptr, false);
    EXPECT_EQ(readList, list);
}

TEST(MoxIniFileTyped, WriteListReplacesTheWholeStoredList) {
    TMoxIniFile ini{QString()};
    MessageLog log;
    ini.WriteList(S, Q("P"), {Q("a"), Q("b"), Q("c"), Q("d"), Q("e")});
    ini.WriteString(S, Q("P05"), Q("not an item"));
    ini.WriteString(S, Q("Px"), Q("not an item"));
    ini.WriteList(S, Q("P"), {Q("x"), Q("y"), Q("z")});
    QStringList section;
    ini.ReadSection(S, section);
    EXPECT_EQ(section, (QStringList{Q("S/P=3"), Q("S/P0=x"), Q("S/P05=not an item"), Q("S/P1=y"),
                                    Q("S/P2=z"), Q("S/Px=not an item")}));

    ini.WriteList(S, Q("P"), {});
    section.clear();
    ini.ReadSection(S, section);
    EXPECT_EQ(section, (QStringList{Q("S/P=0"), Q("S/P05=not an item"), Q("S/Px=not an item")}));

    // A hand-edited count: reported, the list still written.
    ini.WriteString(S, Q("P"), Q("many"));
    ini.WriteList(S, Q("P"), {Q("q")});
    ASSERT_EQ(log.shown.size(), 1u);
    EXPECT_EQ(log.shown[0].text, "S,P = many");
    EXPECT_EQ(ini.ReadString(S, Q("P0"), {}), Q("q"));

    // A huge count is no reason to walk through two billion keys.
    ini.WriteString(S, Q("P"), Q("2147483647"));
    ini.WriteList(S, Q("P"), {Q("r")});
    EXPECT_EQ(ini.ReadString(S, Q("P"), {}), Q("1"));
    EXPECT_EQ(ini.ReadString(S, Q("P0"), {}), Q("r"));
}

TEST(MoxIniFileTyped, WriteListShowsItsProgressInTheFormTitle) {
    TMoxIniFile ini{QString()};
    QWidget form;
    ini.WriteList(S, Q("P"), {Q("a"), Q("b"), Q("c")}, &form);
    EXPECT_EQ(form.windowTitle(), Q("Write rec.: 2/ Total rec.: 3"));
}

TEST(MoxIniFileTyped, ReadListsAppendClearAndFallBackToTheDefault) {
    const QStringList def{Q("d1"), Q("d2")};
    struct Case {
        const char* name;
        std::function<void(TMoxIniFile&)> store;
        bool append;
        bool useDefaultIfEmpty;
        QStringList expected; // List starts as {"old"}
    } cases[] = {
        {"stored items, cleared",
         [](TMoxIniFile& i) {
             i.WriteList(S, K, {Q("a"), Q("b")});
         },
         false,
         true,
         {Q("a"), Q("b")}},
        {"stored items, appended",
         [](TMoxIniFile& i) { i.WriteList(S, K, {Q("a")}); },
         true,
         true,
         {Q("old"), Q("a")}},
        {"missing item key adds an empty line",
         [](TMoxIniFile& i) {
             i.WriteString(S, K, Q("3"));
             i.WriteString(S, K + Q("0"), Q("a"));
             i.WriteString(S, K + Q("2"), Q("c"));
         },
         false,
         false,
         {Q("a"), Q(""), Q("c")}},
        {"section without count, default wanted",
         [](TMoxIniFile& i) { i.WriteString(S, Q("other"), Q("1")); }, false, true, def},
        {"section without count, default not wanted",
         [](TMoxIniFile& i) { i.WriteString(S, Q("other"), Q("1")); },
         false,
         false,
         {}},
        {"count 0, appending to a list that is not empty",
         [](TMoxIniFile& i) { i.WriteList(S, K, {}); },
         true,
         true,
         {Q("old")}},
        {"no section at all: the default always",
         [](TMoxIniFile&) {},
         true,
         false,
         {Q("old"), Q("d1"), Q("d2")}},
        {"count beyond the section: the default",
         [](TMoxIniFile& i) { i.WriteString(S, K, Q("2000000000")); }, false, true, def},
    };
    for (const Case& c : cases) {
        TMoxIniFile ini{QString()};
        MessageLog log;
        c.store(ini);
        QStringList list{Q("old")};
        ini.ReadListParam(S, K, c.append, list, &def, c.useDefaultIfEmpty);
        EXPECT_EQ(list, c.expected) << c.name;
    }

    // The default may be the list itself.
    TMoxIniFile ini{QString()};
    QStringList list{Q("x"), Q("y")};
    ini.ReadClearList(S, K, list, &list, false);
    EXPECT_EQ(list, (QStringList{Q("x"), Q("y")}));
    ini.ReadList(S, K, list, nullptr, true);
    EXPECT_EQ(list, (QStringList{Q("x"), Q("y")}));

    // A count that is not a number is reported and read as 0.
    MessageLog log;
    ini.WriteString(S, K, Q("five"));
    ini.ReadClearList(S, K, list, &def, true);
    EXPECT_EQ(list, def);
    ASSERT_EQ(log.shown.size(), 1u);
    EXPECT_EQ(log.shown[0].text, "S,K = five");
}

TEST(MoxIniFileTyped, ListsInOneValue) {
    TMoxIniFile ini{QString()};
    const QString lf = Q("[LF]");

    QStringList lines{Q("CQ CQ"), Q("DE X")};
    ini.WriteStringsToString(lines, S, K, lf);
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("CQ CQ[LF]DE X[LF]\r\n"));
    EXPECT_EQ(lines, QStringList{Q("CQ CQ[LF]DE X[LF]")});
    QStringList read{Q("old")};
    ini.ReadStringToStrings(read, S, K, {}, lf);
    EXPECT_EQ(read, (QStringList{Q("CQ CQ"), Q("DE X"), Q("")}));

    QPlainTextEdit memo;
    memo.setPlainText(Q("CQ CQ\nDE X"));
    ini.WriteStringsToString(memo, S, K, lf);
    EXPECT_EQ(ini.ReadString(S, K, {}), Q("CQ CQ[LF]DE X"));
    EXPECT_EQ(memo.toPlainText(), Q("CQ CQ[LF]DE X"));
    QPlainTextEdit other;
    ini.ReadStringToStrings(other, S, K, {}, lf);
    EXPECT_EQ(other.toPlainText(), Q("CQ CQ\nDE X"));

    ini.ReadStringToStrings(read, S, Q("none"), Q("a|b"), Q("|"));
    EXPECT_EQ(read, (QStringList{Q("a"), Q("b")}));
}

TEST(MoxIniFileTyped, ComboBoxesShowTheStoredText) {
    TMoxIniFile ini{QString()};
    ini.WriteString(S, Q("Port"), Q("TTYUSB0"));
    ini.WriteString(S, Q("Gone"), Q("ttyACM9"));

    QComboBox list;
    list.addItems({Q("ttyS0"), Q("ttyUSB0")});
    EXPECT_EQ(ini.ReadComboBox(S, Q("Port"), Q("-"), list, false), Q("TTYUSB0"));
    EXPECT_EQ(list.currentIndex(), 1);
    ini.ReadComboBox(S, Q("Gone"), Q("-"), list, false);
    EXPECT_EQ(list.currentIndex(), -1);
    ini.ReadComboBox(S, Q("Gone"), Q("-"), list, true);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(ini.ReadComboBox(S, Q("none"), Q("ttyusb0"), list, false), Q("ttyusb0"));
    EXPECT_EQ(list.currentIndex(), 1);

    QComboBox empty;
    ini.ReadComboBox(S, Q("Gone"), Q("-"), empty, true);
    EXPECT_EQ(empty.currentIndex(), -1);

    QComboBox editable;
    editable.setEditable(true);
    editable.addItems({Q("ttyS0")});
    ini.ReadComboBox(S, Q("Gone"), Q("-"), editable, true);
    EXPECT_EQ(editable.currentText(), Q("ttyACM9"));
}

QListWidget* checkList(QWidget& parent, const QStringList& items) {
    auto* list = new QListWidget(&parent);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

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
    QListWidget* source = checkList(form, {Q("CW"), Q("SSB"), Q("RTTY"), Q("FT8")});
    source->item(1)->setCheckState(Qt::Checked);
    source->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(ini.WriteCheckListBox(S, Q("Modes"), *source), 2);
    QStringList stored;
    ini.ReadClearList(S, Q("Modes"), stored, nullptr, false);
    EXPECT_EQ(stored, (QStringList{Q("SSB"), Q("FT8")}));

    // Stored texts match in any letter case; items not named keep their state.
    ini.WriteList(S, Q("Modes"), {Q("ssb"), Q("PSK"), Q("ft8")});
    QListWidget* target = checkList(form, {Q("CW"), Q("SSB"), Q("FT8")});
    target->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(ini.ReadCheckListBox(S, Q("Modes"), *target), 2);
    EXPECT_EQ(checkedItems(*target), (QStringList{Q("CW"), Q("SSB"), Q("FT8")}));

    QListWidget* none = checkList(form, {Q("CW")});
    EXPECT_EQ(ini.ReadCheckListBox(S, Q("absent"), *none), 0);
    EXPECT_TRUE(checkedItems(*none).isEmpty());
}

TEST(MoxIniFileTyped, FloatCheckListBoxConvertsTheDecimalSeparator) {
    LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
    TMoxIniFile ini{QString()};
    ini.WriteList(S, Q("Bands"), {Q("3.5"), Q("7"), Q("14.07.1"), Q("28.5")});
    QWidget form;
    QListWidget* bands = checkList(form, {Q("1,8"), Q("3,5"), Q("7"), Q("14,07.1"), Q("28.5")});
    ini.ReadFloatCheckListBox(S, Q("Bands"), *bands, u'.');
    EXPECT_EQ(checkedItems(*bands), (QStringList{Q("3,5"), Q("7"), Q("14,07.1")}));
}

} // namespace
