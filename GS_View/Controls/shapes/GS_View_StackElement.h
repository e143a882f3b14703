#pragma once
// Layered ("stack") graphics: a tree of elements below a top folder, in the manner of an image
// editor's layers panel. Folders paint their children into an offscreen buffer of their own
// and compose it, with their opacity (percent) and blend mode, into what they are painted
// into; image elements draw one graphic (a skin image, a shape, or an adjustment layer that
// reworks the pixels beneath it). Along a chain of siblings the last is painted first, so the
// first ends on top.
//
// The elements are also the nodes the node view lists. New elements are named "Element %d"
// from one running counter of the process; an image element takes the name and size of the
// graphic it shows. In GUI Scripts the elements follow every GRAPHIC record as GR_PROPERTY
// records of the stack that carry the element's number as id ("Folder" or "Image", "Parent",
// "Bounds", then the changed settings).
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/editor/GS_ViewNode.h"
#include "GS_View/GS_GuiObject.h"

#include <cstdint>
#include <cstdio>

class GS_Context;
class GS_ViewMan;
class GS_View_StackGraphic;

class GS_View_StackElement : public GS_ViewNode, public iView_PropertyInterface {
public:
    // A stack element's blend mode is 1 ("normal") .. 12 of the blend-mode names.
    static constexpr std::int32_t kNormalBlend = 1;
    static constexpr std::int32_t kLastBlend = 12;

    // (0, 0, 100, 100), opacity 100, "normal", not selected, not hidden.
    GS_View_StackElement();

    // Elements are always listed; renaming is for folders only.
    bool isListed(std::int32_t) override { return true; }
    // Selecting clears the selection of the element's ancestors and of everything below it
    // (not of its siblings).
    void setSelected(bool on) override;
    // This element and its following siblings, each with everything below it.
    void deselectAll() override;
    // "Opacity", "Blendmode", "Name" (an image appends its graphic's rows); the count.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // The stack's rectangle: a folder sizes its buffer from it, other elements ignore it.
    virtual void setBounds(GS_ViewMan* viewMan, const GS_Rect& rect);
    // Paints this element's chain from here on into `target` (the last sibling first);
    // `value` 0..1 goes to the graphics. A null target: folders fill only their own buffers.
    void paint(GS_Context* target, float value);
    // Writes the element's GR_PROPERTY records for `stack` under element number `id`.
    virtual void outputElement(std::FILE* file, GS_View_StackGraphic* stack, std::int32_t id);

    float getOpacity() const { return opacity; }
    std::int32_t getBlendMode() const { return blendMode; }
    void setBoundsRect(const GS_Rect& rect) { nodeBounds = rect; }
    // The element number under which the GUI Script reader made it (0: not read).
    std::int32_t createId = 0;

protected:
    friend class GS_View_StackGraphic;
    // This element alone (not its siblings), `depth` folders deep.
    virtual void paintSelf(GS_Context* target, float value, std::int32_t depth);
    static void paintChain(GS_View_StackElement* first, GS_Context* target, float value, std::int32_t depth);
    // The element's records, the first ("Folder" or "Image") with `recordValue`.
    void writeElement(std::FILE* file, GS_View_StackGraphic* stack, std::int32_t id, const char* recordValue);

    float opacity = 100;
    std::int32_t blendMode = kNormalBlend;
};
