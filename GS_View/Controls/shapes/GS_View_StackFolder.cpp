/*
 * A folder element keeps an offscreen context of its own, which setBounds makes through the view
 * manager and the destructor deletes. paintSelf clears that buffer, paints the child chain into it
 * one folder deeper, then fades it by the opacity and composes it into the target with the clamped
 * blend mode. moveBy and resizeBy pass their deltas on to the children that are view nodes. Until
 * setBounds has run with a view manager the folder has no buffer and paints nothing.
 */
#include "GS_View/Controls/shapes/GS_View_StackFolder.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>

GS_View_StackFolder::~GS_View_StackFolder() { delete context; }

void GS_View_StackFolder::moveBy(float dx, float dy)
{
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (auto* node = dynamic_cast<GS_ViewNode*>(child)) node->moveBy(dx, dy);
}

void GS_View_StackFolder::resizeBy(float dw, float dh)
{
    for (GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        if (auto* node = dynamic_cast<GS_ViewNode*>(child)) node->resizeBy(dw, dh);
}

void GS_View_StackFolder::setBounds(GS_ViewMan* viewMan, const GS_Rect& rect)
{
    // Without a view manager the scale is 1.
    const float s = viewMan != nullptr ? viewMan->getGUIScale() : 1.0f;
    const std::int32_t pw = GS_ViewMan::offscreenPixels(std::trunc(rect.width * s));
    const std::int32_t ph = GS_ViewMan::offscreenPixels(std::trunc(rect.height * s));
    // Negative pixel counts from offscreenPixels are refused, and the buffer and bounds stay as
    // they were.
    if (pw < 0 || ph < 0) {
        GS_STD::printf("GS_View_StackFolder %s refuses bounds %f %f", getName(), static_cast<double>(rect.width),
                       static_cast<double>(rect.height));
        return;
    }
    // The buffer holds the folder at the GUI scale from the first call on, so that a first
    // paint at 2x is not clipped to a quarter.
    if (context == nullptr) {
        // A first call without a view manager makes no buffer and leaves the bounds unchanged; a
        // later call that has a manager makes it.
        if (viewMan == nullptr) return;
        context = viewMan->createContext(&rect);
        if (context == nullptr) return;
    }
    // For example, a rect of 200×100 at scale 2 sizes the buffer from offscreenPixels(400) and
    // offscreenPixels(200), while nodeBounds stays 200×100 in unscaled units.
    context->setSize(pw, ph);
    context->setScale(s);
    context->clear();
    nodeBounds = {0, 0, rect.width, rect.height};
}

void GS_View_StackFolder::paintSelf(GS_Context* target, float value, std::int32_t depth)
{
    if (isHidden() || context == nullptr || context->getBuffer() == nullptr) return;
    // paintChain hands children depth + 1, so a folder at depth 64 or more is skipped, and this is
    // logged once per folder.
    if (depth >= kMostDepth) {
        depthLog.log("GS_View_StackFolder %s lies deeper than %d folders and is left out", getName(), kMostDepth);
        return;
    }
    // Cleared on each paint so that the last frame's pixels do not build up under the new ones.
    context->clear();
    if (parent != nullptr) {
        nestedLog.log("GS_View_StackFolder %s red %d %d", getName(), context->getWidth(), context->getHeight());
        const vec2 offset = context->getDeviceOffset();
        const vec2 origin = context->getOrigin();
        nestedLog.log("paintScreen offsetToNativeX %f %f", static_cast<double>(offset.x), static_cast<double>(offset.y));
        nestedLog.log("paintScreen originX %f %f", static_cast<double>(origin.x), static_cast<double>(origin.y));
    }
    if (auto* child = dynamic_cast<GS_View_StackElement*>(firstChild)) paintChain(child, context, value, depth + 1);
    // With a null target only the buffer is filled; paintWorkbench paints the top folder this way,
    // so the top folder's own opacity and blend mode are never applied.
    if (target == nullptr) return;
    composeLog.log("GS_View_StackFolder %s paints", getName());
    composeLog.log("%s: %f %f %f %f", "bounds", static_cast<double>(nodeBounds.x), static_cast<double>(nodeBounds.y),
                   static_cast<double>(nodeBounds.width), static_cast<double>(nodeBounds.height));
    // The opacity is in percent: 50 multiplies the buffer's alpha by 0.5. The faded content stays
    // in the buffer until the next clear.
    if (opacity != 100) context->multiplyAlpha(opacity * 0.01f);
    // Out-of-range modes are clamped, so 0 becomes 1 and 20 becomes 12.
    context->drawContext(target, nodeBounds, std::clamp(blendMode, kNormalBlend, kLastBlend));
}
