#include "GS_View/Controls/GS_PlaceholderControl.h"

#include "GS_View/GS_Context.h"

namespace {

constexpr std::uint32_t kStandInGrey = 0xA0A0A0FFu;

}  // namespace

GS_PlaceholderControl::GS_PlaceholderControl(GS_ViewMan* owner, const GS_Rect& rect, const char* type,
                                             bool isContainer, Factory madeBy)
    : GS_ViewControl(owner, rect), typeName(type)
{
    factory = madeBy;
    setLabelName(typeName);
    container = isContainer;
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

const char* GS_PlaceholderControl::getTypeName() { return typeName; }

void GS_PlaceholderControl::draw(GS_Context* context) { drawStandInFrame(context, bounds, getName()); }

void drawStandInFrame(GS_Context* context, const GS_Rect& bounds, const char* name)
{
    if (context == nullptr || bounds.width < 1 || bounds.height < 1) return;
    context->setColourPacked(kStandInGrey);
    // Half a pixel in, so that the 1-pixel line covers whole device pixels at scale 1.
    context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1.0f);
    context->drawText(name, bounds, 1, 1);
}
