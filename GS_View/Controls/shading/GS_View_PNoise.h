#pragma once
// GS_View_PNoise ("PNoise" in GUI Scripts): the graphic filter of fractal gradient noise over its
// pane's buffer, and the gradient noise itself (GS_View_GraphicFilter.h says what the filters
// share).
//
// THREADS: the editor's thread only (the noise tables are built there on first use).

#include "GS_View/Controls/shading/GS_View_GraphicFilter.h"
#include "GS_View/GS_Colour.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

// The two-dimensional gradient noise of the classic reference implementation (256 lattice
// cells, offset 4096), 0 at whole-number points. Its tables come from a private generator with
// the sequence of a never-seeded `random()`, so the texture never depends on the host's use of
// the process's generator. Coordinates that are not finite or beyond ±1e9 give 0.
double perlinNoise2D(double x, double y);

// The permutation entry `i` (0..513) of the noise tables; -1 outside.
std::int32_t perlinPermutation(std::int32_t i);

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
