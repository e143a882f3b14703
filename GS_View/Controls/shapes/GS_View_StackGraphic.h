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
#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <cstdio>

class GS_Context;
class GS_Graphic;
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

class GS_View_StackFolder : public GS_View_StackElement {
public:
    // Folders nest at most this deep when painted; deeper ones are left out with a line.
    static constexpr std::int32_t kMostDepth = 64;

    GS_View_StackFolder() = default;
    ~GS_View_StackFolder() override;

    bool isFolder() override { return true; }
    bool isCollapsed() override { return collapsed; }
    void setCollapsed(bool on) override { collapsed = on; }
    bool canRename() override { return true; }
    // The children move and resize; the folder keeps its own bounds.
    void moveBy(float dx, float dy) override;
    void resizeBy(float dw, float dh) override;
    // A buffer of the rectangle's size at the GUI scale (made on the first call, resized
    // later), cleared; the folder's bounds become (0, 0, width, height).
    void setBounds(GS_ViewMan* viewMan, const GS_Rect& rect) override;

    GS_Context* getContext() const { return context; }

protected:
    void paintSelf(GS_Context* target, float value, std::int32_t depth) override;

private:
    GS_Context* context = nullptr;
    bool collapsed = false;
    GS_LogOnce nestedLog;
    GS_LogOnce composeLog;
    GS_LogOnce depthLog;
};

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

// Adjustment layers: graphics that rework the pixels already in what they are drawn into
// (the rectangle, value and alpha take no part). Shown by an image element, they act on the
// elements beneath it in its folder. Named "Blur %d" and "HSV %d" by their unique number.
class GS_View_StackBlur : public GS_Graphic {
public:
    // One-pole blur strengths stop below 1, where a pass would keep nothing of the pixels.
    static constexpr float kMostStrength = 0.99f;

    explicit GS_View_StackBlur(GS_ViewMan* viewMan);
    const char* getTypeName() override { return "blur"; }
    // The graphic's five rows, then "Blur" (0..100 percent).
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // One-pole blur of the whole target along both axes, each way at blur × 0.01.
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;

    float blur = 0;
};

class GS_View_StackHSV : public GS_Graphic {
public:
    explicit GS_View_StackHSV(GS_ViewMan* viewMan);
    const char* getTypeName() override { return "hsv"; }
    // The graphic's five rows, then "Hue" (−180..180 degrees), "Saturation" and "Value"
    // (−100..100 percent): a second "Hue" and "Saturation" after the graphic's own.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // Shifts every pixel's hue by `hue` degrees and adds saturation × 0.01 and value × 0.01.
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;

    float hue = 0;
    float saturation = 0;
    float value = 0;
};

// A layered graphic ("stack" in GRAPHIC records): a tree of elements below a top folder,
// which it owns. Named with the first free "Stack %d" of its view manager; graphic kind 3,
// path index 8. Its image elements let go of a graphic of the view manager that is destroyed,
// and a stack that an element would draw inside itself draws nothing there.
class GS_View_StackGraphic : public GS_Graphic, public GS_ControlObserver {
public:
    static constexpr std::int32_t kStackKind = 3;
    // A script gives one stack at most this many elements; further ones are refused.
    static constexpr std::int32_t kMostElements = 4096;

    GS_View_StackGraphic(GS_ViewMan* viewMan, std::int32_t themeIndex);
    ~GS_View_StackGraphic() override;

    const char* getTypeName() override { return "stack"; }
    // paintWorkbench.
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;
    // The element records, depth first, numbered from 1 (the top folder).
    void propertiesRead(std::FILE* file) override;
    // One GR_PROPERTY record: id 0 the graphic's own keys; otherwise an element's ("Folder" or
    // "Image" starts one, then "Parent", "Bounds" and its settings).
    void setProperty(const char* name, std::int32_t id, const char* value) override;

    // Folders render their content into their buffers, then the top folder's buffer is drawn
    // into `context` at `rect`'s place and size. A top folder without a buffer takes one of
    // `rect`'s size first.
    void paintWorkbench(GS_Context* context, const GS_Rect& rect, float value);
    // Stores (0, 0, width, height) and hands `rect` to every element, depth first.
    void setBounds(const GS_Rect& rect);
    // The selected element when exactly one element of the tree is selected, else none.
    GS_View_StackElement* getSelectedElement();
    // Links `element` in directly before the selected element (so that it lies above it),
    // else before the top folder's first child, else as its only child. With the top folder
    // itself selected the element becomes its first child.
    void addElement(GS_View_StackElement* element);
    // A stack has one frame: both only log.
    void setNumFrames(std::int32_t frames);
    void bake();

    const GS_Rect& getStackBounds() const { return stackBounds; }
    void controlDestroyed(GS_ViewControl*) override {}
    void graphicDestroyed(GS_Graphic* graphic) override;

    // Set by the creator or the reader; owned from then on.
    GS_View_StackElement* rootElement = nullptr;

private:
    // Makes the element a "Folder" or "Image" record starts.
    void startElement(const char* kind, std::int32_t id, const char* value);
    void setParent(const char* value);
    // The element being read is replaced: one left without a parent (never reachable) goes.
    void dropOrphan();

    GS_Rect stackBounds{};
    std::int32_t createId = 0;
    GS_View_StackElement* current = nullptr;
    std::int32_t elementCount = 0;
    bool painting = false;
    GS_LogOnce emptyLog;
    GS_LogOnce insideLog;
    GS_LogOnce noFolderLog;
};
