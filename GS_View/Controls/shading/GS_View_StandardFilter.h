#pragma once
// GS_View_StandardFilter ("StandardFilter" in GUI Scripts): the graphic filter of brightness and
// contrast, gamma, blur, noise, a colour shift, an overlay colour and an overall alpha over its
// pane's buffer (GS_View_GraphicFilter.h says what the filters share).
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/shading/GS_View_GraphicFilter.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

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
