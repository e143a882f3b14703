#pragma once
// An image element of a layered graphic: it draws one graphic (a skin image, a shape, or an
// adjustment layer that reworks the pixels beneath it) at its bounds.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/shapes/GS_View_StackElement.h"

#include <cstdint>
#include <cstdio>

class GS_Context;
class GS_Graphic;
class GS_View_StackGraphic;

class GS_View_StackImage : public GS_View_StackElement {
public:
    bool isImage() override { return true; }
    // Shows `graphic` (not owned) and takes its name; with `rect` the element also takes the
    // graphic's size and is centred in a rectangle of rect's size at the origin.
    void setGraphic(GS_Graphic* graphic, const GS_Rect* rect);
    GS_Graphic* getGraphic() const { return graphic; }
    // The graphic shown is going away: the element keeps its name and draws nothing.
    void forgetGraphic() { graphic = nullptr; }
    // The element's three rows, then its graphic's.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void outputElement(std::FILE* file, GS_View_StackGraphic* stack, std::int32_t id) override;

protected:
    // Sets the target's blend mode (it stays set) and draws the graphic at the element's
    // bounds with the opacity; an element without a graphic draws nothing.
    void paintSelf(GS_Context* target, float value, std::int32_t depth) override;

private:
    GS_Graphic* graphic = nullptr;
};
