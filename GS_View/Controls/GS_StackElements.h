#pragma once
// The elements of a layered ("stack") graphic, as the node view lists them: folders and image
// layers, each with an opacity, a blend mode and a name. New elements are named "Element %d"
// from a running counter; an image layer takes the name and size of the graphic it shows. The
// stack graphic itself holds them below a root folder and paints them onto a workbench.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/GS_ViewNode.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

class GS_Graphic;
class GS_ViewMan;
struct GS_PropertyDescriptor;

class GS_View_StackElement : public GS_ViewNode {
public:
    GS_View_StackElement();

    // Elements are always listed; renaming is for folders only.
    bool isListed(std::int32_t) override { return true; }
    // "Opacity", "Blendmode", "Name" (and an element kind's own rows after them); the count.
    virtual std::int32_t getProperties(GS_PropertyDescriptor* table);
    // The workbench rectangle the element's pixels are laid out on.
    virtual void prepareWorkbench(GS_ViewMan* viewMan, const GS_Rect& rect);

    float getOpacity() const { return opacity; }
    std::int32_t getBlendMode() const { return blendMode; }
    const GS_Rect& getWorkbench() const { return workbench; }

protected:
    float opacity = 1;
    std::int32_t blendMode = 0;
    GS_Rect workbench{};
};

class GS_View_StackFolder : public GS_View_StackElement {
public:
    bool isFolder() override { return true; }
    bool isCollapsed() override { return collapsed; }
    void setCollapsed(bool on) override { collapsed = on; }
    bool canRename() override { return true; }

private:
    bool collapsed = false;
};

class GS_View_StackImage : public GS_View_StackElement {
public:
    bool isImage() override { return true; }
    // Shows `graphic`, takes its size and name; with `rect` it is also centred in it.
    void setGraphic(GS_Graphic* graphic, const GS_Rect* rect);
    GS_Graphic* getGraphic() const { return graphic; }

private:
    GS_Graphic* graphic = nullptr;
};

// The adjustment graphics a graphic control lays over a stack's layers ("Blur %d", "HSV %d"):
// they keep their own adjustment values, all 0 when made; drawing does not apply them yet.
class GS_View_StackBlur : public GS_Graphic {
public:
    explicit GS_View_StackBlur(GS_ViewMan* viewMan) : GS_Graphic(viewMan, 0) {}
    void draw(GS_Context*, const GS_Rect&, std::int32_t, std::int32_t, float, float, float) override {}
    float blurAmount = 0;
};

class GS_View_StackHSV : public GS_Graphic {
public:
    explicit GS_View_StackHSV(GS_ViewMan* viewMan) : GS_Graphic(viewMan, 0) {}
    void draw(GS_Context*, const GS_Rect&, std::int32_t, std::int32_t, float, float, float) override {}
    float hueShift = 0;
    float saturationShift = 0;
    float valueShift = 0;
};

// A layered graphic ("stack" in GRAPHIC records): a tree of elements below a root folder,
// painted onto a workbench rectangle. Named with the first free "Stack %d" of its view
// manager. It owns its element tree.
class GS_View_StackGraphic : public GS_Graphic {
public:
    GS_View_StackGraphic(GS_ViewMan* viewMan, std::int32_t themeIndex);
    ~GS_View_StackGraphic() override;

    const char* getTypeName() override { return "stack"; }
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;

    // Takes `element` in after the selected element, else after the root's last child.
    void addElement(GS_View_StackElement* element);
    // The selected element when exactly one element of the tree is selected, else none.
    GS_View_StackElement* getSelectedElement();
    // The workbench rectangle, handed to every element.
    void setBounds(const GS_Rect& rect);
    // Paints the visible image elements with their opacity and blend mode, `value` handed to
    // their graphics.
    void paintWorkbench(GS_Context* context, const GS_Rect& rect, float value);

    // Set by the creator; owned from then on.
    GS_View_StackFolder* rootElement = nullptr;

private:
    GS_Rect workbench{};
    GS_LogOnce emptyLog;
};
