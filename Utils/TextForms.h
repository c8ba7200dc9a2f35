#pragma once
// Text forms of the Qt-free core: trimming, whole-text numbers and zero-padded
// numbers. Keymoxd uses them on UTF-8 text; the QString forms of ComponentsUtil
// call them on UTF-16 code units.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// A blank is any character up to and including the space: the control
// characters and ' '.
template <class Char> constexpr bool IsBlank(Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c) <= 0x20;
}

// Text without the blanks before and after it.
template <class Char> std::basic_string_view<Char> TrimBlanks(std::basic_string_view<Char> text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Text without the white space of the C locale (space, \t, \n, \v, \f, \r)
// before and after it: the rule of hand-edited settings files, where other
// control characters are part of a value.
std::string_view TrimSpaces(std::string_view text);

// The whole text as a number of type T (an integer in decimal digits with an
// optional '-', or a floating value in fixed or scientific form); nothing when
// anything else is there, blanks and a '+' included, or the value does not fit.
template <class T> std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Value's decimal text with '0's put before it up to Width characters; a
// longer text is kept whole.
std::string ZeroPadded(std::int64_t Value, int Width);
// The same, cut to its first Width characters (none for a Width below 1): a
// field of fixed width.
std::string ZeroPaddedFixed(std::int64_t Value, int Width);
