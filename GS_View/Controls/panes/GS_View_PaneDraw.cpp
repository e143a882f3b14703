// How a pane paints: its background, the edit-mode label, the top-level pass of a pane with a
// Z layer, and the offscreen path with its cache, surfaces and lights.
#include "GS_View/Controls/panes/GS_View_Pane.h"

#include "GS_View/Controls/shapes/GS_Shape.h"
#include "GS_View/Controls/panes/GS_View_Surface.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewLight.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <string>

namespace {

// The outline of every pane's highlight frame: panes paint one at a time on the editor's
// thread, so one buffer serves them all and no paint allocates. makeRoundedRectPath writes at
// most 252 points; the stroke needs two more.
vec2 highlightPoints[256];

constexpr float kBorderWidth = 0.8f;
constexpr float kHighlightWidth = 2.0f;
constexpr float kLabelFontSize = 12;

// Composites `buffer` into `target` over `area` in the target's current blend mode.
void composite(GS_Context* buffer, GS_Context* target, const GS_Rect& area)
{
    if (buffer != nullptr && target != nullptr) buffer->drawContext(target, area, 0);
}

// Composites a surface's group into `target` with the surface's blend mode for the duration.
void compositeGroup(GS_View_Surface* surface, GS_Context* target, const GS_Rect& area)
{
    GS_Context* buffer = surface->getOffscreenContext();
    if (buffer == nullptr || target == nullptr) return;
    const std::int32_t saved = target->getBlendMode();
    target->setBlendMode(surface->getBlendMode());
    composite(buffer, target, area);
    target->setBlendMode(saved);
    if (surface->keepsCache()) surface->setRendered(true);
}

bool isLightOrPrimitive(GS_ViewControl* control)
{
    return (control->getObjectFlags() & (GS_ViewControl::kLightBit | GS_ViewControl::kPrimitiveBit)) != 0;
}

}  // namespace

// --- background ------------------------------------------------------------------------------------

void GS_View_Pane::draw(GS_Context* context)
{
    if (context == nullptr || collapsed) return;
    GS_Rect r = bounds;
    if (inset > 0) r = {r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
    GS_Graphic* graphic = getLayerGraphic(currentLayer);
    if (graphic == nullptr) graphic = getLayerGraphic(0);
    const bool highlighted = colours[kBackHighlight] != nullptr && pageHighlighted;
    if (highlighted && radius == 0) {
        context->setColour(colours[kBackHighlight]);
        context->fillRect(r);
    } else if (graphic == nullptr && colours[kBackground] != nullptr) {
        context->setColour(colours[kBackground]);
        context->fillRect(r);
    }
    if (auto* shape = dynamic_cast<GS_Shape*>(graphic)) {
        shape->drawShape(context, r, colours[kBackground], colours[kBorder], 0, 1);
    } else if (graphic != nullptr) {
        graphic->draw(context, r, 0, 0, 0, 0, 1);
    } else if (colours[kBorder] != nullptr) {
        context->setColour(colours[kBorder]);
        context->strokeRect({r.x + 0.5f, r.y + 0.5f, r.width - 1, r.height - 1}, kBorderWidth);
    }
    if (highlighted && radius > 0) drawBackgroundFrame(context, r);
}

void GS_View_Pane::drawBackgroundFrame(GS_Context* context, const GS_Rect& r)
{
    const GS_Rect frame{r.x + 1, r.y + 1, r.width - 2, r.height - 2};
    const std::int32_t count = makeRoundedRectPath(highlightPoints, frame, radius);
    if (count < 2) return;
    context->setColour(colours[kBackHighlight]);
    context->strokePath(highlightPoints, count, true, kHighlightWidth);
}

void GS_View_Pane::drawOverlay(GS_Context* context)
{
    GS_ViewControl::drawOverlay(context);
    if (context == nullptr || !inEditMode()) return;
    const std::string label = GS_STD::cFormat("%s - Layer %d", std::string(getName()), currentLayer + 1);
    context->setFontSize(kLabelFontSize);
    context->setColourRGBA(0, 0, 0.4f, 0.2f);
    context->drawText(label.c_str(), bounds, 1, 0);
}

bool GS_View_Pane::isOpaqueOver(const GS_Rect& rect)
{
    if (zLayer == 0 || !isVisible(true)) return false;
    const bool inside = rect.x >= bounds.x && rect.y >= bounds.y && rect.x + rect.width <= bounds.x + bounds.width &&
                        rect.y + rect.height <= bounds.y + bounds.height;
    if (!inside) return false;
    GS_Graphic* graphic = getLayerGraphic(currentLayer);
    if (graphic == nullptr) graphic = getLayerGraphic(0);
    if (graphic != nullptr) return !graphic->hasTransparency();
    return colours[kBackground] != nullptr && !colours[kBackground]->hasTransparency(true);
}

// --- painting --------------------------------------------------------------------------------------

void GS_View_Pane::drawOnTop(GS_Context* context, const GS_Rect& clip)
{
    drawingOnTop = true;
    if (!inEditMode()) {
        paint(context, clip, true, true, false);
    } else {
        paint(context, bounds, true, true, true);
        if (GS_ViewControl* child = firstChildControl()) child->paint(context, clip, true, true, true);
    }
    drawingOnTop = false;
}

GS_Context* GS_View_Pane::getOffscreenContext() { return offscreenContext; }

void GS_View_Pane::addOffScreenContext()
{
    // A new buffer holds no picture yet.
    cacheValid = false;
    if (offscreenContext != nullptr) {
        GS_STD::printf("ALERT! - There's a context already");
        // The old buffer goes at once: nothing else holds it.
        offscreenRecord.forget();
        delete offscreenContext;
        offscreenContext = nullptr;
    }
    // A pane without area paints through the base painter rather than into an empty buffer.
    if (viewMan == nullptr || GS_ViewMan::offscreenPixels(bounds.width) <= 0 ||
        GS_ViewMan::offscreenPixels(bounds.height) <= 0)
        return;
    offscreenContext = viewMan->createContext(&bounds);
    if (offscreenContext == nullptr) return;
    offscreenContext->setOrigin(-bounds.x, -bounds.y);
    boundsChanged();
}

void GS_View_Pane::boundsChanged()
{
    if (!useOffscreen) return;
    if (offscreenContext == nullptr) {
        addOffScreenContext();
        return;
    }
    const std::int32_t keptWidth = offscreenContext->getWidth(), keptHeight = offscreenContext->getHeight();
    fitOffscreenBuffer(offscreenContext, bounds, offscreenContext->getScale());
    // A buffer of another size is blank or cut: its picture is painted again.
    if (offscreenContext->getWidth() != keptWidth || offscreenContext->getHeight() != keptHeight) cacheValid = false;
}

void GS_View_Pane::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    if (context == nullptr) return;
    // 1. A Z layer puts the pane into the view manager's top-level pass.
    if (zLayer != lastZLayer && viewMan != nullptr) {
        if (zLayer > 0) {
            viewMan->setTopLevelControl(this, true, false);
        } else {
            viewMan->removeTopLevelControl(this);
            viewMan->invalidateRect(&bounds);
        }
        lastZLayer = static_cast<std::uint8_t>(zLayer);
    }
    // 2. Painted there, not here.
    if (zLayer == 0 || drawingOnTop) {
        const std::int32_t savedMode = context->getBlendMode();
        if (blendMode >= 1 && blendMode <= 12) context->setBlendMode(blendMode);
        if (useOffscreen && offscreenContext == nullptr) {
            addOffScreenContext();
            cacheValid = false;
        }
        if (offscreenContext == nullptr || inEditMode()) {
            cacheValid = false;
            GS_ViewControl::paint(context, clip, drawIt, overlays, false);
        } else if (meets(clip, bounds) && isVisible(true)) {
            paintOffscreen(context, clip, drawIt, overlays);
        }
        context->setBlendMode(savedMode);
    }
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->paint(context, clip, drawIt, overlays, true);
}

void GS_View_Pane::paintOffscreen(GS_Context* destination, const GS_Rect& clip, bool drawIt, bool overlays)
{
    GS_Context* const buffer = offscreenContext;
    bool valid = cacheValid;
    // 6. The buffer fits the pane and carries the destination's lights. It has the pixels
    // the destination finally writes (a window's backing scale included), so that its picture
    // is as sharp as a direct paint; a picture kept from another scale or another text
    // antialiasing is not what the view would show now.
    const float scale = destination->getDeviceScale();
    const bool antialiased = destination->getTextAntialiasing();
    if (buffer->getScale() != scale || buffer->getTextAntialiasing() != antialiased) valid = false;
    fitOffscreenBuffer(buffer, bounds, scale);
    buffer->setTextAntialiasing(antialiased);
    buffer->clearLights();
    buffer->clearPrimitives();
    for (std::int32_t i = 0; i < destination->getNumLights(); ++i) buffer->addLight(destination->getLight(i));
    std::int32_t pending = 0;
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl()) {
        const std::uint32_t kinds = child->getObjectFlags();
        if ((kinds & kLightBit) != 0) {
            ++pending;
            lightLine.log("%s adds Light %s", getName(), child->getName());
            if (auto* light = dynamic_cast<GS_ViewLight*>(child)) buffer->addLight(light);
        } else if ((kinds & kPrimitiveBit) != 0) {
            ++pending;
            primitiveLine.log("%s adds Primitive %s", getName(), child->getName());
            if (auto* primitive = dynamic_cast<GS_ViewPrimitive*>(child)) buffer->addPrimitive(primitive);
        }
    }
    // 7. The background, into the buffer unless it is to stay unfiltered or the cache holds it.
    if (!filtersOnBackground && drawIt) draw(destination);
    GS_Context* target = nullptr;
    if (!valid) {
        target = buffer;
        offscreenRecord.forget();
        buffer->clear();
        if (filtersOnBackground && drawIt) draw(buffer);
    }
    GS_Context* layerTarget = target;
    const GS_Rect liveClip = intersectionOf(clip, bounds);
    GS_View_Surface* group = nullptr;
    bool composited = false;
    const auto compositePane = [&] {
        buffer->drawRecordedContext(destination, bounds, offscreenRecord);
        composited = true;
    };
    // 8. The children, in order, each into the current target.
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl()) {
        auto* surface = (child->getObjectFlags() & kSurfaceBit) != 0 ? dynamic_cast<GS_View_Surface*>(child) : nullptr;
        bool skip = false;
        // a. A group ends where the next surface begins.
        if (group != nullptr && surface != nullptr) {
            compositeGroup(group, layerTarget != nullptr ? layerTarget : destination, bounds);
        }
        // b. A surface decides where the children after it go.
        if (surface != nullptr) {
            switch (surface->getCompositing()) {
            case GS_View_Surface::kLiveDrawing:
                if (!composited) compositePane();
                destination->setBlendMode(surface->getBlendMode());
                target = layerTarget = destination;
                group = nullptr;
                break;
            case GS_View_Surface::kOffscreenBuffer:
                if (surface->getOffscreenContext() == nullptr) surface->addOffScreenContext();
                if (surface->keepsCache() && valid && surface->isRendered()) {
                    target = nullptr;
                    skip = true;
                } else if (GS_Context* own = surface->getOffscreenContext()) {
                    fitOffscreenBuffer(own, bounds, scale);
                    own->setTextAntialiasing(antialiased);
                    own->clear();
                    own->setBlendMode(1);
                    target = own;
                } else {
                    target = nullptr;
                }
                group = surface;
                break;
            case GS_View_Surface::kSwitchBlendMode:
                target = layerTarget;
                if (target != nullptr) target->setBlendMode(surface->getBlendMode());
                group = nullptr;
                break;
            default: group = surface; break;
            }
        }
        // c. Into the target, clipped to the pane; straight into the view only where it is
        // being painted, so that children outside the region cost nothing.
        if (!skip && target != nullptr)
            child->paint(target, target == destination ? liveClip : bounds, drawIt, overlays, false);
        // d. After the last light or primitive the pane's buffer goes down and the rest is
        // painted over it directly.
        if (isLightOrPrimitive(child) && --pending == 0 && !composited && target == layerTarget) {
            compositePane();
            target = layerTarget = destination;
        }
    }
    // e. The last group, then the pane's buffer (also for a pane without children).
    if (group != nullptr) compositeGroup(group, layerTarget != nullptr ? layerTarget : destination, bounds);
    if (!composited) compositePane();
    // 9. The cache holds what was painted, and the record of where it holds anything makes
    // the frames that only composite it cheaper; the post pass goes over it.
    if (keepOffscreenCached) {
        if (!valid) buffer->recordContent(offscreenRecord);
        cacheValid = true;
    }
    if (overlays) postDraw(destination);
}
