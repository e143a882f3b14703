/*
 * Forwards mouse, wheel, menu and MIDI-learn requests from one handle to up to two controls held
 * in `linked`. A press picks, through routeEvent and onShownSpot, which linked controls take part,
 * and that choice stays in `skip` for the drags and the release; mirrorGesture, fixed at the
 * press, reflects drag points for the first control about pressPoint. Links from script properties
 * and edit-menu offers go through setLinkedControl, which checks each with leadsBackHere, while a
 * kControlGone message clears a slot directly. Events reset activeCountdown and timer counts it
 * down, which keeps the active graphic lit.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_ControlLink.h"

#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Slider.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

// A single integer port; setParameterValue ignores whatever arrives on it.
constexpr GS_ViewControl_PortDescriptor kLinkPorts[] = {{0, "dummyParam", 1, GS_PortKinds::kInteger}};
// Indexed by LinkGraphicSlot below, so the order of these names and of the enumerators must match.
const FixedString32 kLinkGraphicSlots[] = {"ControlLinkBackground", "ControlLinkActiveState"};
enum LinkGraphicSlot { kLinkBackground, kActiveState };

// How many links deep a chain of links is followed when a new link is checked for a loop.
constexpr std::int32_t kMaxLinkDepth = 8;

// Edges count as inside: a point at exactly r.x + r.width is within.
bool inside(const GS_Rect& r, const vec2& p)
{
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// Whether `point` lies on the visible modulation spot of `control` while it shows a depth.
bool onShownSpot(GS_ViewControl* control, const vec2& point)
{
    // Only modulation clients qualify; for any other control, or a null one, the cast yields null
    // and the result is false.
    auto* client = dynamic_cast<GS_View_ModClient*>(control);
    return client != nullptr && inside(*client->getBounds(), point) && client->getShownDepth() != nullptr &&
           client->isVisible(true) && client->isOnSpot(point);
}

GS_parameter* menuParameterOf(GS_ViewControl* control)
{
    // Only knobs and sliders give a parameter to the context menu; other linked controls, and
    // null, give none.
    if (dynamic_cast<GS_View_Knob*>(control) == nullptr && dynamic_cast<GS_View_Slider*>(control) == nullptr)
        return nullptr;
    // Port 0's parameter is the one taken; a control without ports gives none.
    return control->getNumPorts() > 0 ? control->getParamInfo(0) : nullptr;
}

bool longNameBefore(const GS_parameter* a, const GS_parameter* b)
{
    // Compares at most sizeof longName bytes; used to put the two menu parameters in ascending
    // order.
    return std::strncmp(a->longName, b->longName, sizeof a->longName) < 0;
}

}  // namespace

GS_View_ControlLink::GS_View_ControlLink(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("ControlLink");
    factory = &GS_View_ControlLink::create;
    // One port from kLinkPorts and the two graphics from kLinkGraphicSlots.
    initialize(0, 1, kLinkPorts, 0, nullptr, 0, nullptr, 2, kLinkGraphicSlots, true);
}

GS_ViewControl* GS_View_ControlLink::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // The rect is dereferenced without a check, so callers must pass a real one.
    return new GS_View_ControlLink(owner, *rect);
}

const char* GS_View_ControlLink::getTypeName() { return "ControlLink"; }

void GS_View_ControlLink::setParameterValue(std::int32_t, const void*) {}

// Reflects midiLearnable, which the property table binds and a script's 'no' clears.
bool GS_View_ControlLink::isMidiLearnable() { return midiLearnable; }

// --- the linked controls ----------------------------------------------------------------------------

GS_ViewControl* GS_View_ControlLink::getLinkedControl(std::int32_t which) const
{
    // Numbers are 1-based; any other value gives null rather than reading outside the array.
    return which == 1 || which == 2 ? linked[which - 1] : nullptr;
}

// Walks the links reachable from `control`: true on reaching this link, false at a control that is
// not a link (null included, as dynamic_cast of null gives null). Each link branches into both
// slots. Example: with B linking A, A.setLinkedControl(1, B) checks B at depth 0, then B.linked[0]
// == A at depth 1, and is refused.
bool GS_View_ControlLink::leadsBackHere(const GS_ViewControl* control, std::int32_t depth) const
{
    if (control == this) return true;
    const auto* link = dynamic_cast<const GS_View_ControlLink*>(control);
    if (link == nullptr) return false;
    // A chain reaching kMaxLinkDepth counts as a loop, so links that deep are refused as well.
    if (depth >= kMaxLinkDepth) return true;
    return leadsBackHere(link->linked[0], depth + 1) || leadsBackHere(link->linked[1], depth + 1);
}

bool GS_View_ControlLink::setLinkedControl(std::int32_t which, GS_ViewControl* control)
{
    if (which != 1 && which != 2) return false;
    // A link that reached itself again would forward each event without end.
    if (control != nullptr && leadsBackHere(control, 0)) {
        GS_STD::printf("%s can not link %s: its events would come back to the link", getName(), control->getName());
        return false;
    }
    // Null always gets here and clears the slot; nothing stops one control from filling both
    // slots.
    linked[which - 1] = control;
    return true;
}

void GS_View_ControlLink::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // A control that goes away is cleared from every slot holding it before the base handles the
    // message.
    if (message == GS_Message::kControlGone && sender != nullptr)
        for (GS_ViewControl*& control : linked)
            if (sender == static_cast<GS_Object*>(control)) control = nullptr;
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// --- properties -----------------------------------------------------------------------------------

std::int32_t GS_View_ControlLink::getProperties(GS_PropertyDescriptor* table)
{
    // A null table gets 0 rows; otherwise it must have room for three.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kBool, "isMidiLearnable", nullptr, &midiLearnable, 0, 1, 1);
    table[1] = propertyRow(GS_PropertyKind::kBool, "switchProportionalCtrl", nullptr, &switchProportional, 0, 1, 0);
    table[2] = propertyRow(GS_PropertyKind::kBool, "forwardRightClick", nullptr, &forwardRightClick, 0, 1, 0);
    return 3;
}

void GS_View_ControlLink::setProperty(const char* key, std::int32_t index, const char* text)
{
    if (key != nullptr && text != nullptr) {
        // Both link keys are handled alike; `first` picks slot 1 or 2.
        const bool first = std::strcmp(key, "linkedControl1") == 0;
        if (first || std::strcmp(key, "linkedControl2") == 0) {
            GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
            auto* found = root != nullptr ? dynamic_cast<GS_ViewControl*>(findChildByName(root, text)) : nullptr;
            if (found == nullptr) {
                GS_STD::printf("WOOOPS... %s wants %s %s, but it doesn't exist...\n", getName(), key, text);
            }
            // An unknown name clears the slot, and so does a refused loop, so an earlier link in
            // that slot never survives a new script value.
            if (!setLinkedControl(first ? 1 : 2, found)) setLinkedControl(first ? 1 : 2, nullptr);
        } else if (std::strcmp(key, "isMidiLearnable") == 0 && scriptSaysNo(text)) {
            midiLearnable = false;
        }
    }
    // The base sees every key, the link keys included.
    GS_ViewControl::setProperty(key, index, text);
}

void GS_View_ControlLink::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    const char* own = getName();
    // The link's records are gathered in one string and written with a single fwrite after the
    // base's.
    std::string records;
    // Empty slots write nothing, and midiLearnable is written only when off, matching setProperty,
    // which only acts on a 'no'.
    if (linked[0] != nullptr)
        records += propertyRecord(own, "linkedControl1", 1, linked[0]->getName());
    if (linked[1] != nullptr)
        records += propertyRecord(own, "linkedControl2", 1, linked[1]->getName());
    if (!midiLearnable)
        records += propertyRecord(own, "isMidiLearnable", 1, "no");
    std::fwrite(records.data(), 1, records.size(), file);
}

// --- routing and the mouse ------------------------------------------------------------------------

GS_View_ControlLink::Skips GS_View_ControlLink::routeEvent(const vec2& point) const
{
    // A point on slot 1's spot skips slot 2, and the reverse; slot 1 is tested first, so on both
    // spots at once slot 2 sits out.
    if (onShownSpot(linked[0], point)) return {false, true};
    if (onShownSpot(linked[1], point)) return {true, false};
    return {};
}

void GS_View_ControlLink::endGesture()
{
    rightGesture = false;
    pressed = false;
}

bool GS_View_ControlLink::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    pressed = true;
    // Every press relights the active graphic for kActiveTicks timer ticks.
    activeCountdown = kActiveTicks;
    pressPoint = *where;
    // The command key flips switchProportional for this gesture: with the setting off, command
    // mirrors; with it on, command stops mirroring.
    mirrorGesture = ((modifiers & GS_Modifiers::kCommand) != 0) != switchProportional;

    // Control-click is the right-click gesture: forwarded to the linked control under the point,
    // or turned into the link's parameter menu.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        rightGesture = true;
        pressed = false;
        if (forwardRightClick) {
            // Only the first linked control whose bounds hold the point gets the press; with none
            // under it nothing is forwarded.
            if (linked[0] != nullptr && inside(*linked[0]->getBounds(), *where)) linked[0]->mouseDown(where, modifiers);
            else if (linked[1] != nullptr && inside(*linked[1]->getBounds(), *where))
                linked[1]->mouseDown(where, modifiers);
        } else if ((linked[0] != nullptr || linked[1] != nullptr) && viewMan != nullptr) {
            // The menu is built only when a control is linked; with none, control-click just ends
            // the gesture below.
            viewMan->beginMenu(this, where, 0);
            addParameterMenuItems(0);
            viewMan->runMenu(0, 0);
            // Returns before endGesture, so rightGesture stays set and drags are ignored until
            // mouseUp ends the gesture.
            return false;
        }
        invalidate();
        endGesture();
        return false;
    }

    rightGesture = false;
    // The route chosen here stays in skip for this gesture's drags and release.
    const Skips route = routeEvent(*where);
    skip[0] = route.first;
    skip[1] = route.second;
    bool taken = false;
    for (std::int32_t k = 0; k < 2; ++k)
        if (linked[k] != nullptr && !skip[k] && linked[k]->dispatchMouseDown(where, modifiers)) taken = true;
    invalidate();
    if (taken) return true;
    // When neither control takes the press, the gesture ends at once and pressed is cleared.
    endGesture();
    return false;
}

void GS_View_ControlLink::mouseDrag(vec2* where, std::uint32_t modifiers)
{
    // Drags of a right-click gesture go nowhere.
    if (where == nullptr || rightGesture) return;
    activeCountdown = kActiveTicks;
    if (linked[0] != nullptr && !skip[0]) {
        vec2 point = *where;
        // The point is reflected through pressPoint: a press at (100, 50) dragged to (110, 40)
        // sends (90, 60) to slot 1, so it moves opposite to slot 2.
        if (mirrorGesture) point = {2 * pressPoint.x - where->x, 2 * pressPoint.y - where->y};
        linked[0]->mouseDrag(&point, modifiers);
    }
    if (linked[1] != nullptr && !skip[1]) {
        // Slot 2 always gets the point unmirrored, in a copy, so whatever the callee does to it
        // leaves `where` as it was.
        vec2 point = *where;
        linked[1]->mouseDrag(&point, modifiers);
    }
    invalidate();
}

void GS_View_ControlLink::mouseUp(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return;
    // The release point is first delivered as a last drag, then the gesture ends, then each
    // non-skipped control gets its mouse-up.
    mouseDrag(where, modifiers);
    // endGesture leaves skip alone, so the release still goes to the controls chosen at the press.
    endGesture();
    for (std::int32_t k = 0; k < 2; ++k)
        if (linked[k] != nullptr && !skip[k]) {
            vec2 point = *where;
            linked[k]->dispatchMouseUp(&point, modifiers);
        }
    invalidate();
}

void GS_View_ControlLink::mouseDoubleClick(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return;
    // A double-click picks its own route, replacing the one stored by the last press.
    const Skips route = routeEvent(*where);
    skip[0] = route.first;
    skip[1] = route.second;
    for (std::int32_t k = 0; k < 2; ++k)
        if (linked[k] != nullptr && !skip[k]) {
            vec2 point = *where;
            linked[k]->mouseDoubleClick(&point, modifiers);
        }
    invalidate();
}

void GS_View_ControlLink::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    activeCountdown = kActiveTicks;
    // The wheel has no point of its own, so the route comes from the current mouse position and is
    // not stored; without a view manager neither control is skipped.
    const Skips route = viewMan != nullptr ? routeEvent(viewMan->getMousePosition()) : Skips{};
    // Steps come from whole wheel notches; the lowest one has no negative in int32.
    const std::int32_t reversed =
        steps == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -steps;
    // A turn's first undo record opens the wheel's undo group, and controls add none while it
    // is open: the second control must see the group as the turn found it, so that one undo
    // step brings back both values.
    const bool groupOpen = viewMan != nullptr && viewMan->isWheelUndoGroup();
    // Only slot 1 is reversed, and only by switchProportional; the command key does not flip it
    // here as it does for drags.
    if (linked[0] != nullptr && !route.first) linked[0]->mouseWheel(switchProportional ? reversed : steps, modifiers);
    if (linked[1] != nullptr && !route.second) {
        if (viewMan != nullptr && !groupOpen) viewMan->setWheelUndoGroup(false);
        linked[1]->mouseWheel(steps, modifiers);
    }
    invalidate();
}

bool GS_View_ControlLink::mouseEnter(vec2* where)
{
    // Enter and exit reach both controls whatever the route; enter is always reported as handled.
    for (GS_ViewControl* control : linked)
        if (control != nullptr) control->mouseEnter(where);
    return true;
}

void GS_View_ControlLink::mouseExit()
{
    for (GS_ViewControl* control : linked)
        if (control != nullptr) control->mouseExit();
}

void GS_View_ControlLink::timer()
{
    // Each tick after the last event counts down, and the redraw happens only on reaching zero:
    // with kActiveTicks 3 the graphic goes at the third tick.
    if (activeCountdown <= 0) return;
    if (--activeCountdown == 0) invalidate();
}

// --- menus ----------------------------------------------------------------------------------------

bool GS_View_ControlLink::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With a header the menu is also run here; without one, the caller runs it and true is
    // returned.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    // The submenu numbers are kept so handleMenuCommand can tell which slot an offer was for.
    submenuNumber[0] = viewMan->addSubMenu(0, "Linked Control 1", nullptr, false);
    submenuNumber[1] = viewMan->addSubMenu(0, "Linked Control 2", nullptr, false);
    for (std::int32_t k = 0; k < 2; ++k)
        sendToHost(kControlBit, GS_Message::kCandidateMenu, submenuNumber[k], linked[k]);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_ControlLink::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 and null items are swallowed.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t command = item->id.command();
    const std::int32_t number = item->id.argumentBits();
    if ((menuValue == kEditMenuValue || menuValue == 0) && command == kOfferCommand) {
        // Only the submenus of an edit menu that was built carry offers for the two places.
        if (number != 0 && number == submenuNumber[0]) {
            auto* chosen = static_cast<GS_ViewControl*>(item->userData);
            // A refused loop leaves the slot as it was; a null choice unlinks without a log line.
            if (setLinkedControl(1, chosen) && chosen != nullptr)
                GS_STD::printf("linked control 1: %s", chosen->getName());
        } else if (number != 0 && number == submenuNumber[1]) {
            auto* chosen = static_cast<GS_ViewControl*>(item->userData);
            if (setLinkedControl(2, chosen) && chosen != nullptr)
                GS_STD::printf("linked control 2: %s", chosen->getName());
        } else {
            // Offers for any other submenu go to the base.
            GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
        }
        invalidate();
        return true;
    }
    if (menuValue == 0 && command == kLockParametersCommand) {
        // The checked flag shows the current state, so choosing the item toggles it: unchecked
        // locks, checked unlocks.
        const bool lock = (item->flags & GS_Menu::kCheckedFlag) == 0;
        GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
        for (GS_ViewControl* control : linked) {
            // Only knobs take part in locking; a linked slider is left alone, unlike in the
            // parameter menu.
            if (dynamic_cast<GS_View_Knob*>(control) == nullptr || control->getNumPorts() == 0) continue;
            GS_parameter* record = control->getParamInfo(0);
            if (record == nullptr) continue;
            if (editor != nullptr) editor->lockParameter(record, lock);
            control->invalidate();
        }
        invalidate();
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_View_ControlLink::addParameterMenuItems(std::int32_t menu)
{
    // Entries from an earlier menu are cleared first.
    for (GS_parameter*& entry : menuParameters) entry = nullptr;
    std::int32_t count = 0;
    for (GS_ViewControl* control : linked)
        if (GS_parameter* record = menuParameterOf(control)) menuParameters[count++] = record;
    // Two entries end in ascending long-name order; equal names keep slot order.
    if (count == 2 && longNameBefore(menuParameters[1], menuParameters[0]))
        std::swap(menuParameters[0], menuParameters[1]);
    addStandardParameterMenuItems(menu, viewMan, menuParameters, count);
}

// --- drawing and hit tests --------------------------------------------------------------------------

void GS_View_ControlLink::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The background is drawn whenever set; the active graphic goes on top while pressed or
    // counting down.
    if (GS_Graphic* background = graphics[kLinkBackground]) background->drawSimple(context, bounds, 1);
    if (pressed || activeCountdown > 0)
        if (GS_Graphic* active = graphics[kActiveState]) active->drawSimple(context, bounds, 1);
}

void GS_View_ControlLink::drawMidiLearnState(GS_Context* context)
{
    // Only one learn state is drawn: slot 1's, else slot 2's, else the link's own.
    if (!midiLearnable) return;
    if (linked[0] != nullptr) linked[0]->drawMidiLearnState(context);
    else if (linked[1] != nullptr) linked[1]->drawMidiLearnState(context);
    else GS_ViewControl::drawMidiLearnState(context);
}

GS_ViewControl* GS_View_ControlLink::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    GS_ViewControl* found = GS_ViewControl::getControlInPoint(point, relative, candidate);
    // While findControlBelow searches, the link hides itself from hits unless edit mode is on.
    if (found == this && lookingThrough && (editState & kEditModeBit) == 0) return nullptr;
    return found;
}

GS_ViewControl* GS_View_ControlLink::findControlBelow()
{
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    if (root == nullptr) return nullptr;
    // lookingThrough is set only around this search, so ordinary hit tests still find the link.
    lookingThrough = true;
    // The centre of the bounds: (10, 20, 40, 30) gives (30, 35).
    vec2 centre{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
    GS_ViewControl* found = root->getControlInPoint(&centre, false, nullptr);
    lookingThrough = false;
    return found;
}

void GS_View_ControlLink::getMidiLearnableParameters(std::vector<GS_parameter*>& list)
{
    // Both linked controls add to the same list; the link adds nothing of its own.
    for (GS_ViewControl* control : linked)
        if (control != nullptr) control->getMidiLearnableParameters(list);
}
