#pragma once
// GS_View_GraphicFilter, the base of the graphic filter controls: controls that draw nothing of
// their own but rework the pixels a pane's offscreen buffer already holds when their turn in the
// pane's paint comes. Each filter has a header of its own named after its class:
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
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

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
