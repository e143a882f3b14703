/*
 * Edits a pair of modulation amounts, Upper and Lower, shown as two triangular handles on a
 * horizontal scale, for a target parameter chosen through the Param port. Setting Param loads the
 * target's record, makes both amounts range over ±(target max − target min) and clamps them. The
 * timer polls the target's value and, when Upper's short name has the form "ML<m>...", pad axis m;
 * the view draws them as a marker and as a line from the centre. Handles drag by absolute
 * position, or with Shift by 0.01 per pixel, while the marker drags the target itself relative to
 * the press. A double click cycles three amount presets, or in edit mode asks for a two-digit slot
 * that connects all three ports; the slot text buffer and the preset phase are static, so all
 * MetaRange views share them.
 */
#include "GS_View/Controls/pads/GS_View_MetaRange.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Upper and Lower are float amounts this view sets; Param's float value is read as the index of
// the modulated parameter (see loadTarget).
constexpr GS_ViewControl_PortDescriptor kMetaRangePorts[] = {
    {0, "Upper", 1, GS_PortKinds::kFloat},
    {1, "Lower", 1, GS_PortKinds::kFloat},
    {2, "Param", 1, GS_PortKinds::kTarget},
};
const FixedString32 kMetaRangeColours[] = {"Background", "Border", "Value", "MetaLine"};
// MetaRangeBackground is drawn stretched to the bounds; MetaUniPolar and MetaBiPolar are picked by
// the target's polarity.
const FixedString32 kMetaRangeGraphics[] = {"MetaRangeBackground", "MetaRangeUpper", "MetaRangeLower", "MetaUniPolar",
                                            "MetaBiPolar"};

// The pad axes in meta-axis order: meta axis m is the m-th.
const char* const kPadAxes[8] = {"X_1", "Y_1", "X_2", "Y_2", "X_3", "Y_3", "X_4", "Y_4"};

// The scale runs from x + 3.5 to x + w - 3.5; the pointer maps from x + 3 over w - 7.
constexpr float kScaleStart = 3.5f;
constexpr float kScalePointerInset = 3;
// For w = 107 the scale spans 100 pixels, so a handle at fraction 0.5 sits at x + 53.5, and a
// press at x + 53 reads as 0.5.
constexpr float kScaleInsetSpan = 7;
// A handle is hit within 10 pixels (squared).
constexpr float kHandleReach = 100;

// Squared so it can be compared with kHandleReach without a square root.
float squaredDistance(const vec2& a, float x, float y)
{
    const float dx = a.x - x, dy = a.y - y;
    return dx * dx + dy * dy;
}

// `part` / `whole` for a ratio of amounts, 0 where the whole is 0 (a target without range).
float amountRatio(float part, float whole)
{
    const float q = part / whole;
    // Also 0 when the quotient is infinite or NaN; e.g. part 0.5 of whole 1 gives 0.5, and any
    // part of whole 0 gives 0.
    return whole != 0 && std::isfinite(q) ? q : 0.0f;
}

}  // namespace

// One buffer for all MetaRange views: it receives the typed slot number and is then reused to
// build the parameter short names.
char GS_View_MetaRange::metaRangeSlotText[32] = {};
// Double-click preset phase 0, 1 or 2, shared by all MetaRange views, so a double click on one
// view continues the cycle another began.
std::int32_t GS_View_MetaRange::metaRangePresetPhase = 0;

GS_View_MetaRange::GS_View_MetaRange(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &GS_View_MetaRange::create;
    // Registers the three ports, four colour slots and five graphic slots from the tables above;
    // each count must match its table's length.
    initialize(0, 3, kMetaRangePorts, 0, nullptr, 4, kMetaRangeColours, 5, kMetaRangeGraphics, true);
}

GS_ViewControl* GS_View_MetaRange::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives a default-constructed rect.
    return new GS_View_MetaRange(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_MetaRange::getTypeName() { return "MetaRange"; }

// --- slot number ----------------------------------------------------------------------------------

void GS_View_MetaRange::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // The base's rename ends with the same message: only the input this view opened is the slot,
    // and only in edit mode does it connect anything.
    if (message == GS_Message::kTextInputEnded && askingSlot) {
        // Cleared first, so a later kTextInputEnded from a rename passes through untouched.
        askingSlot = false;
        // n stays -1 when the text holds no number, which fails the range test below.
        std::int32_t n = -1;
        // Forces termination even if the input filled all 32 bytes.
        metaRangeSlotText[sizeof metaRangeSlotText - 1] = '\0';
        GS_STD::SScanf(metaRangeSlotText, "%d", &n);
        if ((editState & kEditModeBit) != 0 && n >= 11 && n <= 88) {
            // The tens digit gives m and the units digit s; e.g. 23 connects ML23, MR23 and MT23.
            const std::int32_t m = n / 10, s = n % 10;
            GS_STD::sprintf(metaRangeSlotText, "ML%d%d", m, s);
            connectParameter("Upper", "PCore", metaRangeSlotText, "generic");
            GS_STD::sprintf(metaRangeSlotText, "MR%d%d", m, s);
            connectParameter("Lower", "PCore", metaRangeSlotText, "generic");
            GS_STD::sprintf(metaRangeSlotText, "MT%d%d", m, s);
            connectParameter("Param", "PCore", metaRangeSlotText, "generic");
        }
    }
    // The message always reaches the base as well, including the end of the slot input.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// --- ports ----------------------------------------------------------------------------------------

void GS_View_MetaRange::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A parameter the port refuses must not change the view's ranges.
    if (record != nullptr && i >= 0 && i < numPorts && portAccepts(i, *record)) {
        // These ranges come from Upper's own record; loadTarget later replaces them with the
        // target's span.
        if (i == kUpperPort) {
            upperMin = record->minValue;
            upperMax = record->maxValue;
            upperDefault = record->defaultValue;
            std::int32_t k = 0;
            // k stays 0 when the short name does not start with "ML", leaving axisParameter
            // unchanged; "ML23" gives k = 23 and kPadAxes[1], "Y_1".
            GS_STD::SScanf(record->shortName, "ML%d", &k);
            GS_View_Interface* editor = editorInterfaceOf(viewMan);
            if (k >= 10 && k <= 89 && k / 10 <= 8 && editor != nullptr)
                axisParameter = editor->findParameter("PCore", kPadAxes[k / 10 - 1]);
        } else if (i == kLowerPort) {
            lowerMin = record->minValue;
            lowerMax = record->maxValue;
            lowerDefault = record->defaultValue;
        }
    }
    // The base is called for every port, whether this view took the record or not.
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_MetaRange::setParameterValue(std::int32_t i, const void* value)
{
    if (value == nullptr) return;
    // Every non-null value asks for a redraw, even on a port the switch ignores.
    invalidate();
    switch (i) {
    case kUpperPort:
        upperValue = readFloat(value);
        GS_ViewControl::setParameterValue(i, value);
        break;
    case kLowerPort:
        lowerValue = readFloat(value);
        GS_ViewControl::setParameterValue(i, value);
        break;
    // A Param value is not handed to the base; it only reloads the target.
    case kParamPort: loadTarget(readFloat(value)); break;
    default: break;
    }
}

void GS_View_MetaRange::loadTarget(float index)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    // !(index >= 0) also catches NaN; the view then falls back to ±100 ranges, zero amounts and no
    // target.
    if (!(index >= 0) || editor == nullptr) {
        upperMin = lowerMin = -100;
        upperMax = lowerMax = 100;
        upperDefault = lowerDefault = 0;
        upperValue = lowerValue = 0;
        targetParameter = nullptr;
        return;
    }
    targetParameter = editor->getParamInfo(wholeValue(index), false);
    // An index with no record leaves ranges and amounts as they were, with no target.
    if (targetParameter == nullptr) return;
    // Bipolar when the range is symmetric around 0, e.g. −50..50; 0..1 is unipolar.
    targetBipolar = -targetParameter->minValue == targetParameter->maxValue ? 1 : 0;
    float r = targetParameter->maxValue - targetParameter->minValue;
    if (!std::isfinite(r) || r < 0) r = 0;
    // e.g. a 0..1 target gives both amounts −1..1, and a −50..50 target gives −100..100.
    upperMin = lowerMin = -r;
    upperMax = lowerMax = r;
    upperDefault = lowerDefault = 0;
    // Lower's modulation range is set only when Upper is connected too.
    if (ports[kUpperPort].ParamInfo != nullptr) {
        editor->setModulationRange(ports[kUpperPort].ParamInfo, r);
        if (ports[kLowerPort].ParamInfo != nullptr) editor->setModulationRange(ports[kLowerPort].ParamInfo, r);
    }
    // Amounts are clamped into the new range and passed straight to the base setter, so this
    // class's setParameterValue is not re-entered.
    upperValue = std::clamp(upperValue, -r, r);
    lowerValue = std::clamp(lowerValue, -r, r);
    GS_ViewControl::setParameterValue(kUpperPort, &upperValue);
    GS_ViewControl::setParameterValue(kLowerPort, &lowerValue);
}

// --- geometry -------------------------------------------------------------------------------------

float GS_View_MetaRange::upperFraction() const { return spanFraction(upperValue - upperMin, upperMax - upperMin); }

float GS_View_MetaRange::lowerFraction() const { return spanFraction(lowerValue - lowerMin, lowerMax - lowerMin); }

// targetBipolar 0 picks MetaUniPolar and 1 picks MetaBiPolar.
GS_Graphic* GS_View_MetaRange::polarityGraphic() { return graphics[kMetaUniPolar + (targetBipolar != 0 ? 1 : 0)]; }

GS_Rect GS_View_MetaRange::markerRect()
{
    GS_Graphic* marker = polarityGraphic();
    if (marker == nullptr || targetParameter == nullptr) return {};
    const float gw = marker->getWidth(), gh = marker->getHeight();
    // The marker's left edge sits at the centre for the target's min and its right edge for its
    // max: with width 100 from x 0 and gw 20, n 0 gives x 50 and n 1 gives x 30, so the marker
    // moves left as the target rises.
    const float n =
        spanFraction(targetValue - targetParameter->minValue, targetParameter->maxValue - targetParameter->minValue);
    return {bounds.x + bounds.width / 2 - n * gw, bounds.y + (bounds.height - gh) / 2, gw, gh};
}

GS_View_MetaRange::Target GS_View_MetaRange::hitTest(const vec2& point)
{
    // Upper's handle is measured at the top edge, Lower's at the bottom edge.
    const float scale = bounds.width - kScaleInsetSpan;
    const float du = squaredDistance(point, bounds.x + kScaleStart + upperFraction() * scale, bounds.y);
    const float dl = squaredDistance(point, bounds.x + kScaleStart + lowerFraction() * scale, bounds.y + bounds.height);
    // Only the nearer handle is tested against the reach; on equal distances Lower is the one
    // tested.
    if (dl > du) {
        if (du < kHandleReach) return kUpHandle;
    } else if (dl < kHandleReach) {
        return kDownHandle;
    }
    // A handle within reach takes precedence over the marker.
    if (targetParameter != nullptr && polarityGraphic() != nullptr) {
        const GS_Rect r = markerRect();
        if (point.x >= r.x && point.x <= r.x + r.width && point.y >= r.y && point.y <= r.y + r.height)
            return kTargetMarker;
    }
    return kNothing;
}

// --- the mouse ------------------------------------------------------------------------------------

bool GS_View_MetaRange::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // Shift at the press decides fine dragging for the whole drag.
    fineDrag = (modifiers & GS_Modifiers::kShift) != 0;
    // Drags measure their movement from this press point.
    pointerPoint = *where;
    switch (hitTest(*where)) {
    case kUpHandle:
        dragTarget = kUpHandle;
        dragStartValue = upperValue;
        dragLowLimit = upperMin;
        dragHighLimit = upperMax;
        // True claims the drag; a press on nothing returns false.
        return true;
    case kDownHandle:
        dragTarget = kDownHandle;
        dragStartValue = lowerValue;
        dragLowLimit = lowerMin;
        dragHighLimit = lowerMax;
        return true;
    case kTargetMarker:
        dragTarget = kTargetMarker;
        dragStartValue = targetDragStart = targetValue;
        // Limits for the fine drag; the coarse marker drag clamps to the same bounds itself.
        dragLowLimit = targetParameter->minValue;
        dragHighLimit = targetParameter->maxValue;
        return true;
    case kNothing: break;
    }
    return false;
}

void GS_View_MetaRange::sendToTarget(float v)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor == nullptr || targetParameter == nullptr) return;
    editor->view_setParameter(targetParameter->ParamID, &v);
    editor->extern_setParameter(targetParameter->ParamID, &v, 0);
}

void GS_View_MetaRange::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // Only horizontal movement counts.
    const float moved = where->x - pointerPoint.x;
    if (fineDrag) {
        // Fine steps are whole pixels × 0.01, e.g. 25 pixels to the right add 0.25 to a handle's
        // start value.
        float d = std::floor(moved + 0.5f) * 0.01f;
        // Inverted for the marker because it moves left as the target rises (see markerRect).
        if (dragTarget == kTargetMarker) d = -d;
        float v = std::clamp(dragStartValue + d, dragLowLimit, dragHighLimit);
        if (dragTarget == kUpHandle) changeParameterValue(kUpperPort, &v);
        else if (dragTarget == kDownHandle) changeParameterValue(kLowerPort, &v);
        else if (dragTarget == kTargetMarker) sendToTarget(v);
        return;
    }
    const float scale = bounds.width - kScaleInsetSpan;
    // Coarse handle drags follow the pointer's absolute position on the scale, clamped to its
    // ends.
    const float f = std::clamp(spanFraction(where->x - (bounds.x + kScalePointerInset), scale), 0.0f, 1.0f);
    if (dragTarget == kUpHandle) {
        float v = upperMin + f * (upperMax - upperMin);
        // Sent only on a change, whereas the fine drag sends on every move.
        if (v != upperValue) changeParameterValue(kUpperPort, &v);
    } else if (dragTarget == kDownHandle) {
        float v = lowerMin + f * (lowerMax - lowerMin);
        if (v != lowerValue) changeParameterValue(kLowerPort, &v);
    } else if (dragTarget == kTargetMarker && targetParameter != nullptr && moved != 0) {
        const float range = targetParameter->maxValue - targetParameter->minValue;
        const float v = std::clamp(targetDragStart - moved * spanFraction(range, scale), targetParameter->minValue,
                                   targetParameter->maxValue);
        if (v != targetValue) sendToTarget(v);
    }
}

bool GS_View_MetaRange::mouseEnter(vec2* where)
{
    // Entering counts as a move over, so the hover target is set before the first move.
    mouseOver(where);
    return true;
}

void GS_View_MetaRange::mouseOver(vec2* where)
{
    if (where == nullptr) return;
    pointerPoint = *where;
    const Target hit = hitTest(*where);
    // Nothing is resent while the hover target stays the same; only crossing onto a handle
    // triggers the send below.
    if (hit == hoverTarget) return;
    hoverTarget = hit;
    // The unchanged amount goes to the engine again, so that the display shows it.
    if (hit == kUpHandle) sendParameterValue(kUpperPort, &upperValue);
    else if (hit == kDownHandle) sendParameterValue(kLowerPort, &lowerValue);
}

void GS_View_MetaRange::mouseExit() { hoverTarget = kNothing; }

void GS_View_MetaRange::mouseDoubleClick(vec2*, std::uint32_t)
{
    // In edit mode a double click only asks for a slot number; the reply arrives as
    // kTextInputEnded in receiveMessage.
    if ((editState & kEditModeBit) != 0) {
        if (viewMan == nullptr) return;
        // Cleared so that the input starts empty and the parse sees no old text.
        std::memset(metaRangeSlotText, 0, sizeof metaRangeSlotText);
        askingSlot = true;
        viewMan->openTextInput(this, sizeof metaRangeSlotText, metaRangeSlotText, nullptr, false);
        return;
    }
    // Without a target the cycle restarts at the defaults.
    if (targetParameter == nullptr) metaRangePresetPhase = 0;
    const float tmin = targetParameter != nullptr ? targetParameter->minValue : 0.0f;
    const float tmax = targetParameter != nullptr ? targetParameter->maxValue : 0.0f;
    const float v = targetValue;
    float first = 0, second = 0;
    switch (metaRangePresetPhase) {
    case 1:
        // The axis sweeps the target against its direction over the whole range.
        first = tmin - v;
        // e.g. a 0..1 target at 0.3 gives Upper −0.3 and Lower 0.7; phase 2 swaps the two.
        second = tmax - v;
        changeParameterValue(kUpperPort, &first);
        changeParameterValue(kLowerPort, &second);
        break;
    case 2:
        first = tmin - v;
        second = tmax - v;
        changeParameterValue(kLowerPort, &first);
        changeParameterValue(kUpperPort, &second);
        break;
    default:
        changeParameterValue(kUpperPort, &upperDefault);
        changeParameterValue(kLowerPort, &lowerDefault);
        break;
    }
    // The phase advances 0→1→2→0 on each double click outside edit mode.
    metaRangePresetPhase = (metaRangePresetPhase + 1) % 3;
}

// --- timer, menus, children -----------------------------------------------------------------------

void GS_View_MetaRange::timer()
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    // No polling while hidden or without a target; changes made meanwhile are picked up on a later
    // tick.
    if (editor == nullptr || targetParameter == nullptr || !isVisible(true)) return;
    bool changed = false;
    if (const void* p = editor->getParameterValuePointer(targetParameter->ParamID)) {
        const float v = readFloat(p);
        if (v != targetValue) {
            targetValue = v;
            changed = true;
        }
    }
    // The axis is polled only when Upper's short name yielded a pad axis.
    if (axisParameter != nullptr)
        if (const void* p = editor->getParameterValuePointer(axisParameter->ParamID)) {
            const float v = readFloat(p);
            if (v != axisValue) {
                axisValue = v;
                changed = true;
            }
        }
    // The marker moves with the target as the line moves with the axis.
    if (changed) invalidate();
}

bool GS_View_MetaRange::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A zero menu value or index is consumed here without reaching the base.
    if (menuValue == 0 || index == 0) return true;
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_View_MetaRange::addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool)
{
    // Whatever the caller passes, the base always gets true as the last argument.
    GS_ViewControl::addChildControl(child, layerMask, true);
}

// --- drawing --------------------------------------------------------------------------------------

void GS_View_MetaRange::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    if (GS_Colour* background = colours[kBackground]) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    if (GS_Graphic* background = graphics[kMetaRangeBackground]) background->drawSimple(context, bounds, 1);
    if (targetParameter != nullptr) {
        if (GS_Graphic* marker = polarityGraphic()) {
            const GS_Rect r = markerRect();
            float s = context->getScale();
            // A non-positive or non-finite scale falls back to 1.
            if (!(s > 0) || !std::isfinite(s)) s = 1;
            // Edges are snapped down to device pixels: at scale 2, x 10.3 becomes floor(20.6) / 2
            // = 10.
            const float left = std::floor(r.x * s) / s, top = std::floor(r.y * s) / s;
            const float right = std::floor((r.x + r.width) * s) / s, bottom = std::floor((r.y + r.height) * s) / s;
            marker->drawSimple(context, {left, top, right - left, bottom - top}, 1);
        }
        if (GS_Colour* line = colours[kMetaLine]; line != nullptr && axisParameter != nullptr) {
            const vec2 centre{x + w / 2, y + h / 2};
            const float a = std::isfinite(axisValue) ? axisValue : 0.0f;
            const float q = a < 0 ? amountRatio(lowerValue, lowerMin) : amountRatio(upperValue, upperMax);
            context->setColour(line);
            context->drawLine(centre, {centre.x + a * q * 0.005f * (w - kScaleInsetSpan), centre.y}, 0.8f);
        }
    }
    if (GS_Colour* border = colours[kBorder]) {
        context->setColour(border);
        // The half-pixel inset keeps the 0.8-wide stroke inside the bounds; the vertical line
        // marks the scale's centre.
        context->strokeRect({x + 0.5f, y + 0.5f, w - 1, h - 1}, 0.8f);
        context->drawLine({x + w / 2, y + 0.5f}, {x + w / 2, y + h - 0.5f}, 0.8f);
    }
    if (GS_Colour* value = colours[kValue]) {
        context->setColour(value);
        // These are the positions hitTest uses, so a handle is grabbed where it is drawn.
        const float xu = x + kScaleStart + upperFraction() * (w - kScaleInsetSpan);
        const float xl = x + kScaleStart + lowerFraction() * (w - kScaleInsetSpan);
        // One point more than the triangle: the fill writes its end marker there.
        vec2 up[4] = {{xu - 3.5f, y}, {xu, y + h / 2}, {xu + 3.5f, y}, {}};
        // Upper's triangle hangs from the top edge to mid-height, 7 pixels wide at its base;
        // Lower's mirrors it upward from the bottom edge.
        context->fillPath(up, 3, nullptr);
        vec2 down[4] = {{xl + 3.5f, y + h}, {xl, y + h / 2}, {xl - 3.5f, y + h}, {}};
        context->fillPath(down, 3, nullptr);
    }
}
