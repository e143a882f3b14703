#pragma once
// The band shapes of the EQ curve views (GS_View_EQView, GS_View_EQ6_View and
// GS_View_GenericEQ_View). A curve is a row of evenly spaced points whose y starts on a
// baseline; each band adds a fixed geometric shape to y (a bell, a shelf, a pass band or a
// band-pass bump) placed and sized by its settings used as point indices and pixel heights: no
// filter is evaluated. y grows downwards, so a positive height g raises the curve.
//
// Three sets exist and must stay apart, because each gives its own picture:
// - kFourBand: laid out for 101 points at one pixel per unit, every point it writes checked
//   against the curve ("SETPOINT OUT OF BOUNDS" for one outside, which 101 points never give);
// - kSixBand: the same formulas without the log, its high-pass written one point further
//   right (the point beyond the last one is left out);
// - kScaled: the generic view's set, whose widths follow the point count and whose heights are
//   multiplied by scaleY.
// Step variables are accumulated by repeated addition, as the pictures were drawn; recomputing
// them from the index moves values in the sixth digit.
//
// Cost: one pass over at most n points per shape, no allocation, the sine a ninth-order
// polynomial. Values that are no number place nothing (every index conversion is guarded).
//
// THREADS: any; the functions keep no state beyond the caller's log object.

#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace GS_EQBandShapes {

// The band types of the generic view's layouts; 0, 2 and 4 are also the spline EQ's.
enum EqBandType : std::int32_t {
    kPeak = 0,
    kBandPass = 1,
    kLowShelf = 2,
    kLowPass = 3,
    kHighShelf = 4,
    kHighPass = 5,
};

enum class ShapeSet : std::uint8_t { kFourBand, kSixBand, kScaled };

// The set a view draws with. `outOfBounds` (four-band set only) logs the refused points.
struct Shaper {
    ShapeSet set = ShapeSet::kFourBand;
    float scaleX = 1;
    float scaleY = 1;
    GS_LogOnce* outOfBounds = nullptr;
};

// The ninth-order sine polynomial, within 0.0000036 of sin over -pi/2 .. pi/2.
float polySine(float a);
// 0 at t = 0 rising smoothly to 1 at t = 1.
float bell(float t);
float shelfRamp(float u);

// Each adds its shape to y of points[0 .. n - 1]: f the frequency as a point index, g the
// height in pixels (positive up), q the band's Q setting (0 .. 100 when dragged).
void addPeakShape(const Shaper& shaper, vec2* points, std::int32_t n, float f, float g, float q);
void addLowShelfShape(const Shaper& shaper, vec2* points, std::int32_t n, float f, float g, float q);
void addHighShelfShape(const Shaper& shaper, vec2* points, std::int32_t n, float f, float g, float q);
void addLowPassShape(const Shaper& shaper, vec2* points, std::int32_t n, float f, float g, float q);
void addHighPassShape(const Shaper& shaper, vec2* points, std::int32_t n, float f, float g, float q);
void addBandPassShape(const Shaper& shaper, vec2* points, std::int32_t n, float f, float g, float q);
// The shape of `type` (EqBandType); any other code adds nothing.
void addBandShape(const Shaper& shaper, vec2* points, std::int32_t n, float f, float g, float q, std::int32_t type);

// The port table every EQ curve view has for B bands: the 3B + 1 value ports named `names`
// (frequencies, gains, Qs, output gain; float), the same names followed by " M" (meters), then
// "EQ Mode" (integer).
template <std::size_t B>
constexpr std::array<GS_ViewControl_PortDescriptor, 6 * B + 3>
eqPortTable(const std::array<std::string_view, 3 * B + 1>& names)
{
    auto describe = [](std::size_t number, std::string_view name, std::string_view suffix, const std::int32_t* kinds) {
        GS_ViewControl_PortDescriptor d{static_cast<std::int32_t>(number), {}, 1, kinds};
        std::size_t k = 0;
        for (char c : name) d.name[k++] = c;
        for (char c : suffix) d.name[k++] = c;
        d.name[k] = 0;
        return d;
    };
    std::array<GS_ViewControl_PortDescriptor, 6 * B + 3> table{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        table[i] = describe(i, names[i], "", GS_PortKinds::kFloat);
        table[names.size() + i] = describe(names.size() + i, names[i], " M", GS_PortKinds::kMeter);
    }
    table[6 * B + 2] = describe(6 * B + 2, "EQ Mode", "", GS_PortKinds::kInteger);
    return table;
}

}  // namespace GS_EQBandShapes
