#pragma once
// The cubic Bézier segment of the two spline wave editors, its evaluation and the solver for
// the parameter t at which the segment reaches a given x.
//
// The solver runs Newton's method from a start value and is guarded so that every answer is a
// finite t in 0 .. 1: a segment whose ends share x answers 0, a step with no slope ends the
// Newton run, and a run that does not settle (or leaves the numbers) is finished by bisection
// on 0 .. 1, which holds for every segment the editors make, since their x grows with t.
//
// THREADS: any (pure functions).

#include "GS_View/GS_Geometry.h"

#include <cstdint>

// Start point, first control point, second control point, end point.
struct GS_BezierSegment {
    vec2 p0;
    vec2 c1;
    vec2 c2;
    vec2 p3;
};

// a at t 0, b at t 1.
inline vec2 bezierLerp(const vec2& a, const vec2& b, float t) { return a * (1 - t) + b * t; }

// The point of the segment at t.
vec2 bezierPoint(const GS_BezierSegment& s, float t);

// Newton steps before the solver gives up and bisects.
inline constexpr std::int32_t kBezierNewtonSteps = 20;

// The t at which the segment's x equals `x` (within 0.001 in the segment's units). `guess` > 0
// is the start value, anything else asks for the linear one. Exactly 0 and 1 at the ends' x.
// `iterations`, when given, receives the number of the Newton step in which the run stopped
// (1 .. 20, or 21 when it did not settle); it is left alone for an answer at an end.
float solveBezierT(const GS_BezierSegment& s, float x, float guess, std::int32_t* iterations = nullptr);
