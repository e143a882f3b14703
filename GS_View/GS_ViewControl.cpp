/*
 * The base of the editor's controls: a control keeps its bounds, named colour and graphic slots,
 * parameter ports, and listener links to other controls' ports, and sits in the GS_Tree through
 * parent, child and sibling links. initialize must run before any port, listener or slot use,
 * since it builds those arrays and sets the counts every accessor checks. receiveMessage
 * dispatches the view's messages to the matching handler, edits on a selected control go through
 * the view manager's selection list linked by nextSelected, and the timer and display chains are
 * rebuilt from the tree through nextTimer and nextDisplay. The destructor unlinks the control from
 * ports, chains, selection and view manager.
 */
#include "GS_View/GS_ViewControl.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cassert>
#include <cstring>


GS_ViewControl::GS_ViewControl(GS_ViewMan* owner, const GS_Rect& rect) : GS_GuiObject(owner), bounds(rect)
{
    // kControlBit, set only here, is what asControl trusts when it skips the checked cast.
    typeMask = kGuiObjectBit | kControlBit | kEditableBit;
    setLabelName("Control");
    typingValue = false;
}

void GS_ViewControl::setLabelName(const char* label)
{
    char text[32];
    // Gives a unique default name such as "Control 17" from the label and the object's uniqueId.
    GS_STD::sprintf(text, "%s %d", label, uniqueId);
    setName(text);
}

void GS_ViewControl::initialize(std::uint32_t flags, std::int32_t portCount,
                                const GS_ViewControl_PortDescriptor* portTable, std::int32_t listenerCount,
                                const GS_ViewControl_PortDescriptor* listenerTable, std::int32_t colourCount,
                                const FixedString32* colourNames, std::int32_t graphicCount,
                                const FixedString32* graphicNames, bool wantsTimerCalls)
{
    // Flags are added to the bits the constructor set, not put in their place.
    typeMask |= flags;
    if (wantsTimerCalls) typeMask |= kTimerChainBit;

    // Only the pointer is kept; the slot-name getters and the slot-name setters read this table
    // later, so it has to outlive the control.
    colourSlotNames = colourNames;
    colours = std::make_unique<GS_Colour*[]>(static_cast<std::size_t>(colourCount));
    for (std::int32_t i = 0; i < colourCount; ++i) {
        char slotDefault[48];
        GS_STD::sprintf(slotDefault, "default%s", colourNames[i].c_str());
        // Each colour slot starts with the colour named "default" plus the slot name, so a slot
        // "Text" looks up "defaultText"; null when there is no such colour or no view manager.
        colours[i] = viewMan != nullptr ? viewMan->findColour(slotDefault) : nullptr;
    }

    graphicSlotNames = graphicNames;
    graphics = std::make_unique<GS_Graphic*[]>(static_cast<std::size_t>(graphicCount));
    // Slot defaults are taken only by controls of a product whose GUI editor is available.
    const bool defaults = !container && viewMan != nullptr && viewMan->isEditorFlag4();
    for (std::int32_t i = 0; i < graphicCount; ++i) {
        graphics[i] = nullptr;
        if (!defaults) continue;
        char slotDefault[48];
        GS_STD::sprintf(slotDefault, "default%s", graphicNames[i].c_str());
        if (GS_Graphic* graphic = viewMan->findGraphic(slotDefault)) {
            // Every default graphic taken gets one more user.
            graphic->addUser();
            graphics[i] = graphic;
        }
    }

    ports = std::make_unique<GS_ViewControl_PortInstance[]>(static_cast<std::size_t>(portCount));
    for (std::int32_t i = 0; i < portCount; ++i) {
        // Each instance points into `portTable`, which therefore has to outlive the control.
        ports[i].descriptor = &portTable[i];
        ports[i].owner = this;
    }

    listenerDescriptors = listenerTable;
    listeners = std::make_unique<GS_ViewControl_PortInstance*[]>(static_cast<std::size_t>(listenerCount));
    // Listeners start unlinked; setListener links them and keeps the port owners' listener counts.
    for (std::int32_t j = 0; j < listenerCount; ++j) listeners[j] = nullptr;

    // The counts are stored in 8 bits, and every later slot, port and listener index is checked
    // against these stored values.
    numPorts = static_cast<std::uint8_t>(portCount);
    numListeners = static_cast<std::uint8_t>(listenerCount);
    numColours = static_cast<std::uint8_t>(colourCount);
    numGraphics = static_cast<std::uint8_t>(graphicCount);
}

GS_ViewControl::~GS_ViewControl()
{
    // Ports are disconnected first; the qualified call runs this class's connectParameterPort for
    // each.
    GS_PreferencesView::forgetListener(this);
    if (renamingControl == this) renamingControl = nullptr;
    for (std::int32_t i = 0; i < numPorts; ++i) GS_ViewControl::connectParameterPort(i, nullptr);

    // Only a control marked for disposal leaves the timer and display chains and tells the host it
    // is gone.
    if ((editState & kDisposeBit) != 0 && viewMan != nullptr) {
        if ((typeMask & kTimerChainBit) != 0) {
            typeMask &= ~kTimerChainBit;
            viewMan->forgetControl(this);
            viewMan->updateTimerChain();
        }
        if ((typeMask & kDisplayChainBit) != 0) {
            typeMask &= ~kDisplayChainBit;
            viewMan->forgetControl(this);
            viewMan->updateDisplayChain();
        }
        sendToHost(0, GS_Message::kControlGone, 0, nullptr);
    }

    if (viewMan != nullptr) {
        // Observers hear of the control before the view manager forgets it.
        viewMan->controlObservers().notify(this);
        viewMan->forgetParkedTimerControl(this);
        // The selection is a singly linked list: as its head the control hands the head to its
        // successor; otherwise its predecessor's link is made to skip it.
        GS_ViewControl* first = viewMan->getSelection();
        if (first == this) {
            viewMan->setSelection(nextSelected);
        } else {
            for (GS_ViewControl* c = first; c != nullptr; c = c->nextSelected) {
                if (c->nextSelected == this) {
                    c->nextSelected = nextSelected;
                    break;
                }
            }
        }
        viewMan->forgetControl(this);
    }
}

namespace {

// The paint walk asks this for every child and sibling on every frame, where a dynamic_cast
// across a control's several bases costs more than drawing a small region's controls. Only
// the control constructor sets kControlBit, so a node carrying it is a control; any other
// node still gets the checked cast.
GS_ViewControl* asControl(GS_Tree* node)
{
    if (node == nullptr) return nullptr;
    // Nodes without the control bit still get a checked cast; the assert checks the shortcut in
    // debug builds only.
    if ((node->typeMask & GS_GuiObject::kControlBit) == 0) return dynamic_cast<GS_ViewControl*>(node);
    auto* control = static_cast<GS_ViewControl*>(node);
    assert(dynamic_cast<GS_ViewControl*>(node) == control);
    return control;
}

}  // namespace

GS_ViewControl* GS_ViewControl::firstChildControl() const { return asControl(firstChild); }
GS_ViewControl* GS_ViewControl::nextSiblingControl() const { return asControl(nextSibling); }

void GS_ViewControl::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // `from` is null whenever the sender is not a control; the cases that use it test for that.
    auto* from = dynamic_cast<GS_ViewControl*>(sender);
    switch (message) {
    case GS_Message::kSelectionQuery:
        // Only a selected control answers; the reply goes back to the sender as the message
        // numbered by `argument`, carrying the query's own number.
        if ((editState & kSelectedBit) != 0 && sender != nullptr) sender->receiveMessage(this, messageFromNumber(argument), messageNumber(GS_Message::kSelectionQuery), data);
        break;
    case GS_Message::kAnnounceDisposed:
        if ((editState & kDisposeBit) != 0) sendToHost(0, GS_Message::kControlGone, 0, nullptr);
        break;
    case GS_Message::kControlGone:
        if (from == nullptr) break;
        // When the prototype goes, the control follows the gone control's own prototype, so the
        // chain skips it.
        if (prototype == from) prototype = from->getPrototype();
        // Listener links to the gone control's ports are cut through setListener, which lowers the
        // port's listener count.
        for (std::int32_t j = 0; j < numListeners; ++j)
            if (listeners[j] != nullptr && listeners[j]->owner == from) setListener(j, nullptr);
        break;
    case GS_Message::kWriteScriptRecords:
        // Script records and properties are written only in edit mode and never for a control
        // marked for disposal.
        if ((editState & kEditModeBit) != 0 && (editState & kDisposeBit) == 0)
            outputControl(static_cast<std::FILE*>(data));
        break;
    case GS_Message::kWriteScriptProperties:
        if ((editState & kEditModeBit) != 0 && (editState & kDisposeBit) == 0)
            outputProperties(static_cast<std::FILE*>(data));
        break;
    case GS_Message::kPrototypeEdgesMoved:
        // {int32 0; float left, top, right, bottom}: the prototype's edges moved.
        if (from != nullptr && from == prototype && (editState & kSelectedBit) == 0 && data != nullptr) {
            float edges[4];
            std::memcpy(edges, static_cast<const char*>(data) + sizeof(std::int32_t), sizeof edges);
            changeBounds(false, edges[0], edges[1], edges[2], edges[3]);
        }
        break;
    case GS_Message::kPrototypeGraphicSet:
        if (from != nullptr && from == prototype) setGraphic(static_cast<GS_Graphic*>(data), argument);
        break;
    case GS_Message::kPrototypeColourSet:
        if (from != nullptr && from == prototype) setColour(static_cast<GS_Colour*>(data), argument);
        break;
    case GS_Message::kPortValueChanged:
        for (std::int32_t j = 0; j < numListeners; ++j) {
            GS_ViewControl_PortInstance* port = listeners[j];
            // A listener fires when its port belongs to the sender and the port's number equals
            // the message's argument.
            if (port != nullptr && port->owner == from && from != nullptr && port->descriptor != nullptr &&
                port->descriptor->number == argument)
                listenerValueChanged(j, data);
        }
        break;
    case GS_Message::kGraphicChanged:
        for (std::int32_t s = 0; s < numGraphics; ++s)
            if (data != nullptr && graphics[s] == data) invalidate();
        break;
    case GS_Message::kColourChanged:
        for (std::int32_t s = 0; s < numColours; ++s)
            if (data != nullptr && colours[s] == data) invalidate();
        break;
    case GS_Message::kPortOffsetMoved: {
        if (data == nullptr) break;
        // `data` holds the new offset b and `argument` the base parameter id. A port follows when
        // its parameter id minus its old offset equals the base and b differs: with base 10,
        // offset 2 and id 12, b = 5 reconnects it to id 15 and reads that value.
        std::int32_t b;
        std::memcpy(&b, data, sizeof b);
        GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
        if (editor == nullptr) break;
        for (std::int32_t i = 0; i < numPorts; ++i) {
            GS_ViewControl_PortInstance& port = ports[i];
            if (port.ParamInfo == nullptr) continue;
            const std::int32_t o = port.offset;
            if (b == o || port.ParamInfo->ParamID - o != argument) continue;
            port.offset = b;
            editor->connect(&port, argument + b, true);
            port.ParamInfo = editor->getParamInfo(argument + b, false);
            if (const void* value = editor->getParameterValuePointer(argument + b)) setParameterValue(i, value);
        }
        break;
    }
    case GS_Message::kViewInitialized: applyFollowedPreferences(); break;
    case GS_Message::kOfferLayeredPanes:
    case GS_Message::kControlTypeMenuOffer:
    case GS_Message::kOfferPanes:
    case GS_Message::kColourMenuOffer:
    case GS_Message::kListenerPortOffer:
    case GS_Message::kTextInputEnded: receiveMenuMessage(sender, message, argument, data); break;
    case GS_Message::kViewResized: boundsChanged(); break;
    case GS_Message::kRevealChild:
        // A hidden control asks its parent to reveal it, and the request climbs until a visible
        // ancestor or the root.
        if (!isVisible(true) && parent != nullptr) parent->receiveMessage(this, GS_Message::kRevealChild, 0, nullptr);
        break;
    case GS_Message::kEditorStarted:
        // Every receiving control adds its control type's tag to the int32 sum held in `data`.
        if (data != nullptr && viewMan != nullptr) {
            std::int32_t sum;
            std::memcpy(&sum, data, sizeof sum);
            sum += viewMan->getControlTypeTag(factory);
            std::memcpy(data, &sum, sizeof sum);
        }
        break;
    case GS_Message::kColourChosen:
        // The chosen colour goes to the slot numbered by `argument`, then the inspector is
        // refreshed.
        setColour(static_cast<GS_Colour*>(data), argument);
        updateInspector();
        break;
    default: GS_GuiObject::receiveMessage(sender, message, argument, data); break;
    }
}

// --- ports -----------------------------------------------------------------------------------

std::int32_t GS_ViewControl::getNumPorts() { return numPorts; }

const GS_ViewControl_PortDescriptor* GS_ViewControl::getPortDescriptor(std::int32_t i)
{
    // Out-of-range indices give null rather than reading past the port array.
    return i >= 0 && i < numPorts ? ports[i].descriptor : nullptr;
}

GS_ViewControl_PortInstance* GS_ViewControl::findPortByName(const char* portName)
{
    if (portName == nullptr) return nullptr;
    for (std::int32_t i = 0; i < numPorts; ++i)
        if (std::strcmp(ports[i].descriptor->name, portName) == 0) return &ports[i];
    return nullptr;
}

GS_ViewControl_PortInstance* GS_ViewControl::getPortInstance(std::int32_t i)
{
    return i >= 0 && i < numPorts ? &ports[i] : nullptr;
}


void GS_ViewControl::changePortListenerCount(std::int32_t i, bool add)
{
    if (i < 0 || i >= numPorts) return;
    // setListener calls this on the owner of the port it links or unlinks.
    ports[i].listenerCount += add ? 1 : -1;
}

void* GS_ViewControl::getParameterValuePointer(std::int32_t i)
{
    // Null when the port is unconnected or there is no editor interface.
    if (i < 0 || i >= numPorts || ports[i].ParamInfo == nullptr) return nullptr;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    return editor != nullptr ? editor->getParameterValuePointer(ports[i].ParamInfo->ParamID) : nullptr;
}

const GS_ValueMenu* GS_ViewControl::getValueNameList(std::int32_t) { return nullptr; }
View_AbstractButtonActionProvider* GS_ViewControl::getButtonActionProvider() { return nullptr; }
std::int32_t GS_ViewControl::getNumListeners() { return numListeners; }

const GS_ViewControl_PortDescriptor* GS_ViewControl::getListenerName(std::int32_t j)
{
    return j >= 0 && j < numListeners ? &listenerDescriptors[j] : nullptr;
}

void GS_ViewControl::listenerValueChanged(std::int32_t, const void*) {}

std::int32_t GS_ViewControl::findListenerByName(const char* listenerName)
{
    if (listenerName == nullptr) return -1;
    for (std::int32_t j = 0; j < numListeners; ++j)
        if (std::strcmp(listenerDescriptors[j].name, listenerName) == 0) return j;
    return -1;
}

void GS_ViewControl::setListener(std::int32_t j, GS_ViewControl_PortInstance* port)
{
    if (j < 0 || j >= numListeners) return;
    // The old port's owner loses a listener before the new port's owner gains one, so a link
    // replaced by itself nets no change.
    if (GS_ViewControl_PortInstance* old = listeners[j]; old != nullptr && old->owner != nullptr)
        old->owner->changePortListenerCount(old->descriptor->number, false);
    listeners[j] = port;
    if (port != nullptr && port->owner != nullptr) port->owner->changePortListenerCount(port->descriptor->number, true);
}

// --- slots -----------------------------------------------------------------------------------

void GS_ViewControl::setGraphic(GS_Graphic* graphic, std::int32_t slot)
{
    if (slot < 0 || slot >= numGraphics) return;
    // A selected control changes the slot of that name on every control of the selection, from its
    // head. The graphic gains one user here besides one for each slot set on the way.
    if ((editState & kSelectedBit) != 0) {
        // A selected control speaks for the whole selection: the slot of that name changes on
        // every selected control.
        if (viewMan != nullptr)
            if (GS_ViewControl* first = viewMan->getSelection())
                first->setGraphicForSlotName(graphic, graphicSlotNames[slot].c_str());
        if (graphic != nullptr) graphic->addUser();
        return;
    }
    graphics[slot] = graphic;
    if (graphic != nullptr) graphic->addUser();
    invalidate();
    // When the selection is editable, controls following this one as their prototype are told
    // through the host.
    if (viewMan != nullptr && viewMan->isSelectionEditable()) sendToHost(kControlBit, GS_Message::kPrototypeGraphicSet, slot, graphic);
}

void GS_ViewControl::setColour(GS_Colour* colour, std::int32_t slot)
{
    // Out-of-range slots are logged and ignored.
    if (slot < 0 || slot >= numColours) {
        GS_STD::printf("Error! Index out of bounds in GS_ViewControl::setColour(colour*, index). Call will be "
                       "ignored. Still, please fix this!");
        return;
    }
    // The same selection-wide change by slot name; the colour walk does not tell followers.
    if ((editState & kSelectedBit) != 0) {
        if (viewMan != nullptr)
            if (GS_ViewControl* first = viewMan->getSelection())
                first->setColourForSlotName(colour, colourSlotNames[slot].c_str());
        return;
    }
    colours[slot] = colour;
    invalidate();
    if (viewMan != nullptr && viewMan->isSelectionEditable()) sendToHost(kControlBit, GS_Message::kPrototypeColourSet, slot, colour);
}

bool GS_ViewControl::setGraphicForSlotName(GS_Graphic* graphic, const char* slotName)
{
    if (slotName == nullptr) return false;
    bool found = false;
    // Every slot of that name changes, not only the first.
    for (std::int32_t s = 0; s < numGraphics; ++s) {
        if (std::strcmp(graphicSlotNames[s].c_str(), slotName) != 0) continue;
        found = true;
        graphics[s] = graphic;
        if (graphic != nullptr) graphic->addUser();
        invalidate();
        if (viewMan != nullptr && viewMan->isSelectionEditable()) sendToHost(kControlBit, GS_Message::kPrototypeGraphicSet, s, graphic);
    }
    // The walk goes on down the selection; `found` reports only this control's own slots.
    if (nextSelected != nullptr) nextSelected->setGraphicForSlotName(graphic, slotName);
    return found;
}

bool GS_ViewControl::setColourForSlotName(GS_Colour* colour, const char* slotName)
{
    if (slotName == nullptr) return false;
    bool found = false;
    for (std::int32_t s = 0; s < numColours; ++s) {
        if (std::strcmp(colourSlotNames[s].c_str(), slotName) != 0) continue;
        found = true;
        colours[s] = colour;
        invalidate();
    }
    if (nextSelected != nullptr) nextSelected->setColourForSlotName(colour, slotName);
    return found;
}

const char* GS_ViewControl::getGraphicSlotName(std::int32_t slot)
{
    return slot >= 0 && slot < numGraphics ? graphicSlotNames[slot].c_str() : nullptr;
}

std::int32_t GS_ViewControl::getNumGraphics() { return numGraphics; }

GS_Graphic* GS_ViewControl::getGraphic(std::int32_t slot)
{
    return slot >= 0 && slot < numGraphics ? graphics[slot] : nullptr;
}

const char* GS_ViewControl::getColourSlotName(std::int32_t slot)
{
    return slot >= 0 && slot < numColours ? colourSlotNames[slot].c_str() : nullptr;
}

GS_Colour* GS_ViewControl::getColour(std::int32_t slot)
{
    return slot >= 0 && slot < numColours ? colours[slot] : nullptr;
}

std::int32_t GS_ViewControl::getNumColours() { return numColours; }

// --- simple defaults ---------------------------------------------------------------------------

bool GS_ViewControl::wantsDoubleClick() { return true; }
void GS_ViewControl::mouseDoubleClick(vec2*, std::uint32_t) {}
bool GS_ViewControl::mouseDown(vec2*, std::uint32_t) { return false; }
void GS_ViewControl::mouseDrag(vec2*, std::uint32_t) {}
void GS_ViewControl::mouseUp(vec2*, std::uint32_t) {}
void GS_ViewControl::mouseDragDropFinished() {}
bool GS_ViewControl::wantsWheelGestures() { return wheelGesturesWanted; }
bool GS_ViewControl::mouseEnter(vec2*) { return false; }
void GS_ViewControl::mouseOver(vec2*) {}
void GS_ViewControl::mouseExit() {}
void GS_ViewControl::timer() {}
bool GS_ViewControl::wantsTimer() { return (typeMask & kTimerChainBit) != 0; }

void GS_ViewControl::setWantsTimer(bool wanted)
{
    // No change means no timer-chain update is scheduled.
    if (wanted == wantsTimer()) return;
    typeMask = wanted ? (typeMask | kTimerChainBit) : (typeMask & ~kTimerChainBit);
    // The chain is rebuilt later by the view manager, not here.
    if (viewMan != nullptr) viewMan->scheduleTimerChainUpdate();
}

void GS_ViewControl::setTimerOnlyReadsValues(bool only)
{
    if (only == timerOnlyReadsValues) return;
    // The flag picks which of collectTimerChain's two lists the control joins.
    timerOnlyReadsValues = only;
    if (viewMan != nullptr) viewMan->scheduleTimerChainUpdate();
}

GS_Rect GS_ViewControl::getPaintBounds() { return bounds; }
void GS_ViewControl::draw(GS_Context*) {}
void GS_ViewControl::drawOnTop(GS_Context*, const GS_Rect&) {}
bool GS_ViewControl::isOpaqueOver(const GS_Rect&) { return false; }

bool GS_ViewControl::hasFocusHighlight() { return focusHighlight; }
bool GS_ViewControl::isRound() { return false; }
bool GS_ViewControl::isDesignatedControl() { return false; }
GS_Context* GS_ViewControl::getOffscreenContext() { return nullptr; }

void GS_ViewControl::setVisible(bool show, std::uint32_t layers, bool withSiblings)
{
    // When the view manager refuses the setup work, nothing happens, not even for siblings.
    if (viewMan != nullptr && !viewMan->chargeSetupWork(1)) return;
    // Only controls on one of the given layers change; the others keep their state but still pass
    // the call to their siblings.
    if ((layerMask & layers) != 0) {
        if (visible && !show) invalidate();  // the old place
        // A control that shows again reads the values it skipped while hidden.
        if (show && !visible && viewMan != nullptr) viewMan->pollValuesAtNextTick();
        visible = show;
        // A control whose visibility is set this way loses its selected bit.
        editState &= ~kSelectedBit;
        // Children follow on all layers, each child passing the call to its own siblings.
        if (GS_ViewControl* child = firstChildControl()) child->setVisible(show, 0xFFFFFFFFu, true);
    }
    // The later siblings one after the other, each without its own siblings: every control is
    // visited once, and a long row of siblings does not deepen the stack.
    if (withSiblings)
        for (GS_ViewControl* next = nextSiblingControl(); next != nullptr; next = next->nextSiblingControl())
            next->setVisible(show, layers, false);
    // The control is invalidated even when nothing changed.
    invalidate();
}

bool GS_ViewControl::isVisible(bool respectLayers)
{
    // The hidden bit wins over `visible` only when layers are respected.
    if (respectLayers && (editState & kHiddenBit) != 0) return false;
    return visible;
}

void GS_ViewControl::boundsChanged() {}
void GS_ViewControl::preferencesApplied() {}
void GS_ViewControl::resolveOverlaps(GS_ViewControl**, GS_ViewControl**, bool, bool) {}

void GS_ViewControl::addChildControl(GS_ViewControl* child, std::uint32_t mask, bool offsetByOrigin)
{
    if (child == nullptr) return;
    // The first child is linked here directly and gets the host; later children go through
    // addSibling on the first child.
    if (firstChild == nullptr) {
        firstChild = child;
        child->parent = this;
        child->previousSibling = nullptr;
        if (host != nullptr) child->setHost(host);
    } else {
        firstChild->addSibling(child);
    }
    // The child's bounds move by this control's origin, so they are given relative to it.
    if (offsetByOrigin) child->offsetBy(bounds.x, bounds.y);
    child->setLayerMask(mask);
    if (viewMan != nullptr) viewMan->addControl(child, this);
    // A new child takes its parent's visibility, on every layer, without touching its siblings.
    child->setVisible(visible, 0xFFFFFFFFu, false);
}

GS_ViewControl* GS_ViewControl::createNameLabel(std::uint32_t labelFlags)
{
    if (viewMan == nullptr) return nullptr;
    // The label is made by the view manager, takes the control's name as its text and sits on
    // every layer.
    GS_ViewControl* label = viewMan->createControl("Label", nullptr);
    if (label == nullptr) return nullptr;
    label->setText(name.c_str());
    // The label knows itself as its parent's name label through its script key.
    label->setProperty("parentLabel", 0, "yes");
    addChildControl(label, 0xFFFFFFFFu, true);
    // The alignment is read from the bits of `labelFlags` above the lowest eight.
    label->alignTo(bounds, static_cast<std::int32_t>(labelFlags >> 8), false);
    label->setEditMode(true);
    label->setVisible(true, 0xFFFFFFFFu, false);
    label->invalidate();
    return label;
}

void GS_ViewControl::setLabelText(const char* text)
{
    // Containers keep no name label, so this does nothing for them.
    if (container) return;
    GS_ViewControl* child = firstChildControl();
    // Only a first child of type "Label" counts as the name label.
    if (child != nullptr && child->isOfType("Label")) child->setText(text);
}

void GS_ViewControl::setText(const char*) {}

bool GS_ViewControl::isOfType(const char* typeName)
{
    const char* own = getTypeName();
    return own != nullptr && typeName != nullptr && std::strcmp(own, typeName) == 0;
}

const char* GS_ViewControl::getLabelText()
{
    if (!container) {
        GS_ViewControl* child = firstChildControl();
        // The label's own getLabelText gives the text.
        if (child != nullptr && child->isOfType("Label")) return child->getLabelText();
    }
    return nullptr;
}

void GS_ViewControl::setLayerMask(std::uint32_t mask) { layerMask = mask; }
std::uint32_t GS_ViewControl::getLayerMask() { return layerMask; }
bool GS_ViewControl::isContainer() { return container; }
std::int32_t GS_ViewControl::getNumLayers() { return numLayers; }
std::int32_t GS_ViewControl::getCurrentLayer() { return currentLayer; }
void GS_ViewControl::setLayer(std::int32_t) {}
const char* GS_ViewControl::getLayerName(std::int32_t) { return nullptr; }
void GS_ViewControl::addLayer(const char*) {}
std::int32_t GS_ViewControl::getZLayer() { return zLayer; }
void GS_ViewControl::setZLayer(std::int32_t z) { zLayer = z; }

void GS_ViewControl::offsetBy(float dx, float dy)
{
    bounds.x += dx;
    bounds.y += dy;
    // Children move by this control's new origin, not by the delta: a control at x = 10 moved by 5
    // passes 15 to its first child. Later siblings move by the same delta, each through its own
    // call.
    if (GS_ViewControl* child = firstChildControl()) child->offsetBy(bounds.x, bounds.y);
    if (GS_ViewControl* next = nextSiblingControl()) next->offsetBy(dx, dy);
    boundsChanged();
}

const GS_Rect* GS_ViewControl::getBounds() { return &bounds; }

void GS_ViewControl::getRect(GS_Rect* out)
{
    if (out != nullptr) *out = bounds;
}

void GS_ViewControl::setEditMode(bool on)
{
    // This control and its later siblings, each with its subtree; only this control is invalidated
    // here.
    for (GS_ViewControl* c = this; c != nullptr; c = c->nextSiblingControl()) {
        c->editState = on ? (c->editState | kEditModeBit) : (c->editState & ~kEditModeBit);
        if (GS_ViewControl* child = c->firstChildControl()) child->setEditMode(on);
        if (c == this) invalidate();
    }
}

void GS_ViewControl::setEditState(std::uint32_t state)
{
    // The old state is kept to detect the hidden bit being cleared.
    const std::uint32_t before = editState;
    editState = state;
    // Shown again: it reads the values it skipped, and a control parked while hidden joins the
    // ticks again.
    if ((before & kHiddenBit) != 0 && (state & kHiddenBit) == 0 && viewMan != nullptr) {
        // Both happen only on that change from hidden to shown.
        viewMan->pollValuesAtNextTick();
        viewMan->wakeParkedTimerControls();
    }
}
std::uint32_t GS_ViewControl::getEditState() { return editState; }

void GS_ViewControl::printSelection()
{
    GS_STD::printf("selected: %s\n", name.c_str());
    if (nextSelected != nullptr) nextSelected->printSelection();
}

GS_ViewControl* GS_ViewControl::getNextSelected() { return nextSelected; }
void GS_ViewControl::copySettingsTo(GS_ViewControl*) {}

void GS_ViewControl::setDisposeFlag(bool dispose, bool withSiblings)
{
    editState = dispose ? (editState | kDisposeBit) : (editState & ~kDisposeBit);
    // Children are flagged with their siblings; this control's own siblings only when asked.
    if (GS_ViewControl* child = firstChildControl()) child->setDisposeFlag(dispose, true);
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->setDisposeFlag(dispose, true);
}

void GS_ViewControl::setPrototype(GS_ViewControl* control)
{
    // Prototype chains end: the walk is bounded all the same.
    std::int32_t steps = 0;
    // Walks the new prototype's own chain; reaching this control would close a loop, so the change
    // is refused. A null prototype is accepted.
    for (GS_ViewControl* p = control; p != nullptr && steps < 100000; p = p->prototype, ++steps) {
        if (p != this) continue;
        GS_STD::printf("GS_ViewControl::setPrototype: %s would follow itself, refused", name.c_str());
        return;
    }
    prototype = control;
}
GS_ViewControl* GS_ViewControl::getPrototype() { return prototype; }
void GS_ViewControl::propertyChanged(const char*) {}
std::uint32_t GS_ViewControl::getMouseModifiers() { return mouseDownModifiers; }
bool GS_ViewControl::isMidiLearnable() { return false; }

void GS_ViewControl::collectControlsOfType(const char* typeName, std::vector<GS_ViewControl*>& list)
{
    if (typeName == nullptr) return;
    for (GS_ViewControl* c = this; c != nullptr; c = c->nextSiblingControl()) {
        if (c->isOfType(typeName)) list.push_back(c);
        if (GS_ViewControl* child = c->firstChildControl()) child->collectControlsOfType(typeName, list);
    }
}

bool GS_ViewControl::isEnabled() { return enabled; }

void GS_ViewControl::setEnabled(bool on)
{
    enabled = on;
    invalidate();
}

bool GS_ViewControl::listensToPreference(const char*, const char*) { return false; }

// --- chains ----------------------------------------------------------------------------------

void GS_ViewControl::collectTimerChain(GS_ViewControl* first, GS_ViewControl**& cursor, GS_ViewControl**& readerCursor)
{
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) {
        // Controls in edit mode get no timer calls. Each cursor points at the link to fill next,
        // so the order is the tree's pre-order: a control, then its children, then its later
        // siblings.
        if ((c->editState & kEditModeBit) == 0 && (c->typeMask & kTimerChainBit) != 0) {
            // A reference to one of the two cursors, so moving `into` moves that list's cursor.
            GS_ViewControl**& into = c->timerOnlyReadsValues ? readerCursor : cursor;
            c->nextTimer = nullptr;
            *into = c;
            into = &c->nextTimer;
        }
        if (GS_ViewControl* child = c->firstChildControl()) collectTimerChain(child, cursor, readerCursor);
    }
}

void GS_ViewControl::collectDisplayChain(GS_ViewControl* first, GS_ViewControl**& cursor)
{
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) {
        // Unlike the timer chain, edit mode does not keep a control out of the display chain.
        if ((c->typeMask & kDisplayChainBit) != 0) {
            c->nextDisplay = nullptr;
            *cursor = c;
            cursor = &c->nextDisplay;
        }
        if (GS_ViewControl* child = c->firstChildControl()) collectDisplayChain(child, cursor);
    }
}

void GS_ViewControl::runTimerChain(GS_ViewControl* first, GS_ViewControl* end)
{
    // Walked iteratively; every member keeps its guard until the walk ends, so a chain that
    // loops back stops at the repeated control.
    GS_ViewControl* c = first;
    // The last control whose timer ran; clearing the guards stops there.
    GS_ViewControl* last = nullptr;
    // `end` is excluded: the walk stops before it or at the chain's end.
    for (; c != nullptr && c != end; c = c->nextTimer) {
        if (c->inTimerCall) {
            GS_STD::printf("circular timer!");
            break;
        }
        c->inTimerCall = true;
        c->timer();
        last = c;
    }
    // Clears the guards from the first control to the last one run, stopping at any control that
    // is not marked.
    for (GS_ViewControl* d = first; d != nullptr; d = d->nextTimer) {
        if (!d->inTimerCall) break;
        d->inTimerCall = false;
        if (d == last) break;
    }
}

// Visits in pre-order: a node, its subtree, then its later siblings, recursing on siblings too.
// The node passed in must not be null, and the std::function is copied on each call.
void forEachViewControl(GS_Tree* node, std::function<void(GS_ViewControl*)> visit)
{
    if (auto* control = dynamic_cast<GS_ViewControl*>(node)) visit(control);
    if (node->firstChild != nullptr) forEachViewControl(node->firstChild, visit);
    if (node->nextSibling != nullptr) forEachViewControl(node->nextSibling, visit);
}
