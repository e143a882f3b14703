// The view manager's keyboard routing: undo and redo keys, the GUI editor's key table, the
// active control's typed values, the arrow-key focus moves and the designated control; and the
// state of the one text input the platform layer can show over the view.

#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_EditGrid.h"
#include "GS_View/GS_InspectorRow.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstdio>

namespace {

// Run directions of the arrow-key navigation.
constexpr std::int32_t kRunLeft = 1;
constexpr std::int32_t kRunUp = 2;
constexpr std::int32_t kRunRight = 3;
constexpr std::int32_t kRunDown = 4;

constexpr std::int32_t kPanelZLayer = 100;

bool isArrow(std::int32_t key) { return key >= GS_Keys::kLeft && key <= GS_Keys::kDown; }

// A panel of the editor's own GUI and the texts of a missing one.
struct Panel {
    std::int32_t key;
    const char* name;
    const char* opening;  // logged before the toggle; none for some
    const char* missing;  // what a missing panel logs; none: nothing
};

constexpr Panel kPanels[] = {
    {'C', "*i*Colours", "opening Colours Panel!", "no ColoursPane detected!"},
    {'c', "*i*GradientLab", "opening ColourLab!", "no colourlab detected!"},
    {'i', "*i*Inspector", nullptr, nullptr},
    {'p', "*i*GraphicsLab", "opening Pictures!", "no GraphicsLab detected!"},
    {'s', "editShapeLabPane", nullptr, nullptr},
    {'t', "*i*TreeViewPane", "opening Tree View!", "no TreeViewPane detected!\n"},
    {'x', "*i*XFormTools", nullptr, "no XForms tool available"},
};

const Panel* panelOf(std::int32_t key)
{
    for (const Panel& panel : kPanels)
        if (panel.key == key) return &panel;
    return nullptr;
}

}  // namespace

// --- keys --------------------------------------------------------------------------------------

bool GS_ViewMan::handleKeyEvent(std::int32_t key, std::uint32_t modifiers)
{
    if (nativeOverlayActive) return handleTextInputKey(key, modifiers);
    if (deleting) return false;  // the editor is being torn down: nothing is left to take keys
    if (eventGuard) {
        GS_STD::printf("not taking Key Event");
        return false;
    }
    GS_STD::printf("GS_ViewMan::handleKeyEvent");
    eventGuard = true;
    setModifiers(modifiers);
    if (textInputRect.width > 0) {
        eventGuard = false;
        return false;
    }
    if (mouseTracking) {
        GS_STD::printf("no key events while mousing please!");
        eventGuard = false;
        return false;
    }
    if ((modifiers & GS_Modifiers::kCommand) != 0 && (key == 'r' || key == 'u')) {
        if (key == 'r') redo();
        else undo();
        eventGuard = false;
        return true;
    }
    if (processDescription.editorEnabled) return handleEditorKey(key, modifiers);

    if (activeControl != nullptr) {
        if (activeControl->dispatchKeyPressed(key, modifiers)) {
            eventGuard = false;
            return true;
        }
        // The control may have given the focus away while it took the key.
        if (activeControl != nullptr) {
            if (navigationAnchor == nullptr) navigationAnchor = activeControl;
            if (isArrow(key)) return moveFocus(key, modifiers);
        }
        navigationDirection = 0;
    }
    eventGuard = false;
    return designatedControl != nullptr && forwardToDesignatedControl(key, modifiers);
}

bool GS_ViewMan::moveFocus(std::int32_t key, std::uint32_t modifiers)
{
    const bool horizontal = key == GS_Keys::kLeft || key == GS_Keys::kRight;
    const bool runHorizontal = navigationDirection == kRunLeft || navigationDirection == kRunRight;
    const bool runVertical = navigationDirection == kRunUp || navigationDirection == kRunDown;
    // A key of the other axis after a run starts a new run from the current control.
    if (horizontal ? !runHorizontal : !runVertical) {
        navigationAnchor = activeControl;
        navigationDirection = key == GS_Keys::kLeft    ? kRunLeft
                              : key == GS_Keys::kRight ? kRunRight
                              : key == GS_Keys::kUp    ? kRunUp
                                                       : kRunDown;
    }

    // 1000 units from the active control's edge in the key's direction, across the anchor's
    // row or column widened by a quarter of its size on each side.
    const GS_Rect a = *navigationAnchor->getBounds();
    const GS_Rect c = *activeControl->getBounds();
    GS_Rect area{};
    switch (key) {
    case GS_Keys::kLeft: area = {c.x - 1000, a.y - a.height / 4, 1000, 1.5f * a.height}; break;
    case GS_Keys::kRight: area = {c.x + c.width, a.y - a.height / 4, 1000, 1.5f * a.height}; break;
    case GS_Keys::kUp: area = {a.x - a.width / 4, c.y - 1000, 1.5f * a.width, 1000}; break;
    default: area = {a.x - a.width / 4, c.y + c.height, 1.5f * a.width, 1000}; break;
    }

    GS_ViewControl* nearest = findNearestControlInRect(rootControl, area, nullptr, activeControl);
    if (nearest == nullptr) {
        forwardToDesignatedControl(key, modifiers);
        eventGuard = false;
        return true;
    }
    // The control stacked at the nearest one's centre takes the focus (normally that one).
    vec2 centre = centreOf(nearest);
    GS_ViewControl* hit = rootControl->getControlInPoint(&centre, false, nullptr);
    if (hit == nullptr) hit = nearest;
    GS_STD::printf("nearest is %s", hit->getName());
    // Setting the parameter to its own value has the value displays show it.
    GS_parameter* record = hit->getNumPorts() > 0 ? hit->getParamInfo(0) : nullptr;
    if (record != nullptr && editorInterface != nullptr) {
        if (const void* value = editorInterface->getParameterValuePointer(record->ParamID))
            editorInterface->view_setParameter(record->ParamID, value);
    }
    setActiveControl(hit);
    if (activeControl != nullptr) activeControl->invalidate();
    eventGuard = false;
    return true;
}

bool GS_ViewMan::forwardToDesignatedControl(std::int32_t key, std::uint32_t modifiers)
{
    return designatedControl != nullptr && designatedControl->keyPressed(key, modifiers);
}

// --- the GUI editor's key table --------------------------------------------------------------

bool GS_ViewMan::handleEditorKey(std::int32_t key, std::uint32_t modifiers)
{
    bool result = false;
    switch (key) {
    case GS_Keys::kBackspace:
        if (firstSelected != nullptr) {
            if (arrowUndoGroup) checkUndoObjects();
            firstSelected->deleteControl();
            firstSelected = nullptr;
            if (setupRoot != nullptr) {
                GS_ViewControl** cursor = &firstSelected;
                setupRoot->updateSelection(cursor, nullptr, false, true);
            }
            result = true;
        }
        break;
    case GS_Keys::kTab: result = selectNextSibling(); break;
    case GS_Keys::kEscape:
        showEditor(!isEditorVisible());
        result = true;
        break;
    case GS_Keys::kLeft:
    case GS_Keys::kRight:
    case GS_Keys::kUp:
    case GS_Keys::kDown:
        if (firstSelected != nullptr) {
            if (!arrowUndoGroup) firstSelected->createUndo("move", 1, false, false);
            const float dx = key == GS_Keys::kLeft ? -1.0f : key == GS_Keys::kRight ? 1.0f : 0.0f;
            const float dy = key == GS_Keys::kUp ? -1.0f : key == GS_Keys::kDown ? 1.0f : 0.0f;
            // The undo record may have been refused; the move still happens as a plain change.
            if (firstSelected != nullptr) firstSelected->moveBy(false, true, dx, dy);
            arrowUndoGroup = true;
            result = true;
        }
        break;
    case 'f':
        firstClickSelects = !firstClickSelects;
        eventGuard = false;
        return true;
    case 'g':
        if (setupRoot != nullptr) {
            setupRoot->receiveMessage(this, GS_Message::kToggleGrid, 0, nullptr);
            result = true;
        }
        break;
    case 'h':
        setEditMode(!editMode);
        result = true;
        break;
    default:
        if (const Panel* panel = panelOf(key)) {
            result = togglePanel(key, panel->name);
        } else if (activeControl != nullptr) {
            result = activeControl->keyPressed(key, modifiers);
        }
        break;
    }
    if (openUndo != nullptr && !arrowUndoGroup) checkUndoObjects();
    if (dirty) drawRect(nullptr);
    eventGuard = false;
    return result;
}

bool GS_ViewMan::selectNextSibling()
{
    GS_ViewControl* selected = firstSelected;
    if (selected == nullptr || hasMultipleSelection()) return false;
    // The first control of the selected one's sibling chain, where the walk wraps to.
    GS_ViewControl* head = nullptr;
    if (selected->parent != nullptr) {
        head = dynamic_cast<GS_ViewControl*>(selected->parent->firstChild);
    } else {
        head = selected;
        while (auto* before = dynamic_cast<GS_ViewControl*>(head->previousSibling)) head = before;
    }
    // One round at most: a chain where nothing else is visible (or that does not lead back to
    // the selected control) ends the walk instead of circling for ever.
    GS_ViewControl* next = nullptr;
    bool wrapped = false;
    for (GS_ViewControl* c = selected->nextSiblingControl();; c = c->nextSiblingControl()) {
        if (c == nullptr) {
            if (wrapped) break;
            wrapped = true;
            c = head;
            if (c == nullptr) break;
        }
        if (c == selected) break;
        if (c->isVisible(true)) {
            next = c;
            break;
        }
    }
    if (next == nullptr) return false;
    selectControl(selected, false);
    selectControl(next, true);
    next->updateInspector();
    return true;
}

bool GS_ViewMan::togglePanel(std::int32_t key, const char* panelName)
{
    const Panel* texts = panelOf(key);
    if (texts->opening != nullptr) GS_STD::printf("%s", texts->opening);
    auto* panel = dynamic_cast<GS_ViewControl*>(findChildByName(rootControl, panelName));

    if (key == 'x' && setupRoot != nullptr) {
        // The transform tools' clone-mode menu edits the editor value.
        if (auto* row = dynamic_cast<GS_InspectorRow*>(findChildByName(setupRoot->firstChild, "*i*CloneMode")))
            row->editInteger(setupRoot, nullptr, &editorValue, kCloneModeNames, 0, kCloneModeCount - 1);
    }
    if (panel == nullptr) {
        if (texts->missing != nullptr) GS_STD::printf("%s", texts->missing);
        return false;
    }
    if (key == 'i' && panel->getZLayer() <= 99) panel->setZLayer(kPanelZLayer);
    if (panel->isVisible(true)) {
        panel->invalidate();
        panel->setVisible(false, GS_ViewControl::kAllLayers, false);
        return true;
    }
    // Shown as its parent's last child, so that it is painted over its siblings.
    restackControl(*panel, false);
    panel->setVisible(true, GS_ViewControl::kAllLayers, false);
    if (key != 'i') panel->setZLayer(kPanelZLayer);
    if ((key == 'i' || key == 'x') && setupRoot != nullptr)
        setupRoot->receiveMessage(this, GS_Message::kViewInitialized, 0, &uiOptionWord);
    panel->invalidate();
    return true;
}

// --- text input --------------------------------------------------------------------------------

bool GS_ViewMan::handleTextInputKey(std::int32_t key, std::uint32_t)
{
    switch (textInputState) {
    case 1:
    case 2:
        if (key == GS_Keys::kReturn) {
            onTextInputReturn();
            return true;
        }
        if (key == GS_Keys::kEscape) {
            onTextInputEscape();
            return true;
        }
        return false;
    case 4:
        if (key != GS_Keys::kEscape) return false;
        onTextInputEscape();
        return true;
    default: return false;
    }
}

void GS_ViewMan::openTextEditor() {}

void GS_ViewMan::openTextInput(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData, bool)
{
    nextTextInputCaption.clear();
    textInputTarget = target;
    textInputBufferSize = bufferSize;
    textInputBuffer = buffer;
    textInputUserData = userData;
    ++textInputOpenCount;
}

void GS_ViewMan::openTextInputOnce(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData)
{
    if (textInputState != 0) return;
    textInputState = 1;
    openTextInput(target, bufferSize, buffer, userData, false);
}

void GS_ViewMan::abortTextInput(bool cancelled)
{
    textInputState = 0;
    // The target is forgotten before it hears the message, so that it may open the next input.
    GS_Object* target = textInputTarget;
    void* userData = textInputUserData;
    textInputTarget = nullptr;
    textInputBufferSize = 0;
    textInputBuffer = nullptr;
    textInputUserData = nullptr;
    eventGuard = false;
    if (textInputOpenCount > 0) --textInputOpenCount;
    if (target != nullptr) target->receiveMessage(this, GS_Message::kTextInputEnded, cancelled ? 1 : 0, userData);
}

void GS_ViewMan::onTextInputEscape()
{
    if (textInputState == 1 || textInputState == 2 || textInputState == 4) abortTextInput(true);
}

void GS_ViewMan::onTextInputReturn()
{
    // Without a native field the buffer already holds the text to keep.
    if (textInputState == 1 || textInputState == 2) abortTextInput(false);
}
