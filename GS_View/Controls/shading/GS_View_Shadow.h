#pragma once
// GS_View_Shadow ("Shadow" in GUI Scripts): the graphic filter of a drop shadow and an embossed
// rim, all from its pane's buffer's alpha (GS_View_GraphicFilter.h says what the filters share).
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/shading/GS_View_GraphicFilter.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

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
