/*
 * Trims C-locale white space and writes decimal numbers padded with zeros; the fixed-width form
 * pads through ZeroPadded, then cuts the result.
 */
#include "Utils/TextForms.h"

#include <algorithm>

std::string_view TrimSpaces(std::string_view text) {
    constexpr std::string_view spaces = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    // A non-space was found, so find_last_not_of also finds one: "  ab " gives first 2, last 3 and
    // length 2.
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

std::string ZeroPadded(std::int64_t Value, int Width) {
    std::string text = std::to_string(Value);
    if (static_cast<int>(text.size()) < Width)
        text.insert(0, static_cast<std::size_t>(Width) - text.size(), '0');
    return text;
}

std::string ZeroPaddedFixed(std::int64_t Value, int Width) {
    std::string text = ZeroPadded(Value, Width);
    // Width 3 turns "12345" into "123"; a negative Width is taken as 0.
    text.resize(std::min(text.size(), static_cast<std::size_t>(std::max(Width, 0))));
    return text;
}
