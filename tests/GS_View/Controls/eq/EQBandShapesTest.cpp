// The EQ band shapes of the three sets, point by point, and the spline EQ's approximations and
// mappings: values as the views draw them, the mirror between the four-band high- and
// low-pass, the six-band set's shifted high-pass, the scaled set's own widths, and inputs that
// are no number placing nothing.
#include "GS_View/Controls/eq/GS_EQBandShapes.h"
#include "GS_View/Controls/eq/GS_View_SplineEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace GS_EQBandShapes;

using ShapeFn = void (*)(const Shaper&, vec2*, std::int32_t, float, float, float);

// The vector value-initialises its n points, so each shape is measured against a buffer that
// starts at zero. The out-of-range types at the end of the file rely on this and expect every y to
// stay 0.
std::vector<vec2> shapeCurve(const Shaper& shaper, ShapeFn shape, std::int32_t n, float f, float g, float q)
{
    std::vector<vec2> points(static_cast<std::size_t>(n));
    shape(shaper, points.data(), n, f, g, q);
    return points;
}

// Each case pairs a shaper setup and one shape's settings with a few hand-picked point indices and
// their expected y. Points not listed are not checked.
struct BandShapeCase {
    const char* why;
    ShapeSet set;
    float scale;
    ShapeFn shape;
    float f, g, q;
    // The y is compared within 1e-4. A positive gain comes out negative: gain 20 puts -20.000036
    // at a bell's centre.
    std::vector<std::pair<std::int32_t, float>> expected;  // point index, y
};

// Every curve has 101 points, indexed 0 to 100, and f is on that same scale. A bell at f 50 has
// its extreme at point 50. A bell at f 0 has its extreme at point 0 and keeps only the half to its
// right.
TEST(EQBandShapes, PointsFollowTheSetsFormulas)
{
    // A filter shape with gain 0 is not flat. The low-pass sits at -48 from point 0 to 20 and only
    // reaches 0 at point 80. The band-pass dips to -48 or -72 at its centre.
    const std::vector<BandShapeCase> cases = {
        {"a centred bell, its first point bell(0) below zero, the last one untouched", ShapeSet::kFourBand, 1,
         addPeakShape, 50, 20, 0,
         {{50, -20.000036f}, {49, -19.92273f}, {51, -19.92273f}, {40, -14.25778f}, {25, -2.928934f},
          {10, -0.078839f}, {0, 0.000036f}, {100, 0}}},
        {"Q narrows the bell (k 4, h 12)", ShapeSet::kFourBand, 1, addPeakShape, 50, 20, 50,
         {{38, 0.000036f}, {39, -0.001990f}, {44, -2.507205f}, {49, -17.5918f}, {55, -5.74221f}, {61, -0.010206f},
          {62, 0}}},
        {"a bell at the first point has only its right half", ShapeSet::kFourBand, 1, addPeakShape, 0, 20, 0,
         {{0, -20.000036f}, {1, -19.922729f}, {49, 0.000027f}, {50, 0}}},
        {"a bell at the last point: its right half is that point", ShapeSet::kFourBand, 1, addPeakShape, 100, 20, 0,
         {{100, -20.000036f}, {99, -19.922726f}, {50, 0.000036f}, {49, 0}}},
        {"a low shelf: flat to e 20, the ramp cut at the last point", ShapeSet::kFourBand, 1, addLowShelfShape, 40,
         10, 0,
         {{0, -10}, {19, -10}, {20, -10.000017f}, {21, -9.993979f}, {40, -7.998694f}, {60, -4.161511f},
          {80, -1.197088f}, {100, -0.040149f}}},
        {"a steep low shelf (e 32, L 18)", ShapeSet::kFourBand, 1, addLowShelfShape, 40, 10, 100,
         {{31, -10}, {33, -9.868929f}, {40, -4.580318f}, {50, 0}}},
        {"a low shelf below its flat part ramps from the first point", ShapeSet::kFourBand, 1, addLowShelfShape, 15,
         10, 0, {{0, -10.000017f}, {1, -9.993979f}}},
        {"a high shelf counts from the last point", ShapeSet::kFourBand, 1, addHighShelfShape, 60, 10, 0,
         {{100, -10}, {81, -10}, {80, -10.000017f}, {79, -9.993979f}, {50, -6.105033f}, {0, -0.040149f}}},
        {"a low-pass lifts its pass band and dips before the cutoff", ShapeSet::kFourBand, 1, addLowPassShape, 50, 0,
         0,
         {{0, -48}, {20, -48}, {21, -48.006222f}, {49, -42.767101f}, {50, -42}, {65, -23.25}, {79, -1.419319f},
          {80, 0}}},
        {"a resonant low-pass humps above its pass band", ShapeSet::kFourBand, 1, addLowPassShape, 50, 0, 100,
         {{49, -66.5625f}, {50, -66}, {51, -55.40625f}, {54, 0}}},
        {"a narrow band-pass", ShapeSet::kFourBand, 1, addBandPassShape, 50, 0, 100,
         {{44, 0}, {45, -5.333333f}, {49, -66.66667f}, {50, -72}, {55, -5.333328f}, {56, 0}}},
        {"a wide band-pass spans 20 .. 79", ShapeSet::kFourBand, 1, addBandPassShape, 50, 0, 0,
         {{21, -0.156444f}, {50, -48}, {79, -0.156441f}, {80, 0}}},
        {"the six-band high-pass falls from one point further right", ShapeSet::kSixBand, 1, addHighPassShape, 100,
         0, 0, {{100, -41.160667f}, {99, -40.245335f}}},
        {"the scaled set's low shelf is not the fixed one at scale 1", ShapeSet::kScaled, 1, addLowShelfShape, 40,
         10, 0, {{18, -10}, {19, -10.000017f}, {100, -0.02541f}}},
    };
    for (const BandShapeCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The shaper is built as {set, scale, scale}, so both scale fields always carry the same
        // value in these cases.
        const std::vector<vec2> y = shapeCurve({c.set, c.scale, c.scale}, c.shape, 101, c.f, c.g, c.q);
        for (const auto& [index, value] : c.expected)
            EXPECT_NEAR(y[static_cast<std::size_t>(index)].y, value, 1e-4) << "point " << index;
    }
}

// At scale 2 with twice as many points (202), the bell's centre doubles to -40. Its sides differ:
// point 90 reads -37.15 and point 110 reads -36.54, so the scaled peak is not symmetric.
TEST(EQBandShapes, ScaledPeakAtTwiceTheSizeIsTallerAndLeansRight)
{
    const std::vector<vec2> y = shapeCurve({ShapeSet::kScaled, 2, 2}, addPeakShape, 202, 100, 20, 0);
    EXPECT_NEAR(y[100].y, -40.000071f, 1e-4);
    EXPECT_NEAR(y[90].y, -37.15373f, 1e-4);
    EXPECT_NEAR(y[110].y, -36.54162f, 1e-4);
}

// The bit patterns are compared with memcmp, not with float equality, so any difference in sign of
// zero or rounding fails. The sweep covers every integer f and q from 0 to 100 at gain 6. Each
// case mirrors the high-pass at f onto the low-pass at 100 - f, comparing point 100 - j with point
// j.
TEST(EQBandShapes, FourBandHighPassIsTheLowPassMirroredBitForBit)
{
    for (std::int32_t f = 0; f <= 100; ++f) {
        for (std::int32_t q = 0; q <= 100; ++q) {
            const auto ff = static_cast<float>(f), fq = static_cast<float>(q);
            const std::vector<vec2> high = shapeCurve({}, addHighPassShape, 101, ff, 6, fq);
            const std::vector<vec2> low = shapeCurve({}, addLowPassShape, 101, 100 - ff, 6, fq);
            for (std::size_t j = 0; j <= 100; ++j)
                ASSERT_EQ(std::memcmp(&high[100 - j].y, &low[j].y, sizeof(float)), 0)
                    << "f " << f << " q " << q << " point " << j;
        }
    }
}

// For each of the six type ids, addBandShape must give exactly the same y as calling that type's
// shape directly with the scaled set.
TEST(EQBandShapes, BandShapeCallsItsTypesShapeAndIgnoresOthers)
{
    const std::pair<std::int32_t, ShapeFn> types[] = {{kPeak, addPeakShape},         {kBandPass, addBandPassShape},
                                                      {kLowShelf, addLowShelfShape}, {kLowPass, addLowPassShape},
                                                      {kHighShelf, addHighShelfShape}, {kHighPass, addHighPassShape}};
    const Shaper scaled{ShapeSet::kScaled, 1, 1};
    for (const auto& [type, shape] : types) {
        SCOPED_TRACE(type);
        std::vector<vec2> byType(101);
        addBandShape(scaled, byType.data(), 101, 40, 8, 30, type);
        const std::vector<vec2> direct = shapeCurve(scaled, shape, 101, 40, 8, 30);
        for (std::size_t i = 0; i < 101; ++i) EXPECT_EQ(byType[i].y, direct[i].y) << i;
    }
    // Ids 6 and -1 fall outside the six types, so the points keep their starting zeros.
    for (std::int32_t type : {6, -1}) {
        std::vector<vec2> none(101);
        addBandShape(scaled, none.data(), 101, 40, 8, 30, type);
        for (const vec2& p : none) EXPECT_EQ(p.y, 0);
    }
}

// No value is asserted here. Each combination of set, degenerate setting and all six types only
// has to run through addBandShape without failing.
TEST(EQBandShapes, SettingsThatAreNoNumberStayWithinTheCurve)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<const char*, std::vector<float>>> settings = {
        {"frequency none", {nan, 10, 0}}, {"frequency infinite", {inf, 10, 0}}, {"Q none", {50, 10, nan}},
        {"Q that zeroes the bell's width", {50, 10, -100.0f / 6}}, {"huge negative frequency", {-1e30f, 10, 0}}};
    for (ShapeSet set : {ShapeSet::kFourBand, ShapeSet::kSixBand, ShapeSet::kScaled}) {
        for (const auto& [why, s] : settings) {
            SCOPED_TRACE(why);
            for (std::int32_t type = 0; type <= 5; ++type) {
                std::vector<vec2> points(101);
                addBandShape({set, 1, 1}, points.data(), 101, s[0], s[1], s[2], type);
            }
        }
    }
}

// --- the spline EQ's approximations ---------------------------------------------------------

struct SplineMathCase {
    const char* why;
    float (*function)(float);
    float input;
    float expected;
    float tolerance;
};

// The pitch scale is 12 per octave with pitch 0 at 55. For example, 440 = 55 × 8 is three octaves
// up, so it maps to pitch 36. Tolerance 0 pins an exact output: fastLog2(440) gives 8.7861328125,
// and zero or negative inputs to fastLog2 give exactly 0.
TEST(SplineEQMath, ApproximationsMatchTheirTable)
{
    using namespace GS_SplineEQMath;
    // percentToQ maps 0 %, 50 % and 100 % to Q 0.1, 4 and 12. Below 0 % it holds the 0.1.
    // qToPercent runs the other way, so Q 1 gives about 20.1 %.
    const SplineMathCase cases[] = {
        {"log2 of the axis start", fastLog2, 20, 4.3125f, 1e-6f},
        {"log2 of A4, the pitch anchor", fastLog2, 440, 8.7861328125f, 0},
        {"log2 of 1 kHz", fastLog2, 1000, 9.9680176f, 1e-5f},
        {"log2 of the axis end", fastLog2, 20000, 14.2780342f, 1e-5f},
        {"log2 of a mantissa above the midpoint", fastLog2, 3, 1.5833333f, 1e-6f},
        {"log2 of zero is 0", fastLog2, 0, 0, 0},
        {"log2 of a negative value is 0", fastLog2, -8, 0, 0},
        {"exp2 of 0", fastExp2, 0, 1, 0},
        {"exp2 of 1 rounds its exponent to even", fastExp2, 1, 2.0000002f, 1e-7f},
        {"exp2 of a half", fastExp2, 0.5f, 1.4140865f, 1e-6f},
        {"tan of 1 kHz at 48 kHz", fastTan, 3.1415927f * 1000 / 48000, 0.0655435f, 1e-6f},
        {"pitch 0 is A1", pitchToFrequency, 0, 55.00001f, 1e-4f},
        {"pitch 12 is an octave up", pitchToFrequency, 12, 110, 1e-4f},
        {"440 Hz is pitch 36", frequencyToPitch, 440, 36, 1e-5f},
        {"1 kHz", frequencyToPitch, 1000, 50.18262f, 1e-4f},
        {"0 % is the lowest Q", GS_View_SplineEQ::percentToQ, 0, 0.1f, 1e-6f},
        {"25 %", GS_View_SplineEQ::percentToQ, 25, 1.378152f, 1e-5f},
        {"50 % is Q 4", GS_View_SplineEQ::percentToQ, 50, 4, 1e-5f},
        {"100 % is the highest Q", GS_View_SplineEQ::percentToQ, 100, 12, 1e-5f},
        {"a negative percentage is held at 0 %", GS_View_SplineEQ::percentToQ, -5, 0.1f, 1e-6f},
        {"Q 1 back to its percentage", GS_View_SplineEQ::qToPercent, 1, 20.1041f, 1e-3f},
    };
    for (const SplineMathCase& c : cases) EXPECT_NEAR(c.function(c.input), c.expected, c.tolerance) << c.why;
    // A NaN percentage gives exactly kMinQ rather than a NaN.
    EXPECT_EQ(GS_View_SplineEQ::percentToQ(std::numeric_limits<float>::quiet_NaN()), GS_View_SplineEQ::kMinQ);
    // fastExp2 must stay finite both for NaN and for an input as large as 1e30.
    EXPECT_TRUE(std::isfinite(fastExp2(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isfinite(fastExp2(1e30f)));
}

}  // namespace
