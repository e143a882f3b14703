/*
 * Shows an integer parameter as a name from a value-text table, or a target parameter as a module
 * and parameter name, and lets the user change it by click, drag, wheel, iteration or menus. Port
 * 0 carries the value, port 1 an optional meter polled by timer() and shown through the value
 * graphic, and port 2 a parameter handed to beams as a modulation target. connectParameterPort
 * fixes the range and the name table that drawing, menus and the modulation queries read, while
 * setParameterValue and setValueFromUser keep `value` current and switch an attached client pane's
 * layer. Dragging a Display on a target parameter draws a beam, and dropping it on a control that
 * offers a modulation target or source select assigns it. Menu entries built here come back
 * through handleMenuCommand with ids whose argument is a value offset or a parameter index.
 */
#include "GS_View/Controls/text/GS_View_Display.h"

#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The value port accepts integer parameters and target parameters; a target parameter's value is a
// parameter index, as draw reads it.
constexpr std::int32_t kValueKinds[] = {k_int, k_target};
// The code relies on this port order by index: 0 is the value, 1 the meter read by timer(), and 2
// the parameter getModTargetParameter hands out.
constexpr GS_ViewControl_PortDescriptor kDisplayPorts[] = {
    {0, "integer", 2, kValueKinds},
    {1, "meter", 1, GS_PortKinds::kMeter},
    {2, "target", 1, GS_PortKinds::kFloat},
};
// The order matches DisplayColourSlot, which indexes `colours`; the graphic names match
// DisplayGraphicSlot in the same way.
const FixedString32 kDisplayColours[] = {"Background", "Border", "Text", "TextInactive"};
const FixedString32 kDisplayGraphics[] = {"DisplayBackground", "DisplayValue"};
// Names offered for the Drag Mode property, whose range getProperties limits to 0 to 2.
const FixedString32 kDragModeNames[] = {"auto", "force drag", "force menu", ""};

enum DisplayColourSlot { kDisplayBackgroundColour, kDisplayBorderColour, kDisplayTextColour, kTextInactive };
enum DisplayGraphicSlot { kDisplayBackground, kDisplayValue };

// Each of the shared modulation-menu text buffers below holds at most this many bytes.
constexpr std::int32_t kMenuTextBytes = 64;
// Number of recent-parameter slots asked of the view manager; each slot has its own text buffer.
constexpr std::int32_t kRecentCount = 10;
constexpr std::int32_t kSlotParameters = 7;

// Menu commands: kChooseValue chooses a value (argument = value - minimum, or a parameter
// index), kOwnCommand the Display's own entries, kOfferCommand an object that offered itself.
constexpr std::int32_t kChooseValue = 23;
// Argument -1 is a target's "not assigned" value: choosing it sets the value to -1, which draw
// shows as "none", and also resets the slot parameters.
constexpr GS_MenuItemId kNoneChosenId = GS_MenuItemId::of(-1, kChooseValue);
// kOwnCommand arguments that handleMenuCommand answers with MIDI learn or unlearn of the value
// parameter before passing the command on.
constexpr std::int32_t kMidiLearnArgument = 200;
constexpr std::int32_t kMidiUnlearnArgument = 201;
// The edit menu's own entries.
constexpr std::int32_t kIterateArgument = 1;
constexpr std::int32_t kInvisibleDefaultArgument = 2;

// Parameter flags the Display reads.
constexpr std::uint32_t kModTarget = GS_ParamFlags::meta;                 // 0x8: a modulation target
constexpr std::uint32_t kSourceSelector = GS_ParamFlags::sourceSelector;  // 0x10
constexpr std::uint32_t kHiddenOnHover = GS_ParamFlags::hidden;           // 0x100
constexpr std::uint32_t kMatrixSlot = 0x30000;
constexpr std::uint32_t kNotInModulationMenu = GS_ParamFlags::presetOnly;  // 0x10000000
constexpr std::uint32_t kNoCheckMarks = 0x80000000u;                       // and no wheel
// The value-menu flag of the word after the revision.
constexpr std::uint32_t kValueMenuFlag = 0x4;

// Group word of a module record: its group number in the low byte, offered with 0x100, and
// with bit 31 its submenu stays empty.
constexpr std::uint32_t kGroupOffered = 0x100;
constexpr std::uint32_t kGroupEmpty = 0x80000000u;

constexpr std::uint32_t kBeamColour = 0x00CCFFDDu;
constexpr std::uint32_t kBeamHighlight = 0xFFFFFFBBu;

// Rounds half up: 2.5 gives 3 and -2.5 gives -2.
float rounded(float v) { return std::floor(v + 0.5f); }

// A whole number for indices and ids: NaN is 0, the rest is limited to where float and int32
// agree, so no conversion is undefined.
std::int32_t wholeOf(float v)
{
    if (std::isnan(v)) return 0;
    if (v > 1e9f) return 1000000000;
    if (v < -1e9f) return -1000000000;
    return static_cast<std::int32_t>(v);
}

// Text in a fixed 32-byte table row, terminated.
std::string rowText(const char* row)
{
    // Reads at most kValueNameBytes, so a row filled to its end without a terminator still gives a
    // bounded string.
    return {row, strnlen(row, kValueNameBytes)};
}

// The part of a slot parameter's long name after its last marker ("#", one character not
// above '9', a blank) when anything follows it, else the whole name.
const char* slotMenuTitle(const char* longName)
{
    const char* title = longName;
    const std::size_t n = strnlen(longName, sizeof(GS_parameter::longName));
    // The test i + 3 < n makes sure at least one character follows the marker, and the last marker
    // found wins: "Slot #2 Depth" gives "Depth".
    for (std::size_t i = 0; i + 3 < n; ++i)
        if (longName[i] == '#' && longName[i + 1] <= '9' && longName[i + 2] == ' ') title = longName + i + 3;
    return title;
}

// Gives empty text when the editor, the record or its module is missing, so callers can format the
// result directly.
const char* moduleName(GS_View_Interface* editor, const GS_parameter* record)
{
    const GS_parameterModuleInfo* module = editor != nullptr && record != nullptr ? editor->getModuleInfo(record->moduleID)
                                                                                  : nullptr;
    return module != nullptr ? module->displayName : "";
}

// Example: grown({10, 10, 20, 20}, 3) is {7, 7, 26, 26}.
GS_Rect grown(const GS_Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// Calls `visit` for each of the (at most seven) parameters that follow `first` in the same
// module, up to the next parameter-select parameter; missing indices are passed over.
template <class Visit>
void forEachSlotParameter(GS_View_Interface* editor, const GS_parameter* first, Visit&& visit)
{
    for (std::int32_t i = 1; i <= kSlotParameters; ++i) {
        GS_parameter* p = editor->getParamInfo(first->ParamID + i, false);
        if (p == nullptr) continue;
        // A target parameter starts the next slot and a different module ends this one, so either
        // ends the walk; a visitor that returns false ends it too.
        if (kindOf(*p) == k_target || p->moduleID != first->moduleID) return;
        if (!visit(p)) return;
    }
}

// The modulation menu's texts: the view manager keeps the pointers it is given until the menu
// has run, so they live here, shared by every Display.
char recentTexts[kRecentCount][kMenuTextBytes];
char unassignText[kMenuTextBytes];
char slotTexts[GS_View_Display::kSlotTextCount][kValueNameBytes];

}  // namespace

// One beam target serves every Display, since only one beam is dragged at a time. It is cleared on
// each drag step, when a beam starts or ends, when its control goes, and when the Display it
// points to is destroyed.
GS_ViewControl* GS_View_Display::beamTarget = nullptr;
// The area the beam covers, built by updateBeamRect and passed to invalidateRect and getRect.
GS_Rect GS_View_Display::beamRect{};

GS_View_Display::GS_View_Display(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("Display");
    factory = &GS_View_Display::create;
    // Sets up three ports from kDisplayPorts, four named colours and two named graphics, in the
    // orders the slot enums above index.
    initialize(0, 3, kDisplayPorts, 0, nullptr, 4, kDisplayColours, 2, kDisplayGraphics, false);
    // Asks for wheel events, which mouseWheel turns into single value steps.
    wheelGesturesWanted = true;
}

GS_View_Display::~GS_View_Display()
{
    releaseValueNames();
    // beamTarget is shared by every Display, so a pointer left to this one would be drawn and used
    // by the next drag.
    if (beamTarget == this) beamTarget = nullptr;
}

GS_ViewControl* GS_View_Display::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Display(owner, *rect); }

const char* GS_View_Display::getTypeName() { return "Display"; }

bool GS_View_Display::isMidiLearnable() { return true; }

const GS_ValueMenu* GS_View_Display::getValueNameList(std::int32_t) { return nullptr; }

void GS_View_Display::releaseValueNames()
{
    // Returns the table built by makeValueTextTable; setting the row count to 0 keeps readers from
    // indexing a released table.
    if (valueNames != nullptr) GS_MemoryRecord::release(valueNames, "GS_View/Controls/GS_View_Display", 1);
    valueNames = nullptr;
    valueNameRows = 0;
}

// The row is the whole part of the offset from the minimum: with minimum 1, a value of 3.7 reads
// row 2. NaN and values outside the table give null.
const char* GS_View_Display::valueNameOf(float v) const
{
    if (valueNames == nullptr) return nullptr;
    const float at = std::trunc(v - minimum);
    // The form !(at >= 0) also refuses NaN.
    if (!(at >= 0) || at >= static_cast<float>(valueNameRows)) return nullptr;
    return valueNames + static_cast<std::size_t>(at) * kValueNameBytes;
}

// --- properties ----------------------------------------------------------------------------------

std::int32_t GS_View_Display::getProperties(GS_PropertyDescriptor* table)
{
    // The six rows go after the base rows, so the table must have room for both.
    if (table == nullptr) return 0;
    const std::int32_t n = GS_FontControl::getProperties(table);
    table[n + 0] = propertyRow(GS_PropertyKind::kBool, "Value Menu upside down", nullptr, &valueMenuUpsideDown, 0, 1,
                               0);
    table[n + 1] = propertyRow(GS_PropertyKind::kBool, "Sort Menu alphabetically", nullptr, &sortMenuAlphabetically, 0,
                               1, 0);
    // The percentage of the root control's height that a drag must cover to sweep the whole range;
    // 0 means one step per pixel (see mouseDrag).
    table[n + 2] = propertyRow(GS_PropertyKind::kInteger, "normedMouseTravel", nullptr, &normedMouseTravel, 0, 100, 0);
    // A value equal to this is drawn in the TextInactive colour.
    table[n + 3] = propertyRow(GS_PropertyKind::kInteger, "inactiveValue", nullptr, &inactiveValue, -100, 100, 0);
    table[n + 4] = propertyRow(GS_PropertyKind::kBool, "only On-Off Feedback", nullptr, &onlyOnOffFeedback, 0, 1, 0);
    table[n + 5] = propertyRow(GS_PropertyKind::kInteger, "Drag Mode", kDragModeNames, &dragMode, 0, 2, 0);
    return n + 6;
}

void GS_View_Display::setProperty(const char* key, std::int32_t index, const char* text)
{
    // The base sees every key first; the Display then reads its own keys.
    GS_FontControl::setProperty(key, index, text);
    if (key == nullptr || text == nullptr) return;
    // The pane is looked up by name from the root, so it must exist when this property is read; if
    // it doesn't, a message is printed and the key is ignored.
    if (std::strcmp(key, "clientpane") == 0) {
        GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
        auto* pane = root != nullptr ? dynamic_cast<GS_ViewControl*>(findChildByName(root, text)) : nullptr;
        if (pane == nullptr) {
            GS_STD::printf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), text);
            return;
        }
        clientPane = pane;
        // With a value already connected, the pane switches at once to the matching layer.
        if (valueParameter() != nullptr) followWithClientPane();
    } else if (std::strcmp(key, "iterate") == 0) {
        iterate = true;
    } else if (std::strcmp(key, "forceDrag") == 0) {
        dragMode = kForceDrag;
    } else if (std::strcmp(key, "invisibleDefault") == 0) {
        invisibleDefault = true;
    } else if (readTextLayoutKey(key, text, "display")) {
    } else if (std::strcmp(key, "normedMouseTravel") == 0) {
        // Text that is not a number sets 0, which turns scaled dragging off.
        std::int32_t read = 0;
        if (GS_STD::SScanf(text, "%d", &read) != 1) read = 0;
        normedMouseTravel = read;
    }
}

void GS_View_Display::outputProperties(std::FILE* file)
{
    GS_FontControl::outputProperties(file);
    if (file == nullptr) return;
    const char* own = getName();
    // Only settings away from their defaults are collected, then written in one call.
    std::string records;
    if (clientPane != nullptr)
        records += propertyRecord(own, "clientpane", 1, clientPane->getName());
    if (iterate) records += propertyRecord(own, "iterate", 1, "yes");
    if (invisibleDefault)
        records += propertyRecord(own, "invisibleDefault", 1, "yes");
    if (normedMouseTravel != 0)
        records += propertyRecord(own, "normedMouseTravel", 0, GS_STD::cFormat("%i", normedMouseTravel));
    std::fwrite(records.data(), 1, records.size(), file);
}

void GS_View_Display::copySettingsTo(GS_ViewControl* clone)
{
    GS_FontControl::copySettingsTo(clone);
    // Only another Display takes the Display's own settings; any other clone gets just the base
    // settings.
    auto* copy = dynamic_cast<GS_View_Display*>(clone);
    if (copy == nullptr) return;
    copy->iterate = iterate;
    copy->dragMode = dragMode;
    copy->invisibleDefault = invisibleDefault;
    copy->valueMenuUpsideDown = valueMenuUpsideDown;
    copy->sortMenuAlphabetically = sortMenuAlphabetically;
    copy->onlyOnOffFeedback = onlyOnOffFeedback;
}

// --- ports ---------------------------------------------------------------------------------------

void GS_View_Display::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    if (record == nullptr || i < 0 || i >= numPorts) {
        GS_FontControl::connectParameterPort(i, record);
        return;
    }
    // A parameter the port refuses must not change the range, the table or the meter.
    bool accepted = false;
    // A port may list several types; the value port accepts both integer and target parameters.
    for (std::int32_t t = 0; t < ports[i].descriptor->numTypes; ++t)
        if (ports[i].descriptor->types[t] == record->type) accepted = true;
    // A meter takes its range from the record and is polled by timer(), which only reads values.
    if (accepted && i == 1) {
        meterMinimum = record->minValue;
        meterMaximum = record->maxValue;
        meterValue = 0;
        setWantsTimer(true);
        setTimerOnlyReadsValues(true);
    } else if (accepted && i == 0) {
        // An earlier table is released whatever the new type, so a target parameter leaves the
        // Display without names.
        releaseValueNames();
        if (record->type == k_int) {
            minimum = record->minValue;
            maximum = record->maxValue;
            defaultValue = record->defaultValue;
            // A source selector with more than ten choices, or a record flagged for a value menu,
            // always opens a menu instead of dragging; a source selector with maximum 12 gets the
            // menu.
            if (((record->flags & kSourceSelector) != 0 && record->maxValue > 10) ||
                (record->moreFlags & kValueMenuFlag) != 0)
                dragMode = kForceMenu;
            GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
            // The interface checks the range before it allocates; a refused table leaves the
            // Display without names, drawing no text.
            valueNames = editor != nullptr ? editor->makeValueTextTable(record) : nullptr;
            // The rows cover every whole value from the minimum up to the whole part of the
            // maximum: minimum 0 and maximum 5.9 give 6 rows.
            if (valueNames != nullptr)
                valueNameRows = static_cast<std::int32_t>(std::trunc(std::trunc(maximum) - minimum + 1.0f));
        }
    }
    // The base is told last, so it sees the record even when the port refused it.
    GS_FontControl::connectParameterPort(i, record);
}

void GS_View_Display::setParameterValue(std::int32_t i, const void* v)
{
    if (v == nullptr) return;
    GS_FontControl::setParameterValue(i, v);
    if (i != 0) return;
    // Only the value port moves `value`; the meter is read by timer() instead.
    value = readFloat(v);
    followWithClientPane();
}

void GS_View_Display::followWithClientPane()
{
    if (clientPane == nullptr) return;
    // The layer number is rounded: with minimum 0, a value of 2.6 selects layer 3. Values outside
    // the pane's layers leave the pane as it is.
    const float at = std::trunc(value - minimum + 0.5f);
    if (!(at >= 0) || at >= static_cast<float>(clientPane->getNumLayers())) return;
    const auto layer = static_cast<std::int32_t>(at);
    // When the pane already shows this layer, nothing is switched and no message goes out.
    if (layer == clientPane->getCurrentLayer()) return;
    clientPane->setLayer(layer);
    // The switch goes out under the number of a preferences change, which the MIDI learn pane
    // answers by reading its assignments again.
    sendToHost(0, GS_Message::kPreferencesChanged, 0, nullptr);
}

void GS_View_Display::changeParameterValue(std::int32_t i, const void* v)
{
    if (v == nullptr) return;
    GS_FontControl::changeParameterValue(i, v);
    // The info display follows every change made through this path.
    if (i == 0 && valueParameter() != nullptr) showValueInfo(readFloat(v));
}

void GS_View_Display::setValueFromUser(float v)
{
    // `value` is set before the change goes out, because changeParameterValue is given its
    // address.
    value = v;
    changeParameterValue(0, &value);
}

void GS_View_Display::showValueInfo(float v)
{
    GS_parameter* record = valueParameter();
    // Display slot 0 receives the module, the parameter's long name and the value text.
    GS_displayInfo* info = viewMan != nullptr ? viewMan->getDisplayInfo(0) : nullptr;
    if (record == nullptr || info == nullptr) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    info->object = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr;
    GS_STD::cFormat(info->name, sizeof info->name, "%s", record->longName);
    info->text[0] = '\0';
    if (valueNames != nullptr) {
        // The offset from the minimum is rounded, so 2.6 above it shows row 3; offsets outside the
        // table leave the text empty.
        const float at = rounded(v - minimum);
        if (at >= 0 && at < static_cast<float>(valueNameRows))
            GS_STD::cFormat(info->text, sizeof info->text, "%s",
                            rowText(valueNames + static_cast<std::size_t>(at) * kValueNameBytes));
    } else if (kindOf(*record) == k_target) {
        // Target values are converted by the view manager's "generic" converter when it has one;
        // otherwise the text stays empty.
        if (GS_ValueToStringObject* generic = viewMan->findValueToStringObject("generic"))
            generic->valueToString(viewMan, record, &v, info->text, sizeof info->text);
    } else {
        // Plain integers show as whole numbers: 4.6 shows 5.
        GS_STD::cFormat(info->text, sizeof info->text, "%d", wholeOf(rounded(v)));
    }
    viewMan->setDisplayInfoState(0, true);
}

void GS_View_Display::timer()
{
    // Polls the meter parameter's current value; nothing is read while the Display is hidden or
    // the meter is not connected.
    GS_parameter* meter = ports[1].ParamInfo;
    if (meter == nullptr || !isVisible(true) || viewMan == nullptr) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    const void* current = editor != nullptr ? editor->getParameterValuePointer(meter->ParamID) : nullptr;
    if (current == nullptr) return;
    const float v = readFloat(current);
    // Redraws only on a change, so a steady meter costs no drawing.
    if (v == meterValue) return;
    meterValue = v;
    invalidate();
}

// --- mouse -----------------------------------------------------------------------------------------

float GS_View_Display::nextIteratedValue() const
{
    // Wraps past the maximum to the minimum: a range of 0 to 3 goes 2, 3, 0.
    const float next = value + 1;
    return next > maximum ? minimum : next;
}

bool GS_View_Display::mouseEnter(vec2*)
{
    GS_parameter* record = valueParameter();
    if (record == nullptr) return true;
    // A parameter flagged hidden refuses the hover, and the info display is not filled.
    if ((record->flags & kHiddenOnHover) != 0) return false;
    showValueInfo(value);
    return true;
}

bool GS_View_Display::mouseDown(vec2* where, std::uint32_t modifiers)
{
    GS_parameter* record = valueParameter();
    if (where == nullptr || record == nullptr || viewMan == nullptr) return false;
    // A parameter with an empty range cannot change, so the click is not taken.
    if (record->minValue == record->maxValue) return false;
    const std::int32_t kind = kindOf(*record);
    if (kind != k_int && kind != k_target) return false;
    const float span = maximum - minimum;

    // A control-click opens a menu. A target gets the modulation menu; other parameters get the
    // values (when iterating or when the span is below kContextMenuSpan) followed by the
    // parameter's entries.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        if (kind == k_target) {
            runModulationMenu(where);
            return false;
        }
        viewMan->beginMenu(this, where, 0);
        std::int32_t current = 0;
        // `current` is the checked entry, passed to runMenu so the menu opens at the value shown.
        if (iterate || span < kContextMenuSpan) {
            current = addValueMenuItems();
            viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        }
        if (sortMenuAlphabetically) viewMan->sortMenus();
        addParameterMenuItems(0);
        // A nonzero result from runMenu counts as handled.
        return viewMan->runMenu(current, 0) != 0;
    }
    // A plain click on a target starts a beam, which mouseDrag and mouseUp carry on.
    if (kind == k_target) {
        startBeam(*where);
        return true;
    }
    if (iterate) {
        setValueFromUser(nextIteratedValue());
        return true;
    }
    // Dragging is used when forced or, in auto mode, when the span is above kMenuSpan; otherwise
    // the click opens the value menu. The start point is kept for mouseDrag's distances.
    if (dragMode == kForceDrag || (dragMode == kDragAuto && span > kMenuSpan)) {
        pointer = *where;
        dragEngaged = true;
        return true;
    }
    viewMan->beginMenu(this, where, 0);
    const std::int32_t current = addValueMenuItems();
    if (sortMenuAlphabetically) viewMan->sortMenus();
    viewMan->runMenu(current, 0);
    return false;
}

void GS_View_Display::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // A beam takes every drag until mouseUp ends it.
    if (beamActive) {
        dragBeam(*where);
        return;
    }
    if (dragEngaged) {
        float dy = where->y - pointer.y;
        GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
        const float height = root != nullptr ? root->getBounds()->height : 0;
        // Without a root of some height the travel cannot be scaled: one step per pixel.
        if (normedMouseTravel != 0 && height > 0)
            dy = dy / (static_cast<float>(normedMouseTravel) / 100.0f * height) * (maximum - minimum);
        // Example: normedMouseTravel 50 on a root 800 high makes 400 pixels span the range, so
        // with a range of 10 a 40-pixel move is one step. A move under one step is not taken and
        // the pointer stays put, so small moves add up. NaN also fails this test.
        if (!(std::fabs(dy) >= 1)) return;
        pointer = *where;
        // Dragging down (y growing) lowers the value, and the result is clamped to the range.
        float v = value - dy;
        if (v < minimum) v = minimum;
        if (v > maximum) v = maximum;
        setValueFromUser(v);
        return;
    }
    // An iterating Display that is not dragging copies its value onto matching neighbours under
    // the pointer.
    if (iterate) paintNeighbour(*where);
}

void GS_View_Display::paintNeighbour(const vec2& at)
{
    // Only siblings under the same parent are painted, and they are found through that parent.
    auto* holder = dynamic_cast<GS_ViewControl*>(parent);
    GS_parameter* own = valueParameter();
    if (holder == nullptr || own == nullptr) return;
    vec2 point = at;
    GS_ViewControl* other = holder->getControlInPoint(&point, false, nullptr);
    // The control must be a sibling other than this one and must have at least one port.
    if (other == nullptr || other == this || other->parent != parent || other->getNumPorts() < 1) return;
    const GS_Rect* b = other->getBounds();
    // The neighbour must have the same size, and its port-0 parameter the same range and the same
    // first short-name character.
    if (b->width != bounds.width || b->height != bounds.height) return;
    const GS_parameter* theirs = other->getParamInfo(0);
    if (theirs == nullptr || theirs->minValue != own->minValue || theirs->maxValue != own->maxValue ||
        theirs->shortName[0] != own->shortName[0])
        return;
    float v = value;
    // The copy goes through the neighbour's own changeParameterValue.
    other->changeParameterValue(0, &v);
}

void GS_View_Display::mouseUp(vec2*, std::uint32_t)
{
    if (beamActive) endBeam();
}

void GS_View_Display::mouseDoubleClick(vec2*, std::uint32_t)
{
    GS_parameter* record = valueParameter();
    if (record == nullptr || kindOf(*record) != k_int) return;
    // A double-click acts only on integer parameters: an iterating Display steps once more, and a
    // dragging one returns to the rounded default.
    if (iterate) setValueFromUser(rounded(nextIteratedValue()));
    if (dragEngaged) setValueFromUser(rounded(defaultValue));
}

bool GS_View_Display::valueEnabledByMask(std::int32_t v) const
{
    const GS_parameter* record = valueParameter();
    // Without a mask, every value is enabled.
    if (record == nullptr || !record->sourceMaskSet) return true;
    // A mask covers values 0 to 127 in 32-bit words, so value 37 reads bit 5 of word 1.
    if (v < 0 || v > 127) return false;
    return (record->sourceMask[v >> 5] & (1u << (v & 31))) != 0;
}

void GS_View_Display::mouseWheel(std::int32_t steps, std::uint32_t)
{
    GS_parameter* record = valueParameter();
    if (record == nullptr || viewMan == nullptr) return;
    // One undo record covers a whole run of wheel steps. It is added at the first step, before the
    // checks below, and the group flag keeps later steps from adding more.
    if (!viewMan->isWheelUndoGroup()) {
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
        viewMan->setWheelUndoGroup(true);
    }
    if ((record->flags & kNoCheckMarks) != 0 || kindOf(*record) != k_int) return;
    // Only the sign of steps counts, so each event moves one value.
    const std::int32_t step = steps > 0 ? 1 : steps < 0 ? -1 : 0;
    if (step == 0) return;
    const std::int32_t lo = wholeOf(minimum);
    const std::int32_t hi = wholeOf(maximum);
    // Steps from the rounded value, so 3.4 going up becomes 4.
    std::int32_t next = wholeOf(rounded(value)) + step;
    if (record->sourceMaskSet) {
        // To the next enabled value in the wheel's direction; none before the end of the
        // range leaves the value as it is.
        while (!valueEnabledByMask(next)) {
            // With value 3, step +1, 4 disabled and 5 enabled, the loop lands on 5. Reaching
            // either end of the range on a disabled value leaves the value unchanged.
            if (next >= hi || next <= lo) return;
            next += step;
        }
    }
    // Clamping keeps a step without a mask inside the range ends.
    if (next < lo) next = lo;
    if (next > hi) next = hi;
    // Only an actual change is sent.
    if (static_cast<float>(next) != value) setValueFromUser(static_cast<float>(next));
}

// --- the beam --------------------------------------------------------------------------------------

void GS_View_Display::startBeam(const vec2& at)
{
    pointer = at;
    // The beam starts at the Display's centre.
    beamOrigin = {bounds.x + bounds.width * 0.5f, bounds.y + bounds.height * 0.5f};
    beamActive = true;
    // A target left from an earlier beam (perhaps of an editor since closed) is no target.
    beamTarget = nullptr;
    // The Display is top-level for as long as the beam lasts; endBeam undoes this.
    viewMan->setTopLevelControl(this, true, false);
    // The first area includes the Display's own bounds.
    updateBeamRect(true);
    viewMan->invalidateRect(&beamRect);
}

void GS_View_Display::updateBeamRect(bool start)
{
    // The area is the box between origin and pointer grown by 3, plus a 32-pixel square around the
    // cursor and the target's bounds grown by 3. A start replaces beamRect; otherwise the area is
    // added to it.
    const float left = std::fmin(pointer.x, beamOrigin.x);
    const float top = std::fmin(pointer.y, beamOrigin.y);
    GS_Rect area = grown({left, top, std::fabs(pointer.x - beamOrigin.x), std::fabs(pointer.y - beamOrigin.y)}, 3);
    if (start) area = unionOf(area, bounds);
    area = unionOf(area, {pointer.x - 16, pointer.y - 16, 32, 32});
    if (beamTarget != nullptr) area = unionOf(area, grown(*beamTarget->getBounds(), 3));
    beamRect = start ? area : unionOf(beamRect, area);
}

void GS_View_Display::dragBeam(const vec2& at)
{
    if (viewMan == nullptr) return;
    // hideOverlayPanes is called with true on each drag step and with false in endBeam, both
    // sharing overlayState.
    hideOverlayPanes(overlayState, true, viewMan);
    // The old beam's area is taken before the pointer moves and the new one is added after, so one
    // invalidation erases the old beam and draws the new one.
    updateBeamRect(true);
    pointer = at;
    // The target is found again on every step; only a control under the pointer that answers one
    // of the queries below keeps it.
    beamTarget = nullptr;
    GS_parameter* own = valueParameter();
    GS_ViewControl* root = viewMan->getRootControl();
    vec2 point = at;
    GS_ViewControl* under = root != nullptr ? root->getControlInPoint(&point, false, nullptr) : nullptr;
    if (under != nullptr && under != this) {
        // A control is accepted if it offers a modulation target flagged kModTarget, a source
        // select of kind 1, or a kind-4 source select that takes this Display's own parameter.
        const GS_parameter* target = under->getModTargetParameter(1, nullptr, nullptr);
        if ((target != nullptr && (target->flags & kModTarget) != 0) ||
            under->getModSourceSelectParameter(1, nullptr, nullptr) != nullptr ||
            under->getModSourceSelectParameter(4, nullptr, own) != nullptr)
            beamTarget = under;
    }
    updateBeamRect(false);
    viewMan->invalidateRect(&beamRect);
}

void GS_View_Display::endBeam()
{
    if (viewMan == nullptr) return;
    hideOverlayPanes(overlayState, false, viewMan);
    // The last beam area is taken while the beam is still active, so that it can be erased.
    updateBeamRect(true);
    beamActive = false;
    viewMan->setTopLevelControl(this, false, false);
    viewMan->invalidateRect(&beamRect);
    // The shared target is cleared before it is used, so no later drag sees it.
    GS_ViewControl* target = beamTarget;
    beamTarget = nullptr;
    if (target == nullptr) return;
    GS_parameter* own = valueParameter();
    // A control that offers a target parameter gives its ParamID as this Display's new value, but
    // only when the parameter is flagged kModTarget and differs from the current value. Such a
    // control never falls through to the source select below.
    if (const GS_parameter* chosen = target->getModTargetParameter(1, nullptr, nullptr)) {
        if ((chosen->flags & kModTarget) != 0 && static_cast<float>(chosen->ParamID) != value)
            setValueFromUser(static_cast<float>(chosen->ParamID));
    } else if (target->getModSourceSelectParameter(4, nullptr, own) != nullptr) {
        // The kind-4 source select takes this Display's parameter as its source.
        target->assignModSource(4, nullptr, own);
    }
}

void GS_View_Display::getRect(GS_Rect* out)
{
    // Reports the beam area, not the Display's bounds.
    if (out != nullptr) *out = beamRect;
}

void GS_View_Display::drawOnTop(GS_Context* context, const GS_Rect&)
{
    if (context == nullptr || viewMan == nullptr || !beamActive) return;
    // Beam colours are looked up by name. Without "ModMatrixBeamOut", the text colour is what the
    // target frame uses when "ModMatrixBeamOver" is missing.
    GS_Colour* over = viewMan->findColour("ModMatrixBeamOver");
    GS_Colour* out = viewMan->findColour("ModMatrixBeamOut");
    if (out != nullptr) context->setColour(out);
    else if (colours[kDisplayTextColour] != nullptr) context->setColour(colours[kDisplayTextColour]);
    // The target gets a focus frame, drawn in "ModMatrixBeamOver" when that colour exists.
    if (beamTarget != nullptr) {
        if (over != nullptr) context->setColour(over);
        beamTarget->drawFocusFrame(context, false, nullptr, nullptr);
    }
    drawBeam(context, pointer, beamOrigin);
    drawBeamCursor(context, pointer);
}

void GS_View_Display::drawBeam(GS_Context* context, const vec2& to, const vec2& from)
{
    GS_Colour* out = viewMan != nullptr ? viewMan->findColour("ModMatrixBeamOut") : nullptr;
    if (out != nullptr) context->setColour(out);
    else context->setColourPacked(kBeamColour);
    // A 3-pixel line with a 1-pixel highlight drawn over it.
    context->drawLine(to, from, 3);
    context->setColourPacked(kBeamHighlight);
    context->drawLine(to, from, 1);
}

void GS_View_Display::drawBeamCursor(GS_Context* context, const vec2& at)
{
    // Four ticks run from 5 to 15 pixels out from the pointer, one in each direction, around a
    // circle of 10. They are drawn wide in the beam colour, then thin in the highlight.
    static constexpr vec2 kTicks[4][2] = {
        {{0, -5}, {0, -15}}, {{5, 0}, {15, 0}}, {{0, 5}, {0, 15}}, {{-5, 0}, {-15, 0}}};
    auto cursor = [&](float width) {
        for (const auto& tick : kTicks) context->drawLine(at + tick[0], at + tick[1], width);
        context->strokeCircle(at, 10, width);
    };
    GS_Colour* out = viewMan != nullptr ? viewMan->findColour("ModMatrixBeamOut") : nullptr;
    if (out != nullptr) context->setColour(out);
    else context->setColourPacked(kBeamColour);
    cursor(3);
    context->setColourPacked(kBeamHighlight);
    cursor(1);
}

// --- menus -----------------------------------------------------------------------------------------

std::int32_t GS_View_Display::addValueMenuItems()
{
    GS_parameter* record = valueParameter();
    if (record == nullptr || valueNames == nullptr || viewMan == nullptr) return 0;
    // The no-check-marks flag leaves every entry unchecked.
    const bool checkMarks = (record->flags & kNoCheckMarks) == 0;
    const std::int32_t lo = wholeOf(record->minValue);
    const std::int32_t hi = wholeOf(record->maxValue);
    const float shown = rounded(value);
    std::int32_t checkedEntry = 0;
    // One entry per whole value from the record's minimum to its maximum; upside down lists the
    // maximum first.
    for (std::int32_t k = 0; k <= hi - lo; ++k) {
        const std::int32_t v = valueMenuUpsideDown ? hi - k : lo + k;
        const std::int32_t row = v - lo;
        // The table was sized by the same range; a row beyond it has no name to show.
        if (row >= valueNameRows) continue;
        const char* name = valueNames + static_cast<std::size_t>(row) * kValueNameBytes;
        // Rows named "#hidden" and values the source mask disables are left out.
        if (std::strncmp(name, "#hidden", kValueNameBytes) == 0 || !valueEnabledByMask(v)) continue;
        const bool checked = checkMarks && static_cast<float>(v) == shown;
        // The id's argument is the row, the offset from the minimum; handleMenuCommand adds the
        // minimum back.
        const std::int32_t entry = viewMan->addMenuItem(0, GS_MenuItemId::of(row, kChooseValue), name, nullptr,
                                                        GS_Menu::checkableFlags(checked), nullptr);
        if (checked) checkedEntry = entry;
    }
    // The menu entry of the checked value, or 0 when none is checked.
    return checkedEntry;
}

bool GS_View_Display::isModMatrixTarget()
{
    GS_parameter* record = valueParameter();
    if (record == nullptr) return false;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    const GS_parameterModuleInfo* module = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr;
    const char first = module != nullptr ? module->shortID[0] : '\0';
    // A matrix target needs one of the kMatrixSlot flag bits and a module whose short id begins
    // with 'M' or 'X'.
    if ((record->flags & kMatrixSlot) != 0 && (first == 'M' || first == 'X')) return true;
    GS_STD::printf("Not a Modmatrix target %s", record->longName);
    return false;
}


// Adds a submenu for each integer slot parameter without a connection, titled by slotMenuTitle and
// listing its values with the current one checked. Returns true when any submenu was added.
bool GS_View_Display::addModSlotMenus()
{
    if (!isModMatrixTarget()) return false;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (editor == nullptr) return false;
    bool added = false;
    std::int32_t used = 0;
    forEachSlotParameter(editor, valueParameter(), [&](GS_parameter* p) {
        // Returning true skips this parameter but keeps the walk going.
        if (kindOf(*p) != k_int || editor->getFirstConnection(p->ParamID)) return true;
        const std::int32_t lo = wholeOf(p->minValue);
        const std::int32_t hi = wholeOf(p->maxValue);
        const float current = rounded(editor->getParameterValue(p->ParamID, false));
        const std::int32_t menu = viewMan->addSubMenu(0, slotMenuTitle(p->longName), nullptr, false);
        added = true;
        for (std::int32_t k = 0; k <= hi - lo; ++k) {
            // When the shared text buffers are all used, returning false ends the whole walk and
            // leaves later slots out.
            if (used == kSlotTextCount) return false;
            char* text = slotTexts[used++];
            const float v = static_cast<float>(lo + k);
            editor->getParameterValueText(p->ParamID, &v, text, kValueNameBytes);
            // Argument k is the value's offset from the slot's minimum, and userData is the slot
            // parameter, which handleMenuCommand sets instead of this Display's parameter.
            viewMan->addMenuItem(menu, GS_MenuItemId::of(k, kChooseValue), text, nullptr,
                                 GS_Menu::checkableFlags(current == v), p);
        }
        return true;
    });
    return added;
}

void GS_View_Display::resetModSlotParameters()
{
    if (!isModMatrixTarget()) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (editor == nullptr) return;
    // Every integer slot parameter returns to its default through the editor.
    forEachSlotParameter(editor, valueParameter(), [&](GS_parameter* p) {
        if (kindOf(*p) != k_int) return true;
        const float reset = p->defaultValue;
        GS_STD::printf("InfoDisplay defaults alien parameter value %d for %s", wholeOf(reset), p->longName);
        editor->view_setParameter(p->ParamID, &reset);
        return true;
    });
    invalidate();
}

void GS_View_Display::runModulationMenu(vec2* where)
{
    GS_parameter* record = valueParameter();
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (record == nullptr || editor == nullptr) return;
    const std::int32_t modules = editor->getNumModules();
    std::int32_t groups = -1;
    // `groups` bounds the group loop further down.
    for (std::int32_t m = 0; m < modules; ++m)
        if (const GS_parameterModuleInfo* module = editor->getModuleInfo(m))
            if (static_cast<std::int32_t>(module->group & 0xFF) > groups) ++groups;

    viewMan->beginMenu(this, where, 0);
    // Slot submenus come first, followed by a separator only when one was added.
    if ((record->flags & kMatrixSlot) != 0 && addModSlotMenus())
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);

    const float shown = rounded(value);
    std::int32_t recentMenu = -1;
    // Recent parameters that are float modulation targets go into an "Assign Recent" submenu,
    // created at the first such parameter. Each entry carries the ParamID, so choosing it makes
    // that the value.
    for (std::int32_t k = 0; k < kRecentCount; ++k) {
        GS_parameter* p = viewMan->getRecentParameter(k);
        if (p == nullptr || kindOf(*p) != k_float || (p->flags & kModTarget) == 0) continue;
        if (recentMenu < 0) recentMenu = viewMan->addSubMenu(0, "Assign Recent", nullptr, false);
        // Each recent slot writes its own buffer, because the menu keeps the pointers.
        GS_STD::cFormat(recentTexts[k], sizeof recentTexts[k], "%s: %s", moduleName(editor, p), p->longName);
        viewMan->addMenuItem(recentMenu, GS_MenuItemId::of(p->ParamID, kChooseValue), recentTexts[k], nullptr,
                             GS_Menu::checkableFlags(static_cast<float>(p->ParamID) == shown), nullptr);
    }

    // A value of -1 means nothing is assigned, and that entry is checked. Otherwise the same id
    // offers to unassign and names the current target.
    if (shown == -1) {
        viewMan->addMenuItem(0, kNoneChosenId, "not assigned", nullptr, GS_Menu::checkableFlags(true), nullptr);
    } else {
        const GS_parameter* assigned = editor->getParamInfo(wholeOf(shown), false);
        GS_STD::cFormat(unassignText, sizeof unassignText, "unassign %s: %s", moduleName(editor, assigned),
                        assigned != nullptr ? assigned->longName : "");
        viewMan->addMenuItem(0, kNoneChosenId, unassignText, nullptr, GS_Menu::kCheckableFlag, nullptr);
    }

    const std::int32_t count = editor->getNumParameters();
    // One pass over all parameters is made per group. Float kModTarget parameters not excluded
    // from this menu are grouped by module into submenus.
    for (std::int32_t group = 0; group <= groups; ++group) {
        std::int32_t previousModule = 0;
        std::int32_t menu = 0;
        bool offered = false;
        bool firstOfGroup = true;
        for (std::int32_t l = 0; l < count; ++l) {
            GS_parameter* p = editor->getParamInfo(l, false);
            if (p == nullptr || kindOf(*p) != k_float || (p->flags & kModTarget) == 0 ||
                (p->flags & kNotInModulationMenu) != 0)
                continue;
            // A module's submenu is created where its parameters begin, if its group word is
            // offered and names the current group. The first such module in a group gets a
            // separator before it.
            if (p->moduleID != previousModule) {
                previousModule = p->moduleID;
                const GS_parameterModuleInfo* module = editor->getModuleInfo(p->moduleID);
                const std::uint32_t word = module != nullptr ? static_cast<std::uint32_t>(module->group) : 0;
                offered = false;
                if ((word & kGroupOffered) != 0 && static_cast<std::int32_t>(word & 0xFF) == group) {
                    if (firstOfGroup) viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
                    firstOfGroup = false;
                    menu = viewMan->addSubMenu(0, module->displayName, nullptr, false);
                    // With kGroupEmpty, the submenu stays but gets no entries.
                    offered = (word & kGroupEmpty) == 0;
                }
            }
            // Parameters of modules not offered in this group are passed over; entries carry the
            // parameter index l as their argument.
            if (!offered) continue;
            viewMan->addMenuItem(menu, GS_MenuItemId::of(l, kChooseValue), p->longName, nullptr,
                                 GS_Menu::checkableFlags(static_cast<float>(l) == shown), nullptr);
        }
    }

    // Sorting happens before the separator and parameter entries are added, so those entries are
    // left out of the sort.
    if (sortMenuAlphabetically) viewMan->sortMenus();
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    addParameterMenuItems(0);
    viewMan->runMenu(0, 0);
}

bool GS_View_Display::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 means no entry was chosen, and the command counts as handled.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t command = item->id.command();
    const std::int32_t argument = item->id.argument();
    GS_parameter* record = valueParameter();
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;

    // Value choices from the main menu (menuValue 0).
    if (menuValue == 0 && command == kChooseValue && record != nullptr) {
        // An entry whose userData is another parameter comes from a slot submenu.
        if (item->userData != nullptr && item->userData != record) {
            // A slot submenu's entry: only the slot's own parameters can be its target.
            GS_parameter* target = nullptr;
            if (editor != nullptr)
                for (std::int32_t i = 1; i <= kSlotParameters && target == nullptr; ++i)
                    if (editor->getParamInfo(record->ParamID + i, false) == item->userData)
                        target = static_cast<GS_parameter*>(item->userData);
            GS_STD::printf("Display sets alien parameter!");
            if (target == nullptr || kindOf(*target) == k_complex) {
                GS_STD::printf("ALERT! InfoDisplay sets value for unknown parameter (nullptr or complex)");
            } else {
                // The id holds the offset from the slot's minimum: with minimum -2, argument 3
                // sets 1.
                const float v = static_cast<float>(argument) + target->minValue;
                GS_STD::printf("InfoDisplay sets alien parameter value %d for %s", wholeOf(v), target->longName);
                editor->view_setParameter(target->ParamID, &v);
            }
            invalidate();
            return true;
        }
        // For a target, the argument is the parameter index itself. For an integer, it is the row,
        // so the minimum is added: minimum 1 and row 2 give 3.
        float v = static_cast<float>(argument);
        // Choosing none (-1) or index 0 for a target also returns every slot parameter to its
        // default.
        if (kindOf(*record) == k_target && item->id.argument() <= 0) resetModSlotParameters();
        if (kindOf(*record) == k_int) v += minimum;
        v = rounded(v);
        // With the no-check-marks flag, even the current value is sent again.
        if (v != value || (record->flags & kNoCheckMarks) != 0) {
            GS_STD::printf("ParameterValueSet ( 0, &inValue ); %f", static_cast<double>(v));
            setValueFromUser(v);
        }
        // The raw argument, before the minimum is added, also selects the client pane's layer when
        // it names one.
        if (clientPane != nullptr && argument >= 0 && argument < clientPane->getNumLayers() &&
            argument != clientPane->getCurrentLayer())
            clientPane->setLayer(argument);
        return true;
    }
    // MIDI learn commands start or end learning for the value parameter, and then the base sees
    // the command too.
    if (menuValue == 0 && command == kOwnCommand) {
        if (record != nullptr && viewMan != nullptr) {
            if (argument == kMidiLearnArgument) viewMan->startMidiLearn(record->ParamID);
            if (argument == kMidiUnlearnArgument) viewMan->midiUnlearn(record->ParamID);
        }
        return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    }
    // Entries of the Display's own part of the edit menu.
    if (menuValue == kEditMenuValue) {
        if (command == kOwnCommand && argument == kIterateArgument) {
            iterate = !iterate;
            return true;
        }
        if (command == kOwnCommand && argument == kInvisibleDefaultArgument) {
            invisibleDefault = !invisibleDefault;
            invalidate();
            return true;
        }
        if (command == kOfferCommand) {
            // Only containers that answered message kOfferLayeredPanes offer themselves in this menu.
            clientPane = static_cast<GS_ViewControl*>(item->userData);
            invalidate();
            return true;
        }
    }
    return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_Display::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With a header, the menu is begun and run here; without one, the caller owns the menu and
    // only entries are added.
    if (withHeader) beginEditMenu(where);
    GS_FontControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    // The "Attach Pane" submenu's number and the current pane go out with kOfferLayeredPanes. A
    // pane chosen from that submenu returns as kOfferCommand with the pane in userData.
    sendToHost(kControlBit, GS_Message::kOfferLayeredPanes, panes, clientPane);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, ownCommand(kIterateArgument), "iterate", nullptr, GS_Menu::checkableFlags(iterate),
                         nullptr);
    viewMan->addMenuItem(0, ownCommand(kInvisibleDefaultArgument), "invisible Default", nullptr,
                         GS_Menu::checkableFlags(invisibleDefault), nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

void GS_View_Display::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Pointers to a departing control are dropped, whether it is the pane or the shared beam
    // target.
    if (message == GS_Message::kControlGone && sender != nullptr) {
        if (sender == static_cast<GS_Object*>(clientPane)) clientPane = nullptr;
        if (sender == static_cast<GS_Object*>(beamTarget)) beamTarget = nullptr;
    }
    GS_FontControl::receiveMessage(sender, message, argument, data);
}

// --- modulation queries ------------------------------------------------------------------------------

std::int32_t GS_View_Display::findValueIndex(std::int32_t kind, const char* name, const GS_parameter* source)
{
    // Answers with the value whose name matches, or kNoValue; without a name table, nothing
    // matches.
    GS_parameter* record = valueParameter();
    if (record == nullptr || valueNames == nullptr) return kNoValue;
    std::string wanted;
    // Kind 0 matches the given name, except on a source selector. Kind 4 matches "<module short
    // id>:<short name>" built from the source parameter.
    if (kind == 0 && name != nullptr) {
        if ((record->flags & kSourceSelector) != 0) return kNoValue;
        wanted = name;
    } else if (kind == 4 && source != nullptr) {
        GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
        const GS_parameterModuleInfo* module = editor != nullptr ? editor->getModuleInfo(source->moduleID) : nullptr;
        wanted = GS_STD::cFormat("%s:%s", module != nullptr ? rowText(module->shortID) : std::string(),
                                 std::string(source->shortName, strnlen(source->shortName, sizeof source->shortName)));
    } else {
        return kNoValue;
    }
    // The value is the row plus the whole minimum: minimum 1 and a match in row 2 give 3.
    for (std::int32_t row = 0; row < valueNameRows; ++row)
        if (rowText(valueNames + static_cast<std::size_t>(row) * kValueNameBytes) == wanted)
            return wholeOf(minimum) + row;
    return kNoValue;
}

GS_parameter* GS_View_Display::getModSourceSelectParameter(std::int32_t kind, const char* sourceName,
                                                           const GS_parameter* source)
{
    // The base is asked first. Otherwise this Display answers with its own parameter when one of
    // its rows names the source.
    if (GS_parameter* found = GS_FontControl::getModSourceSelectParameter(kind, sourceName, source)) return found;
    return findValueIndex(kind, sourceName, source) != kNoValue ? valueParameter() : nullptr;
}

void GS_View_Display::assignModSource(std::int32_t kind, const char* sourceName, const GS_parameter* source)
{
    // A matching row sets the value; otherwise the base makes the assignment.
    const std::int32_t found = findValueIndex(kind, sourceName, source);
    if (found == kNoValue) {
        GS_FontControl::assignModSource(kind, sourceName, source);
        return;
    }
    setValueFromUser(static_cast<float>(found));
}

GS_parameter* GS_View_Display::getModTargetParameter(std::int32_t kind, const char* sourceName,
                                                     const GS_parameter* source)
{
    // A plain kind-1 query with port 2 connected gets that parameter; another Display's dragBeam
    // and endBeam ask exactly this query.
    if (kind == 1 && sourceName == nullptr && source == nullptr && ports[2].ParamInfo != nullptr)
        return ports[2].ParamInfo;
    return GS_FontControl::getModTargetParameter(kind, sourceName, source);
}

// --- drawing -----------------------------------------------------------------------------------------

void GS_View_Display::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The comparison uses the rounded value, so 2.4 counts as a default of 2.
    const bool atDefault = rounded(value) == defaultValue;
    // An invisible default draws nothing at all, not even the background.
    if (invisibleDefault && atDefault) return;
    const GS_Rect rect = bounds;
    context->setFont(font);
    context->setFontSize(size);
    if (GS_Graphic* background = graphics[kDisplayBackground]) background->drawSimple(context, rect, 1);
    if (GS_Colour* fill = colours[kDisplayBackgroundColour]) {
        context->setColour(fill);
        context->fillRect(rect);
    }
    if (GS_Colour* border = colours[kDisplayBorderColour]) {
        context->setColour(border);
        // Inset by half a pixel so the 1-pixel border lies inside the rect.
        context->strokeRect({rect.x + 0.5f, rect.y + 0.5f, rect.width - 1, rect.height - 1}, 1);
    }
    if (GS_Graphic* shown = graphics[kDisplayValue]) {
        // A zero span makes no number: the graphic decides what a non-finite frame shows.
        float frame;
        // The value graphic gets a frame in 0..1. On/off feedback gives 0 at the default and 1
        // elsewhere, a meter gives its position in the meter range, and otherwise the value's
        // position is used: value 5 in 0 to 10 gives 0.5.
        if (onlyOnOffFeedback) frame = atDefault ? 0.0f : 1.0f;
        else if (ports[1].ParamInfo != nullptr) frame = (meterValue - meterMinimum) / (meterMaximum - meterMinimum);
        else frame = (value - minimum) / (maximum - minimum);
        shown->drawSimple(context, rect, frame);
        // A value graphic replaces the text.
        return;
    }
    // On/off feedback without a graphic shows no text.
    if (onlyOnOffFeedback) return;
    if (colours[kDisplayTextColour] != nullptr) context->setColour(colours[kDisplayTextColour]);
    else context->setColourPacked(GS_Colour::kOpaqueBlack);
    // The inactive colour overrides the text colour when the value equals inactiveValue.
    if (colours[kTextInactive] != nullptr && value == static_cast<float>(inactiveValue))
        context->setColour(colours[kTextInactive]);
    const GS_Rect textRect{rect.x, rect.y + verticalOffset, rect.width, rect.height};

    std::string text;
    GS_parameter* record = valueParameter();
    // The text is the value's name or, for a target, "none" at -1 or the module's short id with
    // the parameter's long name. A plain integer without names, or a missing name or module, draws
    // no text.
    if (valueNames != nullptr) {
        const char* name = valueNameOf(value);
        if (name == nullptr) return;
        text = rowText(name);
    } else if (record != nullptr && kindOf(*record) == k_target) {
        if (value == -1) {
            text = "none";
        } else {
            GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
            const GS_parameter* selected = editor != nullptr ? editor->getParamInfo(wholeOf(rounded(value)), false) : nullptr;
            const GS_parameterModuleInfo* module = selected != nullptr ? editor->getModuleInfo(selected->moduleID) : nullptr;
            if (module == nullptr) return;
            text = GS_STD::cFormat("%s: %s", rowText(module->shortID), selected->longName);
        }
    } else {
        return;
    }
    context->drawText(text.c_str(), textRect, horizontalAlignment, verticalAlignment);
}
