/*
 * Drives up to four engine parameters along each axis of an XY pad. A press captures every bound
 * port's current value, and each drag step adds the pointer's offset from the press, scaled per
 * axis by a step derived from the bound parameter's range, then sends the clamped results; the
 * mouse wheel moves only the Y ports. Double clicks reset the ports to their defaults or, in pan
 * width mode, toggle the width ports between their extremes. Drawing follows the display mode:
 * nothing, a pan/width band read from the live engine values, or a grab graphic with four quadrant
 * indicators lit by the strongest X and Y deflection. The edit menu switches modes, picks
 * formatters and binds the selection to an axis through a host query whose answers count only
 * while the static assign axis is set, and the mode, padding, line width and sensitivities
 * round-trip through the GUI script.
 */
#include "GS_View/Controls/pads/GS_View_MetaXY.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Each port accepts a float or an xy parameter; by their names ports 0 to 3 belong to X and 4 to 7
// to Y, the layout kPairOrder and the Y-port loops rely on.
constexpr std::int32_t kMetaValueKinds[] = {k_float, k_xy};
constexpr GS_ViewControl_PortDescriptor kMetaXYPorts[] = {
    {0, "MetaX Value1", 2, kMetaValueKinds}, {1, "MetaX Value2", 2, kMetaValueKinds},
    {2, "MetaX Value3", 2, kMetaValueKinds}, {3, "MetaX Value4", 2, kMetaValueKinds},
    {4, "MetaY Value1", 2, kMetaValueKinds}, {5, "MetaY Value2", 2, kMetaValueKinds},
    {6, "MetaY Value3", 2, kMetaValueKinds}, {7, "MetaY Value4", 2, kMetaValueKinds},
};
const FixedString32 kMetaXYColours[] = {"DisplayInfoColour"};
// The order of these names gives the graphic indices used by draw and mouseDown: background,
// active state, grab feedback, then the four quadrant indicators.
const FixedString32 kMetaXYGraphics[] = {"MetaXYBackground", "MetaXYActiveState", "MetaXYGrabFeedback",
                                         "MetaXYIndicator1", "MetaXYIndicator2",  "MetaXYIndicator3",
                                         "MetaXYIndicator4"};
enum MetaXYColour : std::int32_t { kDisplayInfoColour = 0 };

// Mouse down and the double click visit X and Y ports in pairs.
constexpr std::int32_t kPairOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
// The grab radius without a grab graphic, and the drag distance over which the handle fades.
constexpr float kDefaultGrabRadius = 30;
constexpr float kFadeDistance = 50;
// The pan-width fill of a plain colour.
constexpr float kPanFillAlpha = 0.4f;
// The editor menu's tag, the largest int32.
constexpr std::int32_t kEditMenuTag = 0x7FFFFFFF;

// The change per pixel of an axis for a parameter of range r: the last rule that matches wins
// in the list's order. X and Y differ only above 500.
float stepScaleFor(float r, bool y)
{
    // Worked: r = 2000 gives 10 for X (above 500) but 20 for Y (above 1500); r = 600 gives 10 for
    // X while Y falls through to 4; r = 50 gives 0.4 and r = 100 reaches the final 1.
    if (r > 10000) return 200;
    if (y) {
        if (r > 6400) return 100;
        if (r > 1500) return 20;
        if (r > 640) return 10;
    } else {
        if (r > 5000) return 100;
        if (r > 2500) return 50;
        if (r > 500) return 10;
    }
    if (r > 190) return 4;
    if (r > 130) return 2;
    // An empty or inverted range (r at most 0) lands here and gets 0.04.
    if (r < 8) return 0.04f;
    if (r < 16) return 0.2f;
    if (r < 75) return 0.4f;
    return 1;
}

}  // namespace

// Nonzero (1 for X, anything else Y) only while assignFromSelection's host query runs;
// receiveMessage takes assign answers only then, and being static it is shared by every pad.
std::int32_t GS_View_MetaXY::metaXYAssignAxis = 0;

GS_View_MetaXY::GS_View_MetaXY(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &GS_View_MetaXY::create;
    // The counts passed here, 8 ports, 1 colour and 7 graphics, match the lengths of the tables
    // above.
    initialize(0, 8, kMetaXYPorts, 0, nullptr, 1, kMetaXYColours, 7, kMetaXYGraphics, true);
}

GS_ViewControl* GS_View_MetaXY::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_MetaXY(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_MetaXY::getTypeName() { return "MetaXY"; }

std::int32_t GS_View_MetaXY::getProperties(GS_PropertyDescriptor* table)
{
    // A null table gets zero rows; otherwise exactly six rows are written, so the caller's table
    // needs room for six. The names sensitivityX/Y here differ from the script keys
    // controlSensitivityX/Y used by outputControl and setProperty.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kInteger, "displayMode", nullptr, &displayMode, 0, 3, 0, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "displayLineWidth", nullptr, &displayLineWidth, 0.1f, 5, 0.1f,
                           0.01f);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "displayPaddingSides", nullptr, &displayPaddingSides, 0, 50, 0,
                           0.1f);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "displayPaddingHigh", nullptr, &displayPaddingHigh, 0, 50, 0, 0.1f);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "sensitivityX", nullptr, &sensitivityX, 0.1f, 10, 1, 0.1f);
    table[5] = propertyRow(GS_PropertyKind::kFloat, "sensitivityY", nullptr, &sensitivityY, 0.1f, 10, 1, 0.1f);
    return 6;
}

// --- ports ----------------------------------------------------------------------------------------

void GS_View_MetaXY::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A parameter the port refuses must not change the pad's ranges.
    if (record != nullptr && i >= 0 && i < numPorts && portAccepts(i, *record)) {
        // Binding restarts the held value at 0 and takes the new range; the axis has one step
        // scale, set by whichever of its ports was bound last. Example: a 0..2000 parameter on a Y
        // port gives yStepScale 20.
        portValue[i] = 0;
        portMin[i] = record->minValue;
        portMax[i] = record->maxValue;
        (isYPort(i) ? yStepScale : xStepScale) = stepScaleFor(record->maxValue - record->minValue, isYPort(i));
    }
    // The base call runs for every request, including a null record, which is how
    // assignFromSelection unbinds ports.
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_MetaXY::setParameterValue(std::int32_t, const void*)
{
    // The value itself is unused; only pan width draws from the engine's live values, so only that
    // mode needs a repaint.
    if (displayMode == kPanWidth) invalidate();
}

float GS_View_MetaXY::positionOf(std::int32_t i)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    // Unbound ports and a missing editor read as 0, as does a parameter with no value pointer; the
    // live value goes through the port's curve so it is comparable with portValue.
    if (editor == nullptr || !bound(i)) return 0;
    const void* value = editor->getParameterValuePointer(ports[i].ParamInfo->ParamID);
    return applyParameterCurve(i, 1, value != nullptr ? readFloat(value) : 0.0f);
}

void GS_View_MetaXY::capture(std::int32_t i)
{
    // Unbound ports keep their old held value.
    if (bound(i)) portValue[i] = positionOf(i);
}

void GS_View_MetaXY::sendHeld(std::int32_t i, float v)
{
    // Clamping here keeps wheel steps, which their caller does not clamp, inside the port's range.
    v = std::max(std::min(v, portMax[i]), portMin[i]);
    changeParameterValue(i, &v);
}

void GS_View_MetaXY::showAxisValue(std::int32_t i, float v)
{
    // Every port of an axis is formatted by that axis's first port's formatter, so one formatter
    // choice covers all four ports of the axis.
    const std::int32_t formatterPort = isYPort(i) ? kFirstYPort : 0;
    GS_ValueToStringObject* formatter = ports[formatterPort].ValueToString;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (!bound(i) || formatter == nullptr || editor == nullptr) return;
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    if (info == nullptr) return;
    const GS_parameter* record = ports[i].ParamInfo;
    info->object = editor->getModuleInfo(record->moduleID);
    // The name is cut to fit the buffer with room left for its terminator.
    const std::size_t n = strnlen(record->longName, sizeof info->name - 1);
    std::memcpy(info->name, record->longName, n);
    info->name[n] = '\0';
    formatter->valueToString(viewMan, ports[i].ParamInfo, &v, info->text, sizeof info->text);
    viewMan->setDisplayInfoState(0, true);
}

// --- the mouse ------------------------------------------------------------------------------------

bool GS_View_MetaXY::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // In grab feedback mode only a press inside the grab circle starts a drag, though a press
    // outside is still reported as handled. Example: a 40-pixel-wide grab graphic gives radius 20,
    // so a press 25 pixels from the centre does nothing. The negated test also rejects a distance
    // that is not a number.
    if (displayMode == kGrabFeedback) {
        GS_Graphic* grab = graphics[kMetaXYGrabFeedback];
        const float radius = grab != nullptr ? grab->getWidth() / 2 : kDefaultGrabRadius;
        const vec2 c = centreOf(this);
        const float dx = where->x - c.x, dy = where->y - c.y;
        if (!(std::sqrt(dx * dx + dy * dy) <= radius)) return true;
    }
    dragging = true;
    pressPoint = mousePoint = *where;
    // Capturing every bound port now makes each later drag step an offset from these values rather
    // than an accumulation.
    for (const std::int32_t i : kPairOrder) capture(i);
    // The Command choice is taken only in no-display mode; other modes keep whatever
    // invertOddPorts held from an earlier press.
    if (displayMode == kNoDisplay) invertOddPorts = (modifiers & GS_Modifiers::kCommand) != 0 ? 1 : 0;
    fineDrag = (modifiers & GS_Modifiers::kShift) != 0 ? 1 : 0;
    invalidate();
    return true;
}

void GS_View_MetaXY::mouseDrag(vec2* where, std::uint32_t)
{
    // Outside grab feedback the drag runs even if no press set dragging.
    if (where == nullptr || (displayMode == kGrabFeedback && !dragging)) return;
    mousePoint = *where;
    float dx = where->x - pressPoint.x;
    // Screen y grows downward, so dy is reversed to make an upward drag positive.
    float dy = pressPoint.y - where->y;
    // Worked: xStepScale 10, sensitivityX 1 and the pointer 20 pixels right of the press give 20 ×
    // 0.5 × 10 = 100 normally and 20 × 0.1 = 2 with Shift; when fine, a step scale below 1 still
    // moves at least 0.01 per pixel.
    if (fineDrag != 0) {
        dx *= std::max(0.01f, xStepScale * 0.01f);
        dy *= std::max(0.01f, yStepScale * 0.01f);
    } else {
        dx *= 0.5f * xStepScale;
        dy *= 0.5f * yStepScale;
    }
    const float moveX = dx * sensitivityX, moveY = dy * sensitivityY;
    for (std::int32_t i = 0; i < kPortsPerAxis; ++i) {
        // With inversion on, the second and fourth port of each axis move the opposite way.
        const float b = (i % 2 == 1 && invertOddPorts == 1) ? -1.0f : 1.0f;
        if (bound(i)) {
            const float v = std::max(std::min(portValue[i] + moveX * b, portMax[i]), portMin[i]);
            sendHeld(i, v);
            showAxisValue(i, v);
        }
        const std::int32_t y = i + kFirstYPort;
        if (bound(y)) {
            const float v = std::max(std::min(portValue[y] + moveY * b, portMax[y]), portMin[y]);
            sendHeld(y, v);
            showAxisValue(y, v);
        }
    }
    invalidate();
}

void GS_View_MetaXY::mouseUp(vec2* where, std::uint32_t modifiers)
{
    // The release point is applied as a last drag step before the drag ends, so the final value
    // matches where the button came up.
    mouseDrag(where, modifiers);
    dragging = false;
    invalidate();
}

void GS_View_MetaXY::mouseDoubleClick(vec2*, std::uint32_t)
{
    // The lambda treats its argument as an engine value, converts it through the port's curve,
    // stores it as the held value and sends it.
    auto send = [this](std::int32_t i, float engineValue) {
        portValue[i] = applyParameterCurve(i, 1, engineValue);
        changeParameterValue(i, &portValue[i]);
    };
    if (displayMode == kNoDisplay || displayMode == kGrabFeedback) {
        for (const std::int32_t i : kPairOrder)
            if (bound(i)) send(i, ports[i].ParamInfo->defaultValue);
    } else if (displayMode == kPanWidth) {
        // Records whether any bound Y port's held value equals its parameter's maximum, which
        // decides the direction of the toggle below.
        bool oneAtMaximum = false;
        for (std::int32_t i = kFirstYPort; i < 8; ++i) {
            if (!bound(i)) continue;
            if (portValue[i] == ports[i].ParamInfo->maxValue) oneAtMaximum = true;
            send(i, portValue[i]);
        }
        // The width toggles between full and none while the pan returns to its default.
        for (const std::int32_t i : kPairOrder) {
            if (!bound(i)) continue;
            const GS_parameter& r = *ports[i].ParamInfo;
            // If any width port was at its maximum, every width port goes to its minimum,
            // otherwise to its maximum; X ports always return to their defaults.
            send(i, isYPort(i) ? (oneAtMaximum ? r.minValue : r.maxValue) : r.defaultValue);
        }
    }
    invalidate();
}

void GS_View_MetaXY::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    // Each notch moves by the Y step scale; Shift gives 1% of it but at least 0.01. Example:
    // yStepScale 20 and 3 notches give +60, or +0.6 with Shift.
    float step = yStepScale;
    if ((modifiers & GS_Modifiers::kShift) != 0) step = std::max(step * 0.01f, 0.01f);
    const float d = static_cast<float>(steps) * step;
    const bool opposite = (modifiers & GS_Modifiers::kCommand) != 0;
    for (std::int32_t i = kFirstYPort; i < 8; ++i) {
        if (!bound(i)) continue;
        // The live value is re-read first, so steps add to what the engine holds now; with Command
        // the second and fourth Y ports move the opposite way.
        capture(i);
        sendHeld(i, portValue[i] + (opposite && i % 2 == 1 ? -d : d));
    }
    invalidate();
}

void GS_View_MetaXY::timer()
{
    // Fades the centred grab graphic back in after a drag: draw zeroes grabFeedback while
    // dragging, and each tick afterwards sets it to at least 0.5 plus 0.08, giving 0.58, 0.66 …
    // 0.98 and then 1 on the seventh tick.
    if (displayMode != kGrabFeedback || grabFeedback >= 1 || dragging) return;
    grabFeedback = std::min(1.0f, std::max(0.5f, grabFeedback) + 0.08f);
    invalidate();
}

// --- assigning from the selection -----------------------------------------------------------------

void GS_View_MetaXY::assignFromSelection(std::int32_t axis)
{
    GS_STD::printf(axis == 1 ? "assign X from selection\n" : "assign Y from selection\n");
    const std::int32_t first = axis == 1 ? 0 : kFirstYPort;
    // All four ports of the axis are unbound first, so the answers refill it from its first port.
    for (std::int32_t i = first; i < first + kPortsPerAxis; ++i) connectParameterPort(i, nullptr);
    metaXYAssignAxis = axis;
    // Answers count only while metaXYAssignAxis is set, so only those arriving during this call
    // bind anything; it is cleared as soon as the query returns.
    sendToHost(0, GS_Message::kSelectionQuery, messageNumber(GS_Message::kAssignAnswer), this);
    metaXYAssignAxis = 0;
}

void GS_View_MetaXY::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Only answers carrying this view as data are taken, and only during an assignment.
    if (message == GS_Message::kAssignAnswer && data == this && metaXYAssignAxis != 0) {
        auto* from = dynamic_cast<GS_ViewControl*>(sender);
        GS_parameter* record =
            from != nullptr && from != this && from->getNumPorts() > 0 ? from->getParamInfo(0) : nullptr;
        if (record != nullptr) {
            const std::int32_t first = metaXYAssignAxis == 1 ? 0 : kFirstYPort;
            // Each answer fills the first unbound port of the axis, so up to four selected
            // controls bind in the order they answer and later ones are dropped.
            for (std::int32_t i = first; i < first + kPortsPerAxis; ++i) {
                if (bound(i)) continue;
                connectParameterPort(i, record);
                break;
            }
        }
    }
    // Every message, taken or not, also goes to the base class.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// --- menus ----------------------------------------------------------------------------------------

bool GS_View_MetaXY::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // Without a header the items are appended to a menu the caller is building; with one, this
    // method also runs the menu and returns its result as a flag.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t modes = viewMan->addSubMenu(0, "Display Mode", nullptr, false);
    const char* const kModes[3] = {"no display", "pan width", "grab feedback"};
    // The checked entry follows displayMode, whose values 0 to 2 match the order of these names.
    for (std::int32_t m = 0; m < 3; ++m)
        viewMan->addMenuItem(modes, menuCommand(kFirstModeItem + m, kOfferCommand), kModes[m], nullptr,
                             GS_Menu::checkableFlags(displayMode == m), nullptr);
    viewMan->addMenuItem(0, kAssignX, "Selection 2 X", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, kAssignY, "Selection 2 Y", nullptr, 0, nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    // The X formatter is stored on port 0 and the Y one on the first Y port, the two ports
    // showAxisValue reads.
    addValueToStringMenu(0, kFormatterX, "Value To String X", 0);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    addValueToStringMenu(0, kFormatterY, "Value To String Y", kFirstYPort);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_MetaXY::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A null item or index 0 is treated as handled without doing anything.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    const std::int32_t number = item->id.argument();
    if (menuValue == kEditMenuTag) {
        // Display-mode items carry arguments up to 5; only the three mode numbers change
        // displayMode, and the base class also sees the item.
        if (kind == kOfferCommand && item->id.argument() <= 5) {
            if (number >= kFirstModeItem && number < kFirstModeItem + 3) displayMode = number - kFirstModeItem;
            invalidate();
            return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
        }
        if (kind == kOfferCommand && item->userData != nullptr &&
            takeValueToStringChoice(*item, item->id.argument() < 10 ? 0 : kFirstYPort))
            return true;
        if (item->id == kAssignX || item->id == kAssignY) {
            // The item's argument is passed as the axis, which assignFromSelection reads as X for
            // 1 and Y for anything else.
            assignFromSelection(number);
            return true;
        }
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
    if (menuValue == 0) {
        // Learn and unlearn act on port 0's parameter only, and only when that port is bound.
        GS_View_Interface* editor = editorInterfaceOf(viewMan);
        if (bound(0) && editor != nullptr) {
            if (item->id == kLearn) viewMan->startMidiLearn(ports[0].ParamInfo->ParamID);
            else if (item->id == kUnlearn) viewMan->midiUnlearn(ports[0].ParamInfo->ParamID);
        }
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- GUI Script -----------------------------------------------------------------------------------

void GS_View_MetaXY::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    // In no-display mode none of these properties are written, not even the sensitivities, which
    // still scale dragging in that mode.
    if (file == nullptr || displayMode == kNoDisplay) return;
    const char* own = getName();
    putScriptText(file, propertyRecord(own, "displayMode", 0, GS_STD::cFormat("%d", displayMode)));
    const struct {
        const char* key;
        float value;
    } rows[] = {{"displayLineWidth", displayLineWidth},
                {"displayPaddingHigh", displayPaddingHigh},
                {"displayPaddingSides", displayPaddingSides},
                {"controlSensitivityX", sensitivityX},
                {"controlSensitivityY", sensitivityY}};
    for (const auto& row : rows)
        putScriptText(file, propertyRecord(own, row.key, 0, GS_STD::cFormat("%f", static_cast<double>(row.value))));
}

void GS_View_MetaXY::setProperty(const char* name, std::int32_t index, const char* value)
{
    if (name != nullptr && value != nullptr) {
        const struct {
            const char* key;
            float* member;
        } rows[] = {{"displayLineWidth", &displayLineWidth},
                    {"displayPaddingSides", &displayPaddingSides},
                    {"displayPaddingHigh", &displayPaddingHigh},
                    {"controlSensitivityX", &sensitivityX},
                    {"controlSensitivityY", &sensitivityY}};
        // The keys match those outputControl writes; a name that matches none leaves every member
        // unchanged, and the base class sees every property.
        if (std::strcmp(name, "displayMode") == 0) GS_STD::SScanf(value, "%d", &displayMode);
        for (const auto& row : rows)
            if (std::strcmp(name, row.key) == 0) GS_STD::SScanf(value, "%f", row.member);
    }
    GS_ViewControl::setProperty(name, index, value);
    invalidate();
}

// --- drawing --------------------------------------------------------------------------------------

void GS_View_MetaXY::panWidthEdges(float& left, float& right)
{
    // Pan comes from the last bound X port and width from the last bound Y port; with none bound
    // both stay 0.
    float pan = 0, width = 0;
    for (std::int32_t i = 0; i < kPortsPerAxis; ++i) {
        if (bound(i)) {
            const GS_parameter& r = *ports[i].ParamInfo;
            const float span = r.maxValue - r.minValue, c = positionOf(i);
            // A parameter with a negative minimum is taken as centred on zero, its value measured
            // against half the span for pan and against the whole span, halved, for width;
            // otherwise it is measured from its minimum.
            pan = r.minValue < 0 ? spanFraction(c, span / 2) : spanFraction(c - r.minValue, span);
        }
        const std::int32_t y = i + kFirstYPort;
        if (bound(y)) {
            const GS_parameter& r = *ports[y].ParamInfo;
            const float span = r.maxValue - r.minValue, c = positionOf(y);
            width = r.minValue < 0 ? spanFraction(c, span) / 2 : spanFraction(c - r.minValue, span);
        }
    }
    // Width is cut so the band never passes -1 or 1: pan 0.5 and width 0.8 give wd 0.5, and the
    // edges then map from -1..1 to shares 0.5 and 1.0 of the scale.
    const float wd = std::min(1 - std::fabs(pan), width);
    left = std::max(-1.0f, pan - wd) / 2 + 0.5f;
    right = std::min(1.0f, pan + wd) / 2 + 0.5f;
}

float GS_View_MetaXY::signedShare(std::int32_t i)
{
    const GS_parameter& r = *ports[i].ParamInfo;
    // A parameter of no range sits at the centre.
    const float span = r.maxValue - r.minValue;
    // Maps the position to -1..1: three quarters of the way up gives 0.5, the minimum gives -1.
    return span > 0 ? 2 * (spanFraction(positionOf(i) - r.minValue, span) - 0.5f) : 0.0f;
}

void GS_View_MetaXY::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    if (GS_Graphic* background = graphics[kMetaXYBackground]) background->drawSimple(context, bounds, 1);
    // The active-state graphic overlays the background only during a drag.
    if (dragging)
        if (GS_Graphic* active = graphics[kMetaXYActiveState]) active->drawSimple(context, bounds, 1);
    if (displayMode == kPanWidth) {
        float left = 0, right = 0;
        panWidthEdges(left, right);
        const float lw = displayLineWidth, sides = displayPaddingSides, high = displayPaddingHigh;
        GS_Colour* colour = colours[kDisplayInfoColour];
        if (colour != nullptr) context->setColour(colour);
        // Example: x 0, width 200, side padding 10 and line width 2 put share 0.5 at 100, while
        // share 0 at 10 is pulled to 11 so the whole stroke stays inside the padding.
        auto edgeAt = [&](float share) {
            const float e = x + sides + (w - 2 * sides) * share;
            return std::max(std::min(e, x + w - sides - lw / 2), x + sides + lw / 2);
        };
        const float xL = edgeAt(left), xR = edgeAt(right);
        context->drawLine({xL, y + high}, {xL, y + h - high}, lw);
        // When both edges fall within a line width of each other only one line is drawn.
        if (std::fabs(xR - xL) > lw) context->drawLine({xR, y + high}, {xR, y + h - high}, lw);
        if (colour != nullptr) {
            // A gradient with two or more stops is sampled at the band's width, so wider bands
            // take a different colour; a plain colour fills at kPanFillAlpha. Without a colour the
            // lines use the context's current colour and no fill is drawn.
            if (colour->isGradient() && colour->getNumStops() >= 2) {
                gradientFill.setFromGradientAt(colour, right - left);
                context->setColour(&gradientFill);
            } else {
                context->setColourRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(), kPanFillAlpha);
            }
            context->fillRect({xL, y + high, xR - xL, h - 2 * high});
        }
    } else if (displayMode == kGrabFeedback) {
        if (GS_Graphic* grab = graphics[kMetaXYGrabFeedback]) {
            const float gw = grab->getWidth();
            if (dragging) {
                const float dx = mousePoint.x - pressPoint.x, dy = mousePoint.y - pressPoint.y;
                // The grab graphic follows the pointer and fades linearly with distance from the
                // press: 25 pixels gives opacity 0.5, and 50 or more hides it.
                const float opacity = 1 - std::min(kFadeDistance, std::sqrt(dx * dx + dy * dy)) / kFadeDistance;
                if (opacity > 0)
                    grab->draw(context, {mousePoint.x - gw / 2, mousePoint.y - gw / 2, gw, gw}, 0, 0, 1, 0, opacity);
                // Zeroing here hides the centred graphic during the drag and lets timer fade it
                // back in after release.
                grabFeedback = 0;
            } else if (grabFeedback > 0) {
                grab->draw(context, {x + (w - gw) / 2, y + (h - gw) / 2, gw, gw}, 0, 0, 1, 0, grabFeedback);
            }
        }
        // Each axis is represented by its bound port of largest deflection, keeping that port's
        // sign.
        float shareX = 0, shareY = 0;
        for (std::int32_t i = 0; i < kPortsPerAxis; ++i) {
            if (bound(i))
                if (const float s = signedShare(i); std::fabs(s) > std::fabs(shareX)) shareX = s;
            if (bound(i + kFirstYPort))
                if (const float s = signedShare(i + kFirstYPort); std::fabs(s) > std::fabs(shareY)) shareY = s;
        }
        const GS_Rect quarters[4] = {{x, y, w / 2, h / 2},
                                     {x + w / 2, y, w / 2, h / 2},
                                     {x, y + h / 2, w / 2, h / 2},
                                     {x + w / 2, y + h / 2, w / 2, h / 2}};
        // Quarters are top-left, top-right, bottom-left, bottom-right. Example: shareX 0.5 and
        // shareY 0 light both right quarters at 0.5; shareX = shareY = 0.5 lights only the
        // top-right, at 1. Quarters of zero or negative opacity are skipped.
        const float opacities[4] = {std::min(1.0f, shareY - shareX), std::min(1.0f, shareY + shareX),
                                    std::min(1.0f, -shareY - shareX), std::min(1.0f, shareX - shareY)};
        for (std::int32_t q = 0; q < 4; ++q)
            if (GS_Graphic* indicator = graphics[kMetaXYIndicator1 + q]; indicator != nullptr && opacities[q] > 0)
                indicator->draw(context, quarters[q], 0, 0, 0, 0, opacities[q]);
    }
}
