/*
 * Computes, paints and shades patch cables. computeWireCurve turns two endpoints into a sampled
 * quadratic curve thinned by optimizePath. paintWire picks its drawing from the global weight and
 * transparency: a filled outline (natural), one stroked polyline (line, hair) or colour-graded
 * bands (thick, slim), limited to the span near the dirty rectangle. paintWireUsingFillPath fills
 * outlines from buildOutlinePath, either as three flat layers plus a stroke or as one layer
 * coloured per pixel by WireShader, the form the background worker renders. The edge and centre
 * colours are process-wide statics that paintWire rewrites on each call.
 */
#include "GS_View/Controls/wires/GS_WirePainting.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_PathGeometry.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Positions match the weight values used below: 0 thick, 1 slim, 2 line (kWeightLine), 3 hair
// (kWeightHair), then natural. The empty last entries fall outside the option counts that the
// preference records are given.
const FixedString32 kWireWeightNames[6] = {FixedString32("thick"), FixedString32("slim"), FixedString32("line"),
                                           FixedString32("hair"),  FixedString32("natural"), FixedString32("")};
const FixedString32 kWireTransparencyNames[5] = {FixedString32("solid"), FixedString32("see thru"),
                                                 FixedString32("x-ray"), FixedString32("ghosted"), FixedString32("")};

// Both default to index 1, "slim" and "see thru", the same as the preferences' defaults. paintWire
// reads these on every call.
std::int32_t currentWireWeight = 1;
std::int32_t currentWireTransparency = 1;
WireShading wireShading;

namespace {

constexpr std::int32_t kWeightLine = 2;
constexpr std::int32_t kWeightHair = 3;
constexpr std::int32_t kTransparencySolid = 0;

PreferenceRecord wirePreference(const char* key, const char* defaultValue, const FixedString32* options,
                                std::int32_t optionCount)
{
    // Value-initialisation zeroes every field, and strncpy copies at most size − 1 bytes, so a key
    // that is too long is cut short but stays terminated.
    PreferenceRecord r{};
    std::strncpy(r.group, "Wire In", sizeof r.group - 1);
    std::strncpy(r.key, key, sizeof r.key - 1);
    std::strncpy(r.defaultValue, defaultValue, sizeof r.defaultValue - 1);
    r.id = 1;
    r.scope = 1;
    r.flag = 1;
    r.options = options;
    r.optionCount = optionCount;
    return r;
}

vec2 lerp(const vec2& a, const vec2& b, float t) { return a + (b - a) * t; }

float dot(const vec2& a, const vec2& b) { return a.x * b.x + a.y * b.y; }

// The unit vector along `v`; the zero vector stays zero.
vec2 normalised(const vec2& v)
{
    const float length = v.length();
    return length > 0 ? v * (1.0f / length) : vec2{};
}

}  // namespace

// The look is built by value, so a queued job keeps the settings of the moment it was made.
WireLook currentWireLook() { return WireLook{currentWireTransparency, wireShading}; }

// Transparency 0 (solid), and any value outside 1 to 3, paints opaque.
float wireTransparencyAlpha(std::int32_t transparency)
{
    switch (transparency) {
    case 1: return 0.5f;
    case 2: return 0.35f;
    case 3: return 0.2f;
    default: return 1.0f;
    }
}

float wireWidthOfWeight(std::int32_t weight)
{
    switch (weight) {
    case 1: return 7.0f;
    case 2: return 3.0f;
    case 3: return 1.0f;
    case kWireWeightNatural: return 3.0f;
    default: return 9.0f;
    }
}

const PreferenceRecord& wireWeightPreference()
{
    // Built once, on the first call. The count 5 offers thick to natural and leaves out the empty
    // entry.
    static const PreferenceRecord record = wirePreference("WireWeight", "slim", kWireWeightNames, 5);
    return record;
}

const PreferenceRecord& wireTransparencyPreference()
{
    static const PreferenceRecord record = wirePreference("WireTransparency", "see thru", kWireTransparencyNames, 4);
    return record;
}

GS_Colour* wireEdgeColour()
{
    // Every caller shares this one object. paintWire overwrites its alpha, so later paints see
    // whatever the last paintWire left in it.
    static GS_Colour colour(nullptr, "Wire1", 0x000000FFu);
    return &colour;
}

GS_Colour* wireCentreColour()
{
    // Shared in the same way; paintWire copies the cable's colour into it, and the fill path falls
    // back to it when given no colour.
    static GS_Colour colour(nullptr, "Wire2", 0x808080FFu);
    return &colour;
}

// --- geometry ------------------------------------------------------------------------------------

void computeWireCurve(vec2* out, vec2 from, vec2 to, std::int32_t& count)
{
    // The curve always runs from the upper endpoint to the lower one, so swapping `from` and `to`
    // gives the same points.
    const bool fromIsTop = from.y < to.y;
    const vec2 top = fromIsTop ? from : to;
    const vec2 bottom = fromIsTop ? to : from;
    const float dist = (bottom - top).length();
    // A distance beyond what a float index holds (or not finite) still gives 64 points.
    const float wanted = std::isfinite(dist) ? std::min(dist * 0.1f, static_cast<float>(kMaxCurvePoints)) : kMaxCurvePoints;
    // About one sample per 10 px of distance, clamped to 16 to kMaxCurvePoints: a distance of 300
    // gives 30 samples, and 50 gives 16. Since n ≥ 16, n − 1 is never zero below.
    const std::int32_t n = std::clamp(static_cast<std::int32_t>(wanted), 16, kMaxCurvePoints);
    const float step = 1.0f / static_cast<float>(n - 1);
    // optimizePath reads the element after the last point as its successor.
    vec2 curve[kMaxCurvePoints + 1];
    // Vertical endpoints give a straight line. Otherwise a quadratic Bézier sags through a control
    // point midway across and 60 px below the lower end, capped at top.y + dist. For top (0, 0)
    // and bottom (100, 0), the control is (50, 60) and the midpoint is (50, 30).
    if (top.x == bottom.x) {
        for (std::int32_t i = 0; i < n; ++i) curve[i] = top + (bottom - top) * (static_cast<float>(i) * step);
    } else {
        const vec2 control{(top.x + bottom.x) * 0.5f, std::min(bottom.y + 60.0f, top.y + dist)};
        float t = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            curve[i] = lerp(lerp(top, control, t), lerp(control, bottom, t), t);
            // t grows by repeated addition, so the last sample may miss t = 1 by float rounding;
            // the duplicate below repeats that sample.
            t += step;
        }
    }
    // The sentinel successor that optimizePath reads past the last point.
    curve[n] = curve[n - 1];
    // `out` must hold kMaxCurvePoints points: count never exceeds n.
    count = optimizePath(curve, n, 0.5f, 0.2f);
    std::copy(curve, curve + count, out);
}

bool findWireSpanInRect(const GS_Rect& rect, const vec2* points, std::int32_t count, std::int32_t& first,
                        std::int32_t& last)
{
    if (points == nullptr || count < 2) return false;
    // Segments count as near when their bounding box meets the rectangle grown by 20 px on every
    // side.
    const float left = rect.x - 20, top = rect.y - 20;
    const float right = rect.x + rect.width + 20, bottom = rect.y + rect.height + 20;
    const auto near = [&](std::int32_t i) {
        const vec2& a = points[i];
        const vec2& b = points[i + 1];
        return std::max(a.x, b.x) >= left && std::min(a.x, b.x) <= right && std::max(a.y, b.y) >= top &&
               std::min(a.y, b.y) <= bottom;
    };
    std::int32_t firstNear = -1;
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        if (!near(i)) continue;
        if (firstNear < 0) firstNear = i;
        last = i + 1;
    }
    if (firstNear < 0) return false;
    // The span is widened by one point at each end where possible, so paintBands has neighbours
    // for its normals. With 10 points and near segments 3 to 5, first becomes 2 and last 7.
    // `first` and `last` are written only when the answer is true.
    first = firstNear > 0 ? firstNear - 1 : 0;
    if (last < count - 1) ++last;
    return true;
}

void drawWireSocket(GS_Context* context, const GS_Rect& bounds, GS_Graphic* plug, GS_Colour* ring, GS_Colour* inner)
{
    if (context == nullptr) return;
    // The layers go plug, then ring fill over the whole bounds, then an inner 1 px stroke inset by
    // half a pixel so that it covers whole pixels inside the bounds. A null layer is skipped.
    if (plug != nullptr) plug->drawSimple(context, bounds, 1.0f);
    if (ring != nullptr) {
        context->setColour(ring);
        context->fillRect(bounds);
    }
    if (inner != nullptr) {
        context->setColour(inner);
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1.0f);
    }
}

GS_Rect wirePointsBox(const vec2* points, std::int32_t count, float margin)
{
    // Needs count ≥ 1 and non-null points: points[0] seeds the box.
    float left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (std::int32_t i = 1; i < count; ++i) {
        left = std::min(left, points[i].x);
        top = std::min(top, points[i].y);
        right = std::max(right, points[i].x);
        bottom = std::max(bottom, points[i].y);
    }
    return {std::floor(left) - margin, std::floor(top) - margin, std::ceil(right - left) + 2 * margin,
            std::ceil(bottom - top) + 2 * margin};
}

// --- painting on the editor thread ---------------------------------------------------------------

namespace {

// The colour-graded bands: `passes` parallel one-pixel lines across the cable, the middle one
// in "Wire2", the outer ones approaching "Wire1"; end caps only at the cable's true ends.
void paintBands(GS_Context* context, const vec2* points, std::int32_t count, std::int32_t first, std::int32_t last,
                float width, float lineWidth)
{
    const GS_Colour* centre = wireCentreColour();
    const GS_Colour* edge = wireEdgeColour();
    const float half = 0.5f * width;
    // The width is 7 or 9 here, so there are 7 or 9 passes, within the 16-entry arrays.
    const std::int32_t passes = static_cast<std::int32_t>(width);
    float passT[16];
    float passColour[16][4];
    {
        // Passes sit at t = (k + 0.5) / width across the cable. For width 7, t runs 1/14, 3/14, …,
        // 13/14, and mix = |2t − 1| is 0 for the middle pass (pure "Wire2") and 6/7 for the outer
        // ones.
        float t = 0.5f / width;
        for (std::int32_t k = 0; k < passes; ++k) {
            passT[k] = t;
            const float mix = std::fabs(2 * t - 1);
            passColour[k][0] = centre->getRed() + (edge->getRed() - centre->getRed()) * mix;
            passColour[k][1] = centre->getGreen() + (edge->getGreen() - centre->getGreen()) * mix;
            passColour[k][2] = centre->getBlue() + (edge->getBlue() - centre->getBlue()) * mix;
            passColour[k][3] = centre->getAlpha() + (edge->getAlpha() - centre->getAlpha()) * mix;
            t += 1.0f / width;
        }
    }
    const auto setPass = [&](std::int32_t k) {
        context->setColourRGBA(passColour[k][0], passColour[k][1], passColour[k][2], passColour[k][3]);
    };
    const auto caps = [&](const vec2& at) {
        for (std::int32_t k = 0; k < passes; ++k) {
            setPass(k);
            // End caps are concentric circles, each pass's radius scaled by its own t, in that
            // pass's colour.
            context->strokeCircle(at, half * passT[k], lineWidth);
        }
    };
    // Caps are drawn only when the span reaches the cable's true ends, so a partial repaint adds
    // none mid-cable.
    if (first == 0) caps(points[0]);
    if (last == count - 1) caps(points[count - 1]);

    vec2 sideA[kMaxWirePoints];
    vec2 sideB[kMaxWirePoints];
    for (std::int32_t j = first; j <= last; ++j) {
        // A central difference inside the span, one-sided at the span's ends. Coincident
        // neighbours give a zero normal, so both sides collapse onto the point.
        const vec2 from = j > first ? points[j - 1] : points[j];
        const vec2 to = j < last ? points[j + 1] : points[j];
        const vec2 d = to - from;
        const vec2 n = normalised(vec2{d.y, -d.x}) * half;
        sideA[j - first] = points[j] + n;
        sideB[j - first] = points[j] - n;
    }
    for (std::int32_t j = first; j < last; ++j) {
        const std::int32_t i = j - first;
        for (std::int32_t k = 0; k < passes; ++k) {
            setPass(k);
            // Each pass is one line per segment, drawn between the two side points interpolated at
            // the pass's t.
            context->drawLine(lerp(sideB[i], sideA[i], passT[k]), lerp(sideB[i + 1], sideA[i + 1], passT[k]), lineWidth);
        }
    }
}

}  // namespace

void paintWire(const GS_Rect& dirty, GS_Context* context, const vec2* points, std::int32_t count, GS_Colour* colour)
{
    if (context == nullptr) return;
    count = std::min(count, kMaxWirePoints);
    std::int32_t first = 0, last = 0;
    if (!findWireSpanInRect(dirty, points, count, first, last)) return;
    // A near span of four segments or fewer repaints the whole cable instead: a span of 2 to 5
    // becomes 0 to count − 1.
    if (last - first <= 4) {
        first = 0;
        last = count - 1;
    }
    GS_Colour* centre = wireCentreColour();
    GS_Colour* edge = wireEdgeColour();
    if (currentWireWeight == kWireWeightNatural) {
        // Natural weight returns before the shared colours are touched, filling an unshaded
        // outline 3 px wide in the current look.
        paintWireUsingFillPath(context, points, count, colour, false, 3.0f);
        return;
    }
    // From here the shared centre takes the cable's colour, and the changes persist into later
    // calls.
    if (colour != nullptr) centre->setRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(), colour->getAlpha());
    float lineWidth = 1.0f;
    // Solid keeps the edges opaque and thickens the band lines to 2 px. The other settings give
    // edge and centre the same reduced alpha.
    if (currentWireTransparency == kTransparencySolid) {
        edge->setRGBA(edge->getRed(), edge->getGreen(), edge->getBlue(), 1.0f);
        lineWidth = 2.0f;
    } else {
        const float alpha = wireTransparencyAlpha(currentWireTransparency);
        edge->setRGBA(edge->getRed(), edge->getGreen(), edge->getBlue(), alpha);
        centre->setRGBA(centre->getRed(), centre->getGreen(), centre->getBlue(), alpha);
    }
    if (currentWireWeight == kWeightLine || currentWireWeight == kWeightHair) {
        if (currentWireWeight == kWeightHair)
            centre->setRGBA(centre->getRed(), centre->getGreen(), centre->getBlue(), std::sqrt(centre->getAlpha()));
        // strokePath wants room for two points beyond the count.
        vec2 polyline[kMaxWirePoints + 2];
        std::copy(points, points + count, polyline);
        context->setColour(centre);
        context->strokePath(polyline, count, false, currentWireWeight == kWeightLine ? 3.0f : 1.0f);
        return;
    }
    // Weight 1 gives 7; thick and any unknown weight give 9, as in wireWidthOfWeight.
    const float width = currentWireWeight == 1 ? 7.0f : 9.0f;
    paintBands(context, points, count, first, last, width, lineWidth);
}

// --- the filled outline ----------------------------------------------------------------------------

void paintWireUsingFillPath(GS_Context* context, const vec2* points, std::int32_t count, GS_Colour* colour, bool shaded,
                            float width)
{
    // Without a colour, the shared centre colour is used, holding whatever paintWire last set.
    paintWireUsingFillPath(context, points, count, colour != nullptr ? *colour : *wireCentreColour(), shaded, width,
                           currentWireLook());
}

void paintWireUsingFillPath(GS_Context* context, const vec2* points, std::int32_t count, GS_Colour& colour, bool shaded,
                            float width, const WireLook& look)
{
    // Fewer than two points is logged and draws nothing.
    if (count <= 1) {
        GS_STD::printf("paintWireUsingFillPath with just %d points", count);
        return;
    }
    if (context == nullptr || points == nullptr) return;
    count = std::min(count, kMaxWirePoints);
    const float alpha = wireTransparencyAlpha(look.transparency);
    // Room for the fill's break marker and the closed stroke's two extra points. The outline
    // is per thread (the editor and the paint worker each fill their own) and sized on a
    // thread's first cable: a 16 KB array in thread-local storage would not fit the static
    // TLS block a host's dlopen leaves the plug-in.
    static thread_local std::vector<vec2> outlineStore;
    // The vector is only ever enlarged, so each thread allocates once.
    if (outlineStore.size() < kWireOutlineCapacity + 2) outlineStore.resize(kWireOutlineCapacity + 2);
    vec2* const outline = outlineStore.data();
    const auto buildOutline = [&](float halfWidth) {
        std::int32_t capacity = kWireOutlineCapacity;
        // buildOutlinePath takes the capacity and writes back the point count; a count of 0 skips
        // the fill or stroke.
        buildOutlinePath(points, count, outline, capacity, halfWidth);
        return capacity;
    };
    const float r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue();

    std::int32_t n = buildOutline(0.94f * width);
    // Set before shading because shade reads the current colour as its base and keeps its alpha.
    // The shader's radius matches this outline's 0.94 × width.
    context->setColourRGBA(r, g, b, alpha);
    if (shaded) {
        WireShader shader(points, count, 0.94f * width, look.shading);
        if (n > 0) context->fillPath(outline, n, &shader);
        return;
    }
    // Unshaded, the cable is three layers: a 40 % dark base, a narrower 80 % body shifted half a
    // pixel up-left, and a near-black stroke shifted 0.2 px right at 0.8 of the alpha. For width
    // 3, the outlines use 2.82, 1.2 and 2.7, with a 0.39 stroke.
    context->setColourRGBA(r * 0.4f, g * 0.4f, b * 0.4f, alpha);
    if (n > 0) context->fillPath(outline, n, nullptr);

    n = buildOutline(0.4f * width);
    for (std::int32_t i = 0; i < n; ++i) outline[i] = outline[i] - vec2{0.5f, 0.5f};
    context->setColourRGBA(r * 0.8f, g * 0.8f, b * 0.8f, alpha);
    if (n > 0) context->fillPath(outline, n, nullptr);

    n = buildOutline(0.9f * width);
    for (std::int32_t i = 0; i < n; ++i) outline[i].x += 0.2f;
    context->setColourRGBA(r * 0.08f, g * 0.08f, b * 0.08f, 0.8f * alpha);
    if (n > 0) context->strokePath(outline, n, true, 0.13f * width);
}

// --- the per-pixel shader ------------------------------------------------------------------------

WireShader::WireShader(const vec2* points, std::int32_t numberOfPointsInPath, float radius, const WireShading& shading)
    : points(points), numberOfPointsInPath(numberOfPointsInPath), radius(radius), shading(shading)
{
    // `points` is kept as a pointer, not copied, so the array must outlive the shader. xs and ys
    // are filled only for a count in range; `separated` then opens the eight-wide search.
    if (points == nullptr || numberOfPointsInPath <= 0 || numberOfPointsInPath > kMaxWirePoints) return;
    for (std::int32_t i = 0; i < numberOfPointsInPath; ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    separated = true;
}

namespace {

// Of the lanes' nearest points (each lane's first with its smallest distance), the one with
// the smallest distance and, among equal ones, the lowest index; none nearer than infinity
// leaves `nearest` at 0.
void takeNearestLane(const float* laneBest, const std::int32_t* laneIndex, int lanes, float& nearestSquared,
                     std::int32_t& nearest)
{
    for (int lane = 0; lane < lanes; ++lane)
        if (laneBest[lane] < nearestSquared ||
            (laneBest[lane] == nearestSquared && laneBest[lane] < INFINITY && laneIndex[lane] < nearest)) {
            nearestSquared = laneBest[lane];
            nearest = laneIndex[lane];
        }
}

#if defined(__x86_64__)
// Eight points at a time where the processor has the wide registers. Each lane keeps the
// first of its points with the smallest distance, as the loop one by one does; the same float
// operations in the same order give the same distances.
__attribute__((target("avx2"))) std::int32_t nearestOfEights(const float* xs, const float* ys, std::int32_t count, vec2 p,
                                                             float& nearestSquared, std::int32_t& nearest)
{
    const __m256 px = _mm256_set1_ps(p.x), py = _mm256_set1_ps(p.y);
    __m256 best = _mm256_set1_ps(INFINITY);
    __m256i bestIndex = _mm256_setzero_si256();
    __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i eight = _mm256_set1_epi32(8);
    std::int32_t i = 0;
    // Strict less-than keeps each lane's first minimum, and a NaN distance is never taken. The
    // loop returns the count of points consumed, a multiple of 8, and the caller scans the rest.
    for (; i + 8 <= count; i += 8) {
        const __m256 dx = _mm256_sub_ps(px, _mm256_loadu_ps(xs + i));
        const __m256 dy = _mm256_sub_ps(py, _mm256_loadu_ps(ys + i));
        const __m256 squared = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        const __m256 nearer = _mm256_cmp_ps(squared, best, _CMP_LT_OQ);
        best = _mm256_blendv_ps(best, squared, nearer);
        // The float compare mask is all ones or all zeros per lane, so a byte-wise blend moves
        // whole indices.
        bestIndex = _mm256_blendv_epi8(bestIndex, index, _mm256_castps_si256(nearer));
        index = _mm256_add_epi32(index, eight);
    }
    alignas(32) float laneBest[8];
    alignas(32) std::int32_t laneIndex[8];
    _mm256_store_ps(laneBest, best);
    _mm256_store_si256(reinterpret_cast<__m256i*>(laneIndex), bestIndex);
    takeNearestLane(laneBest, laneIndex, 8, nearestSquared, nearest);
    return i;
}

bool hasWideRegisters()
{
    // Probed once, on the first call.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

std::int32_t WireShader::nearestPoint(const vec2& p) const
{
    std::int32_t nearest = 0;
    float nearestSquared = INFINITY;
    std::int32_t i = 0;
#if defined(__x86_64__)
    if (separated && numberOfPointsInPath >= 8 && hasWideRegisters())
        i = nearestOfEights(xs, ys, numberOfPointsInPath, p, nearestSquared, nearest);
#endif
    // The rest one by one: later indices, so a tie keeps the earlier point.
    for (; i < numberOfPointsInPath; ++i) {
        const vec2 v = p - points[i];
        const float squared = dot(v, v);
        if (squared < nearestSquared) {
            nearestSquared = squared;
            nearest = i;
        }
    }
    return nearest;
}

void WireShader::shade(const vec2& p, GS_Colour& colour)
{
    vec2 d{};
    float dist = INFINITY;
    // With no points, d stays zero and dist infinite, so the normal falls back to the light
    // direction and o is 0.
    if (points == nullptr) {
        nullLog.log("NULL? Why would you do that?!");
    } else if (numberOfPointsInPath <= 0) {
        emptyLog.log("numberOfPointsInPath = 0? Why would you do that?!");
        notFoundLog.log("no points in path found!");
    } else {
        const std::int32_t lastIndex = numberOfPointsInPath - 1;
        const std::int32_t nearest = nearestPoint(p);
        // The vector from the closest point of segment s–e to p. For s (0, 0), e (10, 0) and p (4,
        // 3): t = 0.4, giving (0, 3).
        const auto closest = [&](const vec2& s, const vec2& e) {
            const vec2 se = e - s;
            const float lengthSquared = dot(se, se);
            if (lengthSquared == 0) return p - s;
            const float t = dot(p - s, se) / lengthSquared;
            if (t < 0) return p - s;
            if (t > 1) return p - e;
            return p - (s + se * t);
        };
        if (lastIndex == 0) {
            d = p - points[0];
        } else if (nearest == 0) {
            d = closest(points[0], points[1]);
        } else if (nearest == lastIndex) {
            d = closest(points[lastIndex], points[lastIndex - 1]);
        } else {
            // An inner nearest point has two segments; the shorter of their two vectors wins.
            d = closest(points[nearest - 1], points[nearest]);
            const vec2 other = closest(points[nearest + 1], points[nearest]);
            if (dot(other, other) < dot(d, d)) d = other;
        }
        dist = d.length();
    }

    const vec2 towardsLight = normalised(p - kLightPosition);
    // normalised(d), with the length just measured.
    const vec2 normal = (d.x == 0 && d.y == 0) ? towardsLight : dist > 0 ? d * (1.0f / dist) : vec2{};
    // Half the length of the sum of two unit vectors: 1 when the normal points along the light
    // direction, 0 when opposite.
    const float h = ((towardsLight + normal) * 0.5f).length();
    // 1 on the centre line, falling to 0 at the radius and beyond. Radius 2.82 with dist 1.41
    // gives o = 0.5 and c ≈ 0.707.
    const float o = radius > 0 ? std::clamp(1.0f - std::min(dist, radius) / radius, 0.0f, 1.0f) : 0.0f;
    const float c = std::sin(std::numbers::pi_v<float> * 0.5f * o);
    const float u = std::cos((1 - h) * (1 - o) * std::numbers::pi_v<float>);
    const float u2 = std::max(0.0f, u);
    const float s6 = u2 * u2 * u2 * u2 * u2 * u2;
    const float s36 = s6 * s6 * s6 * s6 * s6 * s6;
    const float spec = h * h * h * s36;
    // The highlight is u⁶ raised to the sixth power again (u³⁶) times h³; values under 0.45 are
    // cut to zero, and the rest are scaled by 0.4.
    const float specular = spec < 0.45f ? 0.0f : 0.4f * spec;
    const float ambient = shading.ambientLightOffset;
    // For ambient below 1, this equals ambient + (1 − ambient) × min(1, roundness × c +
    // lightNShadow × u⁶).
    const float g = std::min(1 - ambient, (shading.roundness * c + shading.lightNShadow * s6) * (1 - ambient)) + ambient;
    // Each channel is capped at 1, and alpha passes through unchanged, so the transparency set
    // before filling holds.
    colour.setRGBA(std::min(1.0f, colour.getRed() * g + shading.highLight * specular),
                   std::min(1.0f, colour.getGreen() * g + shading.highLight * specular),
                   std::min(1.0f, colour.getBlue() * g + shading.highLight * specular), colour.getAlpha());
}
