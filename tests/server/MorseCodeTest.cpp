/*
 * Checks CharToCode, which turns one byte into its dot-dash string: Latin letters match in either
 * case, '$' and '*' share a code, space and underscore map to themselves, and unmapped bytes give
 * an empty string. High bytes are checked in upper- and lower-case pairs.
 */
#include "server/MorseCode.h"

#include <gtest/gtest.h>

TEST(MorseCode, CharToCode) {
    const struct {
        char c;
        const char* elements;
    } cases[] = {
        {'A', ".-"},       {'a', ".-"},
        {'z', "--.."},     {'5', "....."},
        {'0', "-----"},    {'!', ".-..."},
        {'*', "...-.-"},   {'$', "...-.-"},
        {',', "--....--"}, {'-', "-......-"},
        {'@', ".-.-"},     {'?', "..--.."},
        {'"', ""},         {':', ""},
        {'[', ""},         {'~', ""},
        {'\x14', ""},      {'_', "_"},
        {' ', " "},        {'\xC0', ".-"},           // А
        {'\xE0', ".-"},    /* а */ {'\xDF', ".-.-"}, /* Я */
        {'\xFF', ".-.-"},  /* я */ {'\xDA', ""},     /* Ъ */
        {'\xFA', ""},      /* ъ */ {'\xB8', ""},     /* ё */
        {'\xD7', "---."},                            /* Ч */
    };
    // The byte is printed as an unsigned number, so failures on high bytes stay readable.
    for (const auto& c : cases)
        EXPECT_EQ(CharToCode(c.c), c.elements) << "byte " << int(static_cast<unsigned char>(c.c));
}
