/*
 * Gives the table range-checked, indexed access to the graphic and colour slots an element
 * declared, and builds element keys.
 */
#include "GS_View/Controls/tables/GS_ViewControl_Element.h"

std::int32_t GS_ViewControl_Element::getNumGraphicInfos() { return static_cast<std::int32_t>(graphicSlots.size()); }

const ElementSlotInfo* GS_ViewControl_Element::getGraphicInfo(std::int32_t i)
{
    return i >= 0 && i < getNumGraphicInfos() ? &graphicSlots[static_cast<std::size_t>(i)] : nullptr;
}

std::int32_t GS_ViewControl_Element::getNumColourInfos() { return static_cast<std::int32_t>(colourSlots.size()); }

const ElementSlotInfo* GS_ViewControl_Element::getColourInfo(std::int32_t i)
{
    return i >= 0 && i < getNumColourInfos() ? &colourSlots[static_cast<std::size_t>(i)] : nullptr;
}

std::string GS_ViewControl_Element::elementKey(const char* stem, const std::string& name)
{
    std::string key = std::string(stem) + name;
    // Example: a 24-character stem and a 10-character name make 34 characters, which are cut to
    // the first 30.
    if (key.size() > kMaxKeyLength) key.resize(kMaxKeyLength);
    return key;
}
