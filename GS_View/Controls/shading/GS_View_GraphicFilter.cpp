/*
 * Holds what the filters share: each is set up with the filter bit and one colour slot when a slot
 * name is given, and the parent pane, found by a dynamic cast of `parent`, sets the paint bounds
 * and the context to rework. When the parent is not a control, no context is given.
 */
#include "GS_View/Controls/shading/GS_View_GraphicFilter.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewMan.h"

GS_View_GraphicFilter::GS_View_GraphicFilter(GS_ViewMan* owner, const GS_Rect& rect, const char* typeName,
                                             GS_ViewControl::Factory maker, const FixedString32* colourSlotName)
    : GS_ViewControl(owner, rect)
{
    setLabelName(typeName);
    factory = maker;
    initialize(kFilterBit, 0, nullptr, 0, nullptr, colourSlotName != nullptr ? 1 : 0, colourSlotName, 0, nullptr, false);
}

GS_ViewControl* GS_View_GraphicFilter::parentControl() const { return dynamic_cast<GS_ViewControl*>(parent); }

GS_Rect GS_View_GraphicFilter::getPaintBounds()
{
    GS_ViewControl* above = parentControl();
    return above != nullptr ? *above->getBounds() : bounds;
}

bool GS_View_GraphicFilter::applies(const GS_Rect& reference, const GS_Rect& clip)
{
    return isVisible(true) && (editState & kEditModeBit) == 0 && meets(reference, clip);
}

GS_Context* GS_View_GraphicFilter::contextOfPaintOrParent(GS_Context* painted)
{
    GS_ViewControl* above = parentControl();
    if (above == nullptr) return nullptr;
    const GS_Rect* area = above->getBounds();
    // The painted context is kept only when its buffer has the pixel size offscreenPixels gives
    // for the parent's width and height; otherwise the parent's offscreen context is returned as
    // it is.
    if (painted != nullptr && painted->getBuffer() != nullptr &&
        painted->getPixelWidth() == GS_ViewMan::offscreenPixels(area->width) &&
        painted->getPixelHeight() == GS_ViewMan::offscreenPixels(area->height))
        return painted;
    return above->getOffscreenContext();
}

GS_Context* GS_View_GraphicFilter::parentOffscreen()
{
    GS_ViewControl* above = parentControl();
    return above != nullptr ? above->getOffscreenContext() : nullptr;
}
