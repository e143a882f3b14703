/*
 * Draws a four-band equaliser: each band's biquad response is sampled at 202 knots, smoothed with
 * a natural cubic spline and resampled once per pixel column, then filled down to the zero line,
 * and the per-column sum of all bands gives the mixed curve on top. Port values come in through
 * setParameterValue and update the bands array; mouse gestures change the bands and send pitch,
 * gain or Q percent back out through changeParameterValue. draw is the hub: it refreshes the plot
 * geometry, rebuilds the handle list that hitBand and the mouse methods read, and fills
 * bandCurves, which sumBandCurves and the optional snapshot morph then combine.
 */
#include "GS_View/Controls/eq/GS_View_SplineEQ.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace GS_SplineEQMath {

namespace {
// Reinterprets the float's bytes as an integer; memcpy avoids aliasing problems. splineFloatOf
// below does the reverse.
std::uint32_t splineBitsOf(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
float splineFloatOf(std::uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// Adding 1.5 * 2^23 leaves the rounded value (ties to even) in the low mantissa bits.
constexpr float kSplineRoundingShift = 12582912.0f;
// Bounds fastExp2's argument so that adding n << 23 to the exponent field can neither overflow nor
// underflow it.
constexpr float kSplineExp2Limit = 120;
// fastLog2(440): A4, the pitch scale's anchor.
constexpr float kSplineLog2Of440 = 8.7861328125f;
}  // namespace

// Uses the biased exponent plus a quadratic in the mantissa m in [1, 2). The quadratic gives 1 at
// m = 1 and 2 at m = 2, so exponent - 1 + q(m) is exact at powers of two. For example, 8 has
// exponent 3 and m = 1, which gives 3.
float fastLog2(float v)
{
    // Zero, negative and NaN values all return 0; the negated comparison is what catches NaN.
    if (!(v > 0)) return 0;
    const std::uint32_t bits = splineBitsOf(v);
    const auto exponent = static_cast<std::int32_t>((bits >> 23) & 0xFF) - 127;
    // Keeps the sign bit and forces the exponent field to 127. For positive input this leaves the
    // mantissa as a float in [1, 2).
    const float m = splineFloatOf((bits & 0x807FFFFFu) | 0x3F800000u);
    // The polynomial is -m²/3 + 2m - 2/3.
    return static_cast<float>(exponent - 1) + ((-0.33333334f * m + 2) * m - 0.6666667f);
}

float fastExp2(float x)
{
    // NaN becomes the lower limit, so it yields a tiny value instead of NaN.
    x = std::isnan(x) ? -kSplineExp2Limit : std::clamp(x, -kSplineExp2Limit, kSplineExp2Limit);
    // Subtracting 0.5 before the ties-to-even rounding makes n the floor of x for non-integers,
    // which keeps f non-negative.
    const float shifted = (x - 0.5f) + kSplineRoundingShift;
    // The difference of the two bit patterns is the rounded integer, because both numbers share
    // the same exponent.
    const auto n = static_cast<std::int32_t>(splineBitsOf(shifted) - splineBitsOf(kSplineRoundingShift));
    const float f = x - static_cast<float>(n);
    const float p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1;
    // Adding n << 23 to the bits multiplies p by 2^n.
    return splineFloatOf(splineBitsOf(p) + (static_cast<std::uint32_t>(n) << 23));
}

// A single rational function. Its denominator vanishes near x = 1.5708, so callers keep x below
// that; bandResponse does so by clamping the frequency.
float fastTan(float x)
{
    return 0.71975231f * x * (x + 3.4828177f) * (x - 3.1587996f) * (x - 16.588167f) /
           ((x + 9.960001f) * (x + 1.5766186f) * (x - 1.570797f) * (x - 5.3251066f));
}

// This equals 55 · 2^(pitch / 12), so pitch 0 gives 55 Hz and 12 pitch units make one octave. For
// example, pitch 36 gives an argument of exactly 2, and the result is 440 Hz.
float pitchToFrequency(float pitch) { return 110 * fastExp2((pitch + 57 - 69) / 12); }

// Inverts pitchToFrequency using the same log2 estimate. Because kSplineLog2Of440 is that
// estimate's value at 440, an input of 440 Hz returns exactly 36.
float frequencyToPitch(float frequency) { return (fastLog2(frequency) - kSplineLog2Of440) * 12 + 69 - 33; }

}  // namespace GS_SplineEQMath

using namespace GS_SplineEQMath;

namespace {

// The row order must match the k…Port constants, because setParameterValue decodes a port number
// by range: 0-7 frequency, 8-15 gain, 16-23 Q, then 24, 25 and 26.
constexpr GS_ViewControl_PortDescriptor kSplineEQPorts[GS_View_SplineEQ::kPortCount] = {
    {0, "Freq Band 1", 1, GS_PortKinds::kFloat},   {1, "Freq Band 2", 1, GS_PortKinds::kFloat},
    {2, "Freq Band 3", 1, GS_PortKinds::kFloat},   {3, "Freq Band 4", 1, GS_PortKinds::kFloat},
    {4, "Freq Band 5", 1, GS_PortKinds::kFloat},   {5, "Freq Band 6", 1, GS_PortKinds::kFloat},
    {6, "Freq Band 7", 1, GS_PortKinds::kFloat},   {7, "Freq Band 8", 1, GS_PortKinds::kFloat},
    {8, "Gain Band 1", 1, GS_PortKinds::kFloat},   {9, "Gain Band 2", 1, GS_PortKinds::kFloat},
    {10, "Gain Band 3", 1, GS_PortKinds::kFloat},  {11, "Gain Band 4", 1, GS_PortKinds::kFloat},
    {12, "Gain Band 5", 1, GS_PortKinds::kFloat},  {13, "Gain Band 6", 1, GS_PortKinds::kFloat},
    {14, "Gain Band 7", 1, GS_PortKinds::kFloat},  {15, "Gain Band 8", 1, GS_PortKinds::kFloat},
    {16, "Q Band 1", 1, GS_PortKinds::kFloat},     {17, "Q Band 2", 1, GS_PortKinds::kFloat},
    {18, "Q Band 3", 1, GS_PortKinds::kFloat},     {19, "Q Band 4", 1, GS_PortKinds::kFloat},
    {20, "Q Band 5", 1, GS_PortKinds::kFloat},     {21, "Q Band 6", 1, GS_PortKinds::kFloat},
    {22, "Q Band 7", 1, GS_PortKinds::kFloat},     {23, "Q Band 8", 1, GS_PortKinds::kFloat},
    {24, "Global Gain", 1, GS_PortKinds::kFloat},  {25, "Snapshot Morph", 1, GS_PortKinds::kFloat},
    {26, "Morph Gain 1", 1, GS_PortKinds::kFloat},
};

// Each group holds four consecutive slots, one per band, so the colour for band m is the group's
// first entry plus m. The enum values also index kSplineEQColours and colours[].
enum SplineColour : std::int32_t {
    kSplineBackground,
    kSplineZeroLine,
    kSplineMixedCurve,
    kSplineFirstHandle,
    kSplineFirstCurve = kSplineFirstHandle + 4,
    kSplineFirstFill = kSplineFirstCurve + 4,
    kSplineFirstHoveredHandle = kSplineFirstFill + 4,
    kSplineFirstHoveredCurve = kSplineFirstHoveredHandle + 4,
    kSplineFirstHoveredFill = kSplineFirstHoveredCurve + 4,
    kSplineColourCount = kSplineFirstHoveredFill + 4,
};
// The names appear in the same order as the SplineColour values; the count is kSplineColourCount,
// which is 27.
const FixedString32 kSplineEQColours[kSplineColourCount] = {
    "Background",     "Zero Line",      "Mixed Curve",    "Handle1",        "Handle2",        "Handle3",
    "Handle4",        "Curve1",         "Curve2",         "Curve3",         "Curve4",         "Fill1",
    "Fill2",          "Fill3",          "Fill4",          "HoveredHandle1", "HoveredHandle2", "HoveredHandle3",
    "HoveredHandle4", "HoveredCurve1",  "HoveredCurve2",  "HoveredCurve3",  "HoveredCurve4",  "HoveredFill1",
    "HoveredFill2",   "HoveredFill3",   "HoveredFill4",
};
const FixedString32 kSplineEQGraphics[] = {"Background"};

constexpr float kSplinePi = 3.1415927f;
constexpr float kSplineTwoPi = 6.2831855f;
// The Q exponent: 50 % lands on Q 4 over the range 0.1 .. 12.
const float kSplineQExponent = static_cast<float>(
    -std::log(2.0) / std::log((4.0 - GS_View_SplineEQ::kMinQ) / (GS_View_SplineEQ::kMaxQ - GS_View_SplineEQ::kMinQ)));

// The fields are, in order, type, frequency, pitch, gain, q, qPercent and index. The index equals
// the array position, and draw compares it with hoveredBand.
constexpr SplineEQBand kSplineDefaultBands[GS_View_SplineEQ::kBandCount] = {
    {2, 100, 0, 0, 1, 0, 0},
    {0, 500, 0, 0, 1, 0, 1},
    {0, 2000, 0, 0, 1, 0, 2},
    {4, 10000, 0, 0, 1, 0, 3},
};

// The snapshot the morph blends towards: the default shapes, boosted and cut hard.
constexpr std::array<SplineEQBand, GS_View_SplineEQ::kBandCount> kSplineSnapshotBands = {{
    {2, 100, 0, 16, 1, 0, 0},
    {0, 500, 0, -12, 10, 0, 1},
    {0, 2000, 0, 12, 10, 0, 2},
    {4, 10000, 0, -16, 1, 0, 3},
}};

// A level in dB that a degenerate response (a zero denominator) cannot turn into a NaN.
float splineFiniteLevel(float level)
{
    // A NaN becomes 0 dB, the zero line. Infinities from a zero denominator are clamped, so
    // gainToY still receives a finite number.
    if (std::isnan(level)) return 0;
    return std::clamp(level, -1000.0f, 1000.0f);
}

}  // namespace

// The band curve and snapshot vectors are sized to one entry per band here. bandCurves[m] and
// snapshotCurves[b] are indexed without checks later, so this sizing must stay.
GS_View_SplineEQ::GS_View_SplineEQ(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("EQ_Spline_View");
    factory = &GS_View_SplineEQ::create;
    initialize(0, kPortCount, kSplineEQPorts, 0, nullptr, kSplineColourCount, kSplineEQColours, 1, kSplineEQGraphics,
               false);
    // Every band starts from the default shapes, but the pitch field of each stays 0 until a
    // frequency port value arrives or a drag sets it.
    std::copy(std::begin(kSplineDefaultBands), std::end(kSplineDefaultBands), bands.begin());
    handles.reserve(kBandCount);
    bandCurves.resize(kBandCount);
    snapshotCurves.resize(kBandCount);
    updatePlotGeometry();
}

// A null rectangle yields a control with empty bounds; updatePlotGeometry still gives it a
// one-pixel plot.
GS_ViewControl* GS_View_SplineEQ::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_SplineEQ(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_SplineEQ::getTypeName() { return "SplineEQ_View"; }

void* GS_View_SplineEQ::getParameterValuePointer(std::int32_t) { return nullptr; }

// Appends one row after the base class rows and returns the new total; the caller's table must
// have room for it. A null table yields 0.
std::int32_t GS_View_SplineEQ::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    std::int32_t n = GS_FontControl::getProperties(table);
    table[n++] = propertyRow(GS_PropertyKind::kBool, "DrawSnapshotMorph", nullptr, &drawSnapshotMorph, 0, 1, 0, 1);
    return n;
}

// The plot is the bounds inset by kMargin on every side. The mappings below work in plot
// coordinates, and callers add plotX and plotY to reach view coordinates.
void GS_View_SplineEQ::updatePlotGeometry()
{
    plotX = bounds.x + kMargin;
    plotY = bounds.y + kMargin;
    // A control too small for its margins still has a plot of one pixel, so no mapping divides
    // by zero.
    plotWidth = std::max(bounds.width - 2 * kMargin, 1.0f);
    plotHeight = std::max(bounds.height - 2 * kMargin, 1.0f);
}

// --- mappings ---------------------------------------------------------------------------------

namespace {
// The axis ends as the approximation places them, formed once.
const float kSplineLog2Min = fastLog2(GS_View_SplineEQ::kMinFrequency);
const float kSplineLog2Span = fastLog2(GS_View_SplineEQ::kMaxFrequency) - kSplineLog2Min;
}  // namespace

// Maps frequency onto a logarithmic axis, with 20 Hz at 0 and 20 kHz at plotWidth. Roughly 632 Hz,
// the geometric middle, lands near plotWidth / 2. NaN and out-of-range inputs are pinned to the
// axis ends.
float GS_View_SplineEQ::frequencyToX(float frequency) const
{
    const float f = std::isnan(frequency) ? kMinFrequency : std::clamp(frequency, kMinFrequency, kMaxFrequency);
    return (fastLog2(f) - kSplineLog2Min) * plotWidth / kSplineLog2Span;
}

float GS_View_SplineEQ::xToFrequency(float x) const
{
    // Inverts frequencyToX with the exact exp2 over the approximated axis ends. Input x is not
    // clamped, so positions beyond the plot give frequencies beyond the axis.
    return std::exp2(x * kSplineLog2Span / plotWidth + kSplineLog2Min);
}

float GS_View_SplineEQ::gainToY(float gain) const
{
    // Maps gain linearly: +12 dB goes to 0 at the top, 0 dB to plotHeight / 2 and -12 dB to
    // plotHeight.
    return plotHeight - plotHeight * (gain - kMinGain) / (kMaxGain - kMinGain);
}

float GS_View_SplineEQ::yToGain(float y) const
{
    return kMinGain + (kMaxGain - kMinGain) * (plotHeight - y) / plotHeight;
}

float GS_View_SplineEQ::percentToQ(float percent)
{
    // A percentage outside 0 .. 100 (or none) would take the logarithm of a negative number.
    const float p = std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 100.0f);
    // At p = 0 the logarithm is -infinity, exp gives 0, and the result is exactly kMinQ. At p =
    // 100 the result is kMaxQ.
    return kMinQ + (kMaxQ - kMinQ) * std::exp(std::log(p * 0.01f) / kSplineQExponent);
}

float GS_View_SplineEQ::qToPercent(float q)
{
    // n is Q's position within 0.1 .. 12. Raising it to kSplineQExponent makes Q 4 read as 50
    // percent.
    float n = (q - kMinQ) / (kMaxQ - kMinQ);
    n = std::isnan(n) ? 0.0f : std::clamp(n, 0.0f, 1.0f);
    return 100 * std::pow(n, kSplineQExponent);
}

// --- response curves --------------------------------------------------------------------------

void GS_View_SplineEQ::computeBandCurve(std::vector<vec2>& points, vec2& handle, SplineEQBand band)
{
    // The handle carries globalOffset, as draw does, so hitBand compares the pointer against
    // positions exactly as they are drawn.
    handle = {frequencyToX(band.frequency) + plotX, gainToY(band.gain) + plotY + globalOffset};
    // This appends to the handle list rather than replacing an entry. draw clears the list and
    // calls this in band order, so handles[b] belongs to bands[b].
    handles.push_back(handle);
    bandResponse(points, band);
}

void GS_View_SplineEQ::bandResponse(std::vector<vec2>& points, const SplineEQBand& band)
{
    // The response past the axis would pass tan's pole (about 24 kHz at this rate).
    const float frequency =
        std::isnan(band.frequency) ? kMinFrequency : std::clamp(band.frequency, kMinFrequency, kMaxFrequency);
    const float q = std::max(band.q, kMinQ);
    // A gain of g dB gives an amplitude of 10^(g / 40), the square root of the linear gain; the
    // shelf and bell formulas are written in terms of it. For example, +12 dB gives about 1.995.
    const float amplitude = std::pow(10.0f, band.gain * 0.025f);
    // Prewarps the band frequency for the bilinear mapping at kSampleRate. The argument stays
    // below π/2 because the frequency was clamped to at most 20 kHz.
    const float warp = fastTan(kSplinePi * frequency / kSampleRate);
    // The shelves do not use Q directly. Their slope runs linearly from 0.1 at kMinQ to 2.0 at
    // kMaxQ.
    const float slope = (q - kMinQ) * 1.9f / (kMaxQ - kMinQ) + 0.1f;
    float k = warp, a = 0, j = 0, i = 0, g = 1;
    // Type 2 is a low shelf, type 4 a high shelf, and any other type a bell. a, j, i and g shape
    // the second-order section's coefficients below.
    switch (band.type) {
    case 2:
        k = warp / std::sqrt(amplitude);
        a = 1 / slope;
        j = (amplitude - 1) / slope;
        i = amplitude * amplitude - 1;
        break;
    case 4:
        k = warp * std::sqrt(amplitude);
        a = 1 / slope;
        j = (1 - amplitude) * amplitude / slope;
        i = 1 - amplitude * amplitude;
        g = amplitude * amplitude;
        break;
    default:
        // For the bell, the numerator works out to k² + k·A/q + 1 and the denominator to k² +
        // k/(q·A) + 1, so 0 dB gives equal polynomials and a flat line.
        a = 1 / (q * amplitude);
        j = (amplitude * amplitude - 1) / (q * amplitude);
        break;
    }
    const float k2 = k * k;
    const float a0 = k2 + a * k + 1, a1 = 2 * k2 - 2, a2 = k2 - a * k + 1;
    // b0..b2 are the numerator and a0..a2 the denominator coefficients of the biquad at
    // kSampleRate.
    const float b0 = g * a0 + j * k + i * k2, b1 = g * a1 + 2 * i * k2, b2 = g * a2 - j * k + i * k2;

    // The 200 columns are in order already: the band's own position and the right edge are
    // merged in (equal positions stay side by side).
    std::array<float, kKnotCount> xs;
    {
        const float own = frequencyToX(frequency);
        std::size_t at = 0;
        bool ownPlaced = false;
        // The column positions rise with n, so inserting the band's own position before the first
        // column it lies below keeps the whole list sorted. For example, with plotWidth 400 and
        // the band at 101, the list runs 0, 2, …, 100, 101, 102, …, 398 and ends at 400.
        for (std::int32_t n = 0; n < 200; ++n) {
            const float column = static_cast<float>(n) * plotWidth / 200;
            if (!ownPlaced && own < column) {
                xs[at++] = own;
                ownPlaced = true;
            }
            xs[at++] = column;
        }
        // A band at or beyond the last column's position goes after it; 200 columns, the own
        // position and the right edge fill all 202 knots.
        if (!ownPlaced) xs[at++] = own;
        xs[at] = plotWidth;  // no column and no position lies beyond the right edge
    }

    std::array<float, kKnotCount> ys{};
    for (std::size_t n = 0; n < xs.size(); ++n) {
        // Each knot's frequency comes back from its x position. The band's own knot therefore
        // samples the response at the band's centre, where it peaks.
        const float w = kSplineTwoPi * xToFrequency(xs[n]) / kSampleRate;
        float s = 0, c = 0;
        ::sincosf(w, &s, &c);
        const float c2 = c * c - s * s, s2 = 2 * s * c;
        // Evaluates the numerator and denominator polynomials on the unit circle as real and
        // imaginary parts. The common factor e^{2jw} cancels in the ratio of magnitudes.
        const float nr = b0 * c2 + b1 * c + b2, ni = b0 * s2 + b1 * s;
        const float dr = a0 * c2 + a1 * c + a2, di = a0 * s2 + a1 * s;
        // 20 log10 of the magnitude ratio, taken from the squared magnitudes.
        const float level = 10 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
        ys[n] = gainToY(splineFiniteLevel(level));
    }

    // The natural cubic spline through the knots; positions that coincide (the band on a grid
    // column) give a segment of length 0 whose coefficients stay 0.
    constexpr std::size_t last = kKnotCount - 1;
    std::array<float, kKnotCount> h{}, alpha{}, l{}, mu{}, z{}, cs{}, bs{}, ds{};
    // h[n] is the width of segment n. A zero width occurs only where the band's own knot coincides
    // with a column, and every division below checks for it.
    for (std::size_t n = 0; n < last; ++n) h[n] = xs[n + 1] - xs[n];
    for (std::size_t n = 1; n < last; ++n)
        alpha[n] = (h[n] == 0 || h[n - 1] == 0)
                       ? 0.0f
                       : 3 * (ys[n + 1] - ys[n]) / h[n] - 3 * (ys[n] - ys[n - 1]) / h[n - 1];
    // Together with the zero-initialised mu[0], z[0] and cs[last], this sets the spline's second
    // derivative to zero at both ends.
    l[0] = 1;
    for (std::size_t n = 1; n < last; ++n) {
        l[n] = 2 * (xs[n + 1] - xs[n - 1]) - h[n - 1] * mu[n - 1];
        mu[n] = l[n] == 0 ? 0.0f : h[n] / l[n];
        z[n] = l[n] == 0 ? 0.0f : (alpha[n] - h[n - 1] * z[n - 1]) / l[n];
    }
    // Back substitution runs from the right end to the left. cs holds the quadratic coefficient of
    // each segment, and bs and ds are derived from neighbouring cs values.
    for (std::size_t n = last; n-- > 0;) {
        cs[n] = z[n] - mu[n] * cs[n + 1];
        bs[n] = h[n] == 0 ? 0.0f : (ys[n + 1] - ys[n]) / h[n] - h[n] * (cs[n + 1] + 2 * cs[n]) / 3;
        ds[n] = h[n] == 0 ? 0.0f : (cs[n + 1] - cs[n]) / (3 * h[n]);
    }

    // One sample per pixel column, walking the segments with the columns.
    points.clear();
    // The list starts with knot 0 at x = 0, followed by the column at x = 0. sumCurves therefore
    // begins reading each curve at index 1.
    points.push_back({xs[0], ys[0]});
    std::size_t segment = 0;
    // Produces one sample for each whole pixel column from x = 0 up to, but not including, the
    // right edge.
    for (auto column = static_cast<std::int32_t>(xs[0]); static_cast<float>(column) < xs[last]; ++column) {
        const auto x = static_cast<float>(column);
        while (segment + 1 < last && xs[segment + 1] < x) ++segment;
        const float t = x - xs[segment];
        points.push_back({x, ys[segment] + bs[segment] * t + cs[segment] * t * t + ds[segment] * t * t * t});
    }
    points.push_back({xs[last], ys[last]});
    // Drops any point outside 0 .. plotWidth, so every curve stays within the plot's width.
    std::erase_if(points, [this](const vec2& p) { return p.x < 0 || p.x > plotWidth; });
}

const std::vector<vec2>& GS_View_SplineEQ::sumBandCurves()
{
    // Combines the curves left in bandCurves by the last computeBandCurve calls; with no drawing
    // yet they are empty, and the sum is then a flat line at the middle.
    sumCurves(bandCurves, mixedCurve);
    return mixedCurve;
}

// Because y is linear in dB, adding each curve's offset from the middle adds the bands' gains. For
// example, with two bands at +6 dB each contributing H/4, the sum sits at y = 0, which is +12 dB.
void GS_View_SplineEQ::sumCurves(const std::vector<std::vector<vec2>>& curves, std::vector<vec2>& sum) const
{
    sum.clear();
    const float middle = plotHeight / 2;
    // Each curve's first point is its first knot; the columns follow from the second on, so a
    // curve is read by x, never by list position.
    std::array<std::size_t, kBandCount> cursor{};
    cursor.fill(1);
    // Produces one sum point per whole pixel column, so two sums taken at the same plotWidth have
    // matching lengths and indices.
    for (std::int32_t column = 0; static_cast<float>(column) < plotWidth; ++column) {
        const auto x = static_cast<float>(column);
        float deviation = 0;
        for (std::size_t b = 0; b < curves.size() && b < cursor.size(); ++b) {
            const std::vector<vec2>& curve = curves[b];
            std::size_t& at = cursor[b];
            while (at < curve.size() && curve[at].x < x) ++at;
            if (at < curve.size()) deviation += middle - curve[at].y;
        }
        sum.push_back({x, middle - deviation});
    }
}

void GS_View_SplineEQ::morphMixedCurve()
{
    // The snapshot responses are recomputed on every call, so they always follow the current plot
    // size.
    for (std::size_t b = 0; b < kSplineSnapshotBands.size(); ++b) bandResponse(snapshotCurves[b], kSplineSnapshotBands[b]);
    sumCurves(snapshotCurves, snapshotSum);
    // The fraction of the value runs the blend from -1 (the snapshot taken away) through 0 (the
    // plain sum) to +1 (the snapshot added).
    const float t = 2 * (morphValue - std::floor(morphValue)) - 1;
    const float middle = plotHeight / 2;
    for (std::size_t i = 0; i < mixedCurve.size() && i < snapshotSum.size(); ++i)
        mixedCurve[i].y = middle - ((middle - snapshotSum[i].y) * t + (middle - mixedCurve[i].y));
}

// --- values -----------------------------------------------------------------------------------

void GS_View_SplineEQ::setParameterValue(std::int32_t i, const void* value)
{
    // Values are dropped while a handle is dragged or hovered, so engine echoes cannot move the
    // handle under the pointer. The base class does not store them either.
    if (dragging || hovering || value == nullptr) return;
    const float v = readFloat(value);
    if (!std::isfinite(v)) {
        valueRefusals.log("GS_View_SplineEQ::setParameterValue %d: value is not a number", i);
        return;
    }
    GS_ViewControl::setParameterValue(i, value);
    if (i >= kFreqPort && i < kFreqPort + kBandCount) {
        SplineEQBand& band = bands[static_cast<std::size_t>(i - kFreqPort)];
        band.pitch = v;
        // Frequency ports carry pitch. The pitch is kept for sending back, and the frequency is
        // derived from it.
        band.frequency = pitchToFrequency(v);
    } else if (i >= kGainPort && i < kGainPort + kBandCount) {
        bands[static_cast<std::size_t>(i - kGainPort)].gain = v;
    } else if (i >= kQPort && i < kQPort + kBandCount) {
        // The percent is mapped to Q, which bandResponse and qToPercent then read.
        bands[static_cast<std::size_t>(i - kQPort)].q = percentToQ(v);
    } else if (i == kGlobalGainPort) {
        // Stores the gain's y position minus the middle. For example, +6 dB with plotHeight 200
        // gives 50 - 100 = -50, which lifts every curve and handle 50 pixels. The offset uses the
        // plot height at the time of the call.
        globalOffset = (plotHeight - plotHeight * (v - kMinGain) / (kMaxGain - kMinGain)) - plotHeight / 2;
    } else if (i == kMorphPort) {
        GS_STD::printf("MORPH: %f", v);
        morphValue = v;
    }
    invalidate();
}

// The value goes out by address, pointing at this call's own copy.
void GS_View_SplineEQ::sendBand(std::int32_t port, float value) { changeParameterValue(port, &value); }

// --- mouse ------------------------------------------------------------------------------------

std::int32_t GS_View_SplineEQ::hitBand(const vec2& point) const
{
    // The hit test is a square of kHandleRadius around each handle from the last drawing; where
    // handles overlap, the lowest band index wins.
    for (std::size_t b = 0; b < handles.size(); ++b)
        if (std::fabs(point.x - handles[b].x) <= kHandleRadius && std::fabs(point.y - handles[b].y) <= kHandleRadius)
            return static_cast<std::int32_t>(b);
    return -1;
}

bool GS_View_SplineEQ::mouseEnter(vec2*) { return true; }

void GS_View_SplineEQ::mouseOver(vec2* where)
{
    if (where == nullptr) return;
    // Records the band under the pointer, or -1. The mouse wheel acts on this band, and the
    // hovering flag also blocks incoming values.
    hoveredBand = hitBand(*where);
    hovering = hoveredBand >= 0;
    invalidate();
}

void GS_View_SplineEQ::mouseExit()
{
    hovering = false;
    invalidate();
}

bool GS_View_SplineEQ::mouseDown(vec2* where, std::uint32_t)
{
    if (where == nullptr) return false;
    const std::int32_t hit = hitBand(*where);
    if (hit < 0) return false;
    // A drag starts only on a handle. A press anywhere else returns false and leaves the bands
    // unchanged.
    dragBand = hit;
    dragging = true;
    return true;
}

void GS_View_SplineEQ::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr || !dragging || dragBand < 0 || dragBand >= kBandCount) return;
    // Recomputes the geometry first, because the bounds may have changed since the last drawing.
    updatePlotGeometry();
    // The handles are drawn shifted by the global gain; the pointer is read the same way, so a
    // dragged handle stays under it.
    const float xc = std::clamp(where->x - plotX, 0.0f, plotWidth);
    const float yc = std::clamp(where->y - plotY - globalOffset, 0.0f, plotHeight);
    SplineEQBand& band = bands[static_cast<std::size_t>(dragBand)];
    // The clamped pointer position keeps the dragged values within the axes. For example, at the
    // left edge the frequency is 20 Hz and at the top the gain is +12 dB.
    band.frequency = xToFrequency(xc);
    band.gain = yToGain(yc);
    // The pitch is derived from the new frequency so that the frequency port receives the value it
    // expects.
    band.pitch = frequencyToPitch(band.frequency);
    invalidate();
    // Only the frequency and gain ports are sent; a drag leaves Q unchanged.
    sendBand(kFreqPort + dragBand, band.pitch);
    sendBand(kGainPort + dragBand, band.gain);
}

void GS_View_SplineEQ::mouseUp(vec2*, std::uint32_t) { dragging = false; }

void GS_View_SplineEQ::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // Unlike hitBand, this does not stop at the first match: every handle under the pointer has
    // its gain reset to 0 dB, and each reset is sent.
    for (std::size_t b = 0; b < handles.size() && b < bands.size(); ++b) {
        if (std::fabs(where->x - handles[b].x) > kHandleRadius || std::fabs(where->y - handles[b].y) > kHandleRadius)
            continue;
        bands[b].gain = 0;
        invalidate();
        sendBand(kGainPort + static_cast<std::int32_t>(b), 0);
    }
}

void GS_View_SplineEQ::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // Acts on the band mouseOver last found under the pointer; -1 means no band.
    if (hoveredBand < 0 || hoveredBand >= kBandCount) return;
    SplineEQBand& band = bands[static_cast<std::size_t>(hoveredBand)];
    const std::int32_t port = kQPort + hoveredBand;
    // One undo record for a run of wheel steps.
    if (GS_parameter* record = ports[port].ParamInfo; record != nullptr && viewMan != nullptr &&
                                                      !viewMan->isWheelUndoGroup()) {
        // The record is added only while the view manager reports no open wheel group. The flag is
        // then set, so later steps in the run add no further records until the group is reset.
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
        viewMan->setWheelUndoGroup(true);
    }
    // Moves one percent per wheel step, measured from the band's current Q. For example, Q 4 reads
    // as 50 percent, and one step up gives 51 percent.
    const float percent = std::clamp(qToPercent(band.q) + static_cast<float>(steps), 0.0f, 100.0f);
    band.q = percentToQ(percent);
    // qPercent is updated only here. It is the value sent to the Q port.
    band.qPercent = percent;
    invalidate();
    sendBand(port, band.qPercent);
}

bool GS_View_SplineEQ::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Menu index 0 and menu value 0 are consumed here without going to the base class.
    if (index == 0 || menuValue == 0) return true;
    // This class's own command in the edit menu is consumed; every other command goes to the base
    // class.
    if (menuValue == kEditMenuValue && item != nullptr && item->id.command() == kOwnCommand) return true;
    return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing ----------------------------------------------------------------------------------

void GS_View_SplineEQ::draw(GS_Context* context)
{
    // The geometry is refreshed first because every mapping below reads plotWidth and plotHeight.
    if (context == nullptr) return;
    updatePlotGeometry();
    // The handle list is rebuilt during this pass, one entry per band in order, by
    // computeBandCurve.
    handles.clear();
    // The zero-gain line in view coordinates, shifted like the curves by the global gain.
    const float zeroY = plotY + plotHeight / 2 + globalOffset;
    for (std::size_t m = 0; m < bands.size(); ++m) {
        // Comparing band.index rather than the loop position lets hoveredBand, which is a handle
        // position, select the matching colour slot.
        const bool hovered = bands[m].index == hoveredBand;
        vec2 handle;
        std::vector<vec2>& curve = bandCurves[m];
        computeBandCurve(curve, handle, bands[m]);
        strokePoints.clear();
        // Curves are computed in plot coordinates and shifted here into view coordinates.
        for (const vec2& p : curve) strokePoints.push_back({p.x + plotX, p.y + plotY + globalOffset});
        fillPoints.clear();
        // The fill polygon starts and ends on the zero line at the plot's left and right edges, so
        // the area between the curve and 0 dB is filled.
        fillPoints.push_back({plotX, zeroY});
        fillPoints.insert(fillPoints.end(), strokePoints.begin(), strokePoints.end());
        fillPoints.push_back({plotX + plotWidth, zeroY});
        const auto slot = static_cast<std::int32_t>(m);
        // A missing colour leaves the context's current colour in force for this fill.
        if (GS_Colour* fill = colours[(hovered ? kSplineFirstHoveredFill : kSplineFirstFill) + slot]) context->setColour(fill);
        context->fillPolylines(fillPoints);
        if (GS_Colour* line = colours[(hovered ? kSplineFirstHoveredCurve : kSplineFirstCurve) + slot]) context->setColour(line);
        context->strokePolylines(strokePoints, false, 1);
    }
    for (std::size_t m = 0; m < bands.size(); ++m) {
        const SplineEQBand& band = bands[m];
        const bool hovered = band.index == hoveredBand;
        const auto slot = static_cast<std::int32_t>(m);
        if (GS_Colour* handleColour = colours[(hovered ? kSplineFirstHoveredHandle : kSplineFirstHandle) + slot])
            context->setColour(handleColour);
        const vec2 centre{frequencyToX(band.frequency) + plotX, gainToY(band.gain) + plotY + globalOffset};
        if (hovered) {
            char label[32];
            GS_STD::sprintf(label, "%d Hz", static_cast<std::int32_t>(std::clamp(band.frequency + 0.5f, 0.0f, 1.0e9f)));
            // The label sits 20 pixels to the right of the handle unless that would end within 40
            // pixels of the plot's right edge, in which case it sits to the left.
            const float lx = centre.x + 40 > plotX + plotWidth ? centre.x - 20 : centre.x + 20;
            // A handle in the lower half puts its label below the handle, and one in the upper
            // half puts it above.
            const float y0 = centre.y > plotY + plotHeight / 2 ? centre.y + 5 : centre.y - 20;
            // Moves the label back inside the plot when it would cross the top or bottom edge.
            const float ly = y0 - 10 < plotY ? y0 + 10 : (y0 + 10 > plotY + plotHeight ? y0 - 20 : y0);
            context->drawTextIfNative(label, {lx, ly, 20, 10}, 1, 1);
        }
        // A filled disc inside a ring of full radius, the same radius that hitBand tests.
        context->fillCircle(centre, kHandleRadius - 4);
        context->strokeCircle(centre, kHandleRadius, 2);
    }
    if (GS_Colour* zero = colours[kSplineZeroLine]) context->setColour(zero);
    // The zero line is drawn after the fills and handles, so it lies on top of them.
    context->drawLine({plotX, zeroY}, {plotX + plotWidth, zeroY}, 2);

    sumBandCurves();
    // The morph starts from the plain sum computed just above.
    if (drawSnapshotMorph) morphMixedCurve();
    // Only points within the plot's width are drawn; they are shifted into view coordinates like
    // the band curves.
    strokePoints.clear();
    for (const vec2& p : mixedCurve)
        if (p.x >= 0 && p.x <= plotWidth) strokePoints.push_back({p.x + plotX, p.y + plotY + globalOffset});
    if (GS_Colour* mixed = colours[kSplineMixedCurve]) context->setColour(mixed);
    context->strokePolylines(strokePoints, false, 2);
}
