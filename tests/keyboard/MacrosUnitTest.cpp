/*
 * Checks the macro keyword helpers: the index lookup of a keyword, the parse of one bracketed
 * macro at the start of a text, and the clamping of a [SETSPEED] value to the speed range.
 */
#include "keyboard/core/MacrosUnit.h"

#include <gtest/gtest.h>

// Lookup ignores letter case; an unknown word and the empty string both give -1.
TEST(MacrosUnit, KeywordIndexes) {
    EXPECT_EQ(GetMacrosIndex(QStringLiteral("TX")), 1);
    EXPECT_EQ(GetMacrosIndex(QStringLiteral("SETSPEED")), 17);
    EXPECT_EQ(GetMacrosIndex(QStringLiteral("ALIGN")), 22);
    EXPECT_EQ(GetMacrosIndex(QStringLiteral("Custom")), -1);
    EXPECT_EQ(GetMacrosIndex(QStringLiteral("tx")), 1);
    EXPECT_EQ(GetMacrosIndex(QStringLiteral("SetSpeed")), 17);
    EXPECT_EQ(GetMacrosIndex(QStringLiteral("custom")), -1);
    EXPECT_EQ(GetMacrosIndex(QString()), -1);
}

// The inner brackets of "[A[B]C]D" are counted, so endPos 7 lands just past the outer closing
// bracket; a parameter keeps everything after the first colon, "120:5" included.
TEST(MacrosUnit, ParsesOneMacroAtTheStart) {
    const QString unset = QStringLiteral("unset");
    const struct {
        const char* text;
        bool keyword;
        int endPos;
        const char* cmd;
        const char* param;
    } cases[] = {
        {"[TX]", true, 4, "TX", ""},
        {"[RX:C]abc", true, 6, "RX", "C"},
        {"[SETSPEED:120:5]", true, 16, "SETSPEED", "120:5"},
        {"[A[B]C]D", false, 7, "A[B]C", ""},
        {"[]", false, 2, "", ""},
        {"[Custom]", false, 8, "Custom", ""},
        // Any letter case; a keyword comes back as the table spells it.
        {"[tx]", true, 4, "TX", ""},
        {"[Rx:c]", true, 6, "RX", "c"},
        {"[setSpeed:120]", true, 14, "SETSPEED", "120"},
        {"[myCall]", false, 8, "myCall", ""},
        {"[ TX]", false, 5, " TX", ""},
        {"[TX", false, 0, "unset", "unset"},    // unclosed: nothing but EndPos
        {"[[TX]", false, 0, "unset", "unset"},  // the inner bracket is nested
        {"X[TX]", false, -1, "unset", "unset"}, // not at the start: nothing set
        {"", false, -1, "unset", "unset"},
    };
    for (const auto& c : cases) {
        // The outputs are given known values before each call, so a case can tell an output the
        // parse left alone from one it wrote.
        int endPos = -1;
        QString cmd = unset, param = unset;
        EXPECT_EQ(ParseMacros(QString::fromUtf8(c.text), endPos, cmd, param), c.keyword) << c.text;
        EXPECT_EQ(endPos, c.endPos) << c.text;
        EXPECT_EQ(cmd, QString::fromUtf8(c.cmd)) << c.text;
        EXPECT_EQ(param, QString::fromUtf8(c.param)) << c.text;
    }
}

// Positive whole numbers are clamped to 30..800 (5 gives 30, 5000 gives 800); anything else, zero
// and negatives included, gives 0.
TEST(MacrosUnit, SpeedOfASetSpeedMacro) {
    const struct {
        const char* param;
        int speed;
    } cases[] = {
        {"120", 120}, {"5", 30},  {"5000", 800}, {"0", 0},
        {"-5", 0},    {"abc", 0}, {"12.5", 0},   {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacroSpeed(QString::fromUtf8(c.param)), c.speed) << c.param;
}
