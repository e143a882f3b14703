// The view manager's timer tick, its dirty region of at most eight rectangles, and the base
// drawing of the control tree into the platform view manager's context.

#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

float area(const GS_Rect& r) { return r.width * r.height; }

}  // namespace

// --- the tick --------------------------------------------------------------------------------------

void GS_ViewMan::timerTick()
{
    if (deleting) return;
    if (absolutelyNoDrawing) {
        tickRefusal.log("absolutelyNoDrawing");
        tickRefused = true;
        return;
    }
    if (inTick) return;
    if (editorInterface == nullptr || !editorInterface->isConnected()) {
        tickRefusal.log("Timer call when Interface is disconnected");
        tickRefused = true;
        return;
    }
    // The refusal's line is looked at only after a refusal: an idle tick leaves it cold.
    if (tickRefused) {
        tickRefusal.end();
        tickRefused = false;
    }

    // What reads engine values (the message queue, the complex refresh, the value pollers of
    // the timer chain) is skipped when the engine has counted no change since the last reads:
    // every writer of a value counts one after writing it. The counter is read where it lies,
    // so that an idle tick reaches it without a call.
    if (engineValueCounter == nullptr) engineValueCounter = editorInterface->engineValueCounter();
    const bool counted = engineValueCounter != nullptr;
    const std::uint32_t valueChanges = counted ? engineValueCounter->load(std::memory_order_acquire) : 0;
    const bool valuesMayHaveMoved = !counted || valueChanges != valueChangesSeen || valuePollRequested;
    valueChangesSeen = valueChanges;

    // Host changes that arrived on other threads are taken from the engine before the refresh.
    editorInterface->applyPendingParameterChanges();
    if (parameterRefreshScheduled) {
        // Lowered only afterwards: while it is up, the controls the refresh sets show no value
        // in the status line (the last one refreshed would stay there as a display info).
        editorInterface->refreshAllParameters();
        parameterRefreshScheduled = false;
    }
    // An automatic preset run loads one preset per tick; without a list "Presets" only the
    // count moves.
    if (presetAutoStep != 0) {
        const bool next = presetAutoStep > 0;
        presetAutoStep += next ? -1 : 1;
        if (GS_EditorPresetList* list = editorInterface->findPresetList("Presets")) stepPresetList(list, next);
    }
    if (valuesMayHaveMoved) editorInterface->processInterComMessages();
    if (messageBoxOnScreen || !messageBoxQueue.empty()) serveMessageBoxQueue();
    if (valuesMayHaveMoved && complexRefreshParameter > 0) {
        if (const void* value = editorInterface->getParameterValuePointer(complexRefreshParameter)) {
            std::int32_t k;
            std::memcpy(&k, value, sizeof k);
            if (k >= 1) editorInterface->extern_setParameter(k, editorInterface->getParameterValuePointer(k), 0);
        }
    }

    inTick = true;
    if (pendingScriptPosition >= 0) {
        loadScriptFile(pendingScriptPosition);
        pendingScriptPosition = -1;
    }
    if (modulatorUpdateRequested && editorInterface != nullptr) {
        editorInterface->updateModulationDisplay(fullModulatorUpdate);
        modulatorUpdateRequested = fullModulatorUpdate = false;
    }
    // A wheel gesture ends on the twentieth tick after the last turn that renewed it.
    if (wheelGestureControl != nullptr && gestureCountdown-- <= 1) {
        wheelGestureControl->endWheelGesture();
        wheelGestureControl = nullptr;
    }
    tickTimerClients();
    // After the timer clients: a control they woke (a preset database's news handed to a
    // parked folder tree) runs in this tick's chain.
    if (timerChainUpdateScheduled) {
        updateTimerChain();
        timerChainUpdateScheduled = false;
    }
    // A control that joined the chain or showed again before the chain runs reads its values
    // now; one that does so while it runs, at the next tick. A chain of value pollers alone
    // has nothing to run when no value moved.
    const bool readValues = valuesMayHaveMoved || valuePollRequested;
    valuePollRequested = false;
    if (timerChainHead != nullptr && (readValues || timerChainHead != valuePollers))
        GS_ViewControl::runTimerChain(timerChainHead, readValues ? nullptr : valuePollers);
    // A whole-view redraw asked for from another thread joins the dirty region here.
    if (redrawRequested.exchange(false, std::memory_order_relaxed)) invalidateRect(nullptr);
    drawRect(nullptr);
    if (guiScaleCountdown != 0 && --guiScaleCountdown == 0) setGUIScale(guiScale);
    if (imageLoadRequested) startImageLoader();
    // Large pictures decode a slice at a time: every tick takes the ones under way a step on.
    if (GS_CG_Graphic::decodesInProgress() > 0) sendImageLoadPass();
    inTick = false;
}

bool GS_ViewMan::isSettled() const
{
    // `dirty` only says the region was begun; what is still to draw lies in its rectangles.
    const bool regionEmpty =
        std::none_of(std::begin(dirtyRects), std::end(dirtyRects), [](const GS_Rect& r) { return area(r) > 1; });
    const bool nothingToDraw = regionEmpty && !isRedrawRequested() && !parameterRefreshScheduled &&
                               pendingScriptPosition < 0 && guiScaleCountdown == 0 && !timerChainUpdateScheduled;
    // A loader that has ended still owes the redraw it posted until that has run.
    const bool picturesLoaded = !imageLoadRequested && !redrawAfterImageLoad && !isImageLoaderRunning() &&
                                GS_CG_Graphic::decodesInProgress() == 0;
    return nothingToDraw && picturesLoaded && (editorInterface == nullptr || editorInterface->arePresetListsSettled());
}

void GS_ViewMan::handlePresetNameChanged() {}

// --- the dirty region ------------------------------------------------------------------------------

void GS_ViewMan::invalidateRect(const GS_Rect* rect)
{
    if (rootControl == nullptr) return;
    const GS_Rect& b = *rootControl->getBounds();
    GS_Rect n = rect != nullptr ? *rect : b;
    // Clipped to the root control; a request that is not finite is dropped here, before the
    // snapping converts it to whole pixels.
    const float x = std::max(n.x, b.x);
    const float y = std::max(n.y, b.y);
    n = {x, y, std::min(n.x + n.width, b.x + b.width) - x, std::min(n.y + n.height, b.y + b.height) - y};
    if (!(n.width >= 1) || !(n.height >= 1)) return;
    // Every way on from here stores the rectangle or finds it inside a stored one.
    dirtyRegionHeld = true;
    if (!dirty) {
        dirtyRects[0] = n;
        dirty = true;
        return;
    }
    // A merge restarts the walk with the merged rectangle, so one request can absorb several.
    for (;;) {
        const float a = area(n);
        std::int32_t firstEmpty = -1;
        std::int32_t candidate = -1;
        float candidateCost = 0;
        bool restart = false;
        for (std::int32_t i = 0; i < kDirtyRectCount; ++i) {
            GS_Rect& s = dirtyRects[i];
            const float sa = area(s);
            if (sa < 1) {
                if (firstEmpty < 0) firstEmpty = i;
                continue;
            }
            const GS_Rect u = unionOf(s, n);
            const float ua = area(u);
            if (ua == sa) return;  // already inside a stored rectangle
            if (ua == a) {         // holds a stored rectangle
                s = {};
                restart = true;
                break;
            }
            if (ua < a + sa + 500) {
                s = {};
                n = u;
                restart = true;
                break;
            }
            if (candidate < 0 || ua - sa < candidateCost) {
                candidate = i;
                candidateCost = ua - sa;
            }
        }
        if (restart) continue;
        if (candidate >= 0 && candidateCost <= a) {
            n = unionOf(dirtyRects[candidate], n);
            dirtyRects[candidate] = {};
            continue;
        }
        if (firstEmpty >= 0) {
            dirtyRects[firstEmpty] = n;
        } else {
            dirtyRects[candidate] = unionOf(dirtyRects[candidate], n);
        }
        return;
    }
}

// --- drawing ---------------------------------------------------------------------------------------

bool GS_ViewMan::anyTopLevelOpaqueOver(const GS_Rect& r)
{
    if (!topLevel || topLevelSuspension > 0) return false;
    bool opaque = false;
    for (std::int32_t i = 0; i < kTopLevelCapacity && topLevel[i] != nullptr; ++i) {
        GS_ViewControl* c = topLevel[i];
        GS_Rect cr;
        c->getRect(&cr);
        if ((meets(cr, r) || (c->getEditState() & GS_ViewControl::kEditModeBit) != 0) && c->isOpaqueOver(r))
            opaque = true;
    }
    return opaque;
}

bool GS_ViewMan::drawTopLevelControls(const GS_Rect* rect)
{
    return rect != nullptr && anyTopLevelOpaqueOver(*rect);
}

void GS_ViewMan::drawOnTopOf(GS_Context* context, const GS_Rect& part, const GS_Rect& whole, bool flush)
{
    if (!topLevel || topLevelSuspension > 0) return;
    for (std::int32_t i = 0; i < kTopLevelCapacity && topLevel[i] != nullptr; ++i) {
        GS_ViewControl* c = topLevel[i];
        GS_Rect cr;
        c->getRect(&cr);
        if (flush) {
            if (!meets(cr, whole)) continue;
            context->setClipRect(part);
        } else if (!meets(cr, whole) && (c->getEditState() & GS_ViewControl::kEditModeBit) == 0) {
            continue;
        }
        c->drawOnTop(context, part);
    }
}

GS_Rect GS_ViewMan::snappedRegion(const GS_Rect& d)
{
    const float s = getGUIScale();
    const GS_Rect& b = *rootControl->getBounds();
    const float left = std::max(0.0f, std::floor(d.x * s) - 1);
    const float top = std::max(0.0f, std::floor(d.y * s) - 1);
    const float right = std::min(std::ceil((b.x + b.width) * s), std::ceil((d.x + d.width) * s) + 1);
    const float bottom = std::min(std::ceil((b.y + b.height) * s), std::ceil((d.y + d.height) * s) + 1);
    const float inverse = getInverseGUIScale();
    return {left * inverse, top * inverse, (right - left) * inverse, (bottom - top) * inverse};
}

void GS_ViewMan::drawSnapped(GS_Context* context, const GS_Rect& d, bool flush)
{
    const GS_Rect p = rootControl != nullptr ? snappedRegion(d) : d;
    if (flush) context->saveState();
    context->setClip(p);
    context->setClipRect(p);
    const bool opaque = anyTopLevelOpaqueOver(p);
    if (rootControl != nullptr && !opaque) rootControl->paint(context, p, true, true, true);
    drawOnTopOf(context, p, p, flush);
    if (flush) context->restoreState();
}

void GS_ViewMan::drawAroundTextInput(GS_Context* context, const GS_Rect& whole, bool flush)
{
    GS_Rect parts[4];
    const int count = partsAround(whole, textInputRect, parts);
    for (int i = 0; i < count; ++i) {
        context->saveState();
        context->setClipRect(parts[i]);
        if (rootControl != nullptr) rootControl->paint(context, parts[i], true, true, true);
        if (!flush) drawOnTopOf(context, parts[i], whole, false);
        context->restoreState();
    }
}

std::int32_t GS_ViewMan::takeDirtyRects(GS_Rect (&taken)[kDirtyRectCount], std::int32_t& lastTaken)
{
    std::int32_t count = 0;
    if (!dirtyRegionHeld) return count;
    dirtyRegionHeld = false;
    std::int32_t slot = drawStartSlot;
    for (std::int32_t step = 0; step < kDirtyRectCount; ++step) {
        const GS_Rect d = dirtyRects[slot];
        dirtyRects[slot] = {};
        if (area(d) > 1) {
            taken[count++] = d;
            lastTaken = slot;
        }
        slot = (slot + 1) % kDirtyRectCount;
    }
    return count;
}

void GS_ViewMan::applyTextAntialiasing(GS_Context* context)
{
    const char* antialiasing = getPreference("AllViews", "Text Antialiasing", 0);
    context->setTextAntialiasing(antialiasing == nullptr || std::strcmp(antialiasing, "YES") == 0);
}

void GS_ViewMan::drawRect(const GS_Rect* rect)
{
    GS_Context* context = getContext();
    if (context != nullptr) {
        applyTextAntialiasing(context);
        context->fetchNativeContext(0);
        const bool aroundText = textInputRect.width > 0;
        if (rect != nullptr) {
            if (aroundText && meets(*rect, textInputRect)) drawAroundTextInput(context, *rect, false);
            else drawSnapped(context, *rect, false);
        } else {
            GS_Rect taken[kDirtyRectCount];
            const std::int32_t count = takeDirtyRects(taken, drawStartSlot);
            for (std::int32_t i = 0; i < count; ++i) {
                if (aroundText && meets(taken[i], textInputRect)) drawAroundTextInput(context, taken[i], true);
                else drawSnapped(context, taken[i], true);
            }
        }
        context->prepareNativeContext(0);
    }
}

void GS_ViewMan::setUpdateRect(const GS_Rect* rect) { updateRect = rect != nullptr ? *rect : GS_Rect{}; }

void GS_ViewMan::setTextInputRect(const GS_Rect* rect) { textInputRect = rect != nullptr ? *rect : GS_Rect{}; }
