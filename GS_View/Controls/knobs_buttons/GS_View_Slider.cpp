/*
 * A slider bound to an engine parameter on port 0, with an optional meter on port 1 and an
 * optional snap table, read from a byte record, on port 2. The shared state is `position`: the
 * engine sets it through setParameterValue, the meter can overwrite it through
 * takeFeedbackAsValue, and layout, drawing and the mouse read it. A mouse press picks one of
 * several paths (pop-up menu, iterative step, reset to default, jump, fine, relative or absolute
 * drag), and every one that sets a value ends in applyValue. applyValue clamps the value, picks a
 * layer of the attached panes and passes the value on to GS_View_ModClient. mouseDown rebuilds the
 * snap table before any drag uses it, and a preference can turn integer sliders into click-to-step
 * controls.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Slider.h"

#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// connectParameterPort accepts a record only when its type appears in its port's list, so the
// value port takes float, xy or int parameters.
constexpr std::int32_t kSliderValueTypes[] = {k_float, k_xy, k_int};
// The snap port takes only a complex record, which refreshSnapTable reads as raw bytes.
constexpr std::int32_t kSnapTypes[] = {k_complex};
constexpr GS_ViewControl_PortDescriptor kSliderPorts[] = {
    {0, "Slider Value", 3, kSliderValueTypes},
    {1, "Feedback", 1, GS_PortKinds::kMeter},
    {2, "Snapping", 1, kSnapTypes},
};
// These names index `colours` and `graphics` in order; graphic 2, the handle, is what layoutHandle
// sizes and the drag code measures.
const FixedString32 kSliderColours[] = {"Background", "Border", "Value"};
const FixedString32 kSliderGraphics[] = {"SliderBackground", "SliderValue", "SliderHandle"};
// The option order matches the `iterativeMode` numbers 0, 1 and 2 set in notifyPreferenceChanged.
const FixedString32 kIterativeModeOptions[] = {"Off", "Only Buttons", "All"};

constexpr std::int32_t kValuePort = 0;
constexpr std::int32_t kFeedbackPort = 1;
constexpr std::int32_t kSnapPort = 2;
// Snap entry k gets the own command k + 2 in the pop-up menu; handleMenuCommand subtracts this to
// get back to the table index.
constexpr std::int32_t kFirstSnapCommand = 2;
constexpr std::uint32_t kInsetFrameColour = 0xff880044u;
constexpr const char* kSliderMemoryTag = "GS_View/Controls/GS_View_Slider";

// Builds a property row with no description text.
void sliderPropertyRow(GS_PropertyDescriptor& r, GS_PropertyKind kind, const char* name, void* member, float minimum,
                       float maximum, float defaultValue, float step)
{
    r = propertyRow(kind, name, nullptr, member, minimum, maximum, defaultValue, step);
}

// 1, 2, 2.5, 5 times the powers of ten from 2 on: the smallest with accept(step), 0 when none
// below the float range.
template <class Accept>
float roundStep(Accept&& accept)
{
    static constexpr float kMantissas[] = {1.0f, 2.0f, 2.5f, 5.0f};
    // The limit below 1e30 stops the search before a step could overflow float, so the loop always
    // ends.
    for (float decade = 1.0f; std::isfinite(decade) && decade < 1e30f; decade *= 10.0f)
        for (float m : kMantissas) {
            const float step = m * decade;
            // Steps of 1 or less are skipped, so the first candidate is 2. Example: with accept(q)
            // = q >= 7, the candidates 2, 2.5 and 5 fail and 10 is returned.
            if (step > 1.0f && accept(step)) return step;
        }
    return 0.0f;
}

}  // namespace

GS_View_Slider::GS_View_Slider(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_View_ModClient(owner, rect), valueTexts(kSliderMemoryTag)
{
    setLabelName("Slider");
    factory = &GS_View_Slider::create;
    // Three ports, three colours and three graphics, matching the tables above.
    initialize(0, 3, kSliderPorts, 0, nullptr, 3, kSliderColours, 3, kSliderGraphics, false);
    // Asks for wheel gestures, so mouseWheel is called.
    wheelGesturesWanted = true;
}

GS_View_Slider::~GS_View_Slider() = default;

GS_ViewControl* GS_View_Slider::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Slider(owner, *rect); }

const char* GS_View_Slider::getTypeName() { return "Slider"; }

// Built once, on first use, as a function-local static. Because `r{}` zeroes every byte and
// strncpy copies at most size − 1 bytes, each string keeps its terminating zero.
const PreferenceRecord& GS_View_Slider::iterativeModePreference()
{
    static const PreferenceRecord record = [] {
        PreferenceRecord r{};
        std::strncpy(r.group, "Slider", sizeof r.group - 1);
        std::strncpy(r.key, "Iterative Mode", sizeof r.key - 1);
        std::strncpy(r.defaultValue, "Off", sizeof r.defaultValue - 1);
        r.id = 0;
        r.scope = 1;
        r.flag = 1;
        r.options = kIterativeModeOptions;
        r.optionCount = 3;
        return r;
    }();
    return record;
}

// --- properties ----------------------------------------------------------------------------------

std::int32_t GS_View_Slider::getProperties(GS_PropertyDescriptor* table)
{
    // Rows 4 to 10 are the slider's own, written after spotPropertyRows, which is why the count
    // returned is 11.
    if (table == nullptr) return 0;
    spotPropertyRows(table);
    sliderPropertyRow(table[4], GS_PropertyKind::kFloat, "leftInset", &leftInset, 0, 16, 0, 1);
    sliderPropertyRow(table[5], GS_PropertyKind::kFloat, "rightInset", &rightInset, 0, 16, 0, 1);
    sliderPropertyRow(table[6], GS_PropertyKind::kFloat, "topInset", &topInset, 0, 16, 0, 1);
    sliderPropertyRow(table[7], GS_PropertyKind::kFloat, "bottomInset", &bottomInset, 0, 16, 0, 1);
    sliderPropertyRow(table[8], GS_PropertyKind::kBool, "feedbackIsValue", &feedbackIsValue, 0, 1, 0, 1);
    sliderPropertyRow(table[9], GS_PropertyKind::kBool, "wantRTZ", &returnToDefault, 0, 1, 0, 1);
    sliderPropertyRow(table[10], GS_PropertyKind::kBool, "enableRelative", &relativeEnabled, 0, 1, 1, 1);
    return 11;
}

// Only "vertical" makes the slider vertical and only "upsideDown" reverses it; any other value
// sets the plain case. The base class also receives every key, including these three.
void GS_View_Slider::setProperty(const char* key, std::int32_t index, const char* value)
{
    if (key != nullptr && value != nullptr) {
        if (std::strcmp(key, "direction") == 0) {
            vertical = std::strcmp(value, "vertical") == 0;
        } else if (std::strcmp(key, "order") == 0) {
            upsideDown = std::strcmp(value, "upsideDown") == 0;
        } else if (std::strcmp(key, "clientpane") == 0) {
            if (GS_ViewControl* pane = LayerSelectionExtension::findScriptClient(viewMan, getName(), index, value))
                layerSelection.setClientPane(pane, index);
        }
    }
    GS_View_ModClient::setProperty(key, index, value);
}

// Writes the same "direction" and "order" keys that setProperty reads, so a reloaded script gets
// the orientation back. "order" is written only when it differs from the default.
void GS_View_Slider::outputControl(std::FILE* file)
{
    GS_View_ModClient::outputControl(file);
    if (file == nullptr) return;
    const std::string own = getName();
    std::string records = propertyRecord(own, "direction", 0, vertical ? "vertical" : "horizontal");
    if (upsideDown) records += propertyRecord(own, "order", 0, "upsideDown");
    std::fwrite(records.data(), 1, records.size(), file);
}

// Pane attachments are written after the base properties, under this control's name.
void GS_View_Slider::outputProperties(std::FILE* file)
{
    GS_View_ModClient::outputProperties(file);
    layerSelection.writeProperties(file, getName());
}

// The orientation is copied only when the target is itself a slider; anything else gets only the
// base settings.
void GS_View_Slider::copySettingsTo(GS_ViewControl* other)
{
    GS_View_ModClient::copySettingsTo(other);
    if (auto* copy = dynamic_cast<GS_View_Slider*>(other)) {
        copy->vertical = vertical;
        copy->upsideDown = upsideDown;
    }
}

// --- ports ------------------------------------------------------------------------------------------

void GS_View_Slider::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // The base class is still called for a rejected type or an out-of-range index.
    if (record != nullptr && i >= 0 && i < numPorts) {
        bool accepted = false;
        for (std::int32_t t = 0; t < ports[i].descriptor->numTypes; ++t)
            if (ports[i].descriptor->types[t] == record->type) accepted = true;
        // The timer is wanted only for the meter, which timer() polls.
        if (accepted && i == kFeedbackPort) setWantsTimer(true);
        if (accepted && i == kValuePort) {
            valueMin = record->minValue;
            valueMax = record->maxValue;
            valueDefault = record->defaultValue;
            valueTexts.release();
            // The name table is released for every new value parameter and rebuilt only for
            // integer ones, so a float parameter never shows stale names.
            integerMode = record->type == k_int;
            // A table the interface refuses (too many values) leaves the slider without names.
            if (integerMode) valueTexts.rebuild(viewMan, record);
        }
    }
    GS_View_ModClient::connectParameterPort(i, record);
}

// `resolution` is what mouseDrag uses to decide whether a short range moves in hundredths.
void GS_View_Slider::setValueRange(float minimum, float maximum, float defaultValue, float step)
{
    valueMin = minimum;
    valueMax = maximum;
    valueDefault = defaultValue;
    resolution = step;
}

// Every port hands out the address of `position`, whatever the index.
void* GS_View_Slider::getParameterValuePointer(std::int32_t) { return &position; }

void GS_View_Slider::setParameterValue(std::int32_t i, const void* value)
{
    // The engine's own stored value comes first, passed through curve direction 1 (the direction
    // mouseDown also applies to the default value). The pointer argument is read only when the
    // engine gives no pointer.
    if (value == nullptr) return;
    // Only the value port carries a position: the snap record and the meter must not move it.
    if (i == kValuePort) {
        GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
        const void* engine = ports[kValuePort].ParamInfo != nullptr && editor != nullptr
                                 ? editor->getParameterValuePointer(ports[kValuePort].ParamInfo->ParamID)
                                 : nullptr;
        const float v = engine != nullptr ? applyParameterCurve(kValuePort, 1, readFloat(engine)) : readFloat(value);
        // A non-finite value leaves the slider where it was.
        if (std::isfinite(v)) position = v;
    }
    GS_View_ModClient::setParameterValue(i, value);
}

void GS_View_Slider::changeParameterValue(std::int32_t i, const void* value)
{
    if (i != kValuePort || value == nullptr) {
        GS_View_ModClient::changeParameterValue(i, value);
        return;
    }
    // A non-finite value is dropped before it reaches the layer choice or the base class.
    float v = readFloat(value);
    if (!std::isfinite(v)) return;
    // Ordering the bounds with min and max makes the clamp also work for a range that runs
    // downward.
    v = std::clamp(v, std::min(valueMin, valueMax), std::max(valueMin, valueMax));
    const float r = range() != 0 ? range() : 1.0f;
    // Example: with maxLayer 4, range 0 to 100 and v = 60, 4 × 60 / 100 = 2.4 rounds to layer 2. A
    // zero range divides by 1 instead.
    const float layer = std::roundf(static_cast<float>(layerSelection.maxLayer) * (v - valueMin) / r);
    // A range the engine gave as infinite selects no layer beyond the panes' own.
    const float selectable = static_cast<float>(layerSelection.maxLayer);
    layerSelection.layer =
        std::isfinite(layer) ? static_cast<std::int32_t>(std::clamp(std::trunc(layer), 0.0f, selectable)) : 0;
    layerSelection.applySelectedLayer();
    // The base class receives the clamped value, not the one passed in.
    GS_View_ModClient::changeParameterValue(kValuePort, &v);
    if (integerMode && ports[kValuePort].ParamInfo != nullptr) showIntegerValue();
}

// Fills display slot 0 with the module, the parameter's long name and a text for `position`. The
// text comes from the port's formatter if there is one, else from the name table row counted from
// the minimum, else from the whole number itself.
void GS_View_Slider::showIntegerValue()
{
    GS_parameter* record = ports[kValuePort].ParamInfo;
    GS_displayInfo* info = viewMan != nullptr ? viewMan->getDisplayInfo(0) : nullptr;
    if (record == nullptr || info == nullptr) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    info->object = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr;
    // strnlen bounds the copy, because the long name field need not end in a zero.
    GS_STD::cFormat(info->name, sizeof info->name, "%s", std::string(record->longName, strnlen(record->longName, sizeof record->longName)));
    // Example: minimum −1 and position 2 give row 3.
    const float at = std::trunc(position - record->minValue);
    if (GS_ValueToStringObject* formatter = ports[kValuePort].ValueToString) {
        formatter->valueToString(viewMan, record, &position, info->text, sizeof info->text);
    } else if (const char* entry = valueTexts.row(at)) {
        GS_STD::cFormat(info->text, sizeof info->text, "%s", std::string(entry, strnlen(entry, GS_ValueNameTable::kRowBytes)));
    } else {
        // Whole values beyond 32 bits are shown at the nearest end of that range.
        const float whole = std::clamp(std::trunc(position), -2147483648.0f, 2147483520.0f);
        GS_STD::cFormat(info->text, sizeof info->text, "%d", static_cast<std::int32_t>(whole));
    }
    viewMan->setDisplayInfoState(0, true);
}

// Every path in this file that sets a value from the mouse or a menu goes through here.
void GS_View_Slider::applyValue(float v) { changeParameterValue(kValuePort, &v); }

void GS_View_Slider::takeFeedbackAsValue()
{
    // A meter that reads no number leaves the position as it is.
    if (feedbackIsValue && ports[kFeedbackPort].ParamInfo != nullptr && std::isfinite(feedbackValue))
        position = feedbackValue;
}

// --- geometry ---------------------------------------------------------------------------------------

GS_Rect GS_View_Slider::track() const
{
    return {bounds.x + leftInset, bounds.y + topInset, bounds.width - leftInset - rightInset,
            bounds.height - topInset - bottomInset};
}

// Example: range 0 to 10 and position 2.5 give 0.25, or 0.75 when upside down. A zero range gives
// 0. The result is not clamped here.
float GS_View_Slider::getNormalizedPosition() const
{
    const float t = range() != 0 ? (position - valueMin) / range() : 0.0f;
    return upsideDown ? 1.0f - t : t;
}

// The handle spans the track across and keeps the graphic's aspect along it. Example: a vertical
// track 20 × 100 and a 10 × 5 graphic give a handle 10 high; at n = 0.5 it sits 45 pixels below
// the track top, and n = 1 puts it at the top.
void GS_View_Slider::layoutHandle()
{
    const GS_Rect t = track();
    GS_Graphic* handle = graphics[2];
    const float gw = handle != nullptr ? handle->getWidth() : 0;
    const float gh = handle != nullptr ? handle->getHeight() : 0;
    // A graphic without a size keeps no aspect: the whole track is the handle.
    if (handle == nullptr || !(gw > 0) || !(gh > 0)) {
        handleRect = t;
        handleLength = 0;
        return;
    }
    const float n = std::clamp(getNormalizedPosition(), 0.0f, 1.0f);
    if (vertical) {
        const float hh = t.width * gh / gw;
        handleRect = {t.x, t.y + (1.0f - n) * (t.height - hh), t.width, hh};
        handleLength = hh;
    } else {
        const float hw = t.height * gw / gh;
        handleRect = {t.x + n * (t.width - hw), t.y, hw, t.height};
        handleLength = hw;
    }
}

bool GS_View_Slider::isInHandle(const vec2& point)
{
    if (graphics[2] == nullptr) return false;
    // The layout is redone first, because the position may have moved since the last draw.
    layoutHandle();
    return point.x >= handleRect.x && point.x <= handleRect.x + handleRect.width && point.y >= handleRect.y &&
           point.y <= handleRect.y + handleRect.height;
}

// Maps a point to a value. A point outside the track clamps to the nearest end, and a track
// without length returns the current position.
float GS_View_Slider::valueAtPoint(const vec2& point)
{
    const GS_Rect t = track();
    const float c = vertical ? point.y - t.y : point.x - t.x;
    const float length = vertical ? t.height : t.width;
    if (!(length > 0)) return position;
    float s = 0;
    if (graphics[2] != nullptr) {
        layoutHandle();
        s = vertical ? handleRect.height : handleRect.width;
        // A handle as long as the track is shortened by one pixel so the travel `length - s` stays
        // above zero.
        if (s == length) s = length - 1;
    }
    const float r = range();
    if (integerMode) {
        float at = std::clamp(c / length, 0.0f, 1.0f);
        if (vertical) at = 1.0f - at;
        if (upsideDown) at = 1.0f - at;
        // Integer values split the track into r + 1 equal cells. Example: range 0 to 3 with at =
        // 0.5 gives trunc(4 × 0.5) = 2; at = 1 gives 4, which the clamp brings back to 3.
        const float v = std::trunc((r + 1.0f) * at + valueMin);
        return std::clamp(v, std::min(valueMin, valueMax), std::max(valueMin, valueMax));
    }
    if (!(length - s > 0)) return position;
    // Offsetting by half the handle length keeps the handle's centre under the pointer.
    float at = std::clamp((c - s / 2.0f) / (length - s), 0.0f, 1.0f);
    if (vertical) at = 1.0f - at;
    if (upsideDown) at = 1.0f - at;
    return valueMin + r * at;
}

// Returns a round value step per pixel of handle travel, for relative drags.
float GS_View_Slider::getValuePerPixel()
{
    const GS_Rect t = track();
    float s = 0;
    if (graphics[2] != nullptr) {
        layoutHandle();
        s = handleLength;
    }
    const float r = range();
    float pixels = (vertical ? t.height : t.width) - s;
    if (pixels == 0) pixels = 1;
    if (!(r > 0) || !(pixels > 0) || !std::isfinite(r)) return 1;
    if (r > pixels) {
        // Ranges up to 1.5 times the pixel count move 1 per pixel.
        if (r <= 1.5f * pixels) return 1;
        // Example: range 1000 over 200 pixels needs 1000 ≤ 300 × q; 2 and 2.5 fail and 5 passes,
        // so each pixel moves the value by 5.
        const float step = roundStep([&](float q) { return r <= 1.5f * pixels * q; });
        return step > 0 ? step : 1;
    }
    if (r < pixels) {
        // Example: range 1 over 200 pixels needs 300 / q ≤ 1; the first passing candidate is 500,
        // so each pixel moves the value by 0.002.
        const float step = roundStep([&](float q) { return 1.5f * pixels / q <= r; });
        return step > 0 ? 1.0f / step : 1;
    }
    return 1;
}

// --- snapping ---------------------------------------------------------------------------------------

void GS_View_Slider::refreshSnapTable()
{
    // The table is emptied first, so any early return leaves no snap points.
    snapCount = 0;
    const GS_parameter* record = ports[kSnapPort].ParamInfo;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (record == nullptr || editor == nullptr) return;
    // The record is the engine's bytes: its capacity, its count and its names are all checked
    // before they are used.
    if (!(record->maxValue >= static_cast<float>(kSnapRecordBytes))) {
        GS_STD::printf("Slider %s: snapping parameter %s holds too few bytes for a snap table", name.c_str(),
                       record->longName);
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(editor->getParameterValuePointer(record->ParamID));
    if (bytes == nullptr) return;
    std::uint64_t count = 0;
    std::memcpy(&count, bytes + kSnapCountOffset, sizeof count);
    // The stored count is capped at the table's size before any entry is copied.
    const std::uint64_t used = std::min<std::uint64_t>(count, kMaxSnapEntries);
    for (std::uint64_t k = 0; k < used; ++k) {
        SnapEntry entry;
        std::memcpy(&entry, bytes + k * sizeof(SnapEntry), sizeof entry);
        // Each name is cut at its last byte, so later string use stays inside the entry.
        entry.name[sizeof entry.name - 1] = '\0';
        if (!std::isfinite(entry.position)) continue;
        snapTable[snapCount++] = entry;
    }
    // The table is sorted from the largest position down; stable_sort keeps equal positions in
    // record order.
    std::stable_sort(snapTable, snapTable + snapCount,
                     [](const SnapEntry& a, const SnapEntry& b) { return a.position > b.position; });
}

// Snaps in normalized position (0 to 1 of the range), and only while a command-click on a
// horizontal slider has set `snapping`. Between two entries the nearer one wins, and a tie goes to
// the lower one. With entries only above, the range's start also counts as a snap point; with
// entries only below, its end does. Example: with a single entry at 0.75, e = 0.3 goes to 0
// because 0.3 ≤ 0.45.
float GS_View_Slider::snapValue(float v) const
{
    const float r = range();
    if (!snapping || ports[kSnapPort].ParamInfo == nullptr || snapCount == 0 || r == 0) return v;
    float e = (v - valueMin) / r;
    if (!std::isfinite(e)) return v;
    const SnapEntry* lower = nullptr;
    const SnapEntry* upper = nullptr;
    for (std::size_t k = 0; k < snapCount; ++k) {
        const SnapEntry& s = snapTable[k];
        if (s.position <= e && (lower == nullptr || s.position > lower->position)) lower = &s;
        if (s.position >= e && (upper == nullptr || s.position < upper->position)) upper = &s;
    }
    if (lower != nullptr && upper != nullptr)
        e = e - lower->position <= upper->position - e ? lower->position : upper->position;
    else if (upper != nullptr)
        e = e <= upper->position - e ? 0.0f : upper->position;
    else if (lower != nullptr)
        e = 1.0f - e <= e - lower->position ? 1.0f : lower->position;
    return valueMin + r * e;
}

// --- the mouse ---------------------------------------------------------------------------------------

bool GS_View_Slider::iterativeStepping() const
{
    return integerMode && (iterativeMode == 2 || (iterativeMode == 1 && std::roundf(range()) == 1.0f));
}

void GS_View_Slider::stepIteratively()
{
    // Rounds the position to the nearest whole number, adds one and wraps to the minimum past the
    // maximum. Example: range 0 to 1 at 1 gives 2, which wraps to 0.
    float v = std::floor(position + 1.0f + 0.5f);
    if (v > valueMax) v = valueMin;
    applyValue(v);
}

bool GS_View_Slider::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // A spot-matrix drag takes the press before anything else.
    if (beginSpotDrag(*where, modifiers)) return true;
    refreshSnapTable();
    snapping = !vertical && (modifiers & GS_Modifiers::kCommand) != 0;
    GS_parameter* record = ports[kValuePort].ParamInfo;

    // A control-click opens the pop-up menu and sets no value itself.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        if (record == nullptr || viewMan == nullptr) return false;
        viewMan->beginMenu(this, where, 0);
        addParameterMenuItems(0);
        addAssignMenuItems(0);
        if (snapCount > 0) {
            viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
            // The table runs from the largest position: the menu from the smallest.
            for (std::size_t k = snapCount; k-- > 0;) {
                const std::string title = std::string("set to ") + snapTable[k].name;
                viewMan->addMenuItem(0, ownCommand(static_cast<std::int32_t>(k) + kFirstSnapCommand),
                                     title.c_str(), nullptr, GS_Menu::kCopiedTitleFlag | GS_Menu::kCheckableFlag,
                                     nullptr);
            }
        }
        return finishParameterMenu(record);
    }

    if (iterativeStepping()) {
        takeFeedbackAsValue();
        stepIteratively();
        // Returning false for the iterative step and the option-click reset means no drag follows.
        return false;
    }

    if ((modifiers & GS_Modifiers::kOption) != 0) {
        // The default value goes through curve direction 1 before it is applied.
        applyValue(applyParameterCurve(kValuePort, 1, valueDefault));
        return false;
    }

    takeFeedbackAsValue();
    relativeDrag = false;
    fine = false;
    if (integerMode) {
        jump = true;
    } else {
        jump = false;
        fine = (modifiers & GS_Modifiers::kShift) != 0;
        // Vertical sliders always drag relatively. A horizontal slider drags relatively when the
        // press hits the handle, relative drags are enabled and command is not held, or whenever
        // shift asks for fine movement.
        if (vertical)
            relativeDrag = true;
        else
            relativeDrag = (isInHandle(*where) && relativeEnabled && (modifiers & GS_Modifiers::kCommand) == 0) || fine;
        // A press away from the handle on a range wider than 3 jumps the value to the pointer.
        if (!relativeDrag && range() > 3) {
            GS_STD::printf("click ain't in handle, we set a straight value");
            jump = true;
        }
    }
    // Relative drags only remember where they started; every other mode sets the value at once by
    // running mouseDrag with the press point.
    if (relativeDrag && !integerMode && !jump) {
        dragStartValue = position;
        dragStartPoint = *where;
    } else {
        mouseDrag(where, modifiers);
    }
    // Every press that reaches this point sends the current position out, through curve direction
    // 0.
    float sent = applyParameterCurve(kValuePort, 0, position);
    sendParameterValue(kValuePort, &sent);
    return true;
}

// The order of the branches matters: jump first, then fine (0.01 per pixel, so 50 pixels add 0.5),
// then short ranges, then relative drags, and last an absolute placement inside a one-pixel
// border.
void GS_View_Slider::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    if (spotDragActive) {
        MC_adjustMatrixParameter(spotLastPoint.y - where->y);
        spotLastPoint = *where;
        return;
    }
    if (iterativeStepping()) return;
    const float length = vertical ? bounds.height : bounds.width;
    const float r = range();
    const float d = vertical ? dragStartPoint.y - where->y : where->x - dragStartPoint.x;
    float v;
    if (jump) {
        v = std::floor(valueAtPoint(*where) + 0.5f);
        if (!integerMode) v = snapValue(v);
    } else if (fine) {
        v = std::clamp(dragStartValue + d * 0.01f, std::min(valueMin, valueMax), std::max(valueMin, valueMax));
    } else if (length * (resolution > 0 ? resolution : 0.01f) > r) {
        v = std::floor(valueAtPoint(*where) * 100.0f + 0.5f) * 0.01f;
    } else if (relativeDrag && !integerMode) {
        v = dragStartValue + d * getValuePerPixel();
    } else {
        layoutHandle();
        const float l = handleLength;
        const float half = std::floor(l / 2.0f);
        const float span = (vertical ? bounds.height : bounds.width) - 2.0f - l;
        // With no room left for the handle to travel, the drag does nothing.
        if (!(span > 0)) return;
        float t = vertical ? 1.0f - (where->y - (bounds.y + 1.0f + half)) / span
                           : (where->x - (bounds.x + 1.0f + half)) / span;
        // Integer sliders round t to steps of 1/r, so the value lands on whole numbers.
        if (integerMode && r != 0) t = std::floor(t * r + 0.5f) / r;
        v = upsideDown ? valueMax - r * t : valueMin + r * t;
        if (!integerMode) v = snapValue(v);
        // An unchanged value is not sent again.
        if (v == position) return;
    }
    if (std::isfinite(v)) applyValue(v);
}

void GS_View_Slider::mouseUp(vec2*, std::uint32_t)
{
    if (spotDragActive) {
        spotDragActive = false;
        return;
    }
    // With return-to-default set, the slider springs back to its default on every release.
    if (returnToDefault) applyValue(valueDefault);
}

// Each call moves the value by one step in the sign of `steps`, whatever its size.
void GS_View_Slider::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    if (viewMan == nullptr) return;
    const vec2 mouse = viewMan->getMousePosition();
    if (isOnSpot(mouse) && isVisible(true) && depthParameter != nullptr) {
        spotFine = (modifiers & GS_Modifiers::kShift) != 0;
        MC_adjustMatrixParameter(static_cast<float>(steps));
        return;
    }
    // Return-to-default sliders and open gestures ignore the wheel.
    if (returnToDefault || mouseGestureOpen) return;
    // Only the first wheel event of a group records an undo; the group flag stops the rest.
    if (GS_parameter* record = ports[kValuePort].ParamInfo; record != nullptr && !viewMan->isWheelUndoGroup()) {
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
        viewMan->setWheelUndoGroup(true);
    }
    float step = 1;
    // Shift, or a range of 1 or less with no name table, moves the value by hundredths.
    if ((modifiers & GS_Modifiers::kShift) != 0 || (range() <= 1 && !valueTexts.exists())) {
        step = 0.01f;
        fine = true;
    }
    float direction = steps >= 0 ? 1.0f : -1.0f;
    if (upsideDown) direction = -direction;
    const float v =
        std::clamp(position + direction * step, std::min(valueMin, valueMax), std::max(valueMin, valueMax));
    if (v != position) applyValue(v);
}

void GS_View_Slider::mouseDoubleClick(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr || viewMan == nullptr) return;
    // A double-click on the spot resets its depth and nothing else.
    if (resetSpotDepth(*where)) return;
    // Iterative sliders treat the second click as one more step.
    if (iterativeStepping()) {
        mouseDown(where, modifiers);
        return;
    }
    if (GS_parameter* record = ports[kValuePort].ParamInfo)
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
    applyValue(valueDefault);
}

bool GS_View_Slider::mouseEnter(vec2*)
{
    const GS_parameter* record = ports[kValuePort].ParamInfo;
    // A hidden parameter shows nothing and refuses the hover.
    if (record != nullptr && (record->flags & GS_ParamFlags::hidden) != 0) return false;
    if (integerMode) {
        showIntegerValue();
        return true;
    }
    float shown = applyParameterCurve(kValuePort, 0, position);
    showParameterValue(kValuePort, &shown);
    return true;
}

// Polls the meter only while the slider is visible and redraws only when the reading changes.
void GS_View_Slider::timer()
{
    const GS_parameter* record = ports[kFeedbackPort].ParamInfo;
    if (record == nullptr || viewMan == nullptr || !isVisible(true)) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    const void* value = editor != nullptr ? editor->getParameterValuePointer(record->ParamID) : nullptr;
    if (value == nullptr) return;
    const float v = readFloat(value);
    // Compared bit for bit: a meter that reads NaN must not redraw on every tick.
    if (std::memcmp(&v, &feedbackValue, sizeof v) == 0) return;
    feedbackValue = v;
    invalidate();
}

// --- menus and messages --------------------------------------------------------------------------------

void GS_View_Slider::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // A message accepted as a pane offer goes no further; every other message reaches the base
    // class as well.
    if (offerAsCandidate(message, argument, data)) return;
    if (auto* pane = dynamic_cast<GS_ViewControl*>(sender); pane != nullptr && layerSelection.isClient(pane)) {
        if (message == GS_Message::kVisibilityChanged) invalidate();
        // A pane that is going away is dropped from the attachments, so it is never selected
        // again.
        if (message == GS_Message::kControlGone) layerSelection.forgetPane(pane);
    }
    GS_View_ModClient::receiveMessage(sender, message, argument, data);
}

// Without a header the items are only added, for a caller that runs the menu itself.
bool GS_View_Slider::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_View_ModClient::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, kVerticalItem, "vertical", nullptr, GS_Menu::checkableFlags(vertical),
                         nullptr);
    viewMan->addMenuItem(0, kUpsideDownItem, "upsideDown", nullptr,
                         GS_Menu::checkableFlags(upsideDown), nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    addValueToStringMenu(0, GS_MenuItemId::of(0, kOfferCommand));
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    // The host fills the "Attach Pane" submenu; the chosen item comes back as kOfferCommand.
    sendToHost(kControlBit, GS_Message::kOfferLayeredPanes, panes, &layerSelection);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_Slider::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 or no item means nothing was chosen, and nothing is done.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t tag = item->id.command();
    const std::int32_t number = item->id.argument();
    if (menuValue == kEditMenuValue) {
        if (takeValueToStringChoice(*item)) return true;
        if (tag == kOfferCommand && item->userData != nullptr) {
            if (GS_ViewControl* pane = LayerSelectionExtension::offeredPane(viewMan, item->userData)) {
                // An attached pane chosen from the menu is added with index −1.
                layerSelection.setClientPane(pane, -1);
                invalidate();
                return true;
            }
        }
        if (item->id == kVerticalItem || item->id == kUpsideDownItem) {
            if (item->id == kVerticalItem) vertical = !vertical;
            else upsideDown = !upsideDown;
            invalidate();
            return true;
        }
    } else if (menuValue == 0 && tag == kOwnCommand && number >= kFirstSnapCommand &&
               static_cast<std::size_t>(number - kFirstSnapCommand) < snapCount) {
        // Maps the entry back to the range. Example: position 0.5 on range 0 to 200 applies 100.
        applyValue(valueMin + range() * snapTable[number - kFirstSnapCommand].position);
    }
    // Commands not handled above, and the snap items after they apply, also reach the base class.
    return GS_View_ModClient::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing ----------------------------------------------------------------------------------------

void GS_View_Slider::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The meter is read into the position first, so a slider that follows its meter draws the
    // meter's value.
    takeFeedbackAsValue();
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    if (GS_Graphic* background = graphics[0]) background->drawSimple(context, bounds, 1);
    if (GS_Graphic* handle = graphics[2]) {
        layoutHandle();
        handle->drawSimple(context, handleRect, 1);
    }
    if (colours[0] != nullptr) {
        context->setColour(colours[0]);
        context->fillRect(bounds);
    }
    if (colours[1] != nullptr) {
        context->setColour(colours[1]);
        context->strokeRect({x + 0.5f, y + 0.5f, w - 1, h - 1}, 1);
    }
    if (GS_Graphic* valueGraphic = graphics[1]) {
        // A range of nothing has no frame to choose: the first one.
        const float frame = range() != 0 ? (position - valueMin) / range() : 0.0f;
        valueGraphic->drawSimple(context, bounds, std::isfinite(frame) ? frame : 0.0f);
    }
    if (colours[2] != nullptr) {
        const GS_parameter* meter = ports[kFeedbackPort].ParamInfo;
        // With a meter attached, the bar shows the meter's reading over the meter's range instead
        // of the position.
        const float v = meter != nullptr ? feedbackValue : position;
        const float b = meter != nullptr ? meter->minValue : valueMin;
        const float r = meter != nullptr ? meter->maxValue - meter->minValue : range();
        const GS_Rect inner{x + 1, y + 1, w - 2, h - 2};
        // A bar over a range of nothing has no length; one that starts or ends outside the
        // slider is cut at its edges.
        if (r != 0 && std::isfinite(v / r) && std::isfinite(b / r) && inner.width > 0 && inner.height > 0) {
            GS_Rect bar;
            if (vertical) {
                // Vertical bars measure from the bottom, and positive values grow upward.
                const float zero = inner.y + inner.height + b * inner.height / r;
                const float extent = std::fabs(v / r) * inner.height;
                bar = v > 0 ? GS_Rect{inner.x, zero - extent, inner.width, extent}
                            : GS_Rect{inner.x, zero, inner.width, extent};
            } else {
                // Example: a meter from −1 to 1 over an inner width of 100 puts zero 50 pixels in;
                // a value of 0.5 fills 25 pixels to the right of it, and a negative value fills to
                // the left.
                const float zero = inner.x - b * inner.width / r;
                const float extent = std::fabs(v / r) * inner.width;
                bar = v >= 0 ? GS_Rect{zero, inner.y, extent, inner.height}
                             : GS_Rect{zero - extent, inner.y, extent, inner.height};
            }
            const float left = std::max(bar.x, inner.x);
            const float top = std::max(bar.y, inner.y);
            const float right = std::min(bar.x + bar.width, inner.x + inner.width);
            const float bottom = std::min(bar.y + bar.height, inner.y + inner.height);
            if (right > left && bottom > top) {
                context->setColour(colours[2]);
                context->fillRect({left, top, right - left, bottom - top});
            }
        }
    }
    // The track frame is drawn only in edit mode, and only when some inset makes the track differ
    // from the bounds.
    if ((editState & kEditModeBit) != 0 && (leftInset != 0 || topInset != 0 || rightInset != 0 || bottomInset != 0)) {
        const GS_Rect t = track();
        context->setColourPacked(kInsetFrameColour);
        context->strokeRect({t.x + 0.5f, t.y + 0.5f, t.width - 1, t.height - 1}, 1);
    }
    MC_drawMatrixSpot(context);
}

// Draws a line from the handle centre upward by `depth` percent of the vertical travel. Example:
// height 120, handle 20 and no insets give 0.5 × 100 = 50 pixels for depth 50. The end is kept
// within half a handle of the bounds.
void GS_View_Slider::drawModulation(GS_Context* context, std::int32_t, GS_Colour* colour, GS_Colour* highlight,
                                    float depth)
{
    if (context == nullptr || depth == 0 || !std::isfinite(depth)) return;
    layoutHandle();
    const float hh = handleRect.height;
    const float cx = handleRect.x + handleRect.width * 0.5f;
    const float cy = handleRect.y + hh * 0.5f;
    float endY = cy - depth * 0.01f * (bounds.height - hh - topInset - bottomInset);
    const float top = bounds.y + hh * 0.5f;
    const float bottom = bounds.y + bounds.height - hh * 0.5f;
    endY = std::max(top, std::min(endY, bottom));
    vec2 points[2] = {{cx, cy}, {cx, endY}};
    if (colour != nullptr) context->setColour(colour);
    // The wide stroke in `colour` goes first, so the thinner highlight stroke sits on top of it.
    context->strokePath(points, 2, false, 3);
    if (highlight != nullptr) context->setColour(highlight);
    context->strokePath(points, 2, false, 1.5f);
}

// --- preferences and MIDI learn --------------------------------------------------------------------

void GS_View_Slider::getPreferenceRequests(std::vector<const PreferenceRecord*>& list)
{
    // Registers the one shared preference record built by iterativeModePreference.
    list.push_back(&iterativeModePreference());
}

bool GS_View_Slider::listensToPreference(const char*, const char* key)
{
    return key != nullptr && std::strcmp(key, "Iterative Mode") == 0;
}

void GS_View_Slider::notifyPreferenceChanged(const char* key, const char* value)
{
    if (key == nullptr || std::strcmp(key, "Iterative Mode") != 0) return;
    // Any value other than the two known options, or no value at all, turns the mode off.
    if (value != nullptr && std::strcmp(value, "Only Buttons") == 0) iterativeMode = 1;
    else if (value != nullptr && std::strcmp(value, "All") == 0) iterativeMode = 2;
    else iterativeMode = 0;
}

// Forwards to notifyPreferenceChanged, so both entry points update the mode the same way.
void GS_View_Slider::preferenceChanged(const char* key, const char* value) { notifyPreferenceChanged(key, value); }

bool GS_View_Slider::isMidiLearnable() { return true; }
