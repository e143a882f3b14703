#pragma once
// A control's value as a whole number of 32 bits, truncated toward zero, and as the share a
// frame is drawn from. Values from the engine or a script may be anything: one that is not a
// number (or infinite) becomes 0 and one beyond the integers the nearest end, instead of an
// undefined conversion. Beside them, shares of spans that may be empty.
//
// THREADS: any (pure functions).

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

// offset / span as a share of a span that a script or a parameter record may make empty (a pad
// no wider than its inset, a parameter whose minimum equals its maximum): an empty, negative
// or non-finite span gives 0, so that no value that is no number reaches the engine.
inline float spanFraction(float offset, float span)
{
    if (!(span > 0) || !std::isfinite(span)) return 0.0f;
    const float f = offset / span;
    return std::isfinite(f) ? f : 0.0f;
}

// A value to draw a frame from: one that is not a number, or infinite, draws as 0.
inline float frameValue(float v) { return std::isfinite(v) ? v : 0.0f; }
