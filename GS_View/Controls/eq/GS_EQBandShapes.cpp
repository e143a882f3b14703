/*
 * Adds one EQ band's response onto an array of n points by changing each point's y. addBandShape
 * picks among peak, band-pass, shelf and pass shapes. f places the band along the point indices, g
 * sets its depth, q sets its width or resonance, and every height is multiplied by s.scaleY. Every
 * write goes through shapeAddAt, which adds rather than overwrites and skips indices outside
 * 0..n-1. The scaled set sizes its spans from n (and, for peaks, scaleX). The other sets use fixed
 * counts such as 50 and 30, and the high shapes count back from point 100 or 101.
 */
#include "GS_View/Controls/eq/GS_EQBandShapes.h"

#include <algorithm>
#include <cmath>

namespace GS_EQBandShapes {

namespace {

constexpr float kShapePi = 3.1415927f;
constexpr float kShapeHalfPi = 1.5707964f;
// Far beyond any curve, and within int32 for every conversion below.
constexpr float kShapeIndexLimit = 1.0e6f;
// A step of a pass shape that writes nothing and does not advance its slope.
constexpr std::int32_t kShapeSkipStep = -1 - static_cast<std::int32_t>(kShapeIndexLimit) * 4;

// Conversion by truncation toward zero; a value that is no number becomes 0 and a huge one is
// limited, so no setting can make the conversion undefined.
std::int32_t shapeTrunc(float v)
{
    if (std::isnan(v)) return 0;
    // For example, -2.7 becomes -2 and 3e9 is limited to 1000000.
    return static_cast<std::int32_t>(std::clamp(v, -kShapeIndexLimit, kShapeIndexLimit));
}

// The result lies in 0..n inclusive, so n itself is allowed as an exclusive end.
std::int32_t shapeClampToCount(std::int32_t v, std::int32_t n) { return std::max(std::min(v, n), 0); }

bool isScaledSet(const Shaper& s) { return s.set == ShapeSet::kScaled; }

// Adds `delta` to point `i`. A point outside the curve is not written; the four-band set says
// so in the log.
void shapeAddAt(const Shaper& s, vec2* points, std::int32_t n, std::int32_t i, float delta)
{
    if (i < 0 || i >= n) {
        if (s.set == ShapeSet::kFourBand && s.outOfBounds != nullptr) s.outOfBounds->log("SETPOINT OUT OF BOUNDS");
        return;
    }
    points[i].y += delta;
}

// The rise from `lift` (t = 0) to P (t = 1) and the fall from P to 0 of the pass shapes.
float shapePassRise(float t, float lift, float p)
{
    // This cubic has no linear term, so the rise starts flat. At t = 1 it gives a3 - a2 + lift =
    // p.
    const float a3 = 1.5f * lift - 2 * p;
    const float a2 = 2.5f * lift - 3 * p;
    return ((a3 * t - a2) * t + 0) * t + lift;
}

float shapePassFall(float t, float lift, float p)
{
    // At t = 0 this gives p; at t = 1 it gives b3 - b2 - 0.5·lift + p = 0.
    const float b3 = p - 0.5f * lift;
    const float b2 = 2 * p - lift;
    return ((b3 * t - b2) * t - 0.5f * lift) * t + p;
}

// The Q of the pass shapes as a fraction, formed in double as the pictures were.
float shapePassResonance(float q) { return static_cast<float>(static_cast<double>(q) * 0.01); }

// Rise over [a, b) and fall over [b, c) of a pass shape, each only when it spans two points or
// more; `index` maps the step to the point written.
template <class Index, class Rise, class Fall>
void shapePassSlopes(const Shaper& s, vec2* points, std::int32_t n, std::int32_t a, std::int32_t b, std::int32_t c,
                     Index index, Rise rise, Fall fall)
{
    auto slope = [&](std::int32_t from, std::int32_t to, auto curve) {
        // With k = to - from steps, t runs 0, 1/k, … up to (k-1)/k and never reaches 1. A skipped
        // step does not advance t.
        if (to - from < 2) return;
        float t = 0;
        const float step = 1.0f / static_cast<float>(to - from);
        for (std::int32_t i = from; i < to; ++i) {
            const std::int32_t at = index(i);
            if (at == kShapeSkipStep) continue;
            shapeAddAt(s, points, n, at, curve(t) * s.scaleY);
            t += step;
        }
    };
    slope(a, b, rise);
    slope(b, c, fall);
}

}  // namespace

float polySine(float a)
{
    const float a2 = a * a;
    // An odd polynomial through a^11, with the sine series coefficients 1/6, 1/120, 1/5040 and
    // 1/362880.
    return a * (1 + a2 * (-0.16666667f + a2 * (0.008333334f + a2 * (-0.0001984127f + a2 * 0.0000027557319f))));
}

// t = 0 gives sine of -π/2 and so 0; t = 1 gives sine of π/2 and so 1, the full height at the
// centre.
float bell(float t) { return 0.5f + 0.5f * polySine(kShapePi * t * t - kShapeHalfPi); }

// The argument is π·u(u+2)/3 - π/2. This gives 1 at u = 1 and 0 at u = 0, and the ramp is steeper
// near u = 1.
float shelfRamp(float u) { return 0.5f + 0.5f * polySine((u * u + 2 * u) * kShapePi * 0.33333331f - kShapeHalfPi); }

void addPeakShape(const Shaper& s, vec2* points, std::int32_t n, float f, float g, float q)
{
    const std::int32_t c = shapeClampToCount(shapeTrunc(f), n);
    // Higher q narrows the peak. For the unscaled sets, q = 0 gives k = 1, h = 50 and d = 0.02; q
    // = 50 gives k = 4, h = 12 and d = 0.08.
    const float k = 1 + 0.06f * q;
    const std::int32_t h = isScaledSet(s) ? shapeTrunc(0.5f * static_cast<float>(n) / k) : shapeTrunc(50 / k);
    const float d = isScaledSet(s) ? 0.02f * k / s.scaleX : 0.02f * k;
    const float height = g * s.scaleY;
    float t = 1;
    // Right half: from the centre, t falls from 1 by d per point.
    for (std::int32_t i = c; i < std::min(c + h, n); ++i) {
        shapeAddAt(s, points, n, i, -height * bell(t));
        t -= d;
    }
    const std::int32_t start = c - h;
    // Left half: t rises toward the centre. When start is clipped below 0, t begins further along
    // so the curve stays aligned; with c = 5 and h = 12, point 0 starts at t = 7·0.08 = 0.56.
    t = start < 0 ? static_cast<float>(-start) * d : 0.0f;
    for (std::int32_t i = std::max(start, 0); i < c; ++i) {
        shapeAddAt(s, points, n, i, -height * bell(t));
        t += d;
    }
}

void addLowShelfShape(const Shaper& s, vec2* points, std::int32_t n, float f, float g, float q)
{
    const float r = 0.01f * q;
    // For example, q = 100 gives r = 1 and slope = 1/6; q = 0 gives slope = 1.
    const float slope = 1 / (1 + 5 * r * r);
    const float count = static_cast<float>(n);
    // Unscaled, with f = 40 and q = 0: e = 20 and length = 85. Points 0..19 get the full height,
    // and the ramp runs from point 20 until it is cut off at n.
    const std::int32_t e =
        isScaledSet(s) ? shapeTrunc((f - 5) + (-0.15f * count) * slope) : shapeTrunc((f - 5) + (-15.0f) * slope);
    const std::int32_t c = shapeClampToCount(e, n);
    const std::int32_t length = isScaledSet(s) ? shapeTrunc(0.8f * count * slope + 5) : shapeTrunc(80 * slope + 5);
    const std::int32_t end = std::min(c + length, n);
    const float height = g * s.scaleY;
    if (std::min(e, n) > 0)
        for (std::int32_t i = 0; i < c; ++i) shapeAddAt(s, points, n, i, -height);
    float u = 1;
    const float step = 1.0f / static_cast<float>(length);
    for (std::int32_t i = c; i < end; ++i) {
        shapeAddAt(s, points, n, i, -height * shelfRamp(u));
        u -= step;
    }
}

void addHighShelfShape(const Shaper& s, vec2* points, std::int32_t n, float f, float g, float q)
{
    const float r = 0.01f * q;
    const float slope = 1 / (1 + 5 * r * r);
    const float count = static_cast<float>(n);
    std::int32_t m = 0;
    std::int32_t length = 0;
    bool flat = false;
    if (isScaledSet(s)) {
        const std::int32_t e = std::max(shapeTrunc((f + 5) + 0.15f * count * slope), 0);
        m = std::max(n - e, 0);
        length = shapeTrunc(0.8f * count * slope + 5);
        flat = n - e > 0;
    } else {
        // The same shelf mirrored from the right, since index n - 1 - j counts from the last
        // point. With f = 60 and q = 0, e = 100 - 80 = 20: when n ≥ 20 the last 20 points are flat
        // and an 85-point ramp runs further left.
        const std::int32_t e = 100 - shapeTrunc(15 * slope + (f + 5));
        m = shapeClampToCount(e, n);
        length = shapeTrunc(80 * slope + 5);
        flat = std::min(e, n) > 0;
    }
    const std::int32_t end = std::min(m + length, n);
    const float height = g * s.scaleY;
    if (flat)
        for (std::int32_t j = 0; j < m; ++j) shapeAddAt(s, points, n, n - 1 - j, -height);
    float u = 1;
    const float step = 1.0f / static_cast<float>(length);
    for (std::int32_t j = m; j < end; ++j) {
        shapeAddAt(s, points, n, n - 1 - j, -height * shelfRamp(u));
        u -= step;
    }
}

void addLowPassShape(const Shaper& s, vec2* points, std::int32_t n, float f, float g, float q)
{
    const std::int32_t fi = shapeTrunc(f);
    const std::int32_t qi = shapeTrunc(0.26f * q);
    const float r = shapePassResonance(q);
    // With g = 0 and q = 0: lift = -48 and p = -42. For f = 50 and reach 30, points 0..19 hold
    // lift, points 20..49 rise to p, and points 50..79 fall toward 0. Points from c onward are not
    // touched.
    const float lift = -(g + 48);
    const float p = 6 + lift + (-24.0f) * r * r;
    const std::int32_t reach = isScaledSet(s) ? shapeTrunc(0.3f * static_cast<float>(n)) : 30;
    const std::int32_t a = shapeClampToCount(fi + qi - reach, n);
    const std::int32_t b = shapeClampToCount(fi, n);
    const std::int32_t c = shapeClampToCount(fi - qi + reach, n);
    for (std::int32_t i = 0; i < a; ++i) shapeAddAt(s, points, n, i, lift * s.scaleY);
    shapePassSlopes(
        s, points, n, a, b, c, [](std::int32_t i) { return i; }, [&](float t) { return shapePassRise(t, lift, p); },
        [&](float t) { return shapePassFall(t, lift, p); });
}

void addHighPassShape(const Shaper& s, vec2* points, std::int32_t n, float f, float g, float q)
{
    const std::int32_t fi = shapeTrunc(f);
    const std::int32_t qi = shapeTrunc(0.26f * q);
    const float r = shapePassResonance(q);
    const float lift = -(g + 48);
    const float p = 6 + lift + (-24.0f) * r * r;
    auto rise = [&](float t) { return shapePassRise(t, lift, p); };
    auto fall = [&](float t) { return shapePassFall(t, lift, p); };
    if (isScaledSet(s)) {
        // Step i is point n - i; step 0 would lie beyond the last point and is no step at all.
        const std::int32_t reach = shapeTrunc(0.3f * static_cast<float>(n));
        const std::int32_t d = shapeTrunc(static_cast<float>(n) - f);
        const std::int32_t a = shapeClampToCount(d - reach + qi, n);
        const std::int32_t b = shapeClampToCount(d, n);
        const std::int32_t c = shapeClampToCount(d + reach - qi, n);
        if (a >= 2)
            for (std::int32_t i = 1; i < a; ++i) shapeAddAt(s, points, n, n - i, lift * s.scaleY);
        shapePassSlopes(
            s, points, n, a, b, c, [n](std::int32_t i) { return i == 0 ? kShapeSkipStep : n - i; }, rise, fall);
        return;
    }
    // The six-band set writes one point further right; its step 0 falls beyond the curve.
    const std::int32_t last = s.set == ShapeSet::kSixBand ? 101 : 100;
    const std::int32_t a = shapeClampToCount(qi - fi + 70, n);
    const std::int32_t b = shapeClampToCount(100 - fi, n);
    const std::int32_t c = shapeClampToCount(130 - fi - qi, n);
    // The low-pass mirrored. With last = 100, f = 50 and q = 0: a = 20, so points 100..81 are
    // flat, points 80..51 rise, and points 50..21 fall.
    for (std::int32_t j = 0; j < a; ++j) shapeAddAt(s, points, n, last - j, lift);
    shapePassSlopes(
        s, points, n, a, b, c, [last](std::int32_t j) { return last - j; }, rise, fall);
}

void addBandPassShape(const Shaper& s, vec2* points, std::int32_t n, float f, float g, float q)
{
    const std::int32_t fi = shapeTrunc(f);
    const std::int32_t qi = shapeTrunc(0.24f * q);
    const float r = shapePassResonance(q);
    // With g = 0 and q = 0, p = -48. The rise is 3p·t² - 2p·t³, going from 0 to p, and the fall
    // mirrors it back to 0. It uses a 0.24 factor on q where the pass shapes use 0.26.
    const float p = (-24.0f) * r * r - (g + 48);
    const std::int32_t reach = isScaledSet(s) ? shapeTrunc(0.3f * static_cast<float>(n)) : 30;
    const std::int32_t a = shapeClampToCount(fi + qi - reach, n);
    const std::int32_t b = shapeClampToCount(fi, n);
    const std::int32_t c = shapeClampToCount(fi - qi + reach, n);
    shapePassSlopes(
        s, points, n, a, b, c, [](std::int32_t i) { return i; },
        [p](float t) { return ((-2 * p * t + 3 * p) * t + 0) * t; },
        [p](float t) { return ((2 * p * t - 3 * p) * t + 0) * t + p; });
}

void addBandShape(const Shaper& s, vec2* points, std::int32_t n, float f, float g, float q, std::int32_t type)
{
    // A type outside these cases adds nothing.
    switch (type) {
    case kPeak: addPeakShape(s, points, n, f, g, q); break;
    case kBandPass: addBandPassShape(s, points, n, f, g, q); break;
    case kLowShelf: addLowShelfShape(s, points, n, f, g, q); break;
    case kLowPass: addLowPassShape(s, points, n, f, g, q); break;
    case kHighShelf: addHighShelfShape(s, points, n, f, g, q); break;
    case kHighPass: addHighPassShape(s, points, n, f, g, q); break;
    default: break;
    }
}

}  // namespace GS_EQBandShapes
