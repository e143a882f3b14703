/*
 * Implements the operations on an MSEGEnvelope record: the default record, the segment counts and
 * Bézier shapes used for drawing, point insertion and removal that keep the loop indices on their
 * points, whole-record transforms, the packing of edit settings into editFlags, and one
 * process-wide clipboard. Each edit first checks isEditable, so a record whose count lies outside
 * 1 .. 32 is left unchanged. Insertion and removal call limitLoop before they shift loopStart and
 * loopEnd, so the shifts start from indices in 0 .. numSegments with loopEnd not below loopStart.
 */
#include "GS_View/Controls/curves/GS_MSEGEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The process's clipboard: zeroed and not filled at load, never cleared afterwards.
MSEGEnvelope envelopeClipboard;
bool clipboardFilled = false;

// Loop indices from outside may be anything: an edit starts from indices among the points.
void limitLoop(MSEGEnvelope& env)
{
    // The end is clamped against the already clamped start, which keeps the pair ordered: with 16
    // segments, loopStart 40 and loopEnd 3 both become 16.
    env.loopStart = std::clamp(env.loopStart, 0, env.numSegments);
    env.loopEnd = std::clamp(env.loopEnd, env.loopStart, env.numSegments);
}

// A snap setting as the flags hold it: a whole number of steps, 0 .. 127.
std::uint32_t snapBits(float snap)
{
    if (!(snap > 0)) return 0;
    // The cap keeps the value within the 7 bits that readEditFlags masks out: 3.9 gives 3 and
    // 200.5 gives 127.
    return static_cast<std::uint32_t>(std::min(127.0f, std::trunc(snap)));
}

template <typename Change>
void forEachPoint(MSEGEnvelope& env, Change&& change)
{
    if (!GS_MSEG::isEditable(env)) return;
    for (std::int32_t k = 0; k <= env.numSegments; ++k) change(env.points[k], k);
}

}  // namespace

MSEGEnvelope MSEGEnvelope::makeDefault()
{
    MSEGEnvelope env;
    env.numSegments = 16;
    env.loopStart = 4;
    env.loopEnd = 12;
    for (std::int32_t k = 0; k < kMaxSegments; ++k) env.points[k] = {static_cast<float>(k), 0.0f, 0.0f, -0.3f};
    return env;
}

namespace GS_MSEG {

std::int32_t effectiveSegments(const MSEGEnvelope& env)
{
    if (env.numSegments < 1) return 0;
    return env.numSegments > MSEGEnvelope::kMaxSegments ? MSEGEnvelope::kOversizedDrawnSegments : env.numSegments;
}

bool isEditable(const MSEGEnvelope& env)
{
    return env.numSegments >= 1 && env.numSegments <= MSEGEnvelope::kMaxSegments;
}

std::int32_t effectiveLoopIndex(const MSEGEnvelope& env, std::int32_t index)
{
    return std::clamp(index, 0, effectiveSegments(env));
}

std::array<vec2, 4> bezierBetween(vec2 p0, vec2 p1, float sCurve, float bend)
{
    // b1 and b2 sit on the thirds of the chord, which are the controls of a straight line; `late`
    // is the corner where the level changes at the segment's end, and `early` is the corner where
    // it changes at its start.
    const vec2 d = p1 - p0;
    const vec2 b1 = p0 + d * 0.33333f;
    const vec2 b2 = p0 + d * 0.66667f;
    const vec2 late{p1.x, p0.y};
    const vec2 early{p0.x, p1.y};
    vec2 c1 = b1;
    vec2 c2 = b2;
    // The shape value with the larger magnitude decides the form; on a tie the bend is used.
    if (std::fabs(sCurve) > std::fabs(bend)) {
        const float s = std::fabs(sCurve);
        const vec2 t1 = sCurve >= 0 ? early : late;
        const vec2 t2 = sCurve >= 0 ? late : early;
        c1 = b1 + (t1 - b1) * s;
        c2 = b2 + (t2 - b2) * s;
    } else {
        const float s = std::fabs(bend);
        const vec2 corner = bend >= 0 ? late : early;
        // The bend pulls both controls toward one corner by the same fraction: p0 (0, 0), p1 (3,
        // 3) and bend 0.5 give c1 of about (2, 0.5) and c2 of about (2.5, 1).
        c1 = b1 + (corner - b1) * s;
        c2 = b2 + (corner - b2) * s;
    }
    return {p0, c1, c2, p1};
}

std::array<vec2, 4> segmentCurve(const MSEGEnvelope& env, std::int32_t i)
{
    if (i < 0 || i >= effectiveSegments(env)) return {};
    const MSEGPoint& a = env.points[i];
    const MSEGPoint& b = env.points[i + 1];
    return bezierBetween({a.x, a.y}, {b.x, b.y}, a.sCurve, a.bend);
}

vec2 evaluateCurve(const std::array<vec2, 4>& c, float t)
{
    auto axis = [t](float p0, float p1, float p2, float p3) {
        // Converts the Bernstein control values to power-basis coefficients, which the next line
        // evaluates by Horner's rule; t 0 gives p0 and t 1 gives p0 + aa + bb + cc, which equals
        // p3.
        const float cc = 3 * (p1 - p0);
        const float bb = 3 * (p2 - p1) - cc;
        const float aa = (p3 - p0) - cc - bb;
        return ((aa * t + bb) * t + cc) * t + p0;
    };
    return {axis(c[0].x, c[1].x, c[2].x, c[3].x), axis(c[0].y, c[1].y, c[2].y, c[3].y)};
}

bool insertPoint(MSEGEnvelope& env, float x, float y)
{
    if (!isEditable(env) || env.numSegments >= MSEGEnvelope::kMaxSegments) return false;
    limitLoop(env);
    const std::int32_t n = env.numSegments;
    // Point 0 is never displaced, because the search starts at point 1; when no later point lies
    // right of x, k stays n + 1 and the new point is appended. With xs 0, 1, 2, 3 and x 1.5, k is
    // 2 and points 2 .. 3 move up one slot.
    std::int32_t k = n + 1;
    for (std::int32_t i = 0; i < n; ++i) {
        if (env.points[i + 1].x > x) {
            k = i + 1;
            break;
        }
    }
    std::memmove(&env.points[k + 1], &env.points[k], static_cast<std::size_t>(n + 1 - k) * sizeof(MSEGPoint));
    const MSEGPoint& before = env.points[k - 1];
    // The new point copies the sCurve and bend of the point before it, so the segment it starts
    // has the same shape values as the segment it splits.
    env.points[k] = {x, y, before.sCurve, before.bend};
    if (k <= env.loopStart) ++env.loopStart;
    if (k <= env.loopEnd) ++env.loopEnd;
    ++env.numSegments;
    return true;
}

void removePoint(MSEGEnvelope& env, std::int32_t k)
{
    if (!isEditable(env) || k < 1 || k > env.numSegments) return;
    limitLoop(env);
    const std::int32_t n = env.numSegments;
    const MSEGPoint removed = env.points[k];
    std::memmove(&env.points[k], &env.points[k + 1], static_cast<std::size_t>(n - k) * sizeof(MSEGPoint));
    // The removed point is parked in slot n, which lies outside the record once the count drops.
    env.points[n] = removed;
    // A loopStart on the removed point stays where it is and so now marks the point that followed.
    // A loopEnd there drops to the point before; if both were on k, the check below brings them
    // together at k - 1.
    if (k < env.loopStart) --env.loopStart;
    if (k <= env.loopEnd) --env.loopEnd;
    if (env.loopEnd < env.loopStart) env.loopStart = env.loopEnd;
    --env.numSegments;
}

void setLoopStart(MSEGEnvelope& env, std::int32_t k)
{
    if (isEditable(env)) env.loopStart = std::clamp(k, 0, env.numSegments);
}

void setLoopEnd(MSEGEnvelope& env, std::int32_t k)
{
    if (isEditable(env)) env.loopEnd = std::clamp(k, 0, env.numSegments);
}

void halfSize(MSEGEnvelope& env)
{
    forEachPoint(env, [](MSEGPoint& p, std::int32_t) { p.x *= 0.5f; });
}

void doubleSize(MSEGEnvelope& env)
{
    forEachPoint(env, [](MSEGPoint& p, std::int32_t) { p.x *= 2.0f; });
}

void upsideDown(MSEGEnvelope& env)
{
    forEachPoint(env, [](MSEGPoint& p, std::int32_t) { p.y = 1.0f - p.y; });
}

void unitSpacing(MSEGEnvelope& env)
{
    forEachPoint(env, [](MSEGPoint& p, std::int32_t k) { p.x = static_cast<float>(k); });
}

bool evenSpacing(MSEGEnvelope& env)
{
    if (!isEditable(env) || env.numSegments < 2) return false;
    // The step is the last point's x divided by the segment count: a last x of 12 over 4 segments
    // gives 0, 3, 6, 9, 12, up to float rounding in the running sum.
    const float step = env.points[env.numSegments].x / static_cast<float>(env.numSegments);
    float x = 0;
    for (std::int32_t k = 0; k <= env.numSegments; ++k) {
        env.points[k].x = x;
        x += step;
    }
    return true;
}

void quantiseToSnap(MSEGEnvelope& env, float unitSnap, float valueSnap)
{
    forEachPoint(env, [unitSnap, valueSnap](MSEGPoint& p, std::int32_t) {
        // Rounds to a multiple of 1 / snap by truncating value × snap + 0.5, then clamps x to 0 ..
        // 128 and y to 0 .. 1. A unit snap of 4 turns x 2.3 into 2.25, and a value snap of 10
        // turns y 0.57 into 0.6.
        if (unitSnap > 0) p.x = std::min(128.0f, std::max(0.0f, std::trunc(p.x * unitSnap + 0.5f) / unitSnap));
        if (valueSnap > 0) p.y = std::min(1.0f, std::max(0.0f, std::trunc(p.y * valueSnap + 0.5f) / valueSnap));
    });
}

void straightenSegment(MSEGEnvelope& env, std::int32_t i)
{
    if (!isEditable(env) || i < 0 || i >= env.numSegments) return;
    env.points[i].sCurve = 0;
    env.points[i].bend = 0;
}

void straightenAll(MSEGEnvelope& env)
{
    if (!isEditable(env)) return;
    for (std::int32_t i = 0; i < env.numSegments; ++i) straightenSegment(env, i);
}

void writeEditFlags(MSEGEnvelope& env, std::int32_t editMode, float unitSnap, float valueSnap)
{
    const auto mode = static_cast<std::uint32_t>(std::clamp(editMode, 0, 7));
    // The mode, clamped to 0 .. 7, takes bits 0-2, the unit snap starts at bit 8 and the value
    // snap at bit 16: mode 1, unit snap 4 and value snap 10 give 1 + 1024 + 655360 = 656385.
    env.editFlags = mode + snapBits(unitSnap) * 256u + snapBits(valueSnap) * 65536u;
}

EditSettings readEditFlags(const MSEGEnvelope& env)
{
    EditSettings s;
    // Reading caps the mode at 2, so a stored 5 reads back as 2.
    s.editMode = static_cast<std::int32_t>(std::min(env.editFlags & 7u, 2u));
    s.unitSnap = static_cast<float>((env.editFlags >> 8) & 0x7Fu);
    s.valueSnap = static_cast<float>((env.editFlags >> 16) & 0x7Fu);
    return s;
}

void copyToClipboard(const MSEGEnvelope& env)
{
    envelopeClipboard = env;
    clipboardFilled = true;
}

void pasteFromClipboard(MSEGEnvelope& env) { env = envelopeClipboard; }

bool isClipboardFilled() { return clipboardFilled; }

}  // namespace GS_MSEG
