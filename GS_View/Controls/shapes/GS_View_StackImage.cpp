/*
 * An image element holds a graphic it does not own. setGraphic takes that graphic's name and,
 * optionally, its size and a centred position. getProperties lists the element's rows and then the
 * graphic's. paintSelf draws the graphic at the element's bounds. outputElement writes the
 * graphic's name so that the reader can find the graphic again.
 */
#include "GS_View/Controls/shapes/GS_View_StackImage.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"

#include <algorithm>

void GS_View_StackImage::setGraphic(GS_Graphic* shown, const GS_Rect* rect)
{
    graphic = shown;
    // A null graphic leaves the bounds and the name unchanged.
    if (shown == nullptr) return;
    if (rect != nullptr) {
        const float w = shown->getWidth();
        const float h = shown->getHeight();
        // In a 200×100 rect a 50×20 graphic lands at (75, 40, 50, 20).
        nodeBounds = {rect->width / 2 - w / 2, rect->height / 2 - h / 2, w, h};
    }
    setName(shown->getName());
}

std::int32_t GS_View_StackImage::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    std::int32_t count = GS_View_StackElement::getProperties(table);
    if (graphic != nullptr) {
        GS_PropertyDescriptor own[kMaxProperties];
        // The graphic's rows are cut so that the total stays within kMaxProperties; a negative
        // count adds none.
        const std::int32_t more = std::clamp(graphic->getProperties(own), 0, kMaxProperties - count);
        for (std::int32_t i = 0; i < more; ++i) table[count++] = own[i];
    }
    return count;
}

void GS_View_StackImage::paintSelf(GS_Context* target, float value, std::int32_t)
{
    if (isHidden() || target == nullptr || graphic == nullptr) return;
    // The blend mode is set on the target and stays set for whatever is drawn next.
    target->setBlendMode(std::clamp(blendMode, kNormalBlend, kLastBlend));
    // The opacity in percent becomes an alpha fraction: 40 becomes 0.4.
    graphic->draw(target, nodeBounds, 0, 0, value, 0, opacity * 0.01f);
}

void GS_View_StackImage::outputElement(std::FILE* file, GS_View_StackGraphic* stack, std::int32_t id)
{
    // The record names the graphic shown, which the reader looks up; a renamed element keeps
    // its own name in the "Name" record.
    writeElement(file, stack, id, graphic != nullptr ? graphic->getName() : getName());
}
