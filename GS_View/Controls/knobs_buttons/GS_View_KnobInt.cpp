/*
 * Implements a rotary switch that shows the parameter on port 0 as whole steps. Connecting the
 * port takes its range, default and value names as integers. Engine updates are rounded into
 * currentStep, and the child label and the shared display info show that step's name. Drags, the
 * wheel, Option-click, double-click and a Control-click popup of all steps each hand a new value
 * to changeParameterValue, which also refreshes the display info when a parameter is connected.
 * Drawing turns the step into a frame value between angleValue1 and angleValueN percent, and port
 * 1 can supply a modulation-target parameter.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_KnobInt.h"

#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Port 0 takes parameter types 0 and 2; connectParameterPort checks a record's type against this
// list before taking its range.
constexpr std::int32_t kKnobIntValueTypes[] = {0, 2};
constexpr std::int32_t kTargetTypes[] = {1, 0};
constexpr GS_ViewControl_PortDescriptor kKnobIntPorts[] = {
    {0, "Knob Value", 2, kKnobIntValueTypes},
    {1, "Mod Target", 2, kTargetTypes},
};
// The order gives graphics[0], [1] and [2] as draw uses them: background, foreground, pointer.
const FixedString32 kKnobIntGraphics[] = {"KnobBackground", "KnobForeGround", "KnobForePointer"};

// The command of each popup value item; the item's argument holds the step's offset from the
// parameter's minimum.
constexpr std::int32_t kChooseValueCommand = 23;
// Parameters with this flag take a chosen value even when it is the current one.
constexpr std::uint32_t kTakesRepeatedChoice = 0x80000000u;

// x cut to a whole number inside 32 bits; not a number gives 0. Ranges and values come from
// the instance, which outside input may shape, so no conversion may overflow.
std::int32_t toStep(float x)
{
    // A NaN is the only value that differs from itself.
    if (!(x == x)) return 0;
    constexpr float kLargest = 2147483520.0f;  // the largest float below 2^31
    // Clamped first, then cut toward zero: 3.7 gives 3, -3.7 gives -3, 1e10 gives 2147483520.
    return static_cast<std::int32_t>(std::trunc(std::clamp(x, -kLargest, kLargest)));
}

// A null record has no kind and gives false.
bool hasKind(const GS_parameter* record, std::int32_t kind) { return record != nullptr && kindOf(*record) == kind; }

}  // namespace

GS_View_KnobInt::GS_View_KnobInt(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Rotary Switch");
    factory = &GS_View_KnobInt::create;
    initialize(0, 2, kKnobIntPorts, 0, nullptr, 0, nullptr, 3, kKnobIntGraphics, false);
    wheelGesturesWanted = true;
}

GS_View_KnobInt::~GS_View_KnobInt() = default;

GS_ViewControl* GS_View_KnobInt::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_KnobInt(owner, *rect);
}

const char* GS_View_KnobInt::getTypeName() { return "Rotary Switch"; }

// --- properties ----------------------------------------------------------------------------------

std::int32_t GS_View_KnobInt::getProperties(GS_PropertyDescriptor* table)
{
    // Without a table there is nothing to fill, so no rows are reported.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kInteger, "foreGroundBlend", blendModeNames, &foreGroundBlend, 0, 12, 0, 1);
    table[1] = propertyRow(GS_PropertyKind::kInteger, "pointerBlend", blendModeNames, &pointerBlend, 0, 12, 0, 0.01f);
    table[2] = propertyRow(GS_PropertyKind::kInteger, "constSteps", nullptr, &constSteps, 0, 1, 1, 1);
    table[3] = propertyRow(GS_PropertyKind::kInteger, "stepSize", nullptr, &stepSize, 1, 400, 20, 1);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "angleValue1", nullptr, &angleValue1, 0, 100, 0, 0.5f);
    table[5] = propertyRow(GS_PropertyKind::kFloat, "angleValueN", nullptr, &angleValueN, 0, 100, 100, 0.5f);
    return 6;
}

void GS_View_KnobInt::setProperty(const char* key, std::int32_t index, const char* value)
{
    // Taken before the base call, so a refused value is put back to what it was before this call,
    // whatever the base stored.
    const std::int32_t stepSizeBefore = stepSize;
    const float angleBefore[2] = {angleValue1, angleValueN};
    GS_ViewControl::setProperty(key, index, value);
    if (key == nullptr || value == nullptr) return;
    if (std::strcmp(key, "constSteps") == 0) {
        std::int32_t on = 0;
        // When the text does not scan, `on` stays 0 and constSteps is switched off.
        GS_STD::SScanf(value, "%d", &on);
        constSteps = on;
    } else if (std::strcmp(key, "stepSize") == 0) {
        std::int32_t size = 0;
        // A text that does not scan leaves 0, which the check below refuses.
        GS_STD::SScanf(value, "%d", &size);
        // A drag divides by the step size: none below a pixel.
        if (size < 1) {
            GS_STD::printf("Rotary Switch %s: stepSize '%s' refused, keeping %d", name.c_str(), value,
                           stepSizeBefore);
            size = stepSizeBefore;
        }
        stepSize = size;
    } else if (std::strcmp(key, "angleValue1") == 0 || std::strcmp(key, "angleValueN") == 0) {
        // "angleValue" has ten letters, so character 10 is '1' or 'N' and tells the two keys
        // apart.
        const bool first = key[10] == '1';
        float v = 0;
        // A text that does not scan leaves 0, which is finite and is taken.
        GS_STD::SScanf(value, "%f", &v);
        if (!std::isfinite(v)) {
            GS_STD::printf("Rotary Switch %s: %s '%s' refused", name.c_str(), key, value);
            v = angleBefore[first ? 0 : 1];
        }
        (first ? angleValue1 : angleValueN) = v;
    }
}

void GS_View_KnobInt::outputControl(std::FILE* file)
{
    // The base writes its own records first; these four are appended after them, the angles with
    // two decimals.
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const std::string own = getName();
    std::string records;
    records += propertyRecord(own, "constSteps", 0, GS_STD::cFormat("%d", constSteps));
    records += propertyRecord(own, "stepSize", 0, GS_STD::cFormat("%d", stepSize));
    records += propertyRecord(own, "angleValue1", 0, GS_STD::cFormat("%.2f", static_cast<double>(angleValue1)));
    records += propertyRecord(own, "angleValueN", 0, GS_STD::cFormat("%.2f", static_cast<double>(angleValueN)));
    std::fwrite(records.data(), 1, records.size(), file);
}

// --- ports ------------------------------------------------------------------------------------------

void GS_View_KnobInt::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // Range and names come only from a kind-0 record; any other record still reaches the base
    // connect below.
    if (i == 0 && record != nullptr && hasKind(record, 0)) {
        // Only a parameter the port takes may change the range and the names.
        bool accepted = false;
        for (const std::int32_t type : kKnobIntValueTypes)
            if (type == record->type) accepted = true;
        if (accepted) {
            // Each bound is cut to a whole step, e.g. a minValue of -2.5 becomes -2.
            minimum = toStep(record->minValue);
            maximum = toStep(record->maxValue);
            defaultStep = toStep(record->defaultValue);
            valueTexts.rebuild(viewMan, record);
        }
    }
    GS_ViewControl::connectParameterPort(i, record);
    // The base names the label after the parameter; a label that shows steps goes on doing so.
    if (i == 0) showStepInLabel();
}

void GS_View_KnobInt::showStepInLabel()
{
    // Only a label marked by addChildControl as the first child takes the step name here.
    if (!labelShowsStep) return;
    char text[GS_ValueNameTable::kRowBytes + 1];
    currentStepName(text);
    setLabelText(text);
}

bool GS_View_KnobInt::currentStepName(char (&out)[GS_ValueNameTable::kRowBytes + 1]) const
{
    const GS_parameter* record = ports[0].ParamInfo;
    const float minimumValue = record != nullptr ? record->minValue : static_cast<float>(minimum);
    // The row is the step's distance from the parameter's minimum, rounded: minValue 2 and step 5
    // give row 3. The connected minimum stands in when nothing is connected.
    return valueTexts.copyRow(std::floor(static_cast<float>(currentStep) - minimumValue + 0.5f), out);
}

void GS_View_KnobInt::setParameterValue(std::int32_t i, const void* value)
{
    if (i != 0 || value == nullptr) return;
    GS_ViewControl::setParameterValue(0, value);
    const GS_parameter* record = ports[0].ParamInfo;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (record == nullptr || editor == nullptr) return;
    // The value is read from the engine rather than from `value`, mapped with direction 1 and
    // rounded to the nearest step: 2.6 becomes 3.
    const void* engine = editor->getParameterValuePointer(record->ParamID);
    if (engine == nullptr) return;
    const std::int32_t step = toStep(std::floor(applyParameterCurve(0, 1, readFloat(engine)) + 0.5f));
    // An unchanged step leaves the label as it is.
    if (step == currentStep) return;
    currentStep = step;
    showStepInLabel();
}

void GS_View_KnobInt::changeParameterValue(std::int32_t i, const void* value)
{
    GS_ViewControl::changeParameterValue(i, value);
    if (ports[0].ParamInfo != nullptr) showStep();
}

void GS_View_KnobInt::showStep()
{
    GS_parameter* record = ports[0].ParamInfo;
    if (record == nullptr || viewMan == nullptr) return;
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    if (info == nullptr) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    info->object = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr;
    // The copy is bounded one byte short of the buffer so the terminator always fits.
    const std::size_t n = strnlen(record->longName, sizeof info->name - 1);
    std::memcpy(info->name, record->longName, n);
    info->name[n] = '\0';

    char text[GS_ValueNameTable::kRowBytes + 1];
    GS_ValueToStringObject* generic = nullptr;
    // The step's name wins; a modulation target without a name goes through the "generic"
    // formatter; anything else shows the bare number.
    if (currentStepName(text)) {
        GS_STD::sprintf(info->text, "%s", text);
    } else if (kindOf(*record) == k_target && (generic = viewMan->findValueToStringObject("generic")) != nullptr) {
        const float shown = static_cast<float>(currentStep);
        generic->valueToString(viewMan, record, &shown, info->text, sizeof info->text);
    } else {
        // Also a step outside the table of names: its number, never a row beyond the table.
        GS_STD::sprintf(info->text, "%d", currentStep);
    }
    viewMan->setDisplayInfoState(0, true);
}

GS_parameter* GS_View_KnobInt::getModTargetParameter(std::int32_t kind, const char* sourceName,
                                                     const GS_parameter* source)
{
    // A plain kind-1 request with no source named answers with port 1's parameter; every other
    // request goes to the base.
    if (kind == 1 && sourceName == nullptr && source == nullptr && ports[1].ParamInfo != nullptr)
        return ports[1].ParamInfo;
    return GS_ViewControl::getModTargetParameter(kind, sourceName, source);
}

// --- drawing ----------------------------------------------------------------------------------------

float GS_View_KnobInt::getFrameValue() const
{
    // The differences of two 32-bit steps need not fit 32 bits; they are taken in double and
    // always fit a float. The rest stays in float, where a too large result becomes infinity
    // (the multi-frame graphic shows its first frame for it) rather than an undefined cast.
    float r = static_cast<float>(static_cast<double>(maximum) - minimum);
    // A zero range would divide by zero; then i is also 0 and the frame is angleValue1 / 100.
    if (r == 0) r = 1;
    const auto i = static_cast<float>(static_cast<double>(currentStep) - minimum);
    // Example: range 0 to 4, step 1, angles 10 and 90 give 0.1 + 0.25 * 0.8 = 0.3.
    return angleValue1 / 100 + (i / r) * (angleValueN - angleValue1) / 100;
}

void GS_View_KnobInt::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float f = getFrameValue();
    // The background never follows the value; it is always drawn with frame value 1.
    if (GS_Graphic* background = graphics[0]) background->drawSimple(context, bounds, 1);
    drawGraphicBlended(context, foreGroundBlend, graphics[1], bounds, f);
    drawGraphicBlended(context, pointerBlend, graphics[2], bounds, f);
}

bool GS_View_KnobInt::isRound() { return true; }

bool GS_View_KnobInt::isMidiLearnable() { return true; }

// --- the mouse ---------------------------------------------------------------------------------------

float GS_View_KnobInt::limited(float v) const
{
    const auto lo = static_cast<float>(minimum);
    const auto hi = static_cast<float>(maximum);
    // The upper bound is applied last, so when minimum exceeds maximum every value comes out as
    // maximum.
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

std::int32_t GS_View_KnobInt::addValueMenuItems(std::int32_t menu)
{
    const GS_parameter* record = ports[0].ParamInfo;
    if (record == nullptr || viewMan == nullptr) return 0;
    // Parameters that take repeated choices show no check mark.
    const bool checkable = (record->flags & kTakesRepeatedChoice) == 0;
    const std::int32_t first = toStep(record->minValue);
    const std::int32_t last = toStep(record->maxValue);
    // Menus are offered for small ranges only; a larger one is never walked.
    if (static_cast<std::int64_t>(last) - first > kMaxMenuRange) return 0;
    std::int32_t checkedItem = 0;
    // A 64-bit counter lets the loop end even when last is the largest 32-bit value.
    for (std::int64_t v = first; v <= last; ++v) {
        const auto k = static_cast<std::int32_t>(v - first);
        char title[GS_ValueNameTable::kRowBytes + 1];
        if (!valueTexts.copyRow(static_cast<float>(v) - record->minValue, title))
            GS_STD::sprintf(title, "%d", static_cast<std::int32_t>(v));
        // Entries named "#hidden" get no item, but the later items keep their offsets.
        if (std::strcmp(title, "#hidden") == 0) continue;
        const bool checked = checkable && v == currentStep;
        const std::uint32_t flags = GS_Menu::kCopiedTitleFlag | GS_Menu::checkableFlags(checked);
        // The argument is k, the offset from first, which handleMenuCommand adds back to minValue.
        const GS_MenuItemId command = menuCommand(k, kChooseValueCommand);
        const std::int32_t item = viewMan->addMenuItem(menu, command, title, nullptr, flags, nullptr);
        if (checked) checkedItem = item;
    }
    // The item of the checked step is used to preselect it; 0 when no item is checked.
    return checkedItem;
}

bool GS_View_KnobInt::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // Control-click opens a popup: one item per step for small ranges, a separator, then the
    // parameter items.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        if (viewMan == nullptr) return false;
        viewMan->beginMenu(this, where, 0);
        std::int32_t preselected = 0;
        if (ports[0].ParamInfo != nullptr &&
            static_cast<std::int64_t>(maximum) - static_cast<std::int64_t>(minimum) <= kMaxMenuRange)
            preselected = addValueMenuItems(0);
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        addParameterMenuItems(0);
        // A nonzero result from runMenu means an item was chosen.
        return viewMan->runMenu(preselected, 0) != 0;
    }
    // The gesture's start point and step are the base of every later dragTo.
    downPoint = *where;
    lastDragPoint = *where;
    dragStartStep = currentStep;
    // Option-click resets to the default and returns false, so no drag follows.
    if ((modifiers & GS_Modifiers::kOption) != 0) {
        float v = applyParameterCurve(0, 1, static_cast<float>(defaultStep));
        changeParameterValue(0, &v);
        sendParameterValue(0, &v);
        return false;
    }
    // The current step is sent once through direction 0 before the drag begins; returning true
    // starts the drag.
    float v = applyParameterCurve(0, 0, static_cast<float>(currentStep));
    changeParameterValue(0, &v);
    sendParameterValue(0, &v);
    return true;
}

void GS_View_KnobInt::dragTo(const vec2& point)
{
    // A step size below a pixel (only the inspector can still set one) counts as a pixel.
    const float size = stepSize >= 1 ? static_cast<float>(stepSize) : 1.0f;
    float range = static_cast<float>(static_cast<double>(maximum) - minimum);
    if (range == 0) range = 1;
    // With stepSize 20 and a range of 10, constSteps gives 20 pixels per step; without it, 2
    // pixels per step, so 20 pixels cover the whole range.
    const float pixelsPerStep = constSteps != 0 ? size : size / range;
    // Dragging up (smaller y) raises the value. The result is clamped to the range but not rounded
    // here.
    float v = limited(static_cast<float>(dragStartStep) + (downPoint.y - point.y) / pixelsPerStep);
    changeParameterValue(0, &v);
}

void GS_View_KnobInt::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // Kept so a wheel turn during the drag can redo it from the same point.
    lastDragPoint = *where;
    dragTo(*where);
}

void GS_View_KnobInt::mouseUp(vec2*, std::uint32_t) {}

void GS_View_KnobInt::timer() {}

void GS_View_KnobInt::mouseWheel(std::int32_t steps, std::uint32_t)
{
    GS_STD::printf("Wheel: %d", steps);
    if (viewMan == nullptr) return;
    // Only the first wheel event of a group adds an undo record; later ones join it.
    if (GS_parameter* record = ports[0].ParamInfo; record != nullptr && !viewMan->isWheelUndoGroup()) {
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
        viewMan->setWheelUndoGroup(true);
    }
    // Only the sign counts: any turn moves one step, and 0 counts as down.
    const float d = steps > 0 ? 1.0f : -1.0f;
    // During a drag the wheel moves the drag's base step, so the drag keeps its offset from the
    // new base.
    if (mouseGestureOpen) {
        dragStartStep = toStep(limited(static_cast<float>(dragStartStep) + d));
        dragTo(lastDragPoint);
        return;
    }
    float v = limited(static_cast<float>(currentStep) + d);
    changeParameterValue(0, &v);
}

void GS_View_KnobInt::mouseDoubleClick(vec2*, std::uint32_t)
{
    // The reset to default is recorded for undo first, when a parameter is connected.
    GS_parameter* record = ports[0].ParamInfo;
    if (record != nullptr && viewMan != nullptr)
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
    float v = applyParameterCurve(0, 1, static_cast<float>(defaultStep));
    changeParameterValue(0, &v);
}

bool GS_View_KnobInt::mouseEnter(vec2*)
{
    const GS_parameter* record = ports[0].ParamInfo;
    if (record == nullptr) return true;
    // A hidden parameter refuses the hover; otherwise hovering shows the step in the display info.
    if ((record->flags & GS_ParamFlags::hidden) != 0) return false;
    showStep();
    return true;
}

// --- menus and messages --------------------------------------------------------------------------------

void GS_View_KnobInt::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kCandidateMenu) {
        // Candidate-menu requests are answered by offering this control in the control submenu,
        // and they do not reach the base.
        offerInControlSubmenu(*this, argument, data);
        return;
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

bool GS_View_KnobInt::buildEditMenu(vec2* where, bool withHeader)
{
    // Without a header the base builds the menu alone; with one, this control opens the menu, adds
    // the base items and runs it.
    if (!withHeader || viewMan == nullptr) return GS_ViewControl::buildEditMenu(where, false);
    beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    return viewMan->runMenu(0, 0) != 0;
}

bool GS_View_KnobInt::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A null item or index 0 is reported as handled and does nothing.
    if (index == 0 || item == nullptr) return true;
    if (menuValue != 0 || item->id.command() != kChooseValueCommand)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const GS_parameter* record = ports[0].ParamInfo;
    // The argument is the offset from minValue: minValue -2 and argument 3 give step 1.
    float v = static_cast<float>(item->id.argument());
    if (hasKind(record, 0)) v += record->minValue;
    v = std::floor(v + 0.5f);
    const bool repeatable = record != nullptr && (record->flags & kTakesRepeatedChoice) != 0;
    // Choosing the current step changes nothing unless the parameter takes repeated choices.
    if (v != static_cast<float>(currentStep) || repeatable) {
        GS_STD::printf("ParameterValueSet ( 0, &inValue ); %f", static_cast<double>(v));
        changeParameterValue(0, &v);
    }
    return true;
}

// --- children ------------------------------------------------------------------------------------------

void GS_View_KnobInt::addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin)
{
    if (child == nullptr) return;
    GS_ViewControl::addChildControl(child, layerMask, offsetByOrigin);
    // The child shows a name only when the value names exist; this child then drives the label
    // only if it is the first child.
    if (valueTexts.exists()) {
        // Outside the table of names the label shows nothing rather than a row beyond it.
        char text[GS_ValueNameTable::kRowBytes + 1];
        currentStepName(text);
        showValueNameInChild(child, text);
        labelShowsStep = child == firstChildControl();
    }
}
