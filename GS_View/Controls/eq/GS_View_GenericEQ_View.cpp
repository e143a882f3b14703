/*
 * Implements the eight-band generic view, which scales with its bounds. scaleX and scaleY are the
 * bounds divided by a reference size, and the point count, shape sizes, hit boxes and handles all
 * follow them. The band types and visible band count come from FilterConfiguration entries, built
 * once by matching the mode parameter's value texts against known layout names; setEqMode then
 * picks one by id. Values and meters arrive through setParameterValue into per-band arrays. Each
 * draw sums every band's shape into one curve while filling each band's own area.
 */
#include "GS_View/Controls/eq/GS_View_GenericEQ_View.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace GS_EQBandShapes;

namespace {

// Twenty-five names give a 51-row table: ports 0 .. 24 for the values, 25 .. 49 for the meters and
// 50 for "EQ Mode".
constexpr auto kGenericEQPorts = eqPortTable<8>(
    {"Freq band1", "Freq band2", "Freq band3", "Freq band4", "Freq band5", "Freq band6", "Freq band7",
     "Freq band8", "Gain band1", "Gain band2", "Gain band3", "Gain band4", "Gain band5", "Gain band6",
     "Gain band7", "Gain band8", "Q band1",    "Q band2",    "Q band3",    "Q band4",    "Q band5",
     "Q band6",    "Q band7",    "Q band8",    "Output Gain"});

// The slot order must match kGenericEQColours. The handle, fill and outline groups hold eight
// slots each, indexed by band, which makes 32 colours.
enum GenericEQColourSlot : std::int32_t {
    kGenericBackground,
    kGenericBorder,
    kGenericValue,
    kGenericMeter,
    kGenericFirstHandle,
    kGenericHandleOutline = kGenericFirstHandle + 8,
    kGenericHandleText,
    kGenericFirstFill,
    kGenericFirstOutline = kGenericFirstFill + 8,
    kGenericNeutralLine = kGenericFirstOutline + 8,
    kGenericGainHandle,
    kGenericColourCount,
};
const FixedString32 kGenericEQColours[kGenericColourCount] = {
    "Background",  "Border",      "Value",       "Meter",       "EQ_Handle1",       "EQ_Handle2",
    "EQ_Handle3",  "EQ_Handle4",  "EQ_Handle5",  "EQ_Handle6",  "EQ_Handle7",       "EQ_Handle8",
    "EQ_HandleOutline", "EQ_HandleText", "EQ_Fill1", "EQ_Fill2", "EQ_Fill3",        "EQ_Fill4",
    "EQ_Fill5",    "EQ_Fill6",    "EQ_Fill7",    "EQ_Fill8",    "EQ_Outline1",      "EQ_Outline2",
    "EQ_Outline3", "EQ_Outline4", "EQ_Outline5", "EQ_Outline6", "EQ_Outline7",      "EQ_Outline8",
    "EQ_NeutralLine", "GainHanlde",
};
const FixedString32 kGenericEQGraphics[] = {"Background"};

// Band 0 starts at 0 and band k at 100 / k (100, 50, 33.3 …); the constructor copies these into
// the meter frequencies as well.
constexpr float kGenericInitialFreq[GS_View_GenericEQ_View::kBands] = {0, 100, 50, 33.333332f, 25, 20, 16.666666f,
                                                                 14.285714f};
// Applies until a layout is chosen and for any mode without a configuration: low shelf, four peaks
// and a high shelf over six bands. The last two entries only fill the array.
constexpr std::array<std::int32_t, FilterConfiguration::kMaxBands> kGenericFallbackTypes = {
    kLowShelf, kPeak, kPeak, kPeak, kPeak, kHighShelf, kPeak, kPeak};
constexpr std::int32_t kGenericFallbackBandCount = 6;

struct GenericKnownLayout {
    const char* name;
    std::array<std::int32_t, FilterConfiguration::kMaxBands> types;
    std::int32_t count;
};
// Matching is by exact string comparison against the mode's value text; two of the names carry the
// same band types.
constexpr GenericKnownLayout kGenericKnownLayouts[] = {
    {"4 Peaks", {kPeak, kPeak, kPeak, kPeak}, 4},
    {"LS-Peak-Peak-HS", {kLowShelf, kPeak, kPeak, kHighShelf}, 4},
    {"LS-P-P-P-P-HS", {kLowShelf, kPeak, kPeak, kPeak, kPeak, kHighShelf}, 6},
    {"LP-BP-BP-HP", {kLowPass, kBandPass, kBandPass, kHighPass}, 4},
    {"4 Bandpasses", {kBandPass, kBandPass, kBandPass, kBandPass}, 4},
    {"Panned Bandpasses", {kBandPass, kBandPass, kBandPass, kBandPass}, 4},
};

// Shared by every generic view of the process: what "Copy" took, and the mode names the last
// first drawing read.
float genericEQClipboard[GS_View_GenericEQ_View::kOutputGainPort + 1] = {};
// Each name holds the 32 bytes of the text buffer from buildConfigurations, terminator included.
char genericModeNames[GS_View_GenericEQ_View::kModeNameCount][32] = {};

// A mode parameter with more values than any layout list has is still read, up to the value
// table bound of the editor.
constexpr std::int32_t kGenericMaxModeValues = 4096;

}  // namespace

GS_View_GenericEQ_View::GS_View_GenericEQ_View(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    std::copy(std::begin(kGenericInitialFreq), std::end(kGenericInitialFreq), bandFreq.begin());
    meterFreq = bandFreq;
    bandTypes = kGenericFallbackTypes;
    // Band handles start at 10 px and the gain handle at 20 px. draw later replaces the band sizes
    // with the HandleSize property.
    for (std::int32_t b = 0; b < kBands; ++b) handleSizes[static_cast<std::size_t>(b)] = {10, 10};
    handleSizes[kBands] = {20, 20};
    setLabelName("EQ_Generic_View");
    factory = &GS_View_GenericEQ_View::create;
    // Passes 32 colour slots and a single graphic slot, the background.
    initialize(0, kPortCount, kGenericEQPorts.data(), 0, nullptr, kGenericColourCount, kGenericEQColours, 1,
               kGenericEQGraphics, false);
    updateScale();
}

GS_ViewControl* GS_View_GenericEQ_View::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_GenericEQ_View(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_GenericEQ_View::getTypeName() { return "GenericEQ_View"; }

const char* GS_View_GenericEQ_View::getModeName(std::int32_t k)
{
    // Names come from the process-wide table, so every generic view shows the names from the most
    // recent build; an index out of range gives an empty string.
    return k >= 0 && k < kModeNameCount ? genericModeNames[k] : "";
}

std::int32_t GS_View_GenericEQ_View::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    // The eight rows are appended after the base class's rows in the same table, which must have
    // room for all of them; the return value is the new total.
    std::int32_t n = GS_FontControl::getProperties(table);
    auto row = [&](GS_PropertyKind kind, const char* name, void* member, float minimum, float maximum,
                   float defaultValue, float step) {
        table[n++] = propertyRow(kind, name, nullptr, member, minimum, maximum, defaultValue, step);
    };
    row(GS_PropertyKind::kFloat, "MeterLineWidth", &meterLineWidth, 0.01f, 10, 0.1f, 0.01f);
    row(GS_PropertyKind::kFloat, "NeutralLineWidth", &neutralLineWidth, 0.01f, 10, 0.1f, 0.01f);
    row(GS_PropertyKind::kFloat, "HandleSize", &handleSize, 5, 20, 10, 0.1f);
    row(GS_PropertyKind::kFloat, "BandOutlineWidth", &bandOutlineWidth, 0.01f, 10, 0.1f, 0.01f);
    row(GS_PropertyKind::kFloat, "HandleInactiveAlpha", &handleInactiveAlpha, 0, 1, 0.5f, 0.01f);
    row(GS_PropertyKind::kFloat, "BandOutlineAlpha", &bandOutlineAlpha, 0, 1, 0.5f, 0.01f);
    row(GS_PropertyKind::kFloat, "HandleHighlightAlpha", &handleHighlightAlpha, 0, 0.3f, 0.1f, 0.01f);
    row(GS_PropertyKind::kBool, "BandOutlineCompleteEQ", &bandOutlineCompleteEQ, 0, 1, 0, 1);
    return n;
}

// --- scale ------------------------------------------------------------------------------------

void GS_View_GenericEQ_View::updateScale()
{
    // For example, a view twice the reference width gets scaleX 2, which doubles both the point
    // count and the horizontal offsets in draw.
    scaleX = bounds.width / kReferenceWidth;
    scaleY = bounds.height / kReferenceHeight;
}

void GS_View_GenericEQ_View::changeBounds(bool alongSelection, float left, float top, float right, float bottom)
{
    // The scales are recomputed only after the base class has moved the bounds.
    GS_FontControl::changeBounds(alongSelection, left, top, right, bottom);
    updateScale();
}

void GS_View_GenericEQ_View::scaleBy(bool withSiblings, bool alongSelection, float sx, float sy)
{
    GS_FontControl::scaleBy(withSiblings, alongSelection, sx, sy);
    updateScale();
}

// --- shapes -----------------------------------------------------------------------------------

void GS_View_GenericEQ_View::addPeakShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    // The scaled set receives the view's scales but no log, so refused points are never reported.
    GS_EQBandShapes::addPeakShape({ShapeSet::kScaled, scaleX, scaleY}, p, n, f, g, q);
}
void GS_View_GenericEQ_View::addLowShelfShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addLowShelfShape({ShapeSet::kScaled, scaleX, scaleY}, p, n, f, g, q);
}
void GS_View_GenericEQ_View::addHighShelfShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addHighShelfShape({ShapeSet::kScaled, scaleX, scaleY}, p, n, f, g, q);
}
void GS_View_GenericEQ_View::addLowPassShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addLowPassShape({ShapeSet::kScaled, scaleX, scaleY}, p, n, f, g, q);
}
void GS_View_GenericEQ_View::addHighPassShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addHighPassShape({ShapeSet::kScaled, scaleX, scaleY}, p, n, f, g, q);
}
void GS_View_GenericEQ_View::addBandPassShape(vec2* p, std::int32_t n, float f, float g, float q)
{
    GS_EQBandShapes::addBandPassShape({ShapeSet::kScaled, scaleX, scaleY}, p, n, f, g, q);
}

// An unknown type code draws nothing.
void GS_View_GenericEQ_View::addBandShape(vec2* p, std::int32_t n, float f, float g, float q, std::int32_t type)
{
    switch (type) {
    case kPeak: addPeakShape(p, n, f, g, q); break;
    case kBandPass: addBandPassShape(p, n, f, g, q); break;
    case kLowShelf: addLowShelfShape(p, n, f, g, q); break;
    case kLowPass: addLowPassShape(p, n, f, g, q); break;
    case kHighShelf: addHighShelfShape(p, n, f, g, q); break;
    case kHighPass: addHighPassShape(p, n, f, g, q); break;
    default: break;
    }
}

// --- layouts ----------------------------------------------------------------------------------

void GS_View_GenericEQ_View::setEqMode(std::int32_t mode)
{
    // Ignored before the configurations exist and whenever the mode is unchanged.
    if (!configurationsBuilt || mode == currentMode) return;
    bool matched = false;
    // The whole list is scanned, so with duplicate ids the last match wins.
    for (const FilterConfiguration& configuration : configurations) {
        if (configuration.id != mode) continue;
        bandTypes = configuration.bandTypes;
        bandCount = configuration.bandCount;
        matched = true;
    }
    // A mode with no configuration, -1 included, gets the fallback. Only the first six types are
    // rewritten, and bandCount 6 keeps bands 6 and 7 out of drawing and hit tests.
    if (!matched) {
        std::copy_n(kGenericFallbackTypes.begin(), kGenericFallbackBandCount, bandTypes.begin());
        bandCount = kGenericFallbackBandCount;
    }
    currentMode = mode;
}

void GS_View_GenericEQ_View::buildConfigurations()
{
    const GS_parameter* mode = ports[kModePort].ParamInfo;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    // Without the mode record or an editor, configurationsBuilt stays false, so the next draw
    // tries again. noPorts takes the message until a later build calls end().
    if (mode == nullptr || editor == nullptr) {
        noPorts.log("no ports yet?");
        setEqMode(-1);
        return;
    }
    noPorts.end();
    // A mode parameter that is not an integer yields no configurations; the view is marked built
    // and falls back to the six-band default.
    if (kindOf(*mode) != k_int) {
        configurationsBuilt = true;
        setEqMode(-1);
        return;
    }
    // The span is clamped to -1 .. 4095 and a non-finite span gives -1, so count + 1 values are
    // read. For example, a mode from 0 to 5 gives count 5 and six value texts.
    const float span = mode->maxValue - mode->minValue;
    const auto count = std::isfinite(span) ? static_cast<std::int32_t>(std::clamp(span, -1.0f, 1.0f * kGenericMaxModeValues - 1))
                                           : -1;
    for (std::int32_t k = 0; k <= count; ++k) {
        const float v = mode->minValue + static_cast<float>(k);
        char text[32] = {};
        // The editor's display text for each value serves both as the stored mode name and as the
        // key into kGenericKnownLayouts.
        editor->getParameterValueText(mode->ParamID, &v, text, sizeof text);
        // Values beyond kModeNameCount are still matched against the layouts; their names are only
        // not stored, and the overflow is logged.
        if (k < kModeNameCount) {
            std::memcpy(genericModeNames[k], text, sizeof text);
        } else {
            modeNameOverflow.log("GS_View_GenericEQ_View: mode %d has no room among the %d mode names", k,
                                 kModeNameCount);
        }
        // The id is the value truncated; with minValue 0 the ids run 0 .. count.
        const auto id = static_cast<std::int32_t>(v);
        GS_STD::printf("addFilterConfigurationForName is called with id %d and string %s", id, text);
        const auto known = std::find_if(std::begin(kGenericKnownLayouts), std::end(kGenericKnownLayouts),
                                        [&](const GenericKnownLayout& l) { return std::strcmp(l.name, text) == 0; });
        // A text with no known layout adds nothing, so selecting that mode later gives the
        // fallback.
        if (known == std::end(kGenericKnownLayouts)) {
            GS_STD::printf("Error: no configuration found for mode: %s.", text);
            continue;
        }
        FilterConfiguration& added = configurations.emplace_back();
        added.id = id;
        added.bandTypes = known->types;
        added.bandCount = known->count;
        GS_STD::printf("adding configuration for id %d, %s", id, text);
    }
    modeNameOverflow.end();
    configurationsBuilt = true;
    // The default value, rounded half up as in setParameterValue, picks the first mode; a
    // non-finite default counts as 0.
    const float fallback = std::isfinite(mode->defaultValue) ? mode->defaultValue : 0.0f;
    setEqMode(static_cast<std::int32_t>(std::floor(std::clamp(fallback, -1.0e6f, 1.0e6f) + 0.5f)));
}

// --- values -----------------------------------------------------------------------------------

float* GS_View_GenericEQ_View::portValue(std::int32_t i)
{
    // Ports 0 .. 23 map to the frequency, gain and Q arrays, eight ports each, and port 24 to
    // outputGain; meters and mode return null.
    if (i >= 0 && i < kBands) return &bandFreq[static_cast<std::size_t>(i)];
    if (i >= kBands && i < 2 * kBands) return &bandGain[static_cast<std::size_t>(i - kBands)];
    if (i >= 2 * kBands && i < 3 * kBands) return &bandQ[static_cast<std::size_t>(i - 2 * kBands)];
    if (i == kOutputGainPort) return &outputGain;
    return nullptr;
}

void* GS_View_GenericEQ_View::getParameterValuePointer(std::int32_t i) { return portValue(i); }

void GS_View_GenericEQ_View::setParameterValue(std::int32_t i, const void* value)
{
    // A null value, a negative port or one at kPortCount and beyond is ignored without a log.
    if (value == nullptr || i < 0 || i >= kPortCount) return;
    const float v = readFloat(value);
    if (!std::isfinite(v)) {
        valueRefusals.log("GS_View_GenericEQ_View::setParameterValue %d: value is not a number", i);
        return;
    }
    // Unlike the four-band view, this view lets the base class see the value before storing it.
    GS_FontControl::setParameterValue(i, value);
    // Value ports write their own fields and meter ports their arrays. The mode goes through
    // setEqMode, which does nothing until the configurations exist.
    if (float* own = portValue(i)) {
        *own = v;
    } else if (i >= kFirstMeterPort && i < kFirstMeterPort + kBands) {
        meterFreq[static_cast<std::size_t>(i - kFirstMeterPort)] = v;
    } else if (i >= kFirstMeterPort + kBands && i < kFirstMeterPort + 2 * kBands) {
        meterGain[static_cast<std::size_t>(i - kFirstMeterPort - kBands)] = v;
    } else if (i >= kFirstMeterPort + 2 * kBands && i < kOutputGainMeterPort) {
        meterQ[static_cast<std::size_t>(i - kFirstMeterPort - 2 * kBands)] = v;
    } else if (i == kOutputGainMeterPort) {
        outputGainMeter = v;
    } else if (i == kModePort) {
        // Rounded half up and clamped to ±1e6 so the int conversion stays in range; for example,
        // 1.5 becomes 2 and -0.5 becomes 0.
        setEqMode(static_cast<std::int32_t>(std::floor(std::clamp(v, -1.0e6f, 1.0e6f) + 0.5f)));
    }
}

// --- mouse ------------------------------------------------------------------------------------

GS_Rect GS_View_GenericEQ_View::bandBox(std::int32_t b) const
{
    const vec2 size = handleSizes[static_cast<std::size_t>(b)];
    // The box is 1.15 times the scaled handle size; a size of 10 at scale 1 gives an 11.5 px
    // square. It is centred 2 px per frequency unit right of the margin and 2 px per gain unit
    // above the middle, both scaled.
    const float w = size.x * scaleX * 1.15f;
    const float h = size.y * scaleY * 1.15f;
    const float left = bounds.x + kMargin * scaleX;
    const float top = bounds.y + kMargin * scaleY;
    return {left + 2 * bandFreq[static_cast<std::size_t>(b)] * scaleX - w / 2,
            top + (bounds.height - 2 * kMargin * scaleY) / 2 - h / 2 - 2 * bandGain[static_cast<std::size_t>(b)] * scaleY,
            w, h};
}

std::int32_t GS_View_GenericEQ_View::hitBand(const vec2& p) const
{
    // Only bands of the current layout are tested, lowest index first, so on overlap the lowest
    // band wins.
    for (std::int32_t b = 0; b < bandCount && b < kBands; ++b) {
        const GS_Rect box = bandBox(b);
        if (box.x <= p.x && p.x <= box.x + box.width && box.y <= p.y && p.y <= box.y + box.height) return b;
    }
    return -1;
}

bool GS_View_GenericEQ_View::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    if ((modifiers & GS_Modifiers::kCommand) != 0) {
        // Command-click resends each value port's own value, 0 .. 24, and starts no drag.
        for (std::int32_t i = 0; i <= kOutputGainPort; ++i) send(i, *portValue(i));
        return false;
    }
    invalidate();
    rightDrag = (modifiers & GS_Modifiers::kControl) != 0;
    lastY = where->y;
    // downPoint and movedSinceDown let mouseDrag tell a click from a drag.
    downPoint = *where;
    movedSinceDown = false;
    if (const std::int32_t b = hitBand(*where); b >= 0) {
        const GS_Rect box = bandBox(b);
        dragHandle = b;
        // The press's offset from the handle centre is subtracted while dragging, so the handle
        // keeps its place under the pointer.
        grabOffset = {where->x - (box.x + box.width / 2), where->y - (box.y + box.height / 2)};
        return true;
    }
    // The gain handle is tested with its unscaled size at the right edge and the output gain
    // limited to ±24; dragHandle == bandCount marks it.
    const vec2 gain = handleSizes[kBands];
    const float left = bounds.x + bounds.width - gain.x;
    const float top = bounds.y + (bounds.height - 1) / 2 - gain.y / 2 - 2 * std::clamp(outputGain, -24.0f, 24.0f) * scaleY;
    if (left <= where->x && where->x <= left + gain.x && top <= where->y && where->y <= top + gain.y) {
        dragHandle = bandCount;
        return true;
    }
    dragHandle = -1;
    // A press on empty space ends any drag, and Control opens the menu.
    if (rightDrag) openContextMenu(where, modifiers);
    return true;
}

void GS_View_GenericEQ_View::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr || dragHandle < 0) return;
    // A release where the press was, with no step between, is a click: it changes nothing.
    if (!movedSinceDown && where->x == downPoint.x && where->y == downPoint.y) return;
    movedSinceDown = true;
    const float dy = where->y - lastY;
    if (dragHandle == bandCount) {
        if (dy == 0) return;
        lastY = where->y;
        // The output gain moves 0.5 units per pixel divided by scaleY, upward raises it, and it is
        // held within ±36; for example, 10 px up at scaleY 2 adds 2.5.
        outputGain = std::clamp(outputGain - 0.5f * dy / scaleY, -36.0f, 36.0f);
        send(kOutputGainPort, outputGain);
        return;
    }
    if (rightDrag) {
        if (dy == 0) return;
        lastY = where->y;
        // This is the band's Q port; it moves one unit per unscaled pixel within 0 .. 100 and the
        // value is only sent.
        const std::int32_t port = dragHandle + 2 * kBands;
        send(port, std::clamp(*portValue(port) - dy, 0.0f, 100.0f));
        return;
    }
    // The exact inverse of the hit box: the grabbed point stays where it was on the handle.
    const float left = bounds.x + kMargin * scaleX;
    const float top = bounds.y + kMargin * scaleY;
    // For example, at scale 1 with no grab offset, a pointer 100 px right of the margin gives
    // frequency 50.
    send(dragHandle, std::clamp((where->x - left - grabOffset.x) * 0.5f / scaleX, 0.0f, 100.0f));
    const float middle = (bounds.height - 2 * kMargin * scaleY) / 2;
    // A pointer at the vertical middle gives gain 0, and one 24 px above it at scale 1 gives 12.
    send(dragHandle + kBands,
         std::clamp((middle - (where->y - top - grabOffset.y)) * 0.5f / scaleY, -24.0f, 24.0f));
}

void GS_View_GenericEQ_View::mouseUp(vec2* where, std::uint32_t modifiers)
{
    // The release counts as a last drag step, so a release at the press point with no motion
    // between changes nothing.
    mouseDrag(where, modifiers);
    dragHandle = -1;
}

void GS_View_GenericEQ_View::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const std::int32_t b = hitBand(*where);
    if (b < 0) return;
    // Double-click resets only the hit band's gain, port b + 8, to its default. The undo object is
    // added before the send, and checkUndoObjects runs after it.
    const std::int32_t port = b + kBands;
    if (GS_parameter* record = ports[port].ParamInfo; record != nullptr && viewMan != nullptr) {
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
        send(port, record->defaultValue);
        viewMan->checkUndoObjects();
    }
    // Repaints and ends any drag even when no record or view manager was present.
    invalidate();
    dragHandle = -1;
}

void GS_View_GenericEQ_View::mouseWheel(std::int32_t, std::uint32_t) {}

// Meters change only through setParameterValue; nothing is polled here.
void GS_View_GenericEQ_View::timer() {}

// --- menus ------------------------------------------------------------------------------------

void GS_View_GenericEQ_View::openContextMenu(vec2* where, std::uint32_t modifiers)
{
    if (viewMan == nullptr) return;
    GS_Menu::Menu menu({}, nullptr, viewMan);
    menu.addAction("Copy", [this] {
        // Copy fills the process-wide clipboard from the view's own fields, so Paste in any
        // generic view sends all 25 values.
        for (std::int32_t i = 0; i <= kOutputGainPort; ++i) genericEQClipboard[i] = *portValue(i);
    });
    menu.addAction("Paste", [this] {
        for (std::int32_t i = 0; i <= kOutputGainPort; ++i) send(i, genericEQClipboard[i]);
    });
    menu.items.push_back(std::make_unique<GS_Menu::Separator>());
    menu.addAction("Clear", [this] {
        for (std::int32_t i = 0; i <= kOutputGainPort; ++i) {
            const GS_parameter* record = ports[i].ParamInfo;
            // Clear resets only value ports whose parameter kind has its lowest bit set.
            if (record != nullptr && (kindOf(*record) & 1) != 0) send(i, record->defaultValue);
        }
    });
    const GS_parameter* mode = ports[kModePort].ParamInfo;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (mode != nullptr) {
        menu.items.push_back(std::make_unique<GS_Menu::Separator>());
        const float span = mode->maxValue - mode->minValue;
        const auto count = std::isfinite(span)
                               ? static_cast<std::int32_t>(std::clamp(span, -1.0f, 1.0f * kGenericMaxModeValues - 1))
                               : -1;
        // Mode entries need an integer mode with at least two values and an editor; each entry
        // takes the editor's text for its value.
        if (kindOf(*mode) == k_int && count >= 1 && editor != nullptr) {
            for (std::int32_t k = 0; k <= count; ++k) {
                const float v = mode->minValue + static_cast<float>(k);
                char text[32] = {};
                editor->getParameterValueText(mode->ParamID, &v, text, sizeof text);
                menu.addAction(text, [this, k] {
                    GS_STD::printf("handled perform menu is called. switching eq mode to %d", k);
                    // Sends k, the entry's position counted from 0.
                    send(kModePort, static_cast<float>(k));
                });
            }
        }
    }
    viewMan->openMenuModel(where, static_cast<std::int32_t>(modifiers), menu);
}

bool GS_View_GenericEQ_View::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index,
                                               GS_MenuItem* item)
{
    if (index == 0) return true;
    if (menuValue == kEditMenuValue && item != nullptr && item->id.command() == kOwnCommand) return true;
    return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing ----------------------------------------------------------------------------------

void GS_View_GenericEQ_View::drawBandArea(GS_Context* context, std::int32_t b, float x0, float yb)
{
    // The polygon has m + 2 points: p[0] and p[m + 1] lie on the baseline at the two ends and p[1
    // .. m] carry the shape, so fillPath closes the area between shape and baseline.
    const auto m = static_cast<std::int32_t>(curvePoints.size());
    vec2* p = bandPolygon.data();
    const auto xe = static_cast<std::int32_t>(x0 + 2 * static_cast<float>(m));
    // The baseline and right end are whole pixels. For example, x0 10.5 and m 200 give xe 410 and
    // a last corner at 408, half a pixel left of the last curve point at 408.5.
    const auto ye = static_cast<float>(static_cast<std::int32_t>(yb));
    p[0] = {x0, ye};
    p[m + 1] = {static_cast<float>(xe - 2), ye};
    // The shape is built around y = 0 so its offsets can be added to curvePoints before being
    // moved onto the baseline; calling this once per band sums the value curve.
    for (std::int32_t i = 1; i <= m; ++i) p[i].y = 0;
    const auto band = static_cast<std::size_t>(b);
    // The frequency is scaled to the point grid, and the scaled set multiplies the doubled gain by
    // scaleY.
    addBandShape(p + 1, m, bandFreq[band] * scaleX, 2 * bandGain[band], bandQ[band], bandTypes[band]);
    for (std::int32_t i = 0; i < m; ++i) curvePoints[static_cast<std::size_t>(i)].y += p[i + 1].y;
    for (std::int32_t i = 1; i <= m; ++i) p[i] = {x0 + 2 * static_cast<float>(i - 1), p[i].y + ye};

    if (GS_Colour* fill = colours[kGenericFirstFill + b]) {
        context->setBlendMode(1);
        context->setColour(fill);
        context->fillPath(p, m + 2, nullptr);
    }
    GS_Colour* outline = colours[kGenericFirstOutline + b];
    if (outline == nullptr) return;
    context->setBlendMode(1);
    const bool dragged = b == dragHandle;
    // The dragged band's outline keeps its colour. Other outlines get alpha times BandOutlineAlpha
    // over the colour's luminance, capped at 1: mid grey 0.5 with alpha 1 and BandOutlineAlpha 0.5
    // gives 1, and white gives 0.5.
    if (dragged) {
        context->setColour(outline);
    } else {
        // Dark outlines are drawn more opaque than light ones; black would divide by zero.
        const float brightness =
            0.299f * outline->getRed() + 0.587f * outline->getGreen() + 0.114f * outline->getBlue();
        const float alpha = std::min(1.0f, outline->getAlpha() * bandOutlineAlpha / std::max(brightness, 0.001f));
        context->setColourRGBA(outline->getRed(), outline->getGreen(), outline->getBlue(), alpha);
    }
    // With BandOutlineCompleteEQ set, the dragged band is stroked along all m shape points.
    if (bandOutlineCompleteEQ && dragged) {
        context->strokePath(p + 1, m, false, bandOutlineWidth);
        return;
    }
    auto away = [&](std::int32_t i) { return std::fabs(static_cast<double>(p[i].y) - static_cast<double>(ye)); };
    // Otherwise only one run is stroked, from the first point more than 0.3 px off the baseline to
    // the next one back within 0.3 px, capped at m. A band lying flat draws no outline.
    std::int32_t start = 0;
    while (start <= m && !(away(start) > 0.3)) ++start;
    if (start > m) return;
    std::int32_t end = start + 1;
    while (end <= m && !(away(end) < 0.3)) ++end;
    end = std::min(end, m);
    if (end > start) context->strokePath(p + start + 1, end - start, false, bandOutlineWidth);
}

void GS_View_GenericEQ_View::drawHandles(GS_Context* context)
{
    for (std::int32_t b = 0; b < bandCount && b < kBands; ++b) {
        const auto band = static_cast<std::size_t>(b);
        // The handle sits at the scaled frequency and gain point, with a diameter of its size
        // times scaleY.
        const vec2 centre{bounds.x + kMargin * scaleX + 2 * bandFreq[band] * scaleX,
                          bounds.y + (bounds.height - 1) / 2 - 2 * bandGain[band] * scaleY};
        const float w = handleSizes[band].x;
        GS_Colour* colour = colours[kGenericFirstHandle + b];
        if (colour != nullptr) context->setColour(colour);
        else context->setColourRGBA(1, 1, 1, 1);
        context->fillCircle(centre, 0.5f * w * scaleY);
        // Without a handle colour the circle is plain white, and no ring, highlight or number is
        // drawn.
        if (colour == nullptr) continue;
        if (GS_Colour* ring = colours[kGenericHandleOutline]) {
            // The dragged handle's ring keeps full alpha; the others' alpha is multiplied by
            // HandleInactiveAlpha.
            if (b == dragHandle) context->setColour(ring);
            else context->setColourRGBA(ring->getRed(), ring->getGreen(), ring->getBlue(),
                                        ring->getAlpha() * handleInactiveAlpha);
            context->strokeCircle(centre, 0.45f * w * scaleY + 0.025f * scaleY, 0.05f * scaleY);
        }
        if (handleHighlightAlpha != 0) {
            context->setColourRGBA(1, 1, 1, handleHighlightAlpha);
            const float o = 0.2f * w * scaleY;
            // The highlight dot has radius 0.2 w, scaled, sits up and left of the centre, and uses
            // HandleHighlightAlpha.
            context->fillCircle({centre.x - o, centre.y - o}, o);
        }
        context->setFont(font);
        context->setFontSize(size);
        if (GS_Colour* text = colours[kGenericHandleText]) context->setColour(text);
        else context->setColourRGBA(0, 0, 0, 1);
        char number[12];
        GS_STD::sprintf(number, "%d", b + 1);
        // The 1-based band number is drawn in the hit box, moved down by verticalOffset, with
        // GS_FontControl's font settings.
        GS_Rect box = bandBox(b);
        box.y += verticalOffset;
        context->drawText(number, box, horizontalAlignment, verticalAlignment);
    }
}

void GS_View_GenericEQ_View::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // Layouts are built here and retried on each draw until the mode record and editor are
    // present.
    if (!configurationsBuilt) buildConfigurations();
    context->saveState();
    context->setClipRect(bounds);
    if (GS_Graphic* background = graphics[0]) background->drawSimple(context, bounds, 1);
    drawPlainBox(context, bounds, colours[kGenericBackground], colours[kGenericBorder]);

    // The point count follows the width; the buffers keep their room while it stays.
    const float wanted = static_cast<float>(kBaseResolution) * scaleX;
    // At scale 1 there are kBaseResolution points; a non-finite scale gives none, and the count is
    // capped at 100000.
    const auto count = static_cast<std::size_t>(std::isfinite(wanted) ? std::clamp(wanted, 0.0f, 100000.0f) : 0.0f);
    // A count change resizes the buffers and resets the band handle sizes from HandleSize. In edit
    // mode the sizes are reset every draw, so property edits show at once; the gain handle's size
    // is never reset here.
    if (curvePoints.size() != count || curvePoints.empty()) {
        curvePoints.resize(count);
        // fillPath ends the outline with a break marker after its last point: one more slot.
        bandPolygon.resize(count + 3);
        for (std::int32_t b = 0; b < kBands; ++b) handleSizes[static_cast<std::size_t>(b)] = {handleSize, handleSize};
    } else if ((editState & kEditModeBit) != 0) {
        for (std::int32_t b = 0; b < kBands; ++b) handleSizes[static_cast<std::size_t>(b)] = {handleSize, handleSize};
    }

    // As in the four-band view, modes up to 1 centre the baseline and other modes put it 10 px
    // above the bottom.
    const bool centred = currentMode <= 1;
    const float yb = centred ? bounds.y + (bounds.height - 1) / 2 : bounds.y + bounds.height - 10;
    const float x0 = bounds.x + kMargin * scaleX;
    auto placeOn = [&](float baseline) {
        for (std::size_t i = 0; i < curvePoints.size(); ++i)
            curvePoints[i] = {x0 + 2 * static_cast<float>(i), baseline};
    };
    const auto n = static_cast<std::int32_t>(curvePoints.size());
    if (GS_Colour* line = colours[kGenericValue]) {
        placeOn(yb);
        // The dragged band's area is drawn last, so it lies on top of the others.
        const bool bandDragged = dragHandle >= 0 && dragHandle < bandCount;
        for (std::int32_t b = 0; b < bandCount && b < kBands; ++b)
            if (!bandDragged || b != dragHandle) drawBandArea(context, b, x0, yb);
        if (bandDragged) drawBandArea(context, dragHandle, x0, yb);
        if (GS_Colour* neutral = colours[kGenericNeutralLine]) {
            context->setColour(neutral);
            // The neutral line runs along the baseline for the base resolution's width times
            // scaleX.
            context->drawLine({x0, yb}, {x0 + (2 * kBaseResolution - 1) * scaleX, yb}, neutralLineWidth);
        }
        context->setColour(line);
        // curvePoints now holds the sum of every band's shape and is stroked as the value line.
        context->strokePath(curvePoints.data(), n, false, meterLineWidth);
    }
    if (GS_Colour* meter = colours[kGenericMeter]) {
        // placeOn overwrites every point, discarding the value curve. In centred modes the meter
        // curve starts 2 px per unit of meter output gain above the baseline, and it gets the
        // meter shapes only, with no areas.
        placeOn(centred ? yb - 2 * outputGainMeter : yb);
        for (std::int32_t b = 0; b < bandCount && b < kBands; ++b) {
            const auto band = static_cast<std::size_t>(b);
            addBandShape(curvePoints.data(), n, meterFreq[band] * scaleX, 2 * meterGain[band], meterQ[band],
                         bandTypes[band]);
        }
        context->setColour(meter);
        for (std::int32_t i = 0; i + 1 < n; ++i)
            context->drawLine(curvePoints[static_cast<std::size_t>(i)], curvePoints[static_cast<std::size_t>(i + 1)],
                              meterLineWidth);
    }
    drawHandles(context);

    if (GS_Colour* gainColour = colours[kGenericGainHandle]) context->setColour(gainColour);
    else context->setColourRGBA(1, 1, 1, 1);
    // The triangle follows the output gain only within ±24, although a drag allows ±36.
    const float g = std::clamp(outputGain, -24.0f, 24.0f);
    const vec2 size = handleSizes[kBands];
    // The unit corners put the tip at the left middle and the base along the right edge, so the
    // triangle points left.
    static constexpr vec2 kGainTriangle[3] = {{0, 0.5f}, {1, 0}, {1, 1}};
    vec2 corners[4];  // and the break marker fillPath appends
    // Each corner is scaled by the gain handle size and the view's scales, placed from the right
    // edge plus the margin, and raised 2 px per gain unit, also scaled.
    for (std::size_t k = 0; k < 3; ++k)
        corners[k] = {bounds.x + bounds.width + kMargin * scaleX - size.x * scaleX + kGainTriangle[k].x * size.x * scaleX,
                      bounds.y + (bounds.height - 1) / 2 + kMargin * scaleY - size.y * scaleY - 2 * g * scaleY +
                          kGainTriangle[k].y * size.y * scaleY};
    context->fillPath(corners, 3, nullptr);
    context->restoreState();
}
