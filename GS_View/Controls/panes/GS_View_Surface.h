#pragma once
// GS_View_Surface ("Surface" in GUI Scripts): a marker among a pane's children that splits them
// into groups the pane composites apart. It draws only its "SurfaceBackground" graphic, over
// its parent's area; what its group becomes depends on "compositing":
//   0 "switch blendmode": the children after it are painted with its blend mode;
//   1 "offscreen buffer": they are painted into a buffer of its own (the parent's size), kept
//     while the pane's cache is valid when "keepOffscreenCached", and composited with its blend
//     mode when the next surface or the end is reached;
//   2 "live drawing": they are painted straight into the view on every frame, over the pane's
//     composited cache.
// In a pane without an offscreen buffer it has no effect beyond its graphic.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

// Sizes `buffer` to the whole device pixels of `area` at `scale` (keeping it when they match),
// gives it that scale and sets its origin so that what is drawn into it in view coordinates
// lands at its own pixels. A buffer keeps the scale of the view it is composited into, so that
// a cached picture is as sharp as a direct paint at every GUI and screen scale.
void fitOffscreenBuffer(GS_Context* buffer, const GS_Rect& area, float scale);

class GS_View_Surface : public GS_ViewControl {
public:
    enum Compositing : std::int32_t { kSwitchBlendMode = 0, kOffscreenBuffer = 1, kLiveDrawing = 2 };

    GS_View_Surface(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Surface() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // The parent's bounds, or its own without parent.
    GS_Rect getPaintBounds() override;
    void draw(GS_Context* context) override;
    GS_Context* getOffscreenContext() override;
    void boundsChanged() override;
    // A buffer of the parent's size; without parent a log line and none.
    void addOffScreenContext();

    std::int32_t getCompositing() const { return compositing; }
    std::int32_t getBlendMode() const { return blendMode; }
    bool keepsCache() const { return keepOffscreenCached; }
    bool isRendered() const { return rendered; }
    void setRendered(bool on) { rendered = on; }

private:
    GS_Context* offscreenContext = nullptr;
    std::int32_t compositing = kSwitchBlendMode;
    std::int32_t blendMode = 0;
    bool rendered = false;
    bool keepOffscreenCached = true;
};
