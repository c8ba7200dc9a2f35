#pragma once
// Rectangles and points as the settings file stores them: four and two 32-bit
// signed fields, a rectangle by its edges (Right and Bottom are edges, not sizes).

#include <cstdint>

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    bool operator==(const TRect&) const = default;
};

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    bool operator==(const TPoint&) const = default;
};
