#pragma once
// The Morse tables: element strings ('.' dot, '-' dash) for the printable
// characters '!' to 'Z' and for the Cyrillic capitals of Windows-1251, indexed
// by the byte value. An empty entry means nothing is keyed for the character.

#include <array>
#include <string>
#include <string_view>

// A constant table indexed by the byte values First to Last.
template <unsigned char First, unsigned char Last> struct TMorseTable {
    std::array<std::string_view, Last - First + 1> entries;

    static constexpr bool Contains(unsigned char c) { return c >= First && c <= Last; }
    constexpr std::string_view operator[](unsigned char c) const { return entries[c - First]; }
};

// '!' (33) to 'Z' (90).
extern const TMorseTable<33, 90> code;
// 'А' (192) to 'Я' (223) in Windows-1251.
extern const TMorseTable<192, 223> code_rus;

// The elements of one Windows-1251 character. ' ' and '_' come back as they
// are (word pause and silent dot); small Latin and Cyrillic letters are keyed
// as their capitals whatever the locale; anything without an entry gives "".
std::string CharToCode(char C);
