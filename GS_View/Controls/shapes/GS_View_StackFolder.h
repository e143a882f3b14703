#pragma once
// A folder of a layered graphic: it paints its children into an offscreen buffer of its own
// and composes it, with its opacity (percent) and blend mode, into what it is painted into.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/shapes/GS_View_StackElement.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

class GS_Context;
class GS_ViewMan;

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
