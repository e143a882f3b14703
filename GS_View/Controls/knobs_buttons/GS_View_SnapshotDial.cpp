/*
 * Drives a round dial that switches a set of parameters between numbered snapshot copies. Each
 * entry pairs a first parameter with an alias parameter, and snapshot k of an entry is the
 * parameter at first + (alias − first) × k. Port 0 holds the dial's position as a float from 0 up
 * to the snapshot count, which is taken from that parameter's maximum. Dragging, the wheel or a
 * double click turn the dial, while a press on the outer ring selects a snapshot and tells the
 * host to move every entry's controls to that copy. The ring's menu copies, pastes and
 * interpolates snapshots, the edit menu adds entries and sets their aliases, and the GUI Script
 * stores the entries as "s_parameter" and "s_offset" records that setProperty reads back.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_SnapshotDial.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

namespace {

// Port 0 carries the dial position as a snapshot number, where 2.5 lies halfway between snapshots
// 2 and 3; port 1 is a meter that timer polls and draw shows on the "DialMeter" graphic.
constexpr GS_ViewControl_PortDescriptor kSnapshotPorts[GS_View_SnapshotDial::kPortCount] = {
    {0, "SnapshotDial Value", 1, GS_PortKinds::kFloat},
    {1, "Snapshot Meter", 1, GS_PortKinds::kMeter},
};
// Colour slot names, handed to initialize in this order; draw reads its fill and border through
// the kBackground and kBorder slots.
const FixedString32 kDialColours[] = {"Background", "Border", "Value"};
// Graphic slot names in slot order; draw paints the background, select circles, highlights, meter,
// downlite and dial graphics through their slot constants.
const FixedString32 kSnapshotGraphics[] = {"SnapshotDialBackground", "SnapshotDialValue", "SelectCirc", "DialCirc",
                                       "DialHighlite", "DialDownlite", "DialMeter"};

// The ring begins this far out, as a share of the radius.
constexpr float kRingStart = 0.65f;
// A polled meter redraws only when it moved by more than this.
constexpr float kMeterStep = 0.01f;
// "Set AliasParam" offers the first parameter and this many after it.
constexpr std::int32_t kAliasChoices = 31;

// A parameter index carried as a menu item's data.
void* indexAsData(std::int32_t index) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(index)); }
// The value round-trips through intptr_t, so a negative index such as an empty entry's -1 comes
// back unchanged from a "Remove SnapShotParam" item.
std::int32_t indexFromData(const void* data)
{
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(data));
}

// `u` units wrapped into 0..336 the way repeated adding or taking away of a turn does (336
// itself stays), in one step however far out it lies.
float wrapTurn(float u)
{
    constexpr float turn = GS_View_SnapshotDial::kTurn;
    // Example with a turn of 336: u = −700 gives ceil(2.08) = 3 turns added, so the result is 308.
    if (u < 0) u += turn * std::ceil(-u / turn);
    // Example: u = 800 gives ceil(1.38) = 2 turns taken away, so the result is 128; u = 672 gives
    // one turn and ends at 336, not 0.
    if (u > turn) u -= turn * std::ceil((u - turn) / turn);
    return u;
}

}  // namespace

GS_View_SnapshotDial::GS_View_SnapshotDial(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("SnapshotDial");
    factory = &GS_View_SnapshotDial::create;
    initialize(0, kPortCount, kSnapshotPorts, 0, nullptr, kColourCount, kDialColours, kGraphicCount, kSnapshotGraphics,
               true);
    // −1 marks an entry or alias that names no parameter; getSnapshotParameter and selectSnapshot
    // skip an entry whose first parameter is negative.
    firstParameter.fill(-1);
    aliasParameter.fill(-1);
}

GS_ViewControl* GS_View_SnapshotDial::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rectangle gives a dial with an empty rectangle.
    return new GS_View_SnapshotDial(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_SnapshotDial::getTypeName() { return "SnapshotDial"; }

bool GS_View_SnapshotDial::isRound() { return true; }

bool GS_View_SnapshotDial::isMidiLearnable() { return true; }

// --- entries ----------------------------------------------------------------------------------

std::int32_t GS_View_SnapshotDial::getSnapshotParameter(std::int32_t entry, std::int32_t snapshot)
{
    // Out-of-range entries and entries without a first parameter map to no parameter for every
    // snapshot.
    if (entry < 0 || entry >= kMaxEntries) return -1;
    const std::int64_t first = firstParameter[static_cast<std::size_t>(entry)];
    if (first < 0) return -1;
    const std::int64_t alias = aliasParameter[static_cast<std::size_t>(entry)];
    // The stride between copies is alias − first. Example: first 10, alias 14, snapshot 3 gives 10
    // + 4 × 3 = 22. Products are formed in 64 bits so a large stride cannot overflow before the
    // range check.
    const std::int64_t index = first + (alias - first) * snapshot;
    // This rejects copies below zero and copies beyond the int range. An unset alias (−1)
    // therefore leaves only snapshot 0, the first parameter itself.
    if (index < 0 || index > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(index);
}

std::int32_t GS_View_SnapshotDial::getFirstParameter(std::int32_t entry) const
{
    // An index outside the entries reads as an empty entry.
    return entry >= 0 && entry < kMaxEntries ? firstParameter[static_cast<std::size_t>(entry)] : -1;
}

std::int32_t GS_View_SnapshotDial::getAliasParameter(std::int32_t entry) const
{
    return entry >= 0 && entry < kMaxEntries ? aliasParameter[static_cast<std::size_t>(entry)] : -1;
}

float GS_View_SnapshotDial::getScrapBook(std::int32_t entry) const
{
    // An index outside the entries reads as a copied value of 0.
    return entry >= 0 && entry < kMaxEntries ? scrapBook[static_cast<std::size_t>(entry)] : 0;
}

bool GS_View_SnapshotDial::addEntry(std::int32_t parameter)
{
    // A full table refuses the parameter with a message and leaves the entries unchanged; the same
    // parameter may still be added more than once.
    if (entryCount >= kMaxEntries) {
        GS_STD::printf("SnapshotDial %s: no room for a snapshot parameter beyond %d", getName(), kMaxEntries);
        return false;
    }
    firstParameter[static_cast<std::size_t>(entryCount)] = parameter;
    // A new entry starts without an alias, so until one is set only snapshot 0 reaches a
    // parameter.
    aliasParameter[static_cast<std::size_t>(entryCount)] = -1;
    ++entryCount;
    return true;
}

void GS_View_SnapshotDial::removeEntry(std::int32_t parameter)
{
    // Only the first entry naming the parameter is removed, and nothing happens when none does.
    for (std::int32_t i = 0; i < entryCount; ++i) {
        if (firstParameter[static_cast<std::size_t>(i)] != parameter) continue;
        const auto last = static_cast<std::size_t>(entryCount - 1);
        // The last entry moves into the gap, so entry order is not kept; entry numbers used by
        // "Set AliasParam" items and the scrap book slots follow the new order.
        firstParameter[static_cast<std::size_t>(i)] = firstParameter[last];
        aliasParameter[static_cast<std::size_t>(i)] = aliasParameter[last];
        firstParameter[last] = -1;
        aliasParameter[last] = -1;
        --entryCount;
        return;
    }
}

// --- ports ------------------------------------------------------------------------------------

void GS_View_SnapshotDial::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // The snapshot count is the value parameter's maximum, so a maximum of 8 gives eight sectors
    // and dial values from 0 to 8.
    if (i == kValuePort && record != nullptr && portAccepts(i, *record)) snapshotCount = record->maxValue;
    GS_ViewControl::connectParameterPort(i, record);
}

// Any port other than the value port is answered with the meter.
void* GS_View_SnapshotDial::getParameterValuePointer(std::int32_t i) { return i == kValuePort ? &value : &meter; }

void GS_View_SnapshotDial::setParameterValue(std::int32_t i, const void* v)
{
    // A null value leaves both stored values as they were but is still passed to the base class.
    if (v != nullptr) (i == kValuePort ? value : meter) = readFloat(v);
    GS_ViewControl::setParameterValue(i, v);
}

// --- counts and the ring ----------------------------------------------------------------------

float GS_View_SnapshotDial::usableCount()
{
    // The negated test also catches NaN. The fallback is stored, so the message prints again only
    // after a connected parameter sets a count below one.
    if (!(snapshotCount >= 1)) {
        GS_STD::printf("numSnapSots == 0");
        snapshotCount = kFallbackCount;
    }
    return snapshotCount;
}

// This is the drawing form of usableCount: it neither prints nor stores the fallback.
float GS_View_SnapshotDial::drawnCount() const { return snapshotCount >= 1 ? snapshotCount : kFallbackCount; }

std::int32_t GS_View_SnapshotDial::wholeSnapshots(float n)
{
    // A count below one, or NaN, still gives one sector.
    if (!(n >= 1)) return 1;
    // The fraction is cut off, so a count of 4.7 gives 4 whole snapshots, capped at kMaxSnapshots.
    return n < static_cast<float>(kMaxSnapshots) ? static_cast<std::int32_t>(n) : kMaxSnapshots;
}

bool GS_View_SnapshotDial::isOnRing(const vec2& where) const
{
    // The radius comes from the width alone, so a dial taller than wide still measures its ring by
    // the width.
    const float radius = bounds.width / 2;
    if (!(radius > 0)) return false;
    const float dx = bounds.x + radius - where.x;
    const float dy = bounds.y + bounds.height / 2 - where.y;
    // Distance is measured as a share of the radius, with no outer limit. With width 100, a point
    // 40 pixels from the centre gives 0.8 and is on the ring, and the rectangle's corners count as
    // ring too.
    return std::hypot(dx, dy) / radius > kRingStart;
}

std::int32_t GS_View_SnapshotDial::ringSnapshot(const vec2& where)
{
    const float n = usableCount();
    const double dx = bounds.x + bounds.width / 2 - where.x;
    const double dy = bounds.y + bounds.height / 2 - where.y;
    // Snapshot 0 at the top, growing clockwise; each owns the sector centred on its direction.
    const double phi = std::atan2(dx, -dy);
    // Example, n = 4: straight above the centre phi is π, giving (0.125 + 1) × 4 = 4.5, which
    // wraps to 0. To the right phi is −π/2, giving 0.5 + 1 = 1.5, which is snapshot 1. Straight
    // below gives 2.5, which is snapshot 2.
    const double turned = (0.5 / n + (phi + std::numbers::pi) / (2 * std::numbers::pi)) * n;
    const std::int32_t whole = wholeSnapshots(n);
    // A NaN result picks snapshot 0 instead of reaching the integer cast.
    if (!(turned >= 0)) return 0;
    // The modulo folds the value that floor can reach at the top, n itself, back to 0.
    return static_cast<std::int32_t>(std::fmod(std::floor(turned), whole));
}

void GS_View_SnapshotDial::selectSnapshot(std::int32_t k)
{
    // Re-selecting the current snapshot sends nothing to the host.
    if (k == selectedSnapshot) return;
    selectedSnapshot = k;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    for (std::int32_t i = 0; i < entryCount; ++i) {
        const std::int64_t base = firstParameter[static_cast<std::size_t>(i)];
        if (base < 0) continue;
        // Example: base 10, alias 14, k 3 gives offset 12, so controls bound to parameter 10 move
        // to parameter 22. For k = 0 the offset is 0 and the controls return to their base.
        const std::int64_t offset = (aliasParameter[static_cast<std::size_t>(i)] - base) * k;
        // Copies below the base, such as an unset alias with k ≥ 1, and copies beyond the int
        // range are skipped for this entry only.
        if (offset < 0 || base + offset > std::numeric_limits<std::int32_t>::max()) continue;
        // A copy that is no parameter would leave the controls bound to nothing.
        if (editor == nullptr || editor->getParamInfo(static_cast<std::int32_t>(base + offset), false) == nullptr)
            continue;
        std::int32_t c = static_cast<std::int32_t>(offset);
        sendToHost(kControlBit, GS_Message::kPortOffsetMoved, static_cast<std::int32_t>(base), &c);
    }
}

// --- the mouse --------------------------------------------------------------------------------

bool GS_View_SnapshotDial::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr || viewMan == nullptr) return false;
    // Control opens a context menu in place of a gesture: the ring menu on the ring, the dial menu
    // inside it.
    const bool context = (modifiers & GS_Modifiers::kControl) != 0;
    if (isOnRing(*where)) {
        const std::int32_t k = ringSnapshot(*where);
        if (context) {
            openRingMenu(where, k);
        } else if (k != selectedSnapshot) {
            selectSnapshot(k);
            invalidate();
        }
        // The press ends here: its release must not turn the dial.
        return false;
    }
    if (context) {
        openDialMenu(where);
        return false;
    }
    // The drag steps are measured from this y, which mouseDrag moves along with each event.
    lastY = where->y;
    float shown = value;
    // The current value is sent on port 0 before the drag changes it.
    sendParameterValue(kValuePort, &shown);
    // Only a press inside the ring, without Control, returns true and goes on to drag and release.
    return true;
}

void GS_View_SnapshotDial::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const float n = usableCount();
    // The position is converted to units of the turn, and each pixel the pointer moves up adds one
    // unit. Example, n = 4: a value of 1 is 84 units, and 10 pixels up gives 94 units, a value of
    // about 1.12.
    const float units = kTurn / n * value + (lastY - where->y);
    lastY = where->y;
    turnTo(units, n);
}

// The release applies the last pointer movement as one more drag step.
void GS_View_SnapshotDial::mouseUp(vec2* where, std::uint32_t modifiers) { mouseDrag(where, modifiers); }

void GS_View_SnapshotDial::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    if (viewMan == nullptr) return;
    // One undo record is added per wheel group, and the group flag keeps later wheel steps of it
    // from adding more.
    if (GS_parameter* record = ports[kValuePort].ParamInfo; record != nullptr && !viewMan->isWheelUndoGroup()) {
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
        viewMan->setWheelUndoGroup(true);
    }
    const float n = usableCount();
    const float amount = static_cast<float>(steps);
    // Shift moves one unit per wheel step; otherwise each step is a whole snapshot. Example: 2
    // steps with n = 4 is 2 × 84 = 168 units, moving the value by 2.
    const float step = (modifiers & GS_Modifiers::kShift) != 0 ? amount : amount * kTurn / n;
    turnTo(kTurn / n * value + step, n);
}

void GS_View_SnapshotDial::turnTo(float units, float n)
{
    // The units are wrapped into one turn and scaled back to 0..n; an infinite or NaN input resets
    // the value to 0.
    value = std::isfinite(units) ? wrapTurn(units) / kTurn * n : 0;
    if (autoSelect != 0) {
        const double nearest = std::floor(static_cast<double>(value) + 0.5);
        // With AutoSelect on, the value is rounded to the nearest snapshot. Example, n = 4: a
        // value of 3.6 rounds to 4, and the modulo turns that into snapshot 0 at the top.
        selectSnapshot(static_cast<std::int32_t>(std::fmod(nearest, wholeSnapshots(n))));
    }
    float sent = value;
    changeParameterValue(kValuePort, &sent);
}

void GS_View_SnapshotDial::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr || viewMan == nullptr) return;
    GS_parameter* record = ports[kValuePort].ParamInfo;
    // An undo record is added for every double click with a bound value parameter, before the ring
    // check.
    if (record != nullptr)
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
    if (!isOnRing(*where)) return;
    // On the ring the value jumps to that sector's whole snapshot number, such as 2.0 for the
    // sector below the centre with four snapshots.
    float jumped = static_cast<float>(ringSnapshot(*where));
    changeParameterValue(kValuePort, &jumped);
}

// --- the tick ---------------------------------------------------------------------------------

void GS_View_SnapshotDial::timer()
{
    const GS_parameter* record = ports[kMeterPort].ParamInfo;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (record == nullptr || editor == nullptr) return;
    // The meter is read live from the editor by its parameter ID, not from the stored port value.
    const void* polled = editor->getParameterValuePointer(record->ParamID);
    if (polled == nullptr) return;
    const float v = readFloat(polled);
    // Setting the port value only when the reading moved by more than 0.01 keeps small meter
    // jitter from being passed on.
    if (std::fabs(v - meter) > kMeterStep) setParameterValue(kMeterPort, &v);
}

// --- menus ------------------------------------------------------------------------------------

void GS_View_SnapshotDial::openRingMenu(vec2* where, std::int32_t k)
{
    // The copy and paste commands act on the snapshot remembered here, not on the selected one.
    menuSnapshot = k;
    viewMan->beginMenu(this, where, 0);
    viewMan->addMenuItem(0, ownCommand(kCopy), "Copy", nullptr, GS_Menu::kCheckableFlag, nullptr);
    // Paste is offered only after a copy in this dial's lifetime.
    if (scrapBookFilled) {
        viewMan->addMenuItem(0, ownCommand(kPaste), "Paste", nullptr, GS_Menu::kCheckableFlag, nullptr);
    }
    if (k != selectedSnapshot) {
        // Interpolation runs between the selected snapshot and this one, so it is offered only
        // when they differ.
        otherSnapshot = k;
        const std::uint32_t flags = GS_Menu::kCheckableFlag;
        viewMan->addMenuItem(0, ownCommand(kInterpolateBack), "Interpolate <-", nullptr, flags, nullptr);
        viewMan->addMenuItem(0, ownCommand(kInterpolateForward), "Interpolate ->", nullptr, flags, nullptr);
    }
    viewMan->runMenu(0, 0);
}

void GS_View_SnapshotDial::openDialMenu(vec2* where)
{
    viewMan->beginMenu(this, where, 0);
    // The item shows a check while AutoSelect is on; handleMenuCommand flips it between 0 and 1.
    viewMan->addMenuItem(0, ownCommand(kAutoSelect), "AutoSelect", nullptr,
                         GS_Menu::checkableFlags(autoSelect != 0), nullptr);
    addParameterMenuItems(0);
    addAssignMenuItems(0);
    viewMan->runMenu(0, 0);
}

bool GS_View_SnapshotDial::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);

    GS_View_Interface* editor = viewMan->getEditorInterface();
    const std::int32_t parameters = editor != nullptr ? editor->getNumParameters() : 0;
    const std::int32_t modules = editor != nullptr ? editor->getNumModules() : 0;
    const std::int32_t add = viewMan->addSubMenu(0, "Add SnapShotParam", nullptr, false);
    for (std::int32_t m = 0; m < modules; ++m) {
        const GS_parameterModuleInfo* module = editor->getModuleInfo(m);
        if (module == nullptr) continue;
        // The display name is read with a bound because it may fill its field without a
        // terminator; an empty name falls back to the module's short ID.
        const std::size_t named = strnlen(module->displayName, sizeof module->displayName);
        const std::string title =
            named > 0 ? std::string(module->displayName, named) : std::string(GS_STD::fieldText(module->shortID));
        const std::int32_t menu = viewMan->addSubMenu(add, title.c_str(), nullptr, true);
        for (std::int32_t p = 0; p < parameters; ++p) {
            GS_parameter* record = editor->getParamInfo(p, false);
            // Each module's submenu lists only its own parameters that are not hidden, and each
            // item carries the parameter's record as its data.
            if (record == nullptr || record->moduleID != module->moduleID) continue;
            if ((record->flags & GS_ParamFlags::hidden) != 0) continue;
            viewMan->addMenuItem(menu, ownCommand(kAddEntry), record->longName, nullptr, GS_Menu::kCheckableFlag,
                                 record);
        }
    }

    if (entryCount > 0) {
        auto longName = [&](std::int32_t index) {
            const GS_parameter* record = editor != nullptr ? editor->getParamInfo(index, false) : nullptr;
            // Indices with no parameter are titled "none", such as an entry left empty by
            // setProperty.
            return record != nullptr ? record->longName : "none";
        };
        const std::int32_t remove = viewMan->addSubMenu(0, "Remove SnapShotParam", nullptr, false);
        for (std::int32_t i = 0; i < entryCount; ++i) {
            const std::int32_t first = firstParameter[static_cast<std::size_t>(i)];
            // The item carries the parameter index itself, read back by indexFromData, because
            // removeEntry matches entries by index.
            viewMan->addMenuItem(remove, ownCommand(kRemoveEntry), longName(first), nullptr,
                                 GS_Menu::kCheckableFlag, indexAsData(first));
        }
        const std::int32_t aliases = viewMan->addSubMenu(0, "Set AliasParam", nullptr, false);
        for (std::int32_t i = 0; i < entryCount; ++i) {
            const std::int32_t first = firstParameter[static_cast<std::size_t>(i)];
            const std::int32_t menu = viewMan->addSubMenu(aliases, longName(first), nullptr, true);
            // An empty entry still gets a submenu, but with no choices in it.
            if (first < 0) continue;
            // The choices are the first parameter and up to 31 after it, cut off at the last
            // parameter.
            const std::int32_t last = std::min(first + kAliasChoices, parameters - 1);
            for (std::int32_t p = first; p <= last; ++p) {
                GS_parameter* record = editor->getParamInfo(p, false);
                if (record == nullptr) continue;
                const bool isAlias = aliasParameter[static_cast<std::size_t>(i)] == p;
                // The command number encodes the entry as kSetAlias + i, and the current alias is
                // shown checked.
                viewMan->addMenuItem(menu, ownCommand(kSetAlias + i), record->longName, nullptr,
                                     GS_Menu::checkableFlags(isAlias), record);
            }
        }
    }
    // With a header the menu is run here and the result tells whether an item was chosen; without
    // one the caller runs it.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_SnapshotDial::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index,
                                             GS_MenuItem* item)
{
    // A choice without an item or at index 0 is consumed without effect.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    const std::int32_t number = item->id.argument();
    // Edit menu commands change the entries, while menu value 0 comes from the ring and dial menus
    // opened by mouseDown.
    if (kind == kOwnCommand && menuValue == kEditMenuValue) return handleEditCommand(number, item);
    if (kind == kOwnCommand && menuValue == 0) {
        switch (number) {
        case kAutoSelect: autoSelect = 1 - autoSelect; return true;
        case kCopy: copySnapshot(); return true;
        case kPaste: pasteSnapshot(); return true;
        case kInterpolateBack: interpolate(false); return true;
        case kInterpolateForward: interpolate(true); return true;
        default: break;
        }
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_SnapshotDial::handleEditCommand(std::int32_t number, GS_MenuItem* item)
{
    // The item data is a parameter record for add and alias commands, but a parameter index for
    // remove, which reads it separately.
    const auto* record = static_cast<const GS_parameter*>(item->userData);
    if (number == kAddEntry) {
        if (record != nullptr) addEntry(record->ParamID);
    } else if (number == kRemoveEntry) {
        removeEntry(indexFromData(item->userData));
    } else if (number >= kSetAlias) {
        // The guard against entryCount keeps an alias choice from writing to an entry that does
        // not exist.
        const std::int32_t entry = number - kSetAlias;
        if (entry < entryCount && record != nullptr) aliasParameter[static_cast<std::size_t>(entry)] = record->ParamID;
    }
    return true;
}

// --- editing snapshots ------------------------------------------------------------------------

GS_parameter* GS_View_SnapshotDial::writableParameter(std::int32_t index)
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    // Negative indices, which getSnapshotParameter returns for a missing copy, give no parameter.
    if (index < 0 || editor == nullptr) return nullptr;
    GS_parameter* record = editor->getParamInfo(index, false);
    // Values a snapshot can hold as one float: integer, float, XY axis and meter kinds.
    const std::int32_t kind = record != nullptr ? kindOf(*record) : -1;
    // Parameters of any other kind are left out of copy, paste and interpolation.
    return kind == k_int || kind == k_float || kind == k_xy || kind == k_meter ? record : nullptr;
}

float GS_View_SnapshotDial::currentValue(const GS_parameter& record)
{
    // This is reached only with a record from writableParameter, which already needed an editor.
    GS_View_Interface* editor = viewMan->getEditorInterface();
    const void* v = editor->getParameterValuePointer(record.ParamID);
    // A parameter without a readable value counts as 0.
    return v != nullptr ? readFloat(v) : 0;
}

void GS_View_SnapshotDial::writeParameter(GS_parameter& record, float v)
{
    // Each written parameter gets its own undo record before the editor sets it.
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", &record, this));
    viewMan->getEditorInterface()->view_setParameter(record.ParamID, &v);
}

void GS_View_SnapshotDial::copySnapshot()
{
    GS_STD::printf("copy Snapshotdial");
    for (std::int32_t i = 0; i < entryCount; ++i) {
        // Scrap book slot i holds entry i's value in the snapshot the ring menu was opened on; a
        // slot whose copy is unusable keeps its old value.
        GS_parameter* record = writableParameter(getSnapshotParameter(i, menuSnapshot));
        if (record == nullptr) continue;
        scrapBook[static_cast<std::size_t>(i)] = currentValue(*record);
        GS_STD::printf("scrapBook[ %d ] = %f", i, static_cast<double>(scrapBook[static_cast<std::size_t>(i)]));
    }
    // The scrap book is marked filled even when no entry had a usable copy.
    scrapBookFilled = true;
}

void GS_View_SnapshotDial::pasteSnapshot()
{
    GS_STD::printf("paste Snapshotdial");
    for (std::int32_t i = 0; i < entryCount; ++i) {
        // Each entry's copy in the menu's snapshot gets slot i's value, so the order of entries
        // must match the one at copy time.
        GS_parameter* record = writableParameter(getSnapshotParameter(i, menuSnapshot));
        if (record == nullptr) continue;
        const float v = scrapBook[static_cast<std::size_t>(i)];
        GS_STD::printf("setting %d to %f", record->ParamID, static_cast<double>(v));
        writeParameter(*record, v);
    }
}

void GS_View_SnapshotDial::interpolate(bool clockwise)
{
    // The count is rounded to a whole number of steps for the wrap-around arithmetic.
    const std::int32_t m = static_cast<std::int32_t>(std::floor(usableCount() + 0.5f));
    GS_STD::printf(clockwise ? "interpolate Snapshotdial clockwise %d - %d"
                             : "interpolate Snapshotdial counter clockwise %d - %d",
                   selectedSnapshot, otherSnapshot);
    const std::int64_t s = clockwise ? otherSnapshot : selectedSnapshot;
    std::int64_t e = clockwise ? selectedSnapshot : otherSnapshot;
    // Lifting the end by one turn makes the span always run forward around the ring. Example, m =
    // 8: clockwise from snapshot 2 to selected 6 fills 3, 4 and 5. Counter-clockwise from selected
    // 6 to snapshot 2 uses the span 6 to 10 and fills 7, 0 and 1.
    if (e < s) e += m;
    // Neighbouring or equal snapshots have no step between them.
    if (e - s <= 1) {
        GS_STD::printf("two adjacent steps, nothing to interpolate");
        return;
    }
    // The positive modulo wraps lifted steps back onto the ring, so 8 and 9 become 0 and 1 when m
    // is 8.
    const auto at = [m](std::int64_t snapshot) { return static_cast<std::int32_t>(((snapshot % m) + m) % m); };
    for (std::int64_t l = s + 1; l < e; ++l) {
        // Example: for the span 2 to 6, step 3 gets t = 1/4 and step 5 gets t = 3/4.
        const float t = static_cast<float>(l - s) / static_cast<float>(e - s);
        GS_STD::printf("interpolating for step %d with factor %f", at(l), static_cast<double>(t));
        for (std::int32_t i = 0; i < entryCount; ++i) {
            GS_parameter* from = writableParameter(getSnapshotParameter(i, at(s)));
            GS_parameter* to = writableParameter(getSnapshotParameter(i, at(e)));
            GS_parameter* target = writableParameter(getSnapshotParameter(i, at(l)));
            if (from == nullptr || to == nullptr || target == nullptr) continue;
            const float a = currentValue(*from);
            const float b = currentValue(*to);
            // The end points are read live at each step; only steps strictly between them are
            // written.
            writeParameter(*target, a + (b - a) * t);
        }
    }
}

// --- drawing ----------------------------------------------------------------------------------

void GS_View_SnapshotDial::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float n = drawnCount();
    // Graphics are painted in order: background, fill, border, a select circle per snapshot,
    // highlights for every snapshot but the selected one, meter, downlite, then the dial.
    const std::int32_t whole = wholeSnapshots(n);
    auto drawGraphic = [&](std::int32_t slot, float frame) {
        if (GS_Graphic* g = graphics[slot]) g->drawSimple(context, bounds, frame);
    };
    drawGraphic(kDialBackground, 1);
    if (GS_Colour* fill = colours[kBackground]) {
        context->setColour(fill);
        context->fillRect(bounds);
    }
    if (GS_Colour* border = colours[kBorder]; border != nullptr && bounds.width >= 1 && bounds.height >= 1) {
        context->setColour(border);
        // The border rectangle is inset half a pixel so a one-pixel line falls inside the bounds.
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 1);
    }
    if (graphics[kSelectCirc] != nullptr)
        for (std::int32_t i = 0; i < whole; ++i) drawGraphic(kSelectCirc, static_cast<float>(i) / n);
    if (graphics[kDialHighlite] != nullptr)
        for (std::int32_t i = 0; i < whole; ++i)
            if (i != selectedSnapshot) drawGraphic(kDialHighlite, static_cast<float>(i) / n);
    drawGraphic(kDialMeter, meter / n);
    // One snapshot has no second position to divide by.
    drawGraphic(kDialDownlite, n > 1 ? static_cast<float>(selectedSnapshot) / (n - 1) : 0);
    drawGraphic(kDialCirc, value / n);
}

// --- the GUI Script ---------------------------------------------------------------------------

void GS_View_SnapshotDial::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (file == nullptr || editor == nullptr) return;
    const std::string name = getName();
    // "module:parameter" of a parameter index; empty when it names none.
    auto qualified = [&](std::int32_t index) -> std::string {
        const GS_parameter* record = index >= 0 ? editor->getParamInfo(index, false) : nullptr;
        if (record == nullptr) return {};
        // A missing module leaves the module part empty, giving ":parameter".
        const GS_parameterModuleInfo* module = editor->getModuleInfo(record->moduleID);
        return (module != nullptr ? std::string(GS_STD::fieldText(module->shortID)) : std::string()) + ":" +
               std::string(GS_STD::fieldText(record->shortName));
    };
    for (std::int32_t i = 0; i < entryCount; ++i) {
        const std::string first = qualified(firstParameter[static_cast<std::size_t>(i)]);
        // An entry that names no parameter is left out of the script, together with its alias.
        if (first.empty()) continue;
        std::string records = propertyRecord(name, "s_parameter", i, first);
        const std::string alias = qualified(aliasParameter[static_cast<std::size_t>(i)]);
        // The alias is written only when it names a parameter, so an entry without an alias reads
        // back with −1.
        if (!alias.empty())
            records += propertyRecord(name, "s_offset", i, alias);
        std::fwrite(records.data(), 1, records.size(), file);
    }
}

void GS_View_SnapshotDial::setProperty(const char* name, std::int32_t index, const char* text)
{
    const bool isFirst = name != nullptr && std::strcmp(name, "s_parameter") == 0;
    const bool isAlias = name != nullptr && std::strcmp(name, "s_offset") == 0;
    if (isFirst || isAlias) {
        if (index < 0 || index >= kMaxEntries) {
            GS_STD::printf("SnapshotDial %s: %s id %d is outside 0..%d, ignored", getName(), name, index,
                           kMaxEntries - 1);
        } else {
            // "module:parameter"; a value without the module part names no parameter.
            std::int32_t found = -1;
            const char* colon = text != nullptr ? std::strchr(text, ':') : nullptr;
            GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
            if (colon != nullptr && editor != nullptr) {
                // The module name is everything before the first colon, and the parameter name is
                // everything after it.
                const std::string module(text, static_cast<std::size_t>(colon - text));
                if (const GS_parameter* record = editor->findParameter(module.c_str(), colon + 1))
                    found = record->ParamID;
            }
            if (isFirst) {
                firstParameter[static_cast<std::size_t>(index)] = found;
                // An s_parameter record extends the entry count to cover its index, so entries
                // skipped in between stay empty (−1). An s_offset record never changes the count.
                if (entryCount < index + 1) entryCount = index + 1;
            } else {
                aliasParameter[static_cast<std::size_t>(index)] = found;
            }
        }
    }
    // Every property, the snapshot ones included, is also handed to the base class.
    GS_ViewControl::setProperty(name, index, text);
}
