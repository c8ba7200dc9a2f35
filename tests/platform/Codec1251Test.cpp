/*
 * Checks conversion between UTF-8 and code page 1251 in both directions. Mixed text survives a
 * round trip, and characters the page lacks or malformed bytes are dropped. Each assigned byte
 * maps back to itself, UTF-8 validity is judged, and cuts fall only on character boundaries.
 */
#include "platform/Codec1251.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Codec1251, RoundTripsLatinAndCyrillic) {
    const std::string text = "CQ DE UA3ABC Привет Ёё №";
    const std::string bytes = utf8ToCp1251(text);
    // The text has 24 characters and each becomes one byte. So index 13 is the first letter after
    // the 13 Latin characters and spaces, and index 23 is the last character.
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 0xCF); // П
    EXPECT_EQ(static_cast<unsigned char>(bytes[23]), 0xB9); // №
    EXPECT_EQ(cp1251ToUtf8(bytes), text);
}

TEST(Codec1251, DropsWhatTheCodePageCannotCarry) {
    // A CJK character, an emoji and a malformed byte vanish; nothing becomes '?'.
    EXPECT_EQ(utf8ToCp1251("A\xE4\xB8\xAD"
                           "B\xF0\x9F\x98\x80"
                           "C\xFF"
                           "D"),
              "ABCD");
    EXPECT_EQ(cp1251ToUtf8("\x98"), "");
}

TEST(Codec1251, EveryAssignedByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = cp1251ToUnicode(static_cast<unsigned char>(b));
        if (cp == 0)
            continue;
        ASSERT_EQ(unicodeToCp1251(cp), static_cast<unsigned char>(b)) << b;
    }
}

TEST(Codec1251, RecognisesValidUtf8) {
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xD0\x9F", true},
        {"\xCF\xF0\xE8", false},
        {"\xC0\x80", false},
        {"\xED\xA0\x80", false},
        {"\xE2\x82", false},
        {"\xF0\x9F\x98\x80", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Codec1251, ACutNeverSplitsACharacter) {
    // "ab", then "П" (two bytes), then "😀" (four bytes).
    const std::string text = "ab\xD0\x9F\xF0\x9F\x98\x80";
    const struct {
        std::size_t most;
        std::size_t length;
    } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {7, 4}, {8, 8}, {100, 8}};
    // Worked cases: a limit of 3 gives 2, because a third byte would be half of the two-byte
    // letter. Limits 5 to 7 give 4, because the four-byte character fits only at 8.
    for (const auto& c : cases)
        EXPECT_EQ(utf8CutLength(text, c.most), c.length) << c.most;
}
