#include "GS_View/Controls/curves/GS_SplineBezier.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSolveTolerance = 0.001f;
constexpr std::int32_t kBisectionSteps = 40;

float bezierX(float x0, float x1, float x2, float x3, float t)
{
    return x0 + 3 * t * (x1 - x0) + 3 * t * t * (x0 - 2 * x1 + x2) + t * t * t * (3 * x1 - x0 - 3 * x2 + x3);
}

// x(t) = x on 0 .. 1 by halving, for a segment whose x runs one way; an x outside the
// segment's span gets the nearer end.
float bisect(float x0, float x1, float x2, float x3, float x)
{
    const bool rising = x3 >= x0;
    float lo = 0;
    float hi = 1;
    for (std::int32_t i = 0; i < kBisectionSteps; ++i) {
        const float mid = 0.5f * (lo + hi);
        const float f = bezierX(x0, x1, x2, x3, mid) - x;
        if (std::fabs(f) < kSolveTolerance) return mid;
        if ((f < 0) == rising) lo = mid;
        else hi = mid;
    }
    return 0.5f * (lo + hi);
}

}  // namespace

vec2 bezierPoint(const GS_BezierSegment& s, float t)
{
    const float u = 1 - t;
    const float a = u * u * u;
    const float b = 3 * u * u * t;
    const float c = 3 * u * t * t;
    const float d = t * t * t;
    return {a * s.p0.x + b * s.c1.x + c * s.c2.x + d * s.p3.x, a * s.p0.y + b * s.c1.y + c * s.c2.y + d * s.p3.y};
}

float solveBezierT(const GS_BezierSegment& s, float x, float guess, std::int32_t* iterations)
{
    const float x0 = s.p0.x;
    const float x1 = s.c1.x;
    const float x2 = s.c2.x;
    const float x3 = s.p3.x;
    if (x == x0) return 0;
    if (x == x3) return 1;
    if (x3 == x0) return 0;
    float t = guess > 0 ? guess : (x - x0) / (x3 - x0);
    // Newton runs unclamped: for the rising segments of the editors it comes back into 0 .. 1
    // by itself, and the number of steps it takes is part of the editors' self-test log.
    std::int32_t stoppedAt = kBezierNewtonSteps + 1;
    for (std::int32_t step = 1; step <= kBezierNewtonSteps && std::isfinite(t); ++step) {
        const float f = bezierX(x0, x1, x2, x3, t) - x;
        if (std::fabs(f) < kSolveTolerance) {
            stoppedAt = step;
            break;
        }
        const float slope = 3 * (x1 - x0) + 6 * t * (x0 - 2 * x1 + x2) + 3 * t * t * (3 * x1 - x0 - 3 * x2 + x3);
        if (slope == 0) break;
        t -= f / slope;
    }
    if (iterations != nullptr) *iterations = stoppedAt;
    if (stoppedAt <= kBezierNewtonSteps && t >= 0 && t <= 1) return t;
    return bisect(x0, x1, x2, x3, x);
}
