#pragma once
// GS_Context: the drawing context through which the whole editor is painted. It holds the
// drawing state (origin, scale, clip with a small save stack, paint, blend mode, font size)
// and, when it has one, a pixel buffer of premultiplied 8-bit RGBA pixels (rows top to
// bottom, no gap) into which its own rasteriser draws: exact-area scan-line fills, strokes
// built as one filled outline, shapes and text layout.
//
// The class is abstract (hasNativeContext); the native context derives from it and keeps
// this rasteriser for every drawing into a context that has a buffer.
//
// Limits: 32 lights, 256 primitives, 7 stored saved clips (deeper saves are counted, not
// stored), 12292 scratch points (grown for longer polylines), 255 characters of middle-cut
// text. Coordinates that are not finite or beyond ±1e6 are dropped with a log line.
//
// THREADS: a context is used by one thread at a time. The fills' edge tables, span arrays
// and outline buffer are per thread, so contexts on different threads never share scratch.
// Drawing allocates nothing per call once the per-thread scratch has grown to its size and
// the context's kept fill coverage (bounded, GS_FillCoverage.h) holds the shapes it draws.

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Geometry.h"
#include "GlimmersetFrame/GS_Types.h"
#include "platform/graphics/CoverageRuns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GS_Font;
struct GS_FillCoverage;
class GS_ViewLight;
class GS_ViewPrimitive;

// Sets the colour of one covered pixel of a fill before it is blended.
class PathShader {
public:
    virtual ~PathShader() = default;
    // `position` is relative to the context's origin (pixel centre).
    virtual void shade(const vec2& position, GS_Colour& colour) = 0;
};

// A cubic Bézier segment: start, first control, second control, end.
struct GS_CurveSegment {
    vec2 p[4];
};
using GS_CurvePath = std::vector<GS_CurveSegment>;

// Where a context's pixels hold anything, row by row, as they were when
// GS_Context::recordContent took them: each row's opaque and partly covered runs, the rest
// transparent. A buffer drawn once and composited on every frame (a pane's kept picture) goes
// through it: opaque runs are copied and empty stretches are not read. Whoever draws into the
// context again forgets the record first; a record of other pixels or other dimensions is
// never used.
class GS_ContentRecord {
public:
    // A row with more runs than this ends in one partial run.
    static constexpr std::uint32_t kRunsPerRow = 8;

    void forget() { pixels = nullptr; }
    bool isHeld() const { return pixels != nullptr; }

private:
    friend class GS_Context;
    using Run = gs::plat::graphics::CoverageRun<std::uint8_t>;

    const std::uint8_t* pixels = nullptr;  // the buffer recorded; none when forgotten
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rowLength = 0;
    std::vector<Run> runs;               // kRunsPerRow per row
    std::vector<std::uint8_t> runCounts;  // per row
};

// Where drawContext puts a buffer drawn into a context (GS_Context::placeContextCopy).
struct GS_ContextCopy {
    bool lands = false;     // some of the rectangle lies inside the context's clip
    bool straight = false;  // copied pixel for pixel by source-over, not sampled
    bool ownSize = false;   // the rectangle covers the buffer's own size, within 0.2 pixels
    // The context's device pixel that takes the buffer's (0, 0).
    std::int32_t x = 0, y = 0;
    // The buffer's columns [fromX, toX) and rows [fromY, toY) that are drawn; when straight,
    // only those inside both buffers.
    std::int32_t fromX = 0, fromY = 0, toX = 0, toY = 0;
    // Buffer pixels per device pixel.
    float scaleX = 1, scaleY = 1;
};

class GS_Context {
public:
    static constexpr std::int32_t kMaxLights = 32;
    static constexpr std::int32_t kMaxPrimitives = 256;
    static constexpr std::int32_t kStateStackSize = 8;
    static constexpr std::int32_t kScratchPoints = 12292;
    static constexpr std::int32_t kTextBufferSize = 256;

    GS_Context();
    virtual ~GS_Context();

    GS_Context(const GS_Context&) = delete;
    GS_Context& operator=(const GS_Context&) = delete;

    virtual bool hasNativeContext() = 0;
    virtual void fetchNativeContext(std::int32_t) {}
    virtual void prepareNativeContext(std::int32_t) {}
    // Buffer of width × height pixels and clip (0, 0, width, height). A smaller or equal area
    // keeps the old buffer and its bytes; a larger one gets a new zeroed buffer. A size that
    // cannot be allocated is refused with a log line and leaves the context without buffer.
    virtual void setSize(std::int32_t width, std::int32_t height);
    // Whether setSize takes a buffer of this size (sides up to 16384, 256 MiB).
    static bool isAcceptedSize(std::int32_t width, std::int32_t height);
    virtual void setOrigin(float x, float y);
    virtual void setScale(float s);
    virtual float getScale();
    // Device pixels per unit of what finally receives the drawing: the scale, times the
    // backing scale of a window a native context draws into.
    virtual float getDeviceScale() { return getScale(); }
    // Mode 0 keeps the current mode.
    virtual void setBlendMode(std::int32_t mode);
    virtual std::int32_t getBlendMode();
    // Paint from a colour (a gradient stays the paint); null gives opaque black.
    virtual void setColour(GS_Colour* colour);
    virtual void setColourWithAlpha(GS_Colour* colour, float position);
    virtual void setColourPacked(std::uint32_t rgba);
    virtual void setColourRGBA(float r, float g, float b, float a);
    virtual void setLight(GS_Colour* light);
    virtual GS_Colour* getLitColour(const GS_Colour* colour);

    virtual void fillPathWithPaint(vec2* points, std::int32_t count, GS_Colour* paint);
    virtual void strokePathWithPaint(vec2* points, std::int32_t count, bool closed, GS_Colour* paint, float width);
    // The array needs room for two points more than `count`.
    virtual void strokePath(vec2* points, std::int32_t count, bool closed, float width);
    virtual void fillPathCoverage(vec2* points, std::int32_t count);
    // The array needs room for one point more than `count` (a break marker is written there
    // when the list does not end with one); up to four points need none.
    virtual void fillPath(vec2* points, std::int32_t count, PathShader* shader);
    virtual void fillPathIntoBuffer(vec2* points, std::int32_t count);
    virtual void drawLine(const vec2& a, const vec2& b, float width);
    virtual void strokeRect(const GS_Rect& r, float width);
    virtual void fillRect(const GS_Rect& r);
    virtual void fillArc(const vec2& centre, float innerRadius, float outerRadius, float startDegrees, float endDegrees);
    virtual void strokeCircle(const vec2& centre, float radius, float width);
    virtual void fillCircle(const vec2& centre, float radius);
    virtual void strokePolylines(const std::vector<vec2>& list, bool closed, float width);
    virtual void fillPolylines(const std::vector<vec2>& list);
    virtual void strokeCurvePath(const GS_CurvePath& path, bool closed, float width);
    virtual void fillCurvePath(const GS_CurvePath& path);

    virtual void setFont(GS_Font* f);
    virtual void setFontSize(float size);
    virtual float getFontPixelSize();
    virtual float getTextWidth(const char* text);
    virtual float getTextWidthUnscaled(const std::string& text);
    virtual const char* truncateTextMiddle(const char* text, float width);
    virtual std::string truncateText(const char* text, float width);
    virtual void setTextAntialiasing(bool on);
    bool getTextAntialiasing() const { return textAntialiasing; }
    virtual void drawTextIfNative(const char* text, const GS_Rect& r, std::int32_t alignment, std::int32_t flags);
    virtual void drawText(const char* text, const GS_Rect& r, std::int32_t alignment, std::int32_t flags);
    virtual float drawTextWrapped(const char* text, const GS_Rect& r, std::int32_t alignment, float lineHeight);

    virtual void setClip(const GS_Rect& r);
    virtual void setClipRect(const GS_Rect& r);
    virtual GS_Rect getClipRect();
    virtual void saveState();
    virtual void restoreState();

    // Draws this context's pixels into `target` at `r`, in the target's units: at the target's
    // scale s the pixels cover (r.x * s + origin, r.width * s) and so on (mode 0: the
    // target's blend mode).
    virtual void drawContext(GS_Context* target, const GS_Rect& r, std::int32_t mode);
    // The software copy behind drawContext: direct source-over at the own size in mode 1,
    // nearest sampling at the own size otherwise, bilinear sampling when scaled.
    virtual void blendContextPixels(GS_Context* target, const GS_Rect& r, std::int32_t mode);
    // Takes the record of where this context's pixels hold anything now (forgotten without a
    // buffer). The record's storage grows with the buffer only, so taking it again over the
    // same size allocates nothing.
    void recordContent(GS_ContentRecord& record);
    // drawContext in the target's blend mode, through `record` where it was taken from these
    // very pixels: the same bytes either way.
    void drawRecordedContext(GS_Context* target, const GS_Rect& r, const GS_ContentRecord& record);
    // Where blendContextPixels puts a buffer of sourceWidth × sourceHeight pixels drawn at `r`
    // into this context in `mode` (not 0): by this context's origin, scale, clip and size.
    GS_ContextCopy placeContextCopy(const GS_Rect& r, std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t mode);
    virtual std::uint8_t* getBuffer();
    virtual std::int32_t getWidth();
    virtual std::int32_t getAllocatedWidth();
    virtual std::int32_t getHeight();
    virtual std::int32_t getPixelWidth();
    virtual std::int32_t getPixelRowLength();
    virtual std::int32_t getPixelHeight();
    virtual void setDeviceOffset(float x, float y);

    // Every byte of the buffer becomes 0.
    virtual void clear();
    // Scales all four channels by `factor` (below 1/255 clears, from 255/255 on keeps).
    virtual void multiplyAlpha(float factor);
    // Multiplies this context's pixels by `other`'s alpha (inverted: by its transparency),
    // faded by `opacity`, over the rows and columns both contexts have.
    virtual void compositeContext(GS_Context* other, bool inverted, float opacity);
    // Every channel of this context's pixels becomes `other`'s alpha, over the overlap.
    virtual void alphaToGrey(GS_Context* other);
    // Grey from the length of the colour, limited to the pixel's alpha.
    virtual void makeGrey();
    // Alpha becomes red, for pixels that are not transparent.
    virtual void alphaFromRed();

    // Filters over the whole buffer (the clip is ignored).
    virtual void blurOnePole(float amount, float axes);
    virtual void blurOnePoleRamped(float a, float b, float c, float d, float e, float f, float g, float h);
    virtual void blurOnePoleAxes(float leftToRight, float rightToLeft, float topToBottom, float bottomToTop);
    virtual void adjustBrightnessContrast(float brightness, float contrast);
    virtual void applyGamma(float gamma);
    // Separable Gaussian blur; the half-width is limited to 15 pixels (31 taps).
    virtual void gaussBlur(float radius);
    virtual void blurOnePoleSymmetric(float amount);
    // Grey noise, the same for the same seed.
    virtual void addNoise(float amount, float seed);
    // Grey noise continuing from call to call (the generator is per thread).
    virtual void addNoiseFast(float amount);
    virtual void rotateHue(float hue, float saturation);
    virtual void adjustHSV(float hueShift, float saturationChange, float valueChange, float unused);

    // The straight value of premultiplied channel `c` at alpha `a` (c <= a), from a table.
    static std::uint8_t unpremultiplied(std::uint8_t a, std::uint8_t c);
    // The straight values of every colour 0..a at alpha `a` (a + 1 entries), for loops that
    // take one pixel's row once.
    static const std::uint8_t* unpremultiplyRow(std::uint8_t a);
    // v / 255 for every byte v (256 entries): the same floats as the division, for loops.
    static const float* byteUnits();

    virtual std::int32_t getNumLights();
    // Ignored beyond 32 lights; otherwise appended and prepared.
    virtual void addLight(GS_ViewLight* light);
    virtual GS_ViewLight* getLight(std::int32_t index);
    virtual void clearLights();
    virtual std::int32_t getNumPrimitives();
    virtual void addPrimitive(GS_ViewPrimitive* primitive);
    virtual GS_ViewPrimitive* getPrimitive(std::int32_t index);
    virtual void clearPrimitives();

    // Blends one premultiplied source pixel into a destination pixel with `mode`.
    static void blendPixel(std::uint8_t* destination, const std::uint8_t* source, std::int32_t mode);

    GS_Colour* getPaint() const { return paint; }
    std::int32_t getStateDepth() const { return stateDepth; }
    const char* getContextName() const { return name.c_str(); }
    vec2 getOrigin() const { return origin; }
    vec2 getDeviceOffset() const { return deviceOffset; }

protected:
    GS_Font* font = nullptr;
    float fontSize = 9.0f;
    vec2 origin{};
    vec2 deviceOffset{};
    FixedString32 name{"Context"};
    std::vector<vec2> points;  // scratch of the shape operations
    char textBuffer[kTextBufferSize] = {};
    GS_Colour* paint = nullptr;
    GS_Colour* light = nullptr;
    GS_Colour plainColour;
    GS_Colour litColour;
    GS_Colour shadeColour;  // handed to a PathShader, one pixel at a time
    std::int32_t blendMode = 1;
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t rowLength = 0;
    std::int32_t height = 0;
    GS_ViewLight* lights[kMaxLights] = {};
    std::int32_t lightCount = 0;
    GS_ViewPrimitive* primitives[kMaxPrimitives] = {};
    std::int32_t primitiveCount = 0;
    std::int32_t stateDepth = 0;
    GS_Rect stateStack[kStateStackSize] = {};
    GS_Rect clip{};
    float scale = 1.0f;
    bool textAntialiasing = false;

private:
    void blendPixels(GS_Context* target, const GS_Rect& r, std::int32_t mode, const GS_ContentRecord* record);
    // `recordPixels`: a column scan also notes the pixels it covers, for the row scan that
    // handed it a tall shape to keep their coverage.
    template <bool Columns>
    void scanFill(vec2* pts, std::int32_t count, PathShader* shader, bool recordPixels = false);
    // A plain fill of four points painted without the kept coverage; false when the scan of
    // scanFill must take it (no buffer or paint, a gradient, the alpha mode, a point out of range).
    bool fillQuad(const vec2* pts);
    void releaseBuffer();
    // The coverage of recent fills, painted again when the same shape is filled under the
    // same conditions (GS_FillCoverage.h); made on first use.
    std::unique_ptr<GS_FillCoverage> fillCoverage;
};

// A context that is nothing but its pixel buffer: the offscreen buffers of panes and surfaces
// when no platform supplies a richer one, and the drawing of tests and benchmarks.
class GS_PixelContext : public GS_Context {
public:
    bool hasNativeContext() override { return false; }
};
