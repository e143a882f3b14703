// Mouse routing: points from the platform view become control coordinates, find the control
// under them and reach it through its dispatch operations. A press a control takes is tracked
// so that its drags and release follow it; in the GUI editor the press first selects, toggles
// or clones; wheel turns form gestures that end 20 ticks after the last turn; mouse moves keep
// the hover record.

#include "GS_View/GS_TreeViewTarget.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstring>

namespace {

// One drag is delivered at a time in the process: a drag that arrives while another editor's
// (or this one's) is being delivered is dropped.
bool dragBeingDelivered = false;

bool insideRect(const GS_Rect& r, const vec2& p)
{
    return r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height;
}

std::int32_t ancestorCount(GS_ViewControl* control)
{
    std::int32_t n = 0;
    for (GS_Tree* t = control->parent; t != nullptr; t = t->parent) ++n;
    return n;
}

// View pixels to control coordinates: the view origin off, the GUI scale undone, each
// coordinate rounded to the nearest whole unit (halves away from zero).
vec2 toControlPoint(const vec2& p, const vec2& origin, float guiScale, float inverseScale)
{
    vec2 q{p.x - origin.x, p.y - origin.y};
    if (guiScale != 1.0f) q = q * inverseScale;
    return {std::round(q.x), std::round(q.y)};
}

}  // namespace

bool GS_ViewMan::wantsDoubleClick(const vec2& point, std::uint32_t)
{
    if (nativeOverlayActive) return false;
    vec2 p = toControlPoint(point, viewOrigin, guiScale, inverseGuiScale);
    if (rootControl == nullptr) return true;
    GS_ViewControl* c = rootControl->getControlInPoint(&p, false, nullptr);
    // A control the GUI editor holds (edit mode, selected, locked) always gets double clicks:
    // they rename it.
    if (c == nullptr || c->getEditState() != 0) return true;
    return c->wantsDoubleClick();
}

void GS_ViewMan::handleDoubleClick(vec2& point, std::uint32_t eventModifiers)
{
    if (nativeOverlayActive || deleting) return;
    if (eventGuard) {
        GS_STD::printf("not taking handleDoubleClick Event");
        return;
    }
    eventGuard = true;
    setModifiers(eventModifiers);
    point = toControlPoint(point, viewOrigin, guiScale, inverseGuiScale);
    if (rootControl != nullptr) {
        if (GS_ViewControl* c = rootControl->getControlInPoint(&point, false, nullptr)) {
            const char* type = c->getTypeName();
            if ((c->getEditState() & GS_ViewControl::kEditModeBit) != 0 && type != nullptr &&
                std::strcmp(type, "Label") != 0) {
                c->beginRename();
            } else {
                c->dispatchDoubleClick(&point, eventModifiers);
            }
        }
    }
    if (openUndo != nullptr) checkUndoObjects();
    eventGuard = false;
}

bool GS_ViewMan::handleMouseDown(vec2& point, std::uint32_t eventModifiers)
{
    if (nativeOverlayActive || deleting) return false;
    if (eventGuard) {
        GS_STD::printf("not taking handleMouseDown Event");
        return false;
    }
    eventGuard = true;
    const std::uint32_t lostPressModifiers = pressModifiers;
    setModifiers(eventModifiers);
    pressModifiers = eventModifiers;
    point = toControlPoint(point, viewOrigin, guiScale, inverseGuiScale);
    lastMousePosition = point;

    // Every way out clears the event guard.
    auto done = [this](bool result) {
        eventGuard = false;
        return result;
    };

    if (wheelGestureControl != nullptr) {
        gestureCountdown = 0;
        GS_ViewControl* gesture = wheelGestureControl;
        wheelGestureControl = nullptr;
        gesture->endWheelGesture();
    }
    if (textInputRect.width > 0 && insideRect(textInputRect, point)) return done(false);
    if (pendingScriptPosition >= 0) {
        GS_STD::printf("omg... handleMouseDown during timed setup");
        return done(false);
    }
    if (absolutelyNoDrawing) {
        GS_STD::printf("omg... handleMouseDown during absolutelyNoDrawing");
        return done(false);
    }
    if (mouseTracking && activeControl != nullptr) {
        // The release of the last press never arrived (the button was let go outside the
        // view): the control hears it now, with that press's modifiers. It goes through the
        // dispatch, so that the host gesture and the undo record the press opened end too.
        GS_STD::printf("dragging was interrupted. sending mouse up");
        activeControl->dispatchMouseUp(&point, lostPressModifiers);
    }
    mouseTracking = false;
    dragSelectPending = false;

    if (rootControl != nullptr) {
        navigationDirection = 0;
        setActiveControl(rootControl->getControlInPoint(&point, false, nullptr));
    }
    if (activeControl == nullptr) return done(false);

    const std::uint32_t state = activeControl->getEditState();
    const bool editing = (state & GS_ViewControl::kEditModeBit) != 0;
    if (editing && (eventModifiers & GS_Modifiers::kControl) == 0) {
        if ((eventModifiers & GS_Modifiers::kShift) != 0) {
            // Shift toggles the control's selection; the control itself does not see the press.
            if (activeControl == setupRoot) return done(false);
            activeControl->setEditState(activeControl->getEditState() ^ GS_ViewControl::kSelectedBit);
            activeControl->invalidate();
            rebuildSelection(nullptr, false);
            const bool selected = (activeControl->getEditState() & GS_ViewControl::kSelectedBit) != 0;
            if (selected) activeControl->updateInspector();
            dragSelectMode = selected;
            dragSelectPending = true;
            return done(true);
        }
        bool newlySelected = false;
        if ((state & GS_ViewControl::kSelectedBit) != 0) {
            // A press inside a selected control goes to the outermost selected one.
            while ((activeControl->getEditState() & GS_ViewControl::kInsideSelectedBit) != 0) {
                auto* above = dynamic_cast<GS_ViewControl*>(activeControl->parent);
                if (above == nullptr) break;
                activeControl = above;
            }
        } else {
            rebuildSelection(activeControl == setupRoot ? nullptr : activeControl, true);
            newlySelected = true;
            // The GUI editor's tree view follows the selection: it shows what holds the control.
            auto* treeView = dynamic_cast<GS_TreeViewTarget*>(findChildByName(rootControl, "*i*TreeView"));
            auto* holder = dynamic_cast<GS_ViewControl*>(activeControl->parent);
            if (treeView != nullptr && holder != nullptr) treeView->setRootControl(holder);
        }
        if ((eventModifiers & GS_Modifiers::kOption) != 0 && firstSelected != nullptr) {
            // Option clones the whole selection in place and the press goes on to the clone.
            if ((eventModifiers & GS_Modifiers::kCommand) != 0) cloneKeepsConnections = true;
            GS_ViewControl* copy = firstSelected->clone(false, nullptr, 0, 0);
            rebuildSelection(nullptr, false);
            if (copy != nullptr) activeControl = copy;
            cloneKeepsConnections = false;
        } else if (firstClickSelects) {
            if (newlySelected) {
                dragSelectPending = true;
                dragSelectMode = true;
                return done(true);
            }
            GS_STD::printf("firstClickEnabled");
        }
    } else if (!editing) {
        GS_View_Interface* editor = editorInterface;
        const GS_parameter* first = activeControl->getNumPorts() > 0 ? activeControl->getParamInfo(0) : nullptr;
        if (first != nullptr && (first->flags & GS_ParamFlags::automatable) != 0 && editor != nullptr &&
            editor->getParameterExtra() != nullptr)
            return done(false);
    }

    if (!editing && activeControl->isWrittenToScript()) {
        // Outside the GUI editor the last control pressed is the selected one.
        rebuildSelection(activeControl == setupRoot ? nullptr : activeControl, true);
    }

    GS_ViewControl* pressed = activeControl;
    mouseTracking = pressed->dispatchMouseDown(&point, eventModifiers);
    // The press may have deleted the control (a button that loads another script): the view
    // manager then no longer holds it as the active control.
    if (activeControl == pressed && pressed->getNumPorts() > 0)
        if (GS_parameter* record = pressed->getParamInfo(0)) recordRecentParameter(record);
    if (activeControl == nullptr) mouseTracking = false;
    return done(mouseTracking);
}

void GS_ViewMan::handleMouseDrag(vec2& point)
{
    if (deleting) return;
    if (dragSelectPending) {
        point = toControlPoint(point, viewOrigin, guiScale, inverseGuiScale);
        if (rootControl == nullptr) return;
        GS_ViewControl* c = rootControl->getControlInPoint(&point, false, nullptr);
        // Only controls at the pressed control's depth in the tree are stroked.
        if (c == nullptr || activeControl == nullptr || c == activeControl ||
            ancestorCount(c) != ancestorCount(activeControl))
            return;
        const std::uint32_t state = c->getEditState();
        const bool selected = (state & GS_ViewControl::kSelectedBit) != 0;
        if (selected == dragSelectMode) return;
        c->setEditState(dragSelectMode ? state | GS_ViewControl::kSelectedBit : state & ~GS_ViewControl::kSelectedBit);
        c->invalidate();
        rebuildSelection(nullptr, false);
        return;
    }
    if (!mouseTracking) {
        // A drag without a taken press is a move.
        handleMouseMove(point);
        return;
    }
    if (nativeOverlayActive) return;
    if (dragBeingDelivered) {
        GS_STD::printf("MOUSE DRAGS TWICE");
        return;
    }
    dragBeingDelivered = true;
    point = toControlPoint(point, viewOrigin, guiScale, inverseGuiScale);
    lastMousePosition = point;
    if (activeControl != nullptr) activeControl->dispatchMouseDrag(&point, pressModifiers);
    dragBeingDelivered = false;
}

void GS_ViewMan::handleMouseUp(vec2& point)
{
    if (!mouseTracking) {
        eventGuard = false;
        GS_STD::printf("MouseUp Without Tracking\n");
        return;
    }
    if (nativeOverlayActive) return;
    point = toControlPoint(point, viewOrigin, guiScale, inverseGuiScale);
    lastMousePosition = point;
    if (activeControl != nullptr) activeControl->dispatchMouseUp(&point, pressModifiers);
    if (openUndo != nullptr) checkUndoObjects();
    mouseTracking = false;
    eventGuard = false;
}

void GS_ViewMan::handleMouseWheel(vec2& point, std::uint32_t eventModifiers, float delta)
{
    if (nativeOverlayActive || eventGuard || deleting) return;
    eventGuard = true;
    setModifiers(eventModifiers);
    point = toControlPoint(point, viewOrigin, guiScale, inverseGuiScale);
    lastMousePosition = point;
    if (textInputRect.width > 0 && insideRect(textInputRect, point)) {
        eventGuard = false;
        return;
    }
    // A delta outside the integers is no turn at all.
    const float whole = std::trunc(delta);
    const std::int32_t steps = whole > -1e9f && whole < 1e9f ? static_cast<std::int32_t>(whole) : 0;

    bool delivered = false;
    if (GS_ViewControl* gesture = wheelGestureControl) {
        if (insideRect(*gesture->getBounds(), point)) {
            gesture->mouseWheel(steps, eventModifiers);
            if (wheelGestureControl == gesture && gesture->wantsWheelGestures()) scheduleGestureEnd(gesture);
            delivered = true;
        } else {
            wheelGestureControl = nullptr;
            gestureCountdown = 0;
            gesture->endWheelGesture();
        }
    }
    if (!delivered && rootControl != nullptr) {
        if (GS_ViewControl* c = rootControl->getControlInPoint(&point, false, nullptr)) {
            c->beginWheelGesture();
            c->mouseWheel(steps, eventModifiers);
            if (c->wantsWheelGestures()) scheduleGestureEnd(c);
        }
    }
    if (openUndo != nullptr && !wheelUndoGroup) checkUndoObjects();
    eventGuard = false;
}

void GS_ViewMan::handleMouseMove(const vec2& point)
{
    if (nativeOverlayActive || deleting) return;
    vec2 p = toControlPoint(point, viewOrigin, guiScale, inverseGuiScale);
    if (wheelGestureControl != nullptr) {
        gestureCountdown = 0;
        GS_ViewControl* gesture = wheelGestureControl;
        wheelGestureControl = nullptr;
        gesture->endWheelGesture();
    }
    if (textInputRect.width > 0 && insideRect(textInputRect, p)) return;
    if (pendingScriptPosition >= 0 || absolutelyNoDrawing) return;
    // A press whose release was lost stays tracked until the next press sends that release.
    if (mouseTracking && activeControl != nullptr) return;

    GS_ViewControl* under = rootControl != nullptr ? rootControl->getControlInPoint(&p, false, nullptr) : nullptr;
    hoverInfo.position = p;
    if (GS_ViewControl* previous = hoverInfo.control) {
        if (under == previous) {
            if (hoverInfo.inside) previous->mouseOver(&p);
            return;
        }
        hoverInfo.control = nullptr;
        if (hoverInfo.inside) {
            hoverInfo.inside = false;
            previous->mouseExit();
        }
    }
    if (under != nullptr) {
        hoverInfo.control = under;
        hoverInfo.inside = under->mouseEnter(&p);
    }
}

vec2 GS_ViewMan::getMousePosition() { return lastMousePosition; }

vec2 GS_ViewMan::mouseLocationInView() { return getMousePosition(); }

vec2 GS_ViewMan::viewPointToControl(const vec2& viewPoint) const
{
    return toControlPoint(viewPoint, viewOrigin, guiScale, inverseGuiScale);
}

void GS_ViewMan::rebuildSelection(GS_ViewControl* clicked, bool reset)
{
    firstSelected = nullptr;
    if (setupRoot == nullptr) return;
    GS_ViewControl** cursor = &firstSelected;
    setupRoot->updateSelection(cursor, clicked, false, reset);
}
