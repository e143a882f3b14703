#pragma once
// The graphic filter controls: controls that draw nothing of their own but rework the pixels a
// pane's offscreen buffer already holds when their turn in the pane's paint comes.
//   "StandardFilter" GS_View_StandardFilter: brightness and contrast, gamma, Gaussian blur,
//                    noise, a hue, saturation and value shift, an "Overlay" colour filled over
//                    the parent in a blend mode, and an overall alpha, in that order, each only
//                    when it differs from its neutral value;
//   "Shadow"         GS_View_Shadow: a drop shadow, and an embossed rim ("Highlight" colour on
//                    the side facing the light, dark on the other), all from the buffer's alpha;
//   "PNoise"         GS_View_PNoise: fractal gradient noise normalised over the buffer, mapped
//                    through the "NoiseGradient" colour (grey without one), masked by the alpha;
//   "BumpFilter"     GS_View_BumpFilter: the alpha taken as a height field lit from the upper
//                    left.
//
// What they share: a filter works on its parent pane. It applies only while visible, outside
// edit mode, and when its reference rectangle meets the painted region; it then reworks the
// whole buffer (the standard filter and the shadow take the context being painted when it is
// the size of the parent, else the parent's offscreen buffer; noise and bump always take the
// parent's buffer). Without a parent or a buffer it applies nothing; a buffer-less context is
// logged once per filter and run. Every filter then paints as any control (children, siblings).
// They have no ports; their settings are property rows written where they differ from the
// table's default. Lines logged on every paint are logged once and then counted.
//
// Outside input: the settings come from GUI Scripts, which may hold any float; every step
// keeps its bytes within 0..255 and no division or table index depends on an unchecked value.
// The shadow's two masks and the noise field follow the buffer's size (script bounds times the
// GUI scale) and are taken with GS_MemoryRecord::tryAllocate: a size the heap refuses is one
// log line and no effect, never the end of the host.
//
// THREADS: the editor's thread only (the noise tables are built there on first use).

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

// The two-dimensional gradient noise of the classic reference implementation (256 lattice
// cells, offset 4096), 0 at whole-number points. Its tables come from a private generator with
// the sequence of a never-seeded `random()`, so the texture never depends on the host's use of
// the process's generator. Coordinates that are not finite or beyond ±1e9 give 0.
double perlinNoise2D(double x, double y);

// The permutation entry `i` (0..513) of the noise tables; -1 outside.
std::int32_t perlinPermutation(std::int32_t i);

// The shared conventions of the four filters; not a GUI Script type of its own.
class GS_View_GraphicFilter : public GS_ViewControl {
public:
    GS_View_GraphicFilter(GS_ViewMan* viewMan, const GS_Rect& bounds, const char* typeName, GS_ViewControl::Factory maker,
                          const FixedString32* colourSlotName);

    // The parent's bounds, or the own bounds without a parent.
    GS_Rect getPaintBounds() override;

    // Where the filters' buffers are recorded in the memory record.
    static constexpr const char* kMemorySource = "GS_View/GS_ViewGraphicFilters";

protected:
    GS_ViewControl* parentControl() const;
    // Visible, not in edit mode, and `reference` meets `clip` (touching counts).
    bool applies(const GS_Rect& reference, const GS_Rect& clip);
    // The context being painted when it has a buffer of the parent's size, else the parent's
    // offscreen context; none without a parent.
    GS_Context* contextOfPaintOrParent(GS_Context* painted);
    // The parent's offscreen context; none without a parent.
    GS_Context* parentOffscreen();
};

class GS_View_StandardFilter : public GS_View_GraphicFilter {
public:
    GS_View_StandardFilter(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;

private:
    void applyTo(GS_Context* target);

    float brightness = 0;
    float contrast = 0;
    float gamma = 1;
    float noise = 0;
    float gauss = 1;
    float hue = 0;
    float saturation = 0;
    float value = 0;
    float alpha = 1;
    std::int32_t blendMode = 4;  // "overlay"
    GS_LogOnce nullLine;
    GS_LogOnce startLine;
    GS_LogOnce originLine;
    GS_LogOnce finishLine;
};

class GS_View_Shadow : public GS_View_GraphicFilter {
public:
    GS_View_Shadow(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Shadow() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // With "ParentBounds" the parent's bounds, else the own bounds.
    GS_Rect getPaintBounds() override;
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;

    // The work buffer becomes the context's alpha run through a directional running maximum
    // (light at `turn` of a circle, 0 from above), slowed by "depth" and let fall by
    // "softness". The two floats are not used.
    virtual void buildEdgeMask(GS_Context* context, float, float, float turn);
    // Four one-pole passes over the work buffer (rows both ways, then columns both ways), each
    // writing the smoothed value (coefficient `k`) times `gain`, kept to a byte.
    virtual void blurMask(float k, float gain);
    // Highlight, shade and shadow into the context's buffer.
    virtual void paintShadow(GS_Context* context, const GS_Rect& clip);

    // The buffers' size and the work buffer (w × h bytes), for tests.
    std::int32_t getBufferWidth() const { return bufferWidth; }
    std::int32_t getBufferHeight() const { return bufferHeight; }
    const std::uint8_t* getWorkBuffer() const { return work; }

private:
    // Both buffers at the context's size, zeroed when new; false when there are none.
    bool fitBuffers(GS_Context* context);
    void releaseBuffers();
    // The gain of highlight or shade `amount`: its whole part times 255, kept to 16 bits.
    static std::int32_t gainOf(float amount);

    std::int32_t bufferWidth = 0;
    std::int32_t bufferHeight = 0;
    std::uint8_t* mask = nullptr;
    std::uint8_t* work = nullptr;
    float angle = 45;
    float distance = 3;
    float blur = 0.5f;
    float alpha = 0.8f;
    bool inside = false;
    bool parentBounds = true;
    float highLight = 0;
    float shade = 0;
    float depth = 0;
    float softness = 0;
    GS_LogOnce nullLine;
    GS_LogOnce edgeLine;
    GS_LogOnce highlightLine;
    GS_LogOnce shadeLine;
    GS_LogOnce shadowLine;
    GS_LogOnce shadowDoneLine;
};

class GS_View_PNoise : public GS_View_GraphicFilter {
public:
    GS_View_PNoise(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_PNoise() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // With "ParentBounds" the parent's bounds, else the own bounds.
    GS_Rect getPaintBounds() override;
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;

    // The octave sum at (x, y): octaves terms, each `perlinNoise2D` divided by alpha^k at the
    // point times beta^k. A term whose divisor is 0 adds nothing. At most kMostOctaves terms
    // are summed, whatever count a script gives, so that no count keeps a paint going for
    // minutes.
    double octaveSum(double x, double y) const;
    static constexpr std::int32_t kMostOctaves = 9;
    // How many times the normalised field was computed (it is kept while the buffer's size and
    // the settings stay), for tests.
    std::int32_t getFieldComputations() const { return fieldComputations; }
    // The normalised field of the last paint, row by row (none before one), for tests.
    const float* getField() const { return field; }

private:
    // The normalised noise of every pixel of a w × h buffer, computed when the size or a
    // setting changed; none when the heap refuses it.
    const float* fieldFor(std::int32_t w, std::int32_t h);
    void applyTo(GS_Context* target);

    std::int32_t octaves = 8;
    float alpha = 2;
    bool parentBounds = true;
    float beta = 2;
    float zoomX = 1;
    float zoomY = 1;
    float* field = nullptr;
    std::int32_t fieldWidth = 0;
    std::int32_t fieldHeight = 0;
    std::int32_t fieldOctaves = 0;
    float fieldAlpha = 0, fieldBeta = 0, fieldZoomX = 0, fieldZoomY = 0;
    std::int32_t fieldComputations = 0;
    GS_Colour sampled;  // the colour a gradient gives at one pixel, reused
    GS_LogOnce nullLine;
    GS_LogOnce startLine;
    GS_LogOnce finishLine;
    GS_LogOnce octavesLine;
};

class GS_View_BumpFilter : public GS_View_GraphicFilter {
public:
    GS_View_BumpFilter(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_BumpFilter() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings) override;

    // Shades every pixel by the slope of the alpha around it, in place, row by row: the
    // neighbours above and to the left are read as already shaded.
    virtual void applyBump(GS_Context* context);

private:
    // Row scratch for buffers `width` pixels wide, kept between paints; false when there is none.
    bool fitRows(std::int32_t width);

    float highLight = 1;
    float shade = 1;
    float* rows = nullptr;
    std::int32_t rowsWidth = 0;
    GS_LogOnce nullLine;
    GS_LogOnce startLine;
    GS_LogOnce finishLine;
};
