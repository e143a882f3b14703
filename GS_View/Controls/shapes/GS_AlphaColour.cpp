/*
 * Wraps a colour for one drawing pass at a given alpha, making a stop-by-stop copy with scaled
 * alpha only when the colour is not null and alpha is below 1.
 */
#include "GS_View/Controls/shapes/GS_AlphaColour.h"

#include "GS_View/GS_Context.h"

GS_AlphaColour::GS_AlphaColour(GS_Context* target, GS_Colour* colour, float alpha) : context(target), used(colour)
{
    // NaN alpha also fails the test and takes the copy path.
    if (colour == nullptr || alpha >= 1) return;
    local.emplace();
    local->copyTo(colour);
    local->setLocation(colour->getLocation());
    // Only children that are GS_Colour are copied as stops.
    for (GS_Tree* child = colour->firstChild; child != nullptr; child = child->nextSibling) {
        auto* stop = dynamic_cast<GS_Colour*>(child);
        if (stop == nullptr) continue;
        auto* copy = new GS_Colour();
        copy->copyTo(stop);
        copy->setLocation(stop->getLocation());
        copy->setElement(true);
        local->addChild(copy);
    }
    local->scaleAlpha(alpha);
    used = &*local;
}

GS_AlphaColour::~GS_AlphaColour()
{
    if (isCopy() && context != nullptr) context->setColour(nullptr);
}
