#pragma once
// GS_CG_Context: the drawing context the editor paints with. It keeps everything of
// GS_Context (state, clip stack, pixel buffer, software rasteriser) and adds a native
// context of the platform's graphics layer: either the view's, handed over before each paint
// (setCGContextRef), or a bitmap context it makes over its own pixel buffer for offscreen
// drawing. Each operation either goes native or stays in the software rasteriser by a fixed
// rule; text, images, shadows and linear gradients are always native.
//
// The drawing model is y down in editor units; the native context is y up in its own units
// (view points or bitmap pixels). toDevicePoint/toDeviceRect convert between them.
//
// A native operation without native context logs "NULL - <operation>" once per context and
// operation, then "NULL - <operation> repeated N times" when a native context arrives (or
// the context dies): a view painted at 30 frames per second would otherwise fill the log.
//
// THREADS: the editor's thread (a context is used by one thread at a time).

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace gs::plat::graphics {
class Context;
class CoverageStore;
class Image;
struct Rect;
struct Point;
}  // namespace gs::plat::graphics
namespace gs::plat::text {
class Font;
class Line;
}  // namespace gs::plat::text

class GS_CG_Context : public GS_Context {
public:
    using NativeContext = gs::plat::graphics::Context;
    using FetchHook = NativeContext* (*)(GS_CG_Context* context, void* userData, std::int32_t);
    using PrepareHook = void (*)(NativeContext* native, void* userData, std::int32_t);

    static constexpr std::int32_t kDevicePoints = 4096;
    static constexpr std::int32_t kMaxPathStops = 8;

    // The view's context: no native context until one is handed over, native height 100.
    GS_CG_Context(FetchHook fetch, PrepareHook prepare, void* userData);
    // An offscreen context of width × height with its own buffer and bitmap context.
    GS_CG_Context(std::int32_t width, std::int32_t height);
    ~GS_CG_Context() override;

    // The 256 glyph names the glyph table of a font is filled from.
    static const std::array<const char*, 256>& glyphNames();

    // A shadow (offset 3 right and 3 down, blur 3, black at 0.75) under the following fills
    // until switched off; switching saves and restores the native state, so pair it like
    // saveState and restoreState.
    void setShadow(bool on);
    // Fills a closed point list with a linear gradient of `colours` (lit through
    // getLitColour) at `locations` (null: spread evenly); `angle` in turns.
    void fillPathGradient(vec2* points, std::int32_t count, GS_Colour** colours, const float* locations,
                          std::int32_t stopCount, float angle);
    void strokePathGradient(vec2* points, std::int32_t count, bool closed, GS_Colour** colours, const float* locations,
                            std::int32_t stopCount, float width, float angle);
    // Paints the current native path with the stops of `gradient` (up to 32); the caller
    // saves and restores the native state.
    void fillCurrentPathGradient(const GS_Colour* gradient);
    gs::plat::graphics::Rect toDeviceRect(const GS_Rect& r);
    gs::plat::graphics::Point toDevicePoint(const vec2& p);
    void applyBlendMode(std::int32_t mode);
    // The view's native context for the next paint (owned by the caller), its height and
    // backing scale. The view's contexts keep the coverage of what they fill in one store
    // this context holds, so that a shape painted again in a later paint is not rasterised
    // again.
    void setCGContextRef(NativeContext* native, float height, float scale);
    void drawCGImage(const gs::plat::graphics::Image* image, const GS_Rect& r);
    // Rotated by `angle` degrees (counter-clockwise on screen) about the centre of `r`.
    void drawCGImage(const gs::plat::graphics::Image* image, const GS_Rect& r, float angle, float alpha);

    // The current font at the pixel size, or the "LucidaGrande" system font; null when
    // neither can be had (logged).
    std::shared_ptr<const gs::plat::text::Font> createCTFont();
    // A line of `text`; nothing (and a log line, except for a null or empty text) when it
    // cannot be made.
    std::optional<gs::plat::text::Line> createCTLine(const char* text, std::shared_ptr<const gs::plat::text::Font> font,
                                                     const GS_Colour* colour);

    NativeContext* getNative() const { return native; }
    float getNativeHeight() const { return nativeHeight; }
    float getNativeScale() const { return nativeScale; }
    // Drawing into a window's native context (no buffer of its own) lands at its backing scale.
    float getDeviceScale() override { return pixels == nullptr && native != nullptr ? getScale() * nativeScale : getScale(); }
    bool isShadowOn() const { return shadowOn; }

    bool hasNativeContext() override;
    void fetchNativeContext(std::int32_t) override;
    void prepareNativeContext(std::int32_t) override;
    void setSize(std::int32_t width, std::int32_t height) override;
    void setOrigin(float x, float y) override;
    void setColourRGBA(float r, float g, float b, float a) override;
    void fillPathWithPaint(vec2* points, std::int32_t count, GS_Colour* paint) override;
    void strokePathWithPaint(vec2* points, std::int32_t count, bool closed, GS_Colour* paint, float width) override;
    void strokePath(vec2* points, std::int32_t count, bool closed, float width) override;
    void fillPath(vec2* points, std::int32_t count, PathShader* shader) override;
    void drawLine(const vec2& a, const vec2& b, float width) override;
    void strokeRect(const GS_Rect& r, float width) override;
    void fillRect(const GS_Rect& r) override;
    void fillArc(const vec2& centre, float innerRadius, float outerRadius, float startDegrees, float endDegrees) override;
    void strokeCurvePath(const GS_CurvePath& path, bool closed, float width) override;
    void fillCurvePath(const GS_CurvePath& path) override;
    void setFont(GS_Font* f) override;
    void setFontSize(float size) override;
    float getTextWidth(const char* text) override;
    void drawText(const char* text, const GS_Rect& r, std::int32_t hAlign, std::int32_t vAlign) override;
    void setClipRect(const GS_Rect& r) override;
    void saveState() override;
    void restoreState() override;
    void drawContext(GS_Context* target, const GS_Rect& r, std::int32_t mode) override;

private:
    enum NullOp : std::uint8_t {
        kStrokePath,
        kFillPath,
        kDrawLine,
        kStrokeRect,
        kFillRect,
        kFillArc,
        kSetFontSize,
        kSetClipRect,
        kSaveState,
        kRestoreState,
        kDrawCGImage,
        kSetCGContextRef,
        kNullOpCount
    };
    // The native context, or null after logging (once per condition) that it is missing.
    NativeContext* nativeFor(NullOp op);
    void reportNullRepeats();
    // Converts `count` points into devicePoints (reversed when asked); false beyond the buffer.
    bool convertPoints(const vec2* points, std::int32_t count, bool reversed);
    struct Stops;
    Stops litStops(GS_Colour** colours, const float* locations, std::int32_t stopCount);
    void paintGradient(const gs::plat::graphics::Rect& box, const Stops& stops, bool withAngle, float angle);
    void gradientPath(vec2* points, std::int32_t count, bool stroke, bool closed, bool reversed, bool blend,
                      float width, const Stops& stops, bool withAngle, float angle);
    void addCurves(const GS_CurvePath& path, bool joinGaps);
    std::optional<GS_Rect> boundsOf(const vec2* points, std::int32_t count) const;
    void replaceBitmapContext();
    // With the shadow on: the shadow of what `shape` fills, drawn before the shape itself.
    void drawShadow(const std::function<void(GS_CG_Context& layer)>& shape);
    static constexpr float kShadowOffset = 3;
    static constexpr float kShadowBlur = 3;

    NativeContext* native = nullptr;
    std::unique_ptr<NativeContext> ownedNative;  // the bitmap context over the own buffer
    std::shared_ptr<gs::plat::graphics::CoverageStore> viewCoverage;  // made at the first view paint
    float nativeHeight = 100;
    float nativeScale = 1;
    std::unique_ptr<std::array<double, 2 * kDevicePoints>> devicePoints;
    FetchHook fetchHook = nullptr;
    PrepareHook prepareHook = nullptr;
    void* userData = nullptr;
    bool shadowOn = false;
    std::array<GS_LogOnce, kNullOpCount> nullLines;
};
