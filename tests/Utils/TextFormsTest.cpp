/*
 * Checks the text helpers against fixed inputs: trimming that tells blanks from C white space,
 * number parsing that accepts only a whole text, and zero padding to a width.
 */
#include "Utils/TextForms.h"

#include <gtest/gtest.h>

using namespace std::string_view_literals;

// TrimBlanks strips control characters such as \x01 and \x1f along with space but keeps DEL.
// TrimSpaces strips only the C white-space set, so \x01 survives it.
TEST(TextForms, BlanksAreControlCharactersAndSpaceSpacesOnlyCWhiteSpace) {
    EXPECT_EQ(TrimBlanks("\x01\t a b \x1f\r\n"sv), "a b"sv);
    EXPECT_EQ(TrimBlanks(u" \x7f a \x7f "sv), u"\x7f a \x7f"sv); // DEL is no blank
    EXPECT_EQ(TrimBlanks(" \t "sv), ""sv);
    EXPECT_EQ(TrimSpaces("\x01 ttyUSB0 \x01"sv), "\x01 ttyUSB0 \x01"sv);
    EXPECT_EQ(TrimSpaces(" \t\v\f ttyUSB0\r\n"sv), "ttyUSB0"sv);
    EXPECT_EQ(TrimSpaces(" \r\n"sv), ""sv);
}

TEST(TextForms, ParseNumberTakesTheWholeTextOrNothing) {
    EXPECT_EQ(ParseNumber<int>("-42"), -42);
    EXPECT_EQ(ParseNumber<std::uint32_t>("4294967295"), 4294967295u);
    EXPECT_EQ(ParseNumber<double>("1.5e3"), 1500.0);
    // Each rejected text has something besides the number: nothing at all, a space, a plus sign, a
    // trailing letter, or text left over after the 0 of 0x10.
    for (const char* bad : {"", " 1", "1 ", "+1", "1x", "0x10"})
        EXPECT_FALSE(ParseNumber<int>(bad).has_value()) << '"' << bad << '"';
    EXPECT_FALSE(ParseNumber<std::uint32_t>("4294967296").has_value());
    EXPECT_FALSE(ParseNumber<std::uint32_t>("-1").has_value());
}

TEST(TextForms, ZeroPaddedFillsToTheWidthAndKeepsLongerNumbersWhole) {
    EXPECT_EQ(ZeroPadded(7, 4), "0007");
    EXPECT_EQ(ZeroPadded(12345, 4), "12345");
    // Width 0 still yields the single digit.
    EXPECT_EQ(ZeroPadded(0, 0), "0");
}
