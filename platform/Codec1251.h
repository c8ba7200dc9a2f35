#pragma once
// Windows-1251 is the one 8-bit code page on the wire (the named channel and
// the character buffer), whatever the locale: the Morse tables are indexed by
// its bytes. Characters it cannot carry are dropped, never replaced by '?',
// which would key as a question mark.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of a Windows-1251 byte; 0 for the one unassigned byte (0x98).
char32_t cp1251ToUnicode(unsigned char byte);

// The Windows-1251 byte of a code point, or nothing when the code page lacks it.
std::optional<unsigned char> unicodeToCp1251(char32_t codePoint);

// UTF-8 to Windows-1251; unmappable characters and malformed UTF-8 are dropped.
std::string utf8ToCp1251(std::string_view utf8);

// Windows-1251 to UTF-8 (the unassigned byte is dropped).
std::string cp1251ToUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// The length of the longest start of the UTF-8 text that has at most `most`
// bytes and ends between two characters (for cutting a long text).
std::size_t utf8CutLength(std::string_view text, std::size_t most);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

} // namespace platform
