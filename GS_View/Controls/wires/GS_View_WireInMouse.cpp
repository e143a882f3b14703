// The Wire In's gestures, menus, internal keys and the raising of overlapped wires. The steps
// are numbered as the wire's behaviour is laid out: press (1-7), release (1.1-1.3, 2, 3).

#include "GS_View/Controls/wires/GS_View_WireIn.h"

#include "GS_View/Controls/wires/GS_BoundedStringMap.h"
#include "GS_View/Controls/wires/GS_View_WireOut.h"
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/MonotonicClock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Bit masks tested against the modifiers of a press: the context bit opens the menu and the shift
// bit starts a clone drag from the source.
constexpr std::uint32_t kWireContextClick = 2;
constexpr std::uint32_t kWireShiftKey = 1;
// Slot in colours that holds the wire's own colour; takeWireColour and nextWireColour both write
// it.
constexpr std::int32_t kWireSlotOfColour = 3;
// "Wire@": the prefix of every wire source's name.
constexpr std::size_t kSourcePrefixLength = 5;
// A wire whose end lies this close to another wire's inner segments raises that wire.
constexpr float kOverlapDistance = 20.0f;
// Capacity of the top-level and raised lists passed to resolveOverlaps; both are also ended by a
// null entry.
constexpr std::int32_t kTopLevelEntries = 128;

// Press time in microseconds, from the monotonic clock's nanoseconds divided by 1000; mouseUp
// subtracts two of these to time a click.
std::uint64_t pressMicroseconds() { return gs::plat::monotonicNanoseconds() / 1000; }

bool isWireIn(GS_ViewControl* control) { return control != nullptr && control->isOfType("Wire In"); }
bool isWireOut(GS_ViewControl* control) { return control != nullptr && control->isOfType("Wire Out"); }

// Whether the open change already holds a record of `record` (the press made one).
bool holdsParameterRecord(GS_Tree* node, const GS_parameter* record)
{
    // Depth-first walk: each sibling is tested and then its children are searched before moving on
    // to the next sibling.
    for (; node != nullptr; node = node->nextSibling) {
        if (auto* undo = dynamic_cast<GS_ViewControl_ParameterUndo*>(node); undo != nullptr && undo->getParameter() == record)
            return true;
        if (holdsParameterRecord(node->firstChild, record)) return true;
    }
    return false;
}

// Distance from `p` to the segment a-b (p projected and clamped to the ends).
float distanceToSegment(vec2 p, vec2 a, vec2 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    // The projection parameter is 0 at a and 1 at b. A segment of zero length gives t = 0, which
    // measures to a. Example: p = (5,5), a = (0,0), b = (10,0) gives t = 50 / 100 = 0.5, the point
    // (5,0) and a distance of 5.
    float t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0.0f;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

GS_ViewControl* controlUnder(GS_ViewMan* viewMan, vec2* where)
{
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    // Null when there is no view manager, no root or no point, so callers only need to check the
    // result.
    return root != nullptr && where != nullptr ? root->getControlInPoint(where, false, nullptr) : nullptr;
}

}  // namespace

// --- undo and unplugging -------------------------------------------------------------------------

void GS_View_WireIn::recordWireUndo()
{
    GS_parameter* record = ports[kWirePort].ParamInfo;
    if (record == nullptr || viewMan == nullptr) return;
    // One record per open change, so a press and the steps that follow it do not stack duplicate
    // undo entries for the wire parameter.
    if (holdsParameterRecord(viewMan->getOpenUndoObject(), record)) return;
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
}

void GS_View_WireIn::unplug(bool withUndo)
{
    if (withUndo) recordWireUndo();
    const float zero = 0;
    // A wire value of 0 unplugs the wire; the null colour then goes through takeWireColour, which
    // tells the boss to remove the colour.
    changeParameterValue(kWirePort, &zero);
    setProperty("WireColor", 0, nullptr);
}

void GS_View_WireIn::sendColourIndex(GS_View_WireIn* target, std::int32_t index)
{
    char text[16];
    GS_STD::sprintf(text, "%d", index);
    // Sent through setProperty, so the target's takeWireColour parses and applies the index
    // exactly as it would for an outside caller.
    target->setProperty("WireColor", 0, text);
}

bool GS_View_WireIn::inside(const vec2& point) const
{
    // Edges are inclusive, so a release exactly on the border counts as a click on the socket.
    return point.x >= bounds.x && point.x <= bounds.x + bounds.width && point.y >= bounds.y &&
           point.y <= bounds.y + bounds.height;
}

// --- the internal keys -----------------------------------------------------------------------------

void GS_View_WireIn::setProperty(const char* name, std::int32_t index, const char* value)
{
    // The base class stores every property first; only the two internal keys trigger wire
    // behaviour after that.
    GS_ViewControl::setProperty(name, index, value);
    if (name == nullptr) return;
    if (std::strcmp(name, "WireUp!") == 0) wireUp(value);
    else if (std::strcmp(name, "WireColor") == 0) takeWireColour(value);
}

void GS_View_WireIn::wireUp(const char* sourceName)
{
    if (!valueNames.exists()) return;
    // Only a wire source's name is compared after its prefix; anything else is refused here
    // instead of being read past its end.
    if (sourceName == nullptr || std::strncmp(sourceName, "Wire@", kSourcePrefixLength) != 0) {
        GS_STD::printf("WireUp! %s: not a wire source: %s", getName(), sourceName != nullptr ? sourceName : "(none)");
        return;
    }
    const char* wanted = sourceName + kSourcePrefixLength;
    // Row index is v - minValue. For example, with minValue 1 the value 3 is found at row 2. Only
    // the first matching row is applied, and undo is recorded only when a match exists.
    for (std::int32_t v = minValue; v <= maxValue; ++v) {
        char text[GS_ValueNameTable::kRowBytes + 1];
        if (!valueNames.copyRow(static_cast<float>(v) - static_cast<float>(minValue), text)) break;
        if (std::strcmp(text, wanted) != 0) continue;
        recordWireUndo();
        const float value = static_cast<float>(v);
        changeParameterValue(kWirePort, &value);
        break;
    }
    // The boss is told even when no row matched, but not when the name was refused above.
    if (boss != nullptr) boss->notifyBossAboutWireChange(this);
}

void GS_View_WireIn::takeWireColour(const char* text)
{
    if (text == nullptr) {
        if (boss != nullptr) boss->notifyBossAboutWireColourRemoval(this);
        else GS_STD::printf("ALERT! %s inValue is NULL for %s", getName(), "WireColor");
        return;
    }
    // atoi's leading digits, without its undefined overflow; the index is kept within 0..5.
    const long long parsed = std::strtoll(text, nullptr, 10);
    // Folds any parse into 0..5, negatives included. For example, "8" gives 2 and "-1" gives (-1 +
    // 6) % 6 = 5. Text with no digits parses as 0.
    colourIndex = static_cast<std::int32_t>((parsed % 6 + 6) % 6);
    colours[kWireSlotOfColour] = findWireColour(colourIndex);
    // A natural-weight wire is painted by the worker, so a new colour restarts it; unregistered
    // wires skip this step.
    if (currentWireWeight == kWireWeightNatural && registered) startWirePaintWorker();
    invalidateWire();
    // Without a boss it searches for one; with a boss, only a registered wire reports the change.
    if (boss == nullptr) {
        lookForBoss();
    } else if (registered) {
        boss->notifyBossAboutWireColourChange(this);
    }
}

void GS_View_WireIn::nextWireColour()
{
    // The counter is shared with Wire Out, so presses on either kind of control advance the same
    // colour sequence.
    ++GS_View_WireOut::wireColourCounter;
    colourIndex = (GS_View_WireOut::wireColourCounter % 6 + 6) % 6;
    // An unregistered wire that is its own boss takes the colour stored for its wireCode in
    // preference to the counter's.
    if (!registered && boss == this && colourMap && colourMap->contains(wireCode)) {
        const long long stored = std::strtoll(colourMap->get(wireCode).c_str(), nullptr, 10);
        colourIndex = static_cast<std::int32_t>((stored % 6 + 6) % 6);
    }
    GS_Colour* colour = findWireColour(colourIndex);
    // With a source, both ends get the colour and the index is stored through takeWireColour;
    // without one, only the wire slot is set.
    if (source != nullptr) {
        source->setWireColour(colour);
        sendColourIndex(this, colourIndex);
    } else {
        colours[kWireSlotOfColour] = colour;
    }
}

// --- the mouse -----------------------------------------------------------------------------------

bool GS_View_WireIn::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // 1.
    newWireDrag = false;
    dragFromStart = false;
    pressTime = pressMicroseconds();
    // 2.
    const GS_parameter* record = ports[kWirePort].ParamInfo;
    // Only an int wire parameter can be wired or offered in the menu; anything else, or a missing
    // point or view manager, leaves the press unhandled.
    if (where == nullptr || record == nullptr || record->type != k_int || viewMan == nullptr) return false;
    // 3. The context menu.
    if ((modifiers & kWireContextClick) != 0) {
        viewMan->beginMenu(this, where, 0);
        // The source items report which entry is current, and that entry is preselected when the
        // menu runs; when there is none, the first entry is.
        const std::int32_t checked = addSourceMenuItems(0);
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        // Each name list ends at its first empty entry, and each item is checked when it is the
        // style in use.
        for (std::int32_t i = 0; !kWireWeightNames[i].empty(); ++i)
            viewMan->addMenuItem(0, ownCommand(kWeightItemBase + i), kWireWeightNames[i].text, nullptr,
                                 GS_Menu::checkableFlags(i == currentWireWeight), nullptr);
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        for (std::int32_t i = 0; !kWireTransparencyNames[i].empty(); ++i)
            viewMan->addMenuItem(0, ownCommand(kTransparencyItemBase + i), kWireTransparencyNames[i].text, nullptr,
                                 GS_Menu::checkableFlags(i == currentWireTransparency), nullptr);
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        addParameterMenuItems(0);
        return viewMan->runMenu(checked >= 0 ? checked : 0, 0) != 0;
    }
    // 4.
    GS_View_WireOut::wireDragActive = true;
    // The flags set here are what mouseDrag and mouseUp read to choose between a clone drag, a new
    // wire and a move of the plugged one.
    draggingWire = true;
    cloningFromSource = false;
    // 5.
    if (source == nullptr) {
        newWireDrag = true;
        proxy = nullptr;
        nextWireColour();
    } else if ((modifiers & kWireShiftKey) != 0) {
        GS_STD::printf("cloning Wire form source");
        cloningFromSource = true;
        nextWireColour();
        // A shift press hands the whole gesture to the source, which draws its own new wire;
        // mouseDrag and mouseUp forward to it while cloningFromSource is set.
        return source->mouseDown(where, modifiers);
    } else {
        // A plugged wire keeps its colour: the source is repainted in the colour this input holds.
        source->setWireColour(wireColour());
    }
    // 6.
    GS_Rect start = bounds;
    if (newWireDrag) {
        // A new wire starts at this socket and is raised so that it is drawn above other controls
        // while it is being dragged.
        viewMan->setTopLevelControl(this, true, false);
    } else {
        // A plugged wire is re-dragged from the far end, which is the proxy input when the wire is
        // stacked on another wire and the source otherwise.
        start = *(proxy != nullptr ? static_cast<GS_ViewControl*>(proxy) : static_cast<GS_ViewControl*>(source))->getBounds();
        dragFromStart = true;
    }
    // 7.
    dragAnchor = {start.x + start.width / 2, start.y + start.height / 2};
    dragPoint = *where;
    return true;
}

void GS_View_WireIn::mouseDrag(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return;
    if (source != nullptr && cloningFromSource) {
        source->mouseDrag(where, modifiers);
        return;
    }
    // Invalidates the old curve, moves the end, then recomputes and invalidates the new curve, so
    // no trace of the previous position is left.
    updateWire(false);
    dragPoint = *where;
    updateWire(true);
}

void GS_View_WireIn::mouseUp(vec2* where, std::uint32_t modifiers)
{
    dragFromStart = false;
    draggingWire = false;
    if (where == nullptr) {
        // With no release point nothing is changed except that the shared drag flag is cleared, so
        // later presses do not see a drag still running.
        GS_View_WireOut::wireDragActive = false;
        return;
    }
    if (source != nullptr && cloningFromSource) {
        // The new wire of a Shift-press is the source's own drag, wherever it ends.
        source->mouseUp(where, modifiers);
        GS_View_WireOut::wireDragActive = false;
        cloningFromSource = false;
        return;
    }
    if (source != nullptr) {
        // 1.1
        GS_ViewControl* over = controlUnder(viewMan, where);
        GS_View_WireIn* target = isWireIn(over) && over != this ? static_cast<GS_View_WireIn*>(over) : nullptr;
        // A release on another input of the same source is refused: the target is dropped and the
        // source is not told of the release.
        if (target != nullptr && target->source == source) {
            GS_STD::printf("circular, eh?");
            target = nullptr;
        } else if (over != this) {
            // Released over this socket itself, the source is not told: its release would plug
            // this wire again in the Wire Out's last drag colour, so even a long press would
            // recolour it.
            source->mouseUp(where, modifiers);
            // The source's own mouseUp clears the shared flag, so it is set again here until step
            // 3 clears it at the end of this release.
            GS_View_WireOut::wireDragActive = true;
        }
        if (inside(*where)) {
            // 1.2 A click on the socket: a short one gives a plugged wire its next colour.
            const std::uint64_t held = pressMicroseconds() - pressTime;
            if (held < kClickMicroseconds && source != nullptr && proxy == nullptr) {
                const std::int32_t before = colourIndex;
                // Up to six steps until the index differs, because the counter shared with other
                // wires, or a stored colour, can land on the colour already in use.
                for (std::int32_t step = 0; step < 6 && colourIndex == before; ++step) nextWireColour();
            }
            // Invalidating before and after the recompute repaints both the old and the new curve.
            invalidateWire();
            updateWire(true);
            invalidateWire();
        } else {
            // 1.3 Pulled off: the wires stacked on this one move to the target or come off.
            const std::int32_t index = colourIndex;
            // The host is given the target, which may be null; the colour follows only when there
            // is a target.
            sendToHost(0, GS_Message::kProxyMoved, 0, target);
            if (target != nullptr) sendColourIndex(target, index);
            invalidateWire();
            source = nullptr;
            proxy = nullptr;
            const float zero = 0;
            changeParameterValue(kWirePort, &zero);
            setProperty("WireColor", 0, nullptr);
        }
    } else if (newWireDrag) {
        // 2. A new wire.
        updateWire(true);
        GS_ViewControl* over = controlUnder(viewMan, where);
        // Dropped on a Wire Out, this input plugs into it by name and stores the colour chosen at
        // the press.
        if (isWireOut(over)) {
            proxy = nullptr;
            setProperty("WireUp!", 0, over->getName());
            sendColourIndex(this, colourIndex);
        } else if (isWireIn(over) && over != this) {
            auto* target = static_cast<GS_View_WireIn*>(over);
            proxy = target;
            // Dropped on another input, this input joins that input's source and colour; the other
            // input is kept as the proxy, and an input with no source leaves nothing to join.
            if (target->source != nullptr) {
                setProperty("WireUp!", 0, target->source->getName());
                sendColourIndex(this, target->colourIndex);
            } else {
                proxy = nullptr;
            }
        }
        // When nothing plugged the wire, its drawing is cleared and the socket leaves the top
        // level.
        if (source == nullptr) {
            updateWire(false);
            if (viewMan != nullptr) viewMan->setTopLevelControl(this, false, false);
        }
    } else if (!inside(*where)) {
        GS_STD::printf("we dragged the cable somewhere else... disconnecting");
        source = nullptr;
        const float zero = 0;
        changeParameterValue(kWirePort, &zero);
        setProperty("WireColor", 0, nullptr);
    }
    // 3.
    if (boss != nullptr) boss->notifyBossAboutWireChange(this);
    GS_View_WireOut::wireDragActive = false;
    newWireDrag = false;
}

void GS_View_WireIn::mouseDoubleClick(vec2*, std::uint32_t)
{
    // Only a plugged wire with a parameter reacts; the double click unplugs it without an undo
    // record.
    if (ports[kWirePort].ParamInfo == nullptr || source == nullptr) return;
    invalidateWire();
    if (viewMan != nullptr) viewMan->setTopLevelControl(this, false, false);
    unplug(false);
}

// --- menus ---------------------------------------------------------------------------------------

bool GS_View_WireIn::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0, or a missing item, goes straight to the base class untouched.
    if (index == 0 || item == nullptr) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t low = item->id.command();
    const std::int32_t high = item->id.argument();
    if (menuValue == 0 && low == kSourceItem) {
        const GS_parameter* record = ports[kWirePort].ParamInfo;
        // Source rows count from 0, so an int parameter adds its minimum. For example, with
        // minValue 1, row 2 selects value 3.
        const std::int32_t value = high + (record != nullptr && record->type == k_int ? minValue : 0);
        // Choosing the current value is absorbed, with no undo record and no change.
        if (value == valueIndex) return true;
        recordWireUndo();
        const float v = static_cast<float>(value);
        changeParameterValue(kWirePort, &v);
        return true;
    }
    if (menuValue == 0 && low == kOwnCommand) {
        // Each style owns a block of ten command numbers; a command in neither block is absorbed
        // as handled.
        const bool weight = high >= kWeightItemBase && high < kWeightItemBase + 10;
        const bool transparency = high >= kTransparencyItemBase && high < kTransparencyItemBase + 10;
        if (!weight && !transparency) return true;
        const std::int32_t choice = high - (weight ? kWeightItemBase : kTransparencyItemBase);
        const FixedString32* names = weight ? kWireWeightNames : kWireTransparencyNames;
        const std::int32_t count = weight ? 5 : 4;
        // Only the names the menu offered are taken.
        if (choice >= count) return true;
        (weight ? currentWireWeight : currentWireTransparency) = choice;
        if (viewMan != nullptr)
            viewMan->setPreference("Wire In", weight ? "WireWeight" : "WireTransparency", names[choice].text, 0, 1, true);
        sendToHost(0, GS_Message::kWireStyleChanged, high, nullptr);
        // Only a transparency change restarts the natural-weight worker here; a weight change just
        // repaints.
        if (transparency && currentWireWeight == kWireWeightNatural && registered) startWirePaintWorker();
        invalidateWire();
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
    if (menuValue == kEditMenuValue && item->id == kCloneSourcesCommand) cloneSources();
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_View_WireIn::cloneSources()
{
    // Needs names, a plugged source and a maximum above the minimum; the difference is widened to
    // 64 bits before it is tested.
    if (!valueNames.exists() || source == nullptr || static_cast<std::int64_t>(maxValue) - minValue <= 0) return;
    const std::int32_t count = maxValue - minValue;
    for (std::int32_t row = 0; row < count; ++row) {
        char text[GS_ValueNameTable::kRowBytes + 1];
        if (!valueNames.copyRow(static_cast<float>(row), text)) break;
        char name[64];
        GS_STD::sprintf(name, "Wire@%s", text);
        // Rows whose "Wire@" name is already used by a control are skipped, so a repeated command
        // adds no duplicates.
        if (findControlNamed(viewMan, name) != nullptr) continue;
        GS_ViewControl* copy = source->clone(false, nullptr, 0, 0);
        if (copy == nullptr) continue;
        copy->setName(name);
        copy->setLabelText(text);
    }
}

bool GS_View_WireIn::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    // Cloning is offered only when a source is plugged, matching the test at the start of
    // cloneSources.
    if (source != nullptr) viewMan->addMenuItem(0, kCloneSourcesCommand, "Create WireSource clones", nullptr, 0, nullptr);
    // Without a header the items are only appended, for a caller that runs the menu itself.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

// --- raising overlapped wires ----------------------------------------------------------------------

void GS_View_WireIn::resolveOverlaps(GS_ViewControl** topLevel, GS_ViewControl** raised, bool inserted, bool check)
{
    if (topLevel == nullptr || raised == nullptr) return;
    // 1.
    if (!inserted) {
        // A wire that is not being inserted empties the raised list by nulling its first entry,
        // which starts a new chain.
        raised[0] = nullptr;
        return;
    }
    // 2. A wire raised in this chain already ends it.
    if (check)
        for (std::int32_t i = 0; i < kTopLevelEntries && raised[i] != nullptr; ++i)
            if (raised[i] == this) {
                raised[0] = nullptr;
                return;
            }
    if (numWirePoints < 1) return;
    const vec2 first = wirePoints[0], last = wirePoints[numWirePoints - 1];
    // 3.
    GS_View_WireIn* overlapped = nullptr;
    // The first top-level input found wins; later entries are not examined.
    for (std::int32_t i = 0; i < kTopLevelEntries && topLevel[i] != nullptr && overlapped == nullptr; ++i) {
        GS_ViewControl* entry = topLevel[i];
        if (entry == this || !isWireIn(entry)) continue;
        auto* other = static_cast<GS_View_WireIn*>(entry);
        // Needs at least four points, because only the inner segments are tested: the first and
        // last segments lie at the sockets. With four points, only the segment from point 1 to
        // point 2 is checked.
        if (other->source == nullptr || other->numWirePoints < 4) continue;
        for (std::int32_t k = 1; k + 1 < other->numWirePoints - 1; ++k) {
            const vec2 a = other->wirePoints[k], b = other->wirePoints[k + 1];
            if (distanceToSegment(first, a, b) < kOverlapDistance || distanceToSegment(last, a, b) < kOverlapDistance) {
                overlapped = other;
                break;
            }
        }
    }
    if (overlapped == nullptr) return;
    // 4.
    std::int32_t free = 0;
    bool listed = false;
    // Scans up to the first null entry, noting whether the overlapped wire is already listed; at
    // most 127 entries are used, so a null always follows the last one.
    for (; free < kTopLevelEntries - 1 && raised[free] != nullptr; ++free)
        if (raised[free] == overlapped) listed = true;
    if (!listed) {
        // A full list is emptied instead of extended, and this pass raises nothing.
        if (free >= kTopLevelEntries - 1) {
            raised[0] = nullptr;
            GS_STD::printf("last-swapped-list is full. will clear it and return");
            return;
        }
        raised[free] = overlapped;
        raised[free + 1] = nullptr;
    }
    // The overlapped wire is raised above this one whether it was newly listed or already in the
    // list.
    if (viewMan != nullptr) viewMan->setTopLevelControl(overlapped, true, true);
}
