/*
 * Knob that edits the "Value" parameter by vertical dragging and can, from a Command press, record
 * its drag into a series of other parameters instead. While recording, the state moves from kArmed
 * at mouseDown to kRecording at the first timer tick, and back to kOff at mouseUp. Each tick reads
 * the "RecStep" meter's engine value, advances to the next step and writes the recorded value to
 * the parameter at RecParam's id plus step × parameterOffset. The offset comes from the
 * "recParamOffset" script record or the "Rec Param Offset" submenu. A bound "Menu" parameter's
 * value names are shown in the first child control's label.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Rec_Knob.h"

#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr std::int32_t kRecKnobValueTypes[] = {k_float, k_xy};
constexpr GS_ViewControl_PortDescriptor kRecKnobPorts[] = {
    {0, "Value", 2, kRecKnobValueTypes},
    {1, "Menu", 1, GS_PortKinds::kInteger},
    {2, "RecParam", 2, kRecKnobValueTypes},
    {3, "RecStep", 1, GS_PortKinds::kMeter},
};
const FixedString32 kRecKnobGraphics[] = {"Rec_KnobBackground", "Rec_KnobForeGround"};
enum RecKnobGraphic { kRecKnobBackground, kForeGround };

// This bit of the record's flags selects the finer drag units; when it is clear and the range is
// at most 130, a pixel moves the value by half a unit of 1.
constexpr std::uint32_t kRangeIsContinuous = 0x1;

// The entries of the "Rec Param Offset" submenu; each item carries its entry as data.
constexpr std::int32_t kOffsetCount = 16;
// The menu items carry the addresses of these entries, and handleMenuCommand matches by address,
// so the table has to outlive every menu built from it.
constexpr std::int32_t kOffsetEntries[kOffsetCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

float clamp(float v, float lo, float hi)
{
    // `hi` is applied last, so it wins when lo > hi.
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

// Whether a plain float may be written to `record`: the value kinds, not meters or data blocks.
bool takesAValue(const GS_parameter& record)
{
    return record.type == k_int || record.type == k_float || record.type == k_xy;
}

}  // namespace

GS_View_Rec_Knob::GS_View_Rec_Knob(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("Rec_Knob");
    factory = &GS_View_Rec_Knob::create;
    initialize(0, 4, kRecKnobPorts, 0, nullptr, 0, nullptr, 2, kRecKnobGraphics, true);
}

GS_View_Rec_Knob::~GS_View_Rec_Knob() = default;

GS_ViewControl* GS_View_Rec_Knob::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rectangle gives an empty one instead of being dereferenced.
    return new GS_View_Rec_Knob(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Rec_Knob::getTypeName() { return "Rec_Knob"; }

// --- GUI Script ---------------------------------------------------------------------------------

void GS_View_Rec_Knob::setProperty(const char* key, std::int32_t index, const char* text)
{
    if (key != nullptr && text != nullptr && std::strcmp(key, "recParamOffset") == 0) {
        std::int32_t offset = 0;
        // Text that does not scan as an integer leaves the offset unchanged; the record is still
        // passed on to the base class.
        if (GS_STD::SScanf(text, "%d", &offset) == 1) parameterOffset = offset;
    }
    GS_ViewControl::setProperty(key, index, text);
}

void GS_View_Rec_Knob::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    // The offset is written after the base records, so reading the script back restores it through
    // setProperty.
    const std::string record =
        propertyRecord(getName(), "recParamOffset", 0, GS_STD::cFormat("%d", parameterOffset));
    std::fwrite(record.data(), 1, record.size(), file);
}

// --- ports ----------------------------------------------------------------------------------------

void GS_View_Rec_Knob::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A parameter the port refuses must not change the knob's range or menu.
    if (record != nullptr && i >= 0 && i < numPorts && portAccepts(i, *record)) {
        if (i == kValuePort) {
            valueMin = record->minValue;
            valueMax = record->maxValue;
            valueDefault = record->defaultValue;
            const float r = valueMax - valueMin;
            // Wider ranges get larger steps, and narrow continuous ranges get finer ones. For
            // example, 0 .. 200 gives 4, a continuous 0 .. 1 gives 0.04 and a continuous 0 .. 127
            // gives 1.
            if (r > 190) dragUnit = 4;
            else if (r > 130) dragUnit = 2;
            else if ((record->flags & kRangeIsContinuous) == 0) dragUnit = 1;
            else if (r < 8) dragUnit = 0.04f;
            else if (r < 16) dragUnit = 0.2f;
            else if (r < 75) dragUnit = 0.4f;
            else dragUnit = 1;
        } else if (i == kMenuPort) {
            // A refused table leaves the knob without value names, as if none were "none".
            menuTexts.rebuild(viewMan, record);
            // menuMin is the row offset into the name table: the value minus menuMin is the row
            // read.
            menuMin = record->minValue;
            menuMax = record->maxValue;
            menuDefault = record->defaultValue;
        }
    }
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_Rec_Knob::setParameterValue(std::int32_t i, const void* v)
{
    if (v == nullptr) return;
    if (i == kValuePort) {
        value = readFloat(v);
        GS_ViewControl::setParameterValue(i, v);
    } else if (i == kMenuPort) {
        menuValue = readFloat(v);
        GS_ViewControl::setParameterValue(i, v);
        char entry[GS_ValueNameTable::kRowBytes + 1];
        const bool inside = menuTexts.copyRow(menuValue - menuMin, entry);
        // Only a row that exists and reads "none" clears menuHasValue; a value outside the table
        // still counts as having one.
        menuHasValue = !inside || std::strcmp(entry, "none") != 0;
        // The label changes only when a child exists and the row exists; "..." stands for "none".
        if (GS_ViewControl* child = firstChildControl(); child != nullptr && inside) {
            setLabelText(menuHasValue ? entry : "...");
            child->invalidate();
        }
    }
}

void GS_View_Rec_Knob::addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin)
{
    if (child == nullptr) return;
    GS_ViewControl::addChildControl(child, layerMask, offsetByOrigin);
    // A child added later is labelled straight away with the current value's name.
    if (menuTexts.exists()) {
        // The menu value's name is the label's text from now on, not the parameter's name.
        char entry[GS_ValueNameTable::kRowBytes + 1];
        const bool inside = menuTexts.copyRow(menuValue - menuMin, entry);
        showValueNameInChild(child, !inside || std::strcmp(entry, "none") != 0 ? entry : "...");
    }
}

// --- the mouse ------------------------------------------------------------------------------------

void GS_View_Rec_Knob::mouseDoubleClick(vec2*, std::uint32_t)
{
    float d = valueDefault;
    changeParameterValue(kValuePort, &d);
}

bool GS_View_Rec_Knob::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // A null point declines the press. Control without a bound "Menu" parameter also declines,
    // leaving the press to whatever handles it next.
    if (where == nullptr) return false;
    downPoint = *where;
    if ((modifiers & GS_Modifiers::kControl) != 0 && ports[kMenuPort].ParamInfo == nullptr) return false;
    if ((modifiers & GS_Modifiers::kCommand) != 0) {
        // Recording starts from 0, not from the knob's value.
        recordingState = kArmed;
        // These last values make the first recordValue differ from the previous one, unless it
        // records 1000 at step −1.
        lastRecordedValue = 1000;
        lastRecordedStep = -1;
        dragStartValue = 0;
        recordedValue = 0;
        fine = 0;
        invalidate();
        return true;
    }
    // Option resets to the default and declines the press, so no drag follows.
    if ((modifiers & GS_Modifiers::kOption) != 0) {
        float d = valueDefault;
        changeParameterValue(kValuePort, &d);
        return false;
    }
    fine = (modifiers & GS_Modifiers::kShift) != 0 ? 1 : 0;
    dragStartValue = value;
    float v = value;
    // The current value is sent once at the press, before any drag changes it.
    sendParameterValue(kValuePort, &v);
    return true;
}

void GS_View_Rec_Knob::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const float dy = downPoint.y - where->y;
    // Upward movement raises the value. For example, 40 px with dragUnit 1 adds 20, and with Shift
    // adds 0.4 whatever the unit is.
    const float change = fine != 0 ? dy * 0.01f : dy * 0.5f * dragUnit;
    float v = dragStartValue + change;
    // While armed or recording, the drag only sets the value to record, held to RecParam's range;
    // "Value" is left as it is.
    if (recordingState != kOff) {
        const GS_parameter* series = ports[kRecParamPort].ParamInfo;
        if (series == nullptr) return;
        recordedValue = clamp(v, series->minValue, series->maxValue);
        recordValue();
        return;
    }
    v = clamp(v, valueMin, valueMax);
    // Writing only on change avoids sending the same value on every mouse move.
    if (v != value) changeParameterValue(kValuePort, &v);
}

void GS_View_Rec_Knob::mouseUp(vec2* where, std::uint32_t modifiers)
{
    // The release point counts as a last drag, so the final position is applied or recorded before
    // recording stops.
    mouseDrag(where, modifiers);
    recordingState = kOff;
}

// --- recording --------------------------------------------------------------------------------------

void GS_View_Rec_Knob::timer()
{
    // Nothing is recorded while the knob is hidden or not armed. The first tick after arming
    // switches to kRecording, which lets recordValue write.
    if (recordingState == kOff || !isVisible(true)) return;
    recordingState = kRecording;
    const GS_parameter* position = ports[kRecStepPort].ParamInfo;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (position != nullptr && editor != nullptr) {
        if (const void* engine = editor->getParameterValuePointer(position->ParamID)) {
            // The step after the current one; past the last step the sequence starts again.
            const float next = readFloat(engine) + 1.0f;
            // For example, with a meter maximum of 15, a value of 15 wraps to the minimum, and 3.7
            // becomes step 4.
            const float step = next > position->maxValue ? position->minValue : std::trunc(next);
            // A position that is no whole number an int holds keeps the step it had.
            if (step >= -2147483648.0f && step < 2147483648.0f) recordStep = static_cast<std::int32_t>(step);
        }
    }
    recordValue();
}

void GS_View_Rec_Knob::recordValue()
{
    const GS_parameter* series = ports[kRecParamPort].ParamInfo;
    if (series == nullptr || recordingState < kRecording) return;
    // An unchanged step and value are not written again. The last values are stored before the
    // checks below, so a write refused for this step and value is not retried until one of them
    // changes.
    if (recordStep == lastRecordedStep && recordedValue == lastRecordedValue) return;
    lastRecordedStep = recordStep;
    lastRecordedValue = recordedValue;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr) return;
    // The sum is taken in 64 bits, so step × offset cannot overflow before the range test. For
    // example, id 100, step 3 and offset 4 give parameter 112.
    const std::int64_t n = static_cast<std::int64_t>(series->ParamID) +
                           static_cast<std::int64_t>(recordStep) * static_cast<std::int64_t>(parameterOffset);
    if (n < 0 || n >= editor->getNumParameters()) {
        GS_STD::printf("Rec_Knob %s: step %d at offset %d from parameter %d lies past the parameter list; not recorded",
                       name.c_str(), recordStep, parameterOffset, series->ParamID);
        return;
    }
    const GS_parameter* target = editor->getParamInfo(static_cast<std::int32_t>(n), false);
    if (target == nullptr || !takesAValue(*target)) {
        GS_STD::printf("Rec_Knob %s: parameter %d takes no value; not recorded", name.c_str(),
                       static_cast<std::int32_t>(n));
        return;
    }
    float v = recordedValue;
    editor->view_setParameter(static_cast<std::int32_t>(n), &v);
    invalidate();
}

// --- menus --------------------------------------------------------------------------------------------

bool GS_View_Rec_Knob::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    // The offset submenu follows a separator after the base control's items.
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t offsets = viewMan->addSubMenu(0, "Rec Param Offset", nullptr, false);
    for (std::int32_t k = 0; k < kOffsetCount; ++k) {
        static const char* const kTitles[kOffsetCount] = {"Param +1",  "Param +2",  "Param +3",  "Param +4",
                                                          "Param +5",  "Param +6",  "Param +7",  "Param +8",
                                                          "Param +9",  "Param +10", "Param +11", "Param +12",
                                                          "Param +13", "Param +14", "Param +15", "Param +16"};
        const std::int32_t* entry = &kOffsetEntries[k];
        // The entry equal to the current offset is shown checked.
        viewMan->addMenuItem(offsets, kOffsetItem, kTitles[k], nullptr,
                             GS_Menu::checkableFlags(*entry == parameterOffset),
                             const_cast<std::int32_t*>(entry));
    }
    // With a header the menu is run here, and the result reports whether an item was chosen;
    // without one the items are only appended to a menu built by the caller.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_Rec_Knob::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    if (index == 0 || item == nullptr) return true;
    if (menuValue == kEditMenuValue && item->id == kOffsetItem) {
        // Only an entry of the submenu's own table names an offset.
        for (const std::int32_t& entry : kOffsetEntries)
            if (item->userData == &entry) {
                parameterOffset = entry;
                return true;
            }
        // An offset item whose data matches no entry is still consumed and changes nothing.
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing ----------------------------------------------------------------------------------------

float GS_View_Rec_Knob::getDrawnValue() const
{
    const GS_parameter* series = ports[kRecParamPort].ParamInfo;
    // While armed or recording, the knob shows the value being recorded within RecParam's range,
    // not its own value.
    if (recordingState != kOff && series != nullptr)
        return frameValue((recordedValue - series->minValue) / (series->maxValue - series->minValue));
    return frameValue((value - valueMin) / (valueMax - valueMin));
}

void GS_View_Rec_Knob::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (GS_Graphic* background = graphics[kRecKnobBackground]) background->drawSimple(context, bounds, 1);
    // The foreground graphic is drawn for the current drawn value, while the background is always
    // drawn at 1.
    if (GS_Graphic* foreground = graphics[kForeGround]) foreground->drawSimple(context, bounds, getDrawnValue());
}
