/*
 * Edits a stepped envelope record of kSteps steps, drawn as segments. Each active step starts a
 * segment that runs up to the next active step, but never past the end of its group of four. Any
 * instance can serve as another's magnifier. The source keeps a magnifier pointer, and the
 * magnifier's Envelope points at the source's own record and enlarges the group around
 * magnifyStep. A global list of live instances lets destruction clear these cross pointers in
 * either order. Mouse gestures are chosen by the flags of the current usage profile: level
 * handles, tool squares, body drags, the wheel and the control-click menu. Three listener ports
 * mirror the selected segment's shape as 1 or 0.
 */
#include "GS_View/Controls/curves/GS_View_SegmentEnvelope.h"

#include "GS_View/GS_Menu.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The single port carries the whole record of kRecordBytes.
constexpr GS_ViewControl_PortDescriptor kSegEnvPorts[] = {
    {0, "Envelope", 1, GS_PortKinds::kComplex, GS_View_SegmentEnvelope::kRecordBytes},
};
// One listener per shape, in the same order as the shape numbers. syncShapeListeners sets listener
// k to 1 only when the selected segment's shape is k.
constexpr GS_ViewControl_PortDescriptor kSegEnvListeners[] = {
    {0, "Saw Shape", 1, GS_PortKinds::kInteger},
    {1, "Square Shape", 1, GS_PortKinds::kInteger},
    {2, "Triangle Shape", 1, GS_PortKinds::kInteger},
};
// Nine names, matching the count passed to initialize.
const FixedString32 kSegEnvColours[] = {"Background", "Border", "SeglineLeft", "SeglineRight", "Line",
                                        "LineSelected", "Fill", "Tool", "ToolSelected"};
const FixedString32 kSegEnvGraphics[] = {"Background"};

// The shape menu's items: item number k + 1 sets shape k.
constexpr const char* kShapeTitles[] = {"Saw", "Square", "Triangle"};
// The menu loop and the wheel's wrap-around both use this count, so it must match kShapeTitles.
constexpr std::int32_t kShapeCount = 3;

// Pixels of vertical drag per shape step: a click without movement keeps the shape.
constexpr float kShapeStepPixels = 20;

// Every instance alive, so that whichever of a source and its magnifier goes first can clear
// the other's pointer to it, whatever the order the tree is torn down in. [editor thread]
// Never destroyed, so that a control torn down late in the process still finds it.
std::vector<GS_View_SegmentEnvelope*>& liveEnvelopes()
{
    // A function-local static, built on first use.
    static auto* list = new std::vector<GS_View_SegmentEnvelope*>;
    return *list;
}

// A record value as an edit starts from it: the engine may store what no edit would (a value
// that is no number, a shape beyond the three).
float editable(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// The shape a stored value is drawn as: values beyond the three are saws.
std::int32_t shownShape(std::int32_t shape) { return shape >= 0 && shape < kShapeCount ? shape : 0; }

// Compares addresses only and never dereferences the candidate, so a pointer to a control that is
// gone is rejected.
bool isLiveEnvelope(const void* candidate)
{
    const auto& list = liveEnvelopes();
    return std::find(list.begin(), list.end(), candidate) != list.end();
}

}  // namespace

// Every fourth step is active (0, 4, 8, and so on). shapeAmount rises from -1 in steps of 1/16, so
// step 16 gets 0 and step 31 gets 0.9375. Each level falls from 1 to 0, and ratchet is 1. Fields
// not set here keep the zeros of r{}.
SegmentEnvelopeRecord defaultSegmentEnvelope()
{
    SegmentEnvelopeRecord r{};
    for (std::int32_t i = 0; i < SegmentEnvelopeRecord::kSteps; ++i) {
        r.stepActive[i] = i % 4 == 0 ? 1 : 0;
        r.shapeAmount[i] = -1.0f + static_cast<float>(i) / 16.0f;
        r.endLevel[i] = 0;
        r.startLevel[i] = 1;
        r.ratchet[i] = 1;
    }
    return r;
}

GS_View_SegmentEnvelope::GS_View_SegmentEnvelope(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_ViewControl(owner, rect), own(defaultSegmentEnvelope())
{
    // In the same order as the rows of kProfiles.
    const char* names[] = {"select only", "level+select", "hover tools", "mouse all", "mouse+menu"};
    for (std::int32_t i = 0; i < kProfileCount; ++i) profileNames[static_cast<std::size_t>(i)] = names[i];
    // The flags are set before any mouse handler reads them.
    applyUsageProfile();
    // Room for a full ratchet with its joins and a few clip splits.
    pieces.reserve(128);
    clipped.reserve(128);
    outline.reserve(16);
    // Registered so that detachLinks on any instance can reach this one.
    liveEnvelopes().push_back(this);
    setLabelName("SegmentEnvelope");
    factory = &GS_View_SegmentEnvelope::create;
    // Declares one port, three listeners, nine colours and one graphic.
    initialize(0, 1, kSegEnvPorts, kListenerCount, kSegEnvListeners, 9, kSegEnvColours, 1, kSegEnvGraphics, false);
}

// Destruction unregisters this instance and unlinks it from any source or magnifier.
GS_View_SegmentEnvelope::~GS_View_SegmentEnvelope() { detachLinks(); }

void GS_View_SegmentEnvelope::detachLinks()
{
    auto& list = liveEnvelopes();
    // Removed first, so the loop below never visits this instance.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    for (GS_View_SegmentEnvelope* other : list) {
        // The source only forgets its magnifier, and its own record stays as it is.
        if (other->magnifier == this) other->magnifier = nullptr;
        if (other->magnifySource == this) {
            // Back to its own record: the one it showed goes away with this control.
            other->magnifySource = nullptr;
            other->Envelope = &other->own;
            other->magnifyStep = -1;
            other->invalidate();
        }
    }
    magnifier = nullptr;
    magnifySource = nullptr;
    // This instance's links are cleared too, and it goes back to editing its own record.
    Envelope = &own;
}

GS_ViewControl* GS_View_SegmentEnvelope::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_SegmentEnvelope(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_SegmentEnvelope::getTypeName() { return "SegmentEnvelope"; }

std::int32_t GS_View_SegmentEnvelope::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    // The profile is applied only in the constructor and on mouseEnter, so a changed profile takes
    // effect the next time the pointer enters.
    table[0] = propertyRow(GS_PropertyKind::kInteger, "usage profile", profileNames.data(), &usageProfile, 0, 4, 2, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "handle width", nullptr, &handleWidth, 8, 100, 20, 1);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "handle height", nullptr, &handleHeight, 4, 100, 10, 1);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "tool size", nullptr, &toolSize, 10, 100, 80, 1);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "magnify inset", nullptr, &magnifyInset, 0, 200, 40, 1);
    // hexagonClip is offered with a step of 0.1, unlike the whole-pixel rows.
    table[5] = propertyRow(GS_PropertyKind::kFloat, "hexagonClip", nullptr, &hexagonClip, 0, 50, 0, 0.1f);
    // The count must equal the rows written above.
    return 6;
}

// Each row below gives the nine flags in this order.
void GS_View_SegmentEnvelope::applyUsageProfile()
{
    // hoverHighlight, levelHandles, hoverTools, handleDragFollows, bodyDragsAmount, rightClickMenu,
    // wheelRatchet, rightClickRatchet, wheelShape
    static constexpr ProfileFlags kProfiles[kProfileCount] = {
        {true, false, false, false, false, false, false, false, false},
        {true, true, false, true, false, false, false, false, false},
        {false, true, true, true, false, false, false, false, false},
        {false, true, false, false, true, false, false, true, true},
        {false, true, false, false, true, true, true, false, false},
    };
    // An out-of-range profile keeps the previous flags.
    if (usageProfile < 0 || usageProfile >= kProfileCount) return;
    flags = kProfiles[usageProfile];
}

// --- geometry -----------------------------------------------------------------------------------

bool GS_View_SegmentEnvelope::segmentActive(std::int32_t step) const
{
    // Any positive stepActive value counts as active.
    return isStep(step) && Envelope->stepActive[step] > 0;
}

std::int32_t GS_View_SegmentEnvelope::segmentLength(std::int32_t step) const
{
    // Counts the steps to the end of the group of four. For example, step 5 has 3 left, and if
    // step 6 is inactive and step 7 active, the length is 2.
    const std::int32_t left = 4 - step % 4;
    for (std::int32_t k = 1; k < left; ++k)
        if (segmentActive(step + k)) return k;
    return left;
}

float GS_View_SegmentEnvelope::stepWidth() const
{
    // Unmagnified, each step is a thirty-second of the width. Magnified with width 400 and an
    // inset of 40, q = 100 and each step is 80, so the four steps fill 320 pixels between the
    // insets.
    if (magnifyStep < 0) return bounds.width * 0.03125f;
    const double q = bounds.width * 0.25;
    const double inset = std::min(q, static_cast<double>(magnifyInset));
    return static_cast<float>(q - 0.5 * inset);
}

float GS_View_SegmentEnvelope::originX() const
{
    if (magnifyStep < 0) return bounds.x;
    const float q = bounds.width * 0.25f;
    const float inset = std::min(q, magnifyInset);
    // Shifts the origin so that the group holding magnifyStep starts at bounds.x + inset. For
    // example, step 9 is in group 2, so the origin becomes x - (2 * 320 - 40) = x - 600.
    return bounds.x - (static_cast<float>(magnifyStep / 4) * stepWidth() * 4 - inset);
}

GS_Rect GS_View_SegmentEnvelope::segmentRect(std::int32_t step) const
{
    const float w = stepWidth();
    // A step outside the record gives a zero-width rect at the origin.
    if (!isStep(step)) return {originX(), bounds.y, 0, bounds.height};
    return {originX() + static_cast<float>(step) * w, bounds.y, static_cast<float>(segmentLength(step)) * w,
            bounds.height};
}

std::int32_t GS_View_SegmentEnvelope::segmentOwning(std::int32_t step) const
{
    // The active step at or before step, or -1 when none is active.
    for (std::int32_t k = std::min(step, kSteps - 1); k >= 0; --k)
        if (segmentActive(k)) return k;
    return -1;
}

// Walks the columns left to right and returns the segment owning the column under p. A point on a
// shared edge goes to the earlier column, and a point before the first active step gives -1.
std::int32_t GS_View_SegmentEnvelope::segmentAt(const vec2& p) const
{
    if (p.y < bounds.y || p.y > bounds.y + bounds.height) return -1;
    const float w = stepWidth();
    float left = originX();
    std::int32_t lastActive = -1;
    for (std::int32_t k = 0; k < kSteps; ++k, left += w) {
        if (segmentActive(k)) lastActive = k;
        if (left <= p.x && p.x <= left + w) return lastActive;
    }
    return -1;
}

std::int32_t GS_View_SegmentEnvelope::segmentAcross(float x) const
{
    const float w = stepWidth();
    const float x0 = originX();
    // Rejects a zero or NaN width, and any x outside the 32 columns.
    if (!(w > 0) || x < x0 || x >= x0 + 32 * w) return -1;
    const float k = std::floor((x - x0) / w);
    return segmentOwning(std::clamp(static_cast<std::int32_t>(k), 0, kSteps - 1));
}

std::int32_t GS_View_SegmentEnvelope::hitPart(const vec2& p, std::int32_t step) const
{
    // Inactive steps and points outside the segment count as body.
    if (!segmentActive(step)) return kBody;
    const GS_Rect r = segmentRect(step);
    if (!containsPoint(r, p)) return kBody;
    const float hw = handleWidth, hh = handleHeight;
    if (flags.levelHandles) {
        // Level 1 puts the handle at the top and level 0 at the bottom of height - hh. For
        // example, height 110, hh 10 and level 0.5 give r.y + 50. The hit band reaches 4 pixels
        // beyond the handle.
        const float yS = r.y + (r.height - hh) * (1 - Envelope->startLevel[step]);
        if (p.x <= r.x + hw && yS - 4 <= p.y && p.y <= yS + hh + 4) return kStartHandle;
        const float yE = r.y + (r.height - hh) * (1 - Envelope->endLevel[step]);
        if (r.x + r.width - hw <= p.x && p.x <= r.x + r.width && yE - 4 <= p.y && p.y <= yE + hh + 4)
            return kEndHandle;
    }
    if (flags.hoverTools) {
        // The tools are tested in this order, and the first hit wins.
        for (std::int32_t tool : {kShapeTool, kAmountTool, kRatchetTool}) {
            if (containsPoint(toolRect(step, tool), p)) return tool;
        }
    }
    return kBody;
}

GS_Rect GS_View_SegmentEnvelope::toolRect(std::int32_t step, std::int32_t tool) const
{
    const GS_Rect r = segmentRect(step);
    const float ts = toolSize;
    // Stacks three tool squares with four equal gaps. For example, height 300 and tool size 80
    // give g = 15, with tops at y + 15, y + 110 and y + 205.
    const float g = (r.height - 3 * ts) / 4;
    const auto x = static_cast<float>(r.x + (static_cast<double>(r.width) - ts) * 0.5);
    const std::int32_t k = std::clamp(tool - kShapeTool, 0, 2);
    return {x, r.y + static_cast<float>(k + 1) * g + static_cast<float>(k) * ts, ts, ts};
}

// --- values -------------------------------------------------------------------------------------

void GS_View_SegmentEnvelope::setParameterValue(std::int32_t i, const void* value)
{
    // The copy goes to whatever Envelope points at, which for a magnifier is the source's record.
    // Passing the record itself is skipped.
    if (i == 0 && value != nullptr && value != Envelope) {
        // The parameter's bytes, at most the record's: a smaller block leaves the rest as it is.
        const std::int32_t n = ports[0].ParamInfo != nullptr ? recordCopyBytes(0) : kRecordBytes;
        std::memcpy(Envelope, value, static_cast<std::size_t>(std::clamp(n, 0, kRecordBytes)));
    }
    // Only port 0 reaches the base and redraws both linked views. The listeners are re-synced for
    // any port.
    if (i == 0) {
        GS_ViewControl::setParameterValue(i, value);
        if (magnifier != nullptr) magnifier->invalidate();
        if (magnifySource != nullptr) magnifySource->invalidate();
    }
    syncShapeListeners();
}

void GS_View_SegmentEnvelope::syncShapeListeners()
{
    // The flag lets listenerValueChanged ignore the echoes of the values sent below.
    updatingListeners = true;
    // With no selected segment this is -1, so every listener gets 0.
    const std::int32_t shown = isStep(selectedSegment) ? Envelope->shape[selectedSegment] : -1;
    for (std::int32_t k = 0; k < kListenerCount && k < numListeners; ++k) {
        GS_ViewControl_PortInstance* port = listeners[k];
        if (port == nullptr || port->owner == nullptr || port->descriptor == nullptr) continue;
        const float on = shown == k ? 1.0f : 0.0f;
        port->owner->setParameterValue(port->descriptor->number, &on);
    }
    updatingListeners = false;
}

void GS_View_SegmentEnvelope::sendEnvelope()
{
    // With no parameter bound, nothing is sent.
    if (ports[0].ParamInfo != nullptr) changeParameterValue(0, Envelope);
}

void GS_View_SegmentEnvelope::redrawAll()
{
    invalidate();
    if (magnifySource != nullptr) magnifySource->invalidate();
    if (magnifier != nullptr) magnifier->invalidate();
}

void GS_View_SegmentEnvelope::addChangeUndo()
{
    // Undo is recorded only when both the manager and a parameter exist.
    if (viewMan != nullptr && ports[0].ParamInfo != nullptr)
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", ports[0].ParamInfo, this));
}

// --- the magnifier ------------------------------------------------------------------------------

void GS_View_SegmentEnvelope::setMagnifyStep(GS_View_SegmentEnvelope* source, std::int32_t step)
{
    GS_STD::printf("GS_View_SegmentEnvelope::setMagnifyStep %d", step);
    // A magnifier edits the source's own record, whatever the source's Envelope points at. A null
    // source returns it to its own record.
    magnifySource = source;
    magnifyStep = step;
    selectedSegment = step;
    Envelope = source != nullptr ? &source->own : &own;
    // A negative step only relinks, without revealing or redrawing.
    if (step >= 0) {
        reveal();
        invalidate();
        syncShapeListeners();
    }
}

void GS_View_SegmentEnvelope::moveMagnifier(std::int32_t step)
{
    // Only a magnifier can move its step. Its source's selection moves with it.
    GS_View_SegmentEnvelope* source = magnifySource;
    if (source == nullptr) return;
    source->selectedSegment = step;
    setMagnifyStep(source, step);
    invalidate();
    source->invalidate();
    syncShapeListeners();
    source->syncShapeListeners();
}

void GS_View_SegmentEnvelope::setProperty(const char* key, std::int32_t index, const char* value)
{
    // Properties other than "magnifier", or without a value, go to the base.
    if (key == nullptr || std::strcmp(key, "magnifier") != 0 || value == nullptr) {
        GS_ViewControl::setProperty(key, index, value);
        return;
    }
    GS_ViewControl* named = findControlNamed(viewMan, value);
    // An unknown control name is also passed to the base.
    if (named == nullptr) {
        GS_ViewControl::setProperty(key, index, value);
        return;
    }
    auto* other = dynamic_cast<GS_View_SegmentEnvelope*>(named);
    // A control cannot show itself enlarged: its record would be its own source.
    if (other == this) other = nullptr;
    magnifier = other;
    // The new magnifier starts at this control's magnifyStep.
    if (other != nullptr) other->setMagnifyStep(this, magnifyStep);
}

void GS_View_SegmentEnvelope::outputProperties(std::FILE* file)
{
    GS_ViewControl::outputProperties(file);
    if (file == nullptr || magnifier == nullptr) return;
    // The record is written only while a magnifier is set.
    std::fputs(propertyRecord(getName(), "magnifier", 0, magnifier->getName()).c_str(), file);
}

// --- the mouse ----------------------------------------------------------------------------------

bool GS_View_SegmentEnvelope::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const vec2 p = *where;
    // Hover is cleared, and the press point becomes the reference for every drag offset.
    hoverSegment = -1;
    mouseDownPoint = p;
    dragMode = 0;
    const std::int32_t t = segmentAt(p);
    // In a magnifier, a press outside the shown step moves the magnification there and is not
    // taken.
    if (magnifySource != nullptr && t != magnifyStep) {
        if (t >= 0) moveMagnifier(t);
        return false;
    }
    dragSegment = t;
    dragMode = hitPart(p, t);
    bool ratchetPress = false;
    // A control-press starts a ratchet drag or opens the shape menu, depending on the profile.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        if (flags.rightClickRatchet) {
            dragMode = kRatchetTool;
            ratchetPress = true;
        } else if (flags.rightClickMenu) {
            return openShapeMenu(where);
        }
    }
    // In profiles where the body drags the amount, a body press becomes an amount drag.
    if (!ratchetPress && dragMode == kBody && flags.bodyDragsAmount) dragMode = kAmountTool;
    dragFollowsPointer = false;
    const float h = bounds.height;
    const bool onStep = isStep(t);
    switch (dragMode) {
    case kBody:
        // A body press is taken only to scrub a magnifier, and it moves the magnifier at once.
        if (magnifier == nullptr) return false;
        dragMode = kScrubMagnifier;
        dragFollowsPointer = true;
        mouseDrag(where, modifiers);
        return true;
    case kStartHandle:
        // Start values are in pixels, so the vertical offset adds to them directly. For example, h
        // = 200 and a start level of 0.25 give 50, and 40 pixels upward make v = 90 / 200 = 0.45.
        dragStartValue = onStep ? h * editable(Envelope->startLevel[t], 0) : 0;
        dragFollowsPointer = flags.handleDragFollows;
        break;
    case kEndHandle:
        dragStartValue = onStep ? h * editable(Envelope->endLevel[t], 0) : 0;
        dragFollowsPointer = flags.handleDragFollows;
        break;
    case kShapeTool:
        // From the shape as drawn, so that a click keeps it.
        dragStartValue =
            kShapeStepPixels * static_cast<float>(onStep ? shownShape(Envelope->shape[t]) : 0) + kShapeStepPixels / 2;
        break;
    case kAmountTool:
        dragStartValue = onStep ? h * editable(Envelope->shapeAmount[t], 0) : 0;
        // When the end level is above the start, an upward drag lowers the amount.
        dragInverted = onStep && Envelope->endLevel[t] > Envelope->startLevel[t];
        break;
    case kRatchetTool:
        // The ratchet starts from its stored value times the height, or from 1 if it is not
        // finite.
        dragStartValue = onStep ? h * editable(Envelope->ratchet[t], 1) : 0;
        break;
    default:
        break;
    }
    hoverSegment = -1;
    invalidate();
    if (magnifySource != nullptr) magnifySource->invalidate();
    return true;
}

void GS_View_SegmentEnvelope::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const vec2 p = *where;
    // dy is positive when the pointer is above the press point.
    const float dy = mouseDownPoint.y - p.y;
    // Handle drags and scrubs follow the column under the pointer. Other drags stay on the pressed
    // segment.
    const std::int32_t s = dragFollowsPointer ? segmentAcross(p.x) : dragSegment;
    if (!isStep(s) || dragMode == kBody) return;
    const float h = bounds.height;
    if (!(h > 0)) return;
    const float v = (dragStartValue + dy) / h;
    SegmentEnvelopeRecord& e = *Envelope;
    switch (dragMode) {
    case kStartHandle:
        e.startLevel[s] = std::clamp(v, 0.0f, 1.0f);
        break;
    case kEndHandle:
        e.endLevel[s] = std::clamp(v, 0.0f, 1.0f);
        break;
    case kShapeTool: {
        // A step per kShapeStepPixels whatever the height, so that a click keeps the shape.
        const float steps = (dragStartValue + dy) / kShapeStepPixels;
        // The 2.999 limit keeps the whole part below 3.
        const auto shape = static_cast<std::int32_t>(std::clamp(steps, 0.0f, 2.999f));
        // A shape beyond the three is drawn as a saw: it stays as stored until the drag leaves
        // the saw.
        if (shape != shownShape(e.shape[s])) e.shape[s] = shape;
        syncShapeListeners();
        break;
    }
    case kAmountTool:
        // The inverted drag subtracts the offset from the start value.
        e.shapeAmount[s] = std::clamp(dragInverted ? (dragStartValue - dy) / h : v, -1.0f, 1.0f);
        break;
    case kRatchetTool:
        // The ratchet is limited to 1 to 4.
        e.ratchet[s] = std::clamp(v, 1.0f, 4.0f);
        dragLog.log("ratchet: %f", e.ratchet[s]);
        break;
    // Scrubbing moves the magnifier and the selection without changing or sending the record.
    case kScrubMagnifier:
        if (magnifier == nullptr) return;
        selectedSegment = s;
        hoverSegment = -1;
        magnifier->setMagnifyStep(this, s);
        syncShapeListeners();
        invalidate();
        return;
    default:
        return;
    }
    sendEnvelope();
    redrawAll();
}

void GS_View_SegmentEnvelope::mouseUp(vec2* where, std::uint32_t modifiers)
{
    // The release applies the last position before the drag log ends.
    mouseDrag(where, modifiers);
    dragLog.end();
}

void GS_View_SegmentEnvelope::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const std::int32_t t = segmentAt(*where);
    if (!isStep(t)) return;
    // In a magnifier, a double click on another step moves there, and one on the shown step resets
    // its amount.
    if (magnifySource != nullptr) {
        if (t != magnifyStep) {
            moveMagnifier(t);
            return;
        }
        Envelope->shapeAmount[t] = 0;
    } else if (magnifyStep < 0) {
        // In a main view, a double click swaps the segment's start and end levels.
        std::swap(Envelope->startLevel[t], Envelope->endLevel[t]);
    } else {
        // A magnifier whose source went away edits its own record as a main view would.
        Envelope->shapeAmount[t] = 0;
    }
    sendEnvelope();
    redrawAll();
}

void GS_View_SegmentEnvelope::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    if (!flags.wheelShape && !flags.wheelRatchet) return;
    if (viewMan == nullptr) return;
    // Only the first wheel event of a group adds an undo record.
    if (ports[0].ParamInfo != nullptr && !viewMan->isWheelUndoGroup()) {
        addChangeUndo();
        viewMan->setWheelUndoGroup(true);
    }
    // The segment is found from the manager's pointer position, not from any event position.
    const std::int32_t s = segmentAt(viewMan->getMousePosition());
    if (!isStep(s)) return;
    // Only the sign of steps counts, so any wheel event moves one step.
    const std::int32_t d = steps > 0 ? 1 : -1;
    SegmentEnvelopeRecord& e = *Envelope;
    if (flags.wheelShape) {
        // Values outside 0 .. 2 that the engine stored are drawn as saws, so they step from one.
        e.shape[s] = (shownShape(e.shape[s]) + d + kShapeCount) % kShapeCount;
        sendEnvelope();
        redrawAll();
        syncShapeListeners();
    }
    if (flags.wheelRatchet) {
        // Shift gives a fine step of 0.01 instead of 0.1.
        const float step = (modifiers & GS_Modifiers::kShift) != 0 ? 0.01f : 0.1f;
        const float current = editable(e.ratchet[s], 1);
        e.ratchet[s] = std::clamp(current + static_cast<float>(d) * step, 1.0f, 4.0f);
        sendEnvelope();
        redrawAll();
    }
}

bool GS_View_SegmentEnvelope::mouseEnter(vec2* where)
{
    // Reapplied on each entry, so a profile property changed since the last entry takes effect.
    applyUsageProfile();
    mouseOver(where);
    return true;
}

void GS_View_SegmentEnvelope::mouseOver(vec2* where)
{
    if (where == nullptr) return;
    bool due = false;
    const std::int32_t t = segmentAt(*where);
    // A redraw happens only when the hovered segment or part changes.
    if (t != hoverSegment) {
        hoverSegment = t;
        due = true;
    }
    if (flags.levelHandles || flags.hoverTools) {
        const std::int32_t part = hitPart(*where, t);
        if (part != hoverPart) {
            hoverPart = part;
            due = true;
        }
    }
    if (due) invalidate();
}

void GS_View_SegmentEnvelope::mouseExit()
{
    hoverSegment = -1;
    invalidate();
}

// --- shape buttons ------------------------------------------------------------------------------

void GS_View_SegmentEnvelope::listenerValueChanged(std::int32_t j, const void* value)
{
    // Values this control sent itself are ignored.
    if (updatingListeners) return;
    // A nonzero value is a button press. Zeros only cause the re-sync at the end.
    if (j >= 0 && j < kListenerCount && value != nullptr && readFloat(value) != 0) {
        if (selectedSegment < 0) {
            GS_STD::printf("GS_View_SegmentEnvelope::listenerValueChanged but selectedSegment is -1");
        } else if (isStep(selectedSegment)) {
            addChangeUndo();
            // The listener's index is the shape number.
            Envelope->shape[selectedSegment] = j;
            if (ports[0].ParamInfo != nullptr) changeParameterValue(0, Envelope);
            redrawAll();
        }
    }
    // Re-syncs so that exactly the selected shape's button reads 1.
    syncShapeListeners();
}

// --- menus --------------------------------------------------------------------------------------

bool GS_View_SegmentEnvelope::openShapeMenu(vec2* where)
{
    if (viewMan == nullptr) return false;
    viewMan->beginMenu(this, where, 0);
    // The current shape of the pressed segment gets the check mark.
    const std::int32_t shown = isStep(dragSegment) ? Envelope->shape[dragSegment] : -1;
    for (std::int32_t k = 0; k < kShapeCount; ++k)
        viewMan->addMenuItem(0, ownCommand(k + 1), kShapeTitles[k], nullptr, GS_Menu::checkableFlags(shown == k),
                             nullptr);
    return viewMan->runMenu(0, 0) != 0;
}

bool GS_View_SegmentEnvelope::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    // The submenu is offered only by a main view that is not itself a magnifier.
    if (magnifySource == nullptr && magnifyStep < 0) {
        const std::int32_t sub = viewMan->addSubMenu(0, "Magnified View", nullptr, false);
        if (GS_ViewControl* root = viewMan->getRootControl()) {
            forEachViewControl(root, [&](GS_ViewControl* c) {
                auto* other = dynamic_cast<GS_View_SegmentEnvelope*>(c);
                // Skips non-envelopes, this control and any control marked for disposal.
                if (other == nullptr || other == this || (other->getEditState() & kDisposeBit) != 0) return;
                viewMan->addMenuItem(sub, menuCommand(0, kOfferCommand), other->getName(), nullptr,
                                     other == magnifier ? GS_Menu::checkableFlags(true) : 0u, other);
            });
        }
    }
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_SegmentEnvelope::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index,
                                                GS_MenuItem* item)
{
    if (index == 0 || item == nullptr) return true;
    if (menuValue == 0 && item->id.command() == kOwnCommand) {
        // Arguments outside 1 to 3 change no shape, but the listeners, the record and the redraw
        // are refreshed all the same.
        const std::int32_t k = item->id.argument() - 1;
        if (k >= 0 && k < kShapeCount && isStep(dragSegment)) Envelope->shape[dragSegment] = k;
        syncShapeListeners();
        sendEnvelope();
        redrawAll();
        return true;
    }
    // Only an item that carries a live segment envelope chooses the magnifier: formatter
    // offers share the command kind.
    if (menuValue == kEditMenuValue && item->id.command() == kOfferCommand && isLiveEnvelope(item->userData)) {
        auto* chosen = static_cast<GS_View_SegmentEnvelope*>(item->userData);
        // Choosing this control itself clears the magnifier.
        magnifier = chosen != this ? chosen : nullptr;
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}
