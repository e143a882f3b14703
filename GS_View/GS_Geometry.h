#pragma once
// Points, rectangles and point lists of the editor's drawing.
//
// A point list is an array of vec2 whose sub-paths are separated by the break marker
// (-10000, -10000); fills close each sub-path implicitly.
//
// THREADS: any; plain values.

#include <cmath>

struct vec2 {
    float x = 0;
    float y = 0;

    constexpr vec2() = default;
    constexpr vec2(float px, float py) : x(px), y(py) {}

    constexpr vec2 operator+(const vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr vec2 operator-(const vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr vec2 operator*(float k) const { return {x * k, y * k}; }
    constexpr vec2 operator-() const { return {-x, -y}; }
    constexpr bool operator==(const vec2& o) const { return x == o.x && y == o.y; }
    float length() const { return std::sqrt(x * x + y * y); }
};

// x, y of the top-left corner, then width and height (model units, y down).
struct GS_Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The determinant of `a` and `b` (the z component of their cross product).
inline constexpr float cross(const vec2& a, const vec2& b) { return a.x * b.y - a.y * b.x; }

inline constexpr vec2 kPathBreak{-10000.0f, -10000.0f};

inline constexpr bool isPathBreak(const vec2& p) { return p.x == -10000.0f && p.y == -10000.0f; }

// A coordinate the rasteriser can convert to integers without undefined behaviour.
inline bool isDrawableCoordinate(float v) { return std::isfinite(v) && std::fabs(v) <= 1e6f; }
