#pragma once
// Patch cables: the curve from a Wire Out to a Wire In, the span of it near a dirty
// rectangle, painting in the user's wire weight and transparency, and the filled outline that
// the wire paint worker shades per pixel into a Wire In's cache.
//
// Weights (index = `currentWireWeight`): 0 "thick" (9-pixel bands), 1 "slim" (7-pixel bands),
// 2 "line" (3-pixel stroke), 3 "hair" (1-pixel stroke, alpha square-rooted), 4 "natural" (a
// three-layer filled outline here, the shaded one from the worker's cache); any other index
// paints like "thick". Transparencies (`currentWireTransparency`): 0 "solid", 1 "see thru"
// (alpha 0.5), 2 "x-ray" (0.35), 3 "ghosted" (0.2).
//
// A cable without a colour is painted in every style with the colour "Wire2" holds (opaque
// grey until a wire colour is copied into it), so no style reads a missing colour.
//
// THREADS: the style, the shading and the colours "Wire1"/"Wire2" are editor-thread values;
// `paintWire` and `wireEdgeColour`/`wireCentreColour` run on the editor thread only.
// `computeWireCurve`, `findWireSpanInRect`, `WireShader` and the `WireLook` form of
// `paintWireUsingFillPath` read only their arguments and run on any thread (the paint worker
// hands them a snapshot taken on the editor thread).

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Geometry.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_Types.h"

#include <cstdint>

class GS_Colour;
class GS_Graphic;
struct PreferenceRecord;

inline constexpr std::int32_t kWireWeightNatural = 4;
inline constexpr std::int32_t kMaxCurvePoints = 64;
// The outlines of a cable: 2 × 256 + 6 points would do; 2000 as the outline buffers hold.
inline constexpr std::int32_t kWireOutlineCapacity = 2000;
// The most points a cable hands to the painting (a Wire In's point slots).
inline constexpr std::int32_t kMaxWirePoints = 256;

// The name tables, each ended by an empty entry.
extern const FixedString32 kWireWeightNames[6];
extern const FixedString32 kWireTransparencyNames[5];

// The current style, both starting at 1 ("slim", "see thru"). [editor thread]
extern std::int32_t currentWireWeight;
extern std::int32_t currentWireTransparency;

// The shading of the cached cable image: the Wire In's PROPERTY keys, one set per process.
struct WireShading {
    float roundness = 0.35f;            // "Roundness"
    float lightNShadow = 0.35f;         // "LightNShadow"
    float highLight = 0.18f;            // "HighLight"
    float ambientLightOffset = 0.05f;   // "AmbientLightOffset"
};
extern WireShading wireShading;  // [editor thread]

// Everything the filled outline reads besides points and colour: a snapshot for the worker.
struct WireLook {
    std::int32_t transparency = 1;
    WireShading shading;
};
// The current transparency and shading. [editor thread]
WireLook currentWireLook();

// Alpha of a transparency: 0.5, 0.35, 0.2 for "see thru", "x-ray", "ghosted", else 1.
float wireTransparencyAlpha(std::int32_t transparency);
// Cable width by weight: thick 9, slim 7, line 3, hair 1, natural 3, any other index 9.
float wireWidthOfWeight(std::int32_t weight);

// The preference records of group "Wire In": "WireWeight" (default "slim", the weight names)
// and "WireTransparency" (default "see thru", the transparency names), scope 1, flag set.
const PreferenceRecord& wireWeightPreference();
const PreferenceRecord& wireTransparencyPreference();

// The process-wide band edge colour "Wire1" (opaque black) and band centre colour "Wire2"
// (opaque grey until a wire colour is copied in), made on first use. [editor thread]
GS_Colour* wireEdgeColour();
GS_Colour* wireCentreColour();

// Between 1 and 64 points from `from` to `to` into `out` (room for 64); the end with the
// smaller y (the second on a tie) comes first.
void computeWireCurve(vec2* out, vec2 from, vec2 to, std::int32_t& count);

// The segments near `rect` (grown by 20): first and last point index, widened by one point on
// each side where possible. False with fewer than 2 points or no near segment.
bool findWireSpanInRect(const GS_Rect& rect, const vec2* points, std::int32_t count, std::int32_t& first,
                        std::int32_t& last);

// A wire socket, as Wire Ins and Wire Outs draw themselves: the plug graphic into the bounds
// (value 1), the ring colour filling them, the inner colour stroking them half a pixel inside
// (width 1). Each step only when its slot holds something.
void drawWireSocket(GS_Context* context, const GS_Rect& bounds, GS_Graphic* plug, GS_Colour* ring, GS_Colour* inner);

// The box of a cable's points: origin rounded down, size (maximum minus minimum) rounded up,
// grown by `margin` on every side. `count` must be at least 1.
GS_Rect wirePointsBox(const vec2* points, std::int32_t count, float margin);

// Paints the cable in the current weight and transparency; only the span near `dirty` unless
// that span has 5 points or fewer. A null colour paints in "Wire2". [editor thread]
void paintWire(const GS_Rect& dirty, GS_Context* context, const vec2* points, std::int32_t count, GS_Colour* colour);

// The filled outline of the cable: shaded per pixel by a WireShader, or unshaded in three
// layers. With 1 point or fewer: one log line, nothing painted. The first form reads the
// current look and falls back to "Wire2" for a null colour [editor thread]; the second reads
// only its arguments [any thread].
void paintWireUsingFillPath(GS_Context* context, const vec2* points, std::int32_t count, GS_Colour* colour, bool shaded,
                            float width);
void paintWireUsingFillPath(GS_Context* context, const vec2* points, std::int32_t count, GS_Colour& colour, bool shaded,
                            float width, const WireLook& look);

// The per-pixel light of a cable: a pixel's distance from the centre line and its direction
// against the light at (500, 1240) in view coordinates give its brightness and highlight.
// Cost: one pass over the points per pixel, so it runs on the paint worker, not the editor.
class WireShader : public PathShader {
public:
    WireShader(const vec2* points, std::int32_t numberOfPointsInPath, float radius, const WireShading& shading);
    void shade(const vec2& position, GS_Colour& colour) override;
    // The index of the first (lowest-index) point nearest to `p`; 0 when none is nearer
    // than infinity.
    std::int32_t nearestPoint(const vec2& p) const;

    static constexpr vec2 kLightPosition{500.0f, 1240.0f};

private:

    const vec2* points;
    std::int32_t numberOfPointsInPath;
    float radius;
    WireShading shading;
    // The points' coordinates apart, for the nearest-point search of every pixel, several
    // points at a time; a cable of more points than a Wire In holds is searched one by one.
    bool separated = false;
    float xs[kMaxWirePoints];
    float ys[kMaxWirePoints];
    // The refusals would come with every pixel of the fill: once per shader and line.
    GS_LogOnce nullLog, emptyLog, notFoundLog;
};
