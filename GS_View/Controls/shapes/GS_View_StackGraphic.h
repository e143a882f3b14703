#pragma once
// A layered graphic ("stack" in GRAPHIC records): a tree of elements below a top folder,
// which it owns. Named with the first free "Stack %d" of its view manager; graphic kind 3,
// path index 8. Its image elements let go of a graphic of the view manager that is destroyed,
// and a stack that an element would draw inside itself draws nothing there.
//
// In GUI Scripts the elements follow every GRAPHIC record as GR_PROPERTY records of the
// stack that carry the element's number as id ("Folder" or "Image", "Parent", "Bounds", then
// the changed settings).
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <cstdio>

class GS_Context;
class GS_ViewMan;
class GS_View_StackElement;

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
