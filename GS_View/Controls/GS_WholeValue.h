#pragma once
// A control's value as a whole number of 32 bits, truncated toward zero, and as the share a
// frame is drawn from. Values from the engine or a script may be anything: one that is not a
// number (or infinite) becomes 0 and one beyond the integers the nearest end, instead of an
// undefined conversion.

#include <cmath>
#include <cstdint>
#include <limits>

inline std::int32_t wholeValue(float v)
{
    if (!std::isfinite(v)) return 0;
    const float t = std::trunc(v);
    if (t <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (t >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
}

// A value to draw a frame from: one that is not a number, or infinite, draws as 0.
inline float frameValue(float v) { return std::isfinite(v) ? v : 0.0f; }
