/*
 * Edits up to eight envelope records that arrive on parameter ports and shows one of them, the
 * current one, with its points, loop markers, grid and fill, drawing the other connected envelopes
 * that report use behind it. A press in mouseDown picks one mode (mode button, loop marker, point
 * move, paint, erase, bend, zoom or a menu), and applyDrag carries that mode out, both from
 * mouseDrag (sending) and from draw (replaying the pointer without sending). Every edit changes
 * the record in env and goes out through sendCurrent. Snap and edit-mode settings live inside each
 * record, so readEditSettings must follow any change of current envelope or record. The timer
 * polls the current envelope's phase meter to draw a phase line.
 */
#include "GS_View/Controls/curves/GS_View_MultiStage.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The one value kind the envelope ports accept, and the byte size of one envelope record that such
// a port carries.
constexpr std::int32_t kEnvelopeKinds[] = {k_multiStageEnvelope};
constexpr std::int32_t kRecordBytes = static_cast<std::int32_t>(sizeof(MSEGEnvelope));

// Envelope ports occupy 0–3 and 8–11 and phase meters 4–7 and 12–15, so envelope e's meter always
// sits four ports above its record port.
constexpr GS_ViewControl_PortDescriptor kMultiStagePorts[GS_View_MultiStage::kPortCount] = {
    {0, "MSEG1", 1, kEnvelopeKinds, kRecordBytes},  {1, "MSEG2", 1, kEnvelopeKinds, kRecordBytes},
    {2, "MSEG3", 1, kEnvelopeKinds, kRecordBytes},  {3, "MSEG4", 1, kEnvelopeKinds, kRecordBytes},
    {4, "Phase1", 1, GS_PortKinds::kMeter},         {5, "Phase2", 1, GS_PortKinds::kMeter},
    {6, "Phase3", 1, GS_PortKinds::kMeter},         {7, "Phase4", 1, GS_PortKinds::kMeter},
    {8, "MSEG5", 1, kEnvelopeKinds, kRecordBytes},  {9, "MSEG6", 1, kEnvelopeKinds, kRecordBytes},
    {10, "MSEG7", 1, kEnvelopeKinds, kRecordBytes}, {11, "MSEG8", 1, kEnvelopeKinds, kRecordBytes},
    {12, "Phase5", 1, GS_PortKinds::kMeter},        {13, "Phase6", 1, GS_PortKinds::kMeter},
    {14, "Phase7", 1, GS_PortKinds::kMeter},        {15, "Phase8", 1, GS_PortKinds::kMeter},
};
// Envelope index to port; getMSEGFromPort is the inverse for the record ports.
constexpr std::int32_t kEnvelopePorts[GS_View_MultiStage::kEnvelopes] = {0, 1, 2, 3, 8, 9, 10, 11};
constexpr std::int32_t kPhasePorts[GS_View_MultiStage::kEnvelopes] = {4, 5, 6, 7, 12, 13, 14, 15};

// Colour names handed to initialize with kColourCount; the drawing code fetches them back by the
// Colour indices.
const FixedString32 kMultiStageColours[] = {"Background", "Border",     "Dot",        "Line",       "Text",
                                            "SelectDot",  "Grid",       "SelectLoop", "LoopRegion", "ShadeEnv",
                                            "LoopPoint",  "PhaseLine",  "OffLine",    "Fill"};
// Graphic names: one background graphic, one per mode button (kEnvDrag0 + k) and one more.
const FixedString32 kMultiStageGraphics[] = {"Background", "EnvDrag0", "EnvDrag1", "EnvDrag2", "MultiEnv"};
// Names for the "dot shape" property: 0 draws square dots and 1 draws circles in drawPoints.
const FixedString32 dotShapeNames[] = {"square", "circle", ""};

// Printed when a record port is given no value or has no parameter behind it.
constexpr char kNullValueLine[] = "GS_View_MultiStage::setParameterValue ( int inNumPort, void* inValue ) value NULL";

// Geometry of the control (pixels).
constexpr float kSideMargin = 5;
// With bounds (0,0,200,100) the envelope area becomes (5,12,190,72): 5 px side margins, a 12 px
// loop strip on top and a 16 px button strip below.
constexpr float kLoopStripHeight = 12;
constexpr float kButtonStripHeight = 16;
constexpr float kButtonZone = 14;      // presses this close to the bottom may hit a button
constexpr float kMarkerZone = 10;      // presses this close to the top may hit a loop marker
// Horizontal distance in pixels within which a press grabs a loop marker.
constexpr float kMarkerReach = 8;
// Compared with a squared pixel distance, so a point is grabbed within about 7.7 px.
constexpr float kPointReachSquared = 59;
// Horizontal pixel distance within which a paint drag sets a point's level.
constexpr float kPaintReach = 6;
// Highest unit an envelope point may reach; zoom range and offset are also kept within it.
constexpr float kMaxUnits = 128;

// Menu item numbers (the item's id is GS_MenuItemId::of(number, kOwnCommand)).
enum MenuItemNumber : std::int32_t {
    // These numbers travel in the menu item id; the snap and pointer groups each share one number
    // and tell their rows apart by the ChoiceRow passed as item data.
    kCopyItem = 1,
    kPasteItem = 2,
    kHalfSizeItem = 10,
    kDoubleSizeItem = 11,
    kUpsideDownItem = 12,
    kUnitSnapItem = 20,
    kValueSnapItem = 21,
    kQuantiseItem = 22,
    kUnitSpacingItem = 23,
    kEvenSpacingItem = 24,
    kPointerItem = 25,
    kRemovePointItem = 30,
    kLoopStartItem = 31,
    kLoopEndItem = 32,
};

// The rows of the menu groups that share one item number: the title and the value it sets.
struct ChoiceRow {
    // The menu title and the value that runCommand stores when the row is chosen.
    char title[16];
    float value;
};
const ChoiceRow kUnitSnapRows[] = {
    {"Unit snap off", 0}, {"Unit snap 3", 3}, {"Unit snap 4", 4}, {"Unit snap 6", 6}, {"Unit snap 8", 8}};
const ChoiceRow kValueSnapRows[] = {{"Value snap off", 0}, {"Value snap 12", 12}, {"Value snap 24", 24},
                                    {"Value snap 36", 36}, {"Value snap 48", 48}, {"Value snap 15", 15}};
const ChoiceRow kPointerRows[] = {{"Pointer off", 0}, {"Pointer coarse", 1}, {"Pointer fine", 2}};

// A straight piece as a cubic, its control points at a third and two thirds of the way.
GS_CurveSegment straightPiece(vec2 a, vec2 b)
{
    // For a=(0,0) and b=(30,60) the control points are (10,20) and (20,40), so the cubic traces
    // the straight line at even speed, letting straight closing edges share one curve path with
    // the bends.
    const vec2 d = b - a;
    return {{a, a + d * (1.0f / 3.0f), a + d * (2.0f / 3.0f), b}};
}

bool contains(const GS_Rect& r, const vec2& p)
{
    // Inclusive on all four edges.
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

}  // namespace

GS_View_MultiStage::GS_View_MultiStage(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    // Every slot starts as a default record so drawing and editing work before any port delivers
    // one.
    setLabelName("MultiStage");
    factory = &GS_View_MultiStage::create;
    env.fill(MSEGEnvelope::makeDefault());
    initialize(0, kPortCount, kMultiStagePorts, 0, nullptr, kColourCount, kMultiStageColours, kGraphicCount,
               kMultiStageGraphics, true);
    // Sized for the most pieces fillArea pushes: one per segment plus three closing straight
    // pieces; segmentPath only ever holds one piece.
    areaPath.reserve(MSEGEnvelope::kMaxSegments + 3);
    segmentPath.reserve(1);
    // The mouse may come before the first drawing.
    setEnvelopeArea();
}

GS_ViewControl* GS_View_MultiStage::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rectangle gives a 200×100 control at the origin.
    return new GS_View_MultiStage(owner, rect != nullptr ? *rect : GS_Rect{0, 0, 200, 100});
}

const char* GS_View_MultiStage::getTypeName() { return "MultiStage"; }

std::int32_t GS_View_MultiStage::getProperties(GS_PropertyDescriptor* table)
{
    // Fills five rows, so the table must have room for at least five; layerOffset shifts which
    // layer selects envelope 0 in setVisible.
    table[0] = propertyRow(GS_PropertyKind::kInteger, "layerOffset", nullptr, &layerOffset, 0, 28, 0, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "alpha icon off", nullptr, &iconOffAlpha, 0, 100, 100, 1);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "line width", nullptr, &lineWidth, 1, 10, 1, 0.1f);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "dot size", nullptr, &dotSize, 3, 10, 5, 0.1f);
    table[4] = propertyRow(GS_PropertyKind::kInteger, "dot shape", dotShapeNames, &dotShape, 0, 1, 0, 1);
    return 5;
}

// --- ports and envelopes ------------------------------------------------------------------------

std::int32_t GS_View_MultiStage::envelopePort(std::int32_t e) { return kEnvelopePorts[e & 7]; }
// The "& 7" keeps any index inside the eight-entry tables: 9 maps like 1 and -1 like 7.
std::int32_t GS_View_MultiStage::phasePort(std::int32_t e) { return kPhasePorts[e & 7]; }

// Phase meter ports and out-of-range numbers give -1, which callers treat as "not an envelope
// port".
std::int32_t GS_View_MultiStage::getMSEGFromPort(std::int32_t port)
{
    if (port >= 0 && port <= 3) return port;
    if (port >= 8 && port <= 11) return port - 4;
    return -1;
}

bool GS_View_MultiStage::envelopeConnected(std::int32_t e) const
{
    // Connected means the port holds a parameter record; indices outside 0–7 are never connected.
    return e >= 0 && e < kEnvelopes && ports[envelopePort(e)].ParamInfo != nullptr;
}

void GS_View_MultiStage::readEditSettings(std::int32_t e)
{
    // Edit mode and both snaps are read from the record's own flags, so each envelope keeps its
    // own settings.
    const GS_MSEG::EditSettings s = GS_MSEG::readEditFlags(env[static_cast<std::size_t>(e)]);
    editMode = s.editMode;
    unitSnap = s.unitSnap;
    valueSnap = s.valueSnap;
}

// Only writes the flags into the current record; the caller still has to send it.
void GS_View_MultiStage::writeEditSettings() { GS_MSEG::writeEditFlags(current(), editMode, unitSnap, valueSnap); }

// The whole current record goes out on its port; this is the only way edits reach the parameter.
void GS_View_MultiStage::sendCurrent() { changeParameterValue(envelopePort(currentEnvelope), &current()); }

void GS_View_MultiStage::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    const std::int32_t e = getMSEGFromPort(i);
    // The new envelope becomes current only if no envelope numbered up to and including it is
    // connected yet: connecting 2 and then 5 leaves 2 current, and reconnecting an already
    // connected envelope never switches to it.
    bool becomesCurrent = record != nullptr && e >= 0;
    for (std::int32_t d = 0; becomesCurrent && d <= e; ++d)
        if (envelopeConnected(d)) becomesCurrent = false;
    // The choice waits for the base: a refused parameter leaves the current envelope alone.
    GS_ViewControl::connectParameterPort(i, record);
    // Only when the base actually stored this record; a refused parameter changes nothing here.
    if (becomesCurrent && ports[i].ParamInfo == record) {
        currentEnvelope = e;
        readEditSettings(e);
    }
}

void GS_View_MultiStage::setParameterValue(std::int32_t i, const void* value)
{
    // Phase meter ports return before the base sees them; their values are read by the timer
    // instead.
    const std::int32_t e = getMSEGFromPort(i);
    if (e < 0) return;
    GS_ViewControl::setParameterValue(i, value);
    // A value that is this control's own record needs no copy.
    if (value == &env[static_cast<std::size_t>(e)]) return;
    if (value == nullptr || ports[i].ParamInfo == nullptr) {
        GS_STD::printf("%s\n", kNullValueLine);
        return;
    }
    // The received record replaces the stored one, and the current envelope's edit settings are
    // read again since they live in the record.
    std::memcpy(&env[static_cast<std::size_t>(e)], value, static_cast<std::size_t>(recordCopyBytes(i)));
    readEditSettings(currentEnvelope);
}

void GS_View_MultiStage::setVisible(bool visible, std::uint32_t layers, bool withSiblings)
{
    GS_ViewControl::setVisible(visible, layers, withSiblings);
    std::int32_t layer = 0;
    // The layer is the lowest set bit of the mask unless bit 0 is set or the control is hidden
    // (layer 0); an empty mask gives 32.
    if (visible && (layers & 1u) == 0) {
        layer = 32;
        for (std::int32_t l = 0; l < 32; ++l) {
            if ((layers >> l) & 1u) {
                layer = l;
                break;
            }
        }
    }
    // Example: layers 0b1000 with layerOffset 2 gives layer 3 and envelope 1, which becomes
    // current only if connected.
    const std::int32_t e = layer - layerOffset;
    if (envelopeConnected(e)) {
        currentEnvelope = e;
        readEditSettings(e);
    }
}

void GS_View_MultiStage::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kModSourceUsage && data != nullptr) {
        const char* text = static_cast<const char*>(data);
        // Only the exact texts "MSEG1" to "MSEG8" count; the argument is stored as that envelope's
        // use, where zero means unused.
        if (std::strncmp(text, "MSEG", 4) == 0 && text[4] >= '1' && text[4] <= '8' && text[5] == '\0') {
            const std::int32_t e = text[4] - '1';
            // Redraws only when the use of a connected envelope actually changes; the message is
            // always passed on to the base.
            if (envelopeConnected(e) && active[static_cast<std::size_t>(e)] != argument) {
                active[static_cast<std::size_t>(e)] = argument;
                invalidate();
            }
        }
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_MultiStage::timer()
{
    // Pointer mode 0 turns the phase line off and stops all polling.
    if (!isVisible(true) || pointerMode == 0) return;
    const GS_parameter* meter = ports[phasePort(currentEnvelope)].ParamInfo;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (meter == nullptr || editor == nullptr) return;
    // The phase value is read through the editor by the meter's parameter id, copied out as a
    // float.
    const void* at = editor->getParameterValuePointer(meter->ParamID);
    if (at == nullptr) return;
    float p;
    std::memcpy(&p, at, sizeof p);
    // Fine mode (2) redraws once the phase has moved by more than 0.02, coarse mode by more than
    // 0.1, which limits redraws per tick.
    const float threshold = pointerMode == 2 ? 0.02f : 0.1f;
    if (std::fabs(p - phase) > threshold) {
        phase = p;
        invalidate();
    }
}

// --- geometry -----------------------------------------------------------------------------------

void GS_View_MultiStage::setEnvelopeArea()
{
    envArea = {bounds.x + kSideMargin, bounds.y + kLoopStripHeight, bounds.width - 2 * kSideMargin,
               bounds.height - kLoopStripHeight - kButtonStripHeight};
}

void GS_View_MultiStage::boundsChanged()
{
    GS_ViewControl::boundsChanged();
    // The envelope area must follow the bounds before the next mouse event maps pixels to units.
    setEnvelopeArea();
}

void GS_View_MultiStage::fitWindow()
{
    const GS_Rect& a = envArea;
    // Without a width or a positive target range there is nothing to align, so the targets are
    // taken as they are.
    if (!(a.width > 0) || !(targetRange > 0)) {
        range = targetRange;
        offset = targetOffset;
        return;
    }
    // The window is widened slightly so each unit spans a whole number of pixels: width 190 and
    // target 16 units give 11.875 px per unit, rounded to 12, so range becomes 15.833 units.
    const float perUnit = a.width / targetRange;
    // At least one pixel per unit: a narrower area would divide by zero.
    const float wholePixels = std::max(1.0f, std::trunc(perUnit + 0.5f));
    range = targetRange * perUnit / wholePixels;
    // Then offset moves by the area's fractional pixel so unit lines land on whole pixels; with
    // a.x of 5 the shift is zero.
    offset = targetOffset + (std::trunc(a.x) - a.x) * range / a.width;
}

// With area (5,12,190,72), offset 0 and range 16, unit 8 maps to x 100 and level 0.5 to y 48;
// level 0 is the area's bottom and 1 its top.
float GS_View_MultiStage::px(float x) const { return envArea.x + (x - offset) / range * envArea.width; }
float GS_View_MultiStage::py(float y) const { return envArea.y + envArea.height - y * envArea.height; }

float GS_View_MultiStage::unitAt(float mx) const
{
    // Inverse of px; a zero-width area maps every x to the window's left unit.
    if (!(envArea.width > 0)) return offset;
    return (mx - envArea.x) / envArea.width * range + offset;
}

float GS_View_MultiStage::levelAt(float my) const
{
    // Inverse of py, not clamped: callers clamp to 0–1 themselves.
    if (!(envArea.height > 0)) return 0;
    return (envArea.height - (my - envArea.y)) / envArea.height;
}

// --- hit tests ----------------------------------------------------------------------------------

std::int32_t GS_View_MultiStage::hitTestPoint(const vec2& p)
{
    const MSEGEnvelope& e = current();
    // A negative segment count means the record has no points to hit.
    if (e.numSegments < 0) return -1;
    const std::int32_t last = GS_MSEG::effectiveSegments(e);
    std::int32_t hit = -1;
    float nearest = kPointReachSquared;
    for (std::int32_t j = 0; j <= last; ++j) {
        const float dx = px(e.points[j].x) - p.x;
        const float dy = py(e.points[j].y) - p.y;
        const float d = dx * dx + dy * dy;
        // Strict comparison keeps the earlier point on ties; grabOffset stores point minus pointer
        // so a moved point keeps its distance from the cursor.
        if (d < nearest) {
            nearest = d;
            hit = j;
            grabOffset = {dx, dy};
        }
    }
    return hit;
}

std::int32_t GS_View_MultiStage::hitTestCurve(const vec2& p) const
{
    const MSEGEnvelope& e = env[static_cast<std::size_t>(currentEnvelope)];
    const std::int32_t n = GS_MSEG::effectiveSegments(e);
    const float u = unitAt(p.x);
    // Needs at least one segment and a pointer at or right of the first point.
    if (n < 1 || u < e.points[0].x) return -1;
    std::int32_t i = -1;
    for (std::int32_t s = 0; s < n; ++s) {
        // The segment is the first whose right end lies beyond the pointer's unit; past the last
        // point none is found.
        if (e.points[s + 1].x > u) {
            i = s;
            break;
        }
    }
    if (i < 0) return -1;
    const std::array<vec2, 4> curve = GS_MSEG::segmentCurve(e, i);
    // Eleven samples at t = 0, 0.1, … 1, in pixels.
    std::array<vec2, 11> samples;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const vec2 q = GS_MSEG::evaluateCurve(curve, static_cast<float>(k) * 0.1f);
        samples[k] = {px(q.x), py(q.y)};
    }
    // Boxes spanning two sample steps, starting on even and on odd samples, so neighbouring boxes
    // overlap and leave no gaps along the curve.
    static constexpr std::array<std::pair<std::size_t, std::size_t>, 9> kPieces{
        {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}, {1, 3}, {3, 5}, {5, 7}, {7, 9}}};
    for (const auto& [from, to] : kPieces) {
        const vec2 a = samples[from];
        const vec2 b = samples[to];
        float top = std::min(a.y, b.y);
        float bottom = std::max(a.y, b.y);
        // Flat pieces are widened to 5 px tall so a nearly horizontal curve can still be grabbed.
        if (bottom - top < 5) {
            top -= 2.5f;
            bottom += 2.5f;
        }
        if (p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= top && p.y <= bottom) return i;
    }
    return -1;
}

// --- mouse --------------------------------------------------------------------------------------

bool GS_View_MultiStage::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const vec2 p = *where;
    // The press point and the view's mouse location are kept so draw can rebuild the pointer
    // position while dragging.
    downPoint = lastPoint = p;
    downLocation = viewMan != nullptr ? viewMan->mouseLocationInView() : p;
    lastDragPoint = {0, 0};
    didMouse = false;
    MSEGEnvelope& e = current();
    const bool editable = GS_MSEG::isEditable(e);
    const bool context = (modifiers & GS_Modifiers::kControl) != 0;
    const bool command = (modifiers & GS_Modifiers::kCommand) != 0;
    const bool option = (modifiers & GS_Modifiers::kOption) != 0;

    // Tests run in order: mode buttons, loop markers, points, Command insert, curve bend, then
    // zoom or the envelope menu.
    if (editable && p.y > bounds.y + bounds.height - kButtonZone) {
        for (std::int32_t k = 0; k < 3; ++k) {
            // Button rectangles are the ones drawButtons laid out in the last drawing.
            if (!contains(modeButtons[static_cast<std::size_t>(k)], p)) continue;
            // Returning false starts no drag; a new mode is written into the record and sent at
            // once.
            if (k == editMode) return false;
            editMode = k;
            writeEditSettings();
            sendCurrent();
            return false;
        }
    }

    if (editable && p.y < bounds.y + kMarkerZone) {
        const std::int32_t ls = GS_MSEG::effectiveLoopIndex(e, e.loopStart);
        const std::int32_t le = GS_MSEG::effectiveLoopIndex(e, e.loopEnd);
        // The start marker sits 3 px left of the loop start point and the end marker 3 px right of
        // the loop end point.
        const float startMarker = px(e.points[ls].x) - 3;
        const float endMarker = px(e.points[le].x) + 3;
        if (std::fabs(startMarker - p.x) < kMarkerReach) {
            // When both loop ends are one point, a press right of it takes the end: with the point
            // at x 100, a press at 101 is 4 px from the start marker yet picks the end.
            mode = ls == le && p.x > px(e.points[ls].x) ? kModeLoopEnd : kModeLoopStart;
            invalidate();
            return true;
        }
        if (std::fabs(endMarker - p.x) < kMarkerReach) {
            mode = kModeLoopEnd;
            invalidate();
            return true;
        }
    }

    const std::int32_t k = editable ? hitTestPoint(p) : -1;
    if (k >= 0) {
        hitPoint = k;
        // Control opens the point menu; hitPoint stays set so the chosen command knows the point.
        if (context) return openPointMenu(where, k);
        if (command) {
            hitPoint = -1;
            // Command erases: nothing happens with one segment or fewer, point 0 is never removed,
            // and the erase mode keeps removing points the drag passes over.
            if (e.numSegments <= 1) return false;
            if (k > 0) GS_MSEG::removePoint(e, k);
            sendCurrent();
            mode = kModeErase;
            return true;
        }
        // Shift turns snapping off for this drag only.
        noSnap = (modifiers & GS_Modifiers::kShift) != 0;
        const bool paints = editMode == 2;
        // Option swaps the edit mode's choice: in paint mode (2) it moves the point, otherwise it
        // paints.
        mode = paints != option ? kModePaint : kModeMovePoint;
        invalidate();
        return true;
    }

    hitPoint = -1;
    // Command inserts a point away from the points whatever else is held: neither a segment
    // under the pointer nor Control makes it a bend or a menu.
    if (command) {
        // No insert once the record holds its maximum number of segments.
        if (!editable || e.numSegments > MSEGEnvelope::kMaxSegments - 1) return false;
        const float x = std::clamp(unitAt(p.x), 0.0f, kMaxUnits);
        const float y = std::clamp(levelAt(p.y), 0.0f, 1.0f);
        GS_MSEG::insertPoint(e, x, y);
        sendCurrent();
        return false;
    }
    const std::int32_t i = editable ? hitTestCurve(p) : -1;
    if (i >= 0) {
        grabSegment = i;
        mode = kModeBend;
        MSEGPoint& s = e.points[i];
        // Only one of the two shapes stays: the one with the smaller magnitude is zeroed, and on a
        // tie the S-curve goes.
        if (std::fabs(s.sCurve) <= std::fabs(s.bend)) s.sCurve = 0;
        else s.bend = 0;
        // curveStart accumulates the drag as (S-curve, bend) from the values the segment had.
        curveStart = {s.sCurve, s.bend};
        invalidate();
        // Option bends every segment to the same shape.
        allSegments = option;
        return true;
    }
    // A plain press elsewhere zooms and pans; with Control it opens the envelope menu instead.
    if (!context) {
        mode = kModeZoom;
        curveStart = {0, 0};
        return true;
    }
    return openEnvelopeMenu(where);
}

void GS_View_MultiStage::mouseDrag(vec2* where, std::uint32_t)
{
    // Repeated events at the same point are dropped.
    if (where == nullptr || *where == lastDragPoint) return;
    lastDragPoint = *where;
    applyDrag(where, true);
}

void GS_View_MultiStage::applyDrag(const vec2* point, bool send)
{
    if (point == nullptr) return;
    const vec2 p = *point;
    // Differences are last minus current, so positive dx means the pointer moved left and positive
    // dy that it moved up.
    const float dx = lastPoint.x - p.x;
    const float dy = lastPoint.y - p.y;
    MSEGEnvelope& e = current();
    const bool editable = GS_MSEG::isEditable(e);
    const std::int32_t n = e.numSegments;

    switch (mode) {
    case kModeMovePoint: {
        const std::int32_t k = hitPoint;
        // k may equal n: the last point is at index numSegments.
        if (!editable || k < 0 || k > n) return;
        MSEGPoint& pt = e.points[k];
        float y = std::clamp(levelAt(p.y + grabOffset.y), 0.0f, 1.0f);
        // Point 0 stays at unit 0, and no point moves left of the one before it.
        float x = k == 0 ? 0.0f : std::max(unitAt(p.x + grabOffset.x), e.points[k - 1].x);
        // The last point is capped at kMaxUnits; in edit mode 1 the point may pass the next one
        // because all later points move with it.
        if (k == n) x = std::min(x, kMaxUnits);
        else if (editMode != 1) x = std::min(x, e.points[k + 1].x);
        float d = x - pt.x;
        if (d == 0 && pt.y == y) return;
        // The window scrolls to follow a point dragged past either edge.
        if (x > pt.x && x - range > offset) offset = x - range;
        if (x < pt.x && x < offset) offset = x;
        if (!noSnap) {
            if (unitSnap > 0) {
                // With a unit snap of 4, x 2.3 becomes trunc(9.7)/4 = 2.25; d is taken again so
                // mode 1 shifts later points by the snapped distance.
                x = std::min(kMaxUnits, std::trunc(x * unitSnap + 0.5f) / unitSnap);
                d = x - pt.x;
            }
            // With a value snap of 12, level 0.5 stays trunc(6.5)/12 = 0.5.
            if (valueSnap > 0) y = std::min(1.0f, std::trunc(y * valueSnap + 0.5f) / valueSnap);
        }
        if (editMode == 1) {
            // Mode 1 shifts this point and every later point by d, each capped at kMaxUnits.
            for (std::int32_t j = k; j <= n; ++j) e.points[j].x = std::min(kMaxUnits, e.points[j].x + d);
        } else {
            pt.x = x;
        }
        pt.y = y;
        if (send) sendCurrent();
        return;
    }
    case kModeZoom: {
        const GS_Rect& a = envArea;
        if (!(a.width > 0)) return;
        // Every 4 px of vertical drag changes the target range by a quarter unit: dragging up 8 px
        // widens it by 0.5.
        float step = std::trunc(dy * 0.25f) * 0.25f;
        // The range stays between 1 and kMaxUnits units.
        if (targetRange + step < 1) step = 1 - targetRange;
        if (targetRange + step > kMaxUnits) step = kMaxUnits - targetRange;
        if (step != 0) {
            targetRange += step;
            // The offset moves with the step in proportion to the pointer's distance from the
            // area's left edge.
            targetOffset += (a.x - p.x) * step / a.width;
            // lastPoint.y advances only when a step was taken, so small moves add up until they
            // reach 4 px.
            lastPoint.y = p.y;
        }
        // Horizontal drag pans, kept within 0 and kMaxUnits minus the range.
        targetOffset = std::max(0.0f, targetOffset + dx * targetRange / a.width);
        if (targetRange + targetOffset > kMaxUnits) targetOffset = kMaxUnits - targetRange;
        lastPoint.x = p.x;
        fitWindow();
        if (send) invalidate();
        return;
    }
    case kModeBend: {
        if (!editable || grabSegment < 0 || grabSegment >= n) return;
        // Moves without vertical change are recorded but bend nothing.
        if (dy == 0) {
            lastPoint = p;
            return;
        }
        lastPoint = p;
        // One pixel changes a shape by 0.01; the sums are clamped only when applied, so
        // overshooting past ±1 must be dragged back first.
        curveStart.x += 0.01f * dx;
        curveStart.y += 0.01f * dy;
        const float s = std::clamp(curveStart.x, -1.0f, 1.0f);
        const float b = std::clamp(curveStart.y, -1.0f, 1.0f);
        for (std::int32_t i = allSegments ? 0 : grabSegment; i < (allSegments ? n : grabSegment + 1); ++i) {
            e.points[i].sCurve = s;
            e.points[i].bend = b;
        }
        if (send) sendCurrent();
        // Marks that a real bend happened, so mouseUp does not straighten the segment.
        didMouse = true;
        return;
    }
    case kModePaint: {
        if (!editable) return;
        std::int32_t k = -1;
        // When several points lie within reach, the highest-numbered one is painted.
        for (std::int32_t j = 0; j <= n; ++j)
            if (std::fabs(px(e.points[j].x) - p.x) < kPaintReach) k = j;
        if (k < 0) return;
        const float y = std::clamp(levelAt(p.y), 0.0f, 1.0f);
        if (e.points[k].y == y) return;
        e.points[k].y = y;
        if (send) sendCurrent();
        return;
    }
    case kModeErase: {
        // Erasing stops once fewer than two segments remain; point 0 is never removed.
        if (!editable || n < 2) return;
        const std::int32_t k = hitTestPoint(p);
        if (k < 0) return;
        if (k > 0) GS_MSEG::removePoint(e, k);
        if (send) sendCurrent();
        return;
    }
    case kModeLoopStart:
    case kModeLoopEnd: {
        if (!editable) return;
        const float u = unitAt(p.x);
        const bool start = mode == kModeLoopStart;
        const std::int32_t ls = std::clamp(e.loopStart, 0, n);
        const std::int32_t le = std::clamp(e.loopEnd, ls, n);
        std::int32_t found = -1;
        // Moving right or standing still searches downward for the highest point left of the
        // pointer, moving left searches upward for the lowest point right of it.
        if (dx <= 0) {
            // Bounds keep the start within 0 and the loop end and the end within the loop start
            // and n, so start never passes end.
            for (std::int32_t j = start ? le : n; j >= (start ? ls : le) + 1 && found < 0; --j)
                if (e.points[j].x < u) found = j;
        } else {
            for (std::int32_t j = start ? 0 : ls; j <= (start ? ls : le) - 1 && found < 0; ++j)
                if (e.points[j].x > u) found = j;
        }
        std::int32_t& loopPoint = start ? e.loopStart : e.loopEnd;
        if (found >= 0 && found != loopPoint) {
            loopPoint = found;
            if (send) sendCurrent();
        }
        lastPoint = p;
        return;
    }
    default:
        return;
    }
}

// The record is sent on every release, whatever the mode was.
void GS_View_MultiStage::mouseUp(vec2*, std::uint32_t)
{
    hitPoint = -1;
    GS_STD::printf("void GS_View_MultiStage::mouseUp ( GS_Point *inPoint )");
    GS_STD::printf("mode %d", mode);
    GS_STD::printf("didMouse %d", didMouse ? 1 : 0);
    if (mode == kModeBend) {
        // A bend press released without any bending straightens its segment, or all segments with
        // Option.
        if (!didMouse) {
            if (allSegments) GS_MSEG::straightenAll(current());
            else GS_MSEG::straightenSegment(current(), grabSegment);
        }
        grabSegment = -1;
    }
    sendCurrent();
    mode = kModeNone;
}

void GS_View_MultiStage::mouseDoubleClick(vec2*, std::uint32_t)
{
    const MSEGEnvelope& e = current();
    const std::int32_t last = GS_MSEG::effectiveSegments(e);
    // The window fits the envelope's length rounded up to a whole unit and kept within 4 and
    // kMaxUnits: 5.2 gives 6, 5.0 gives 5, 2 gives 4.
    const float x = e.points[last].x;
    float r = std::trunc(x + 0.5f);
    if (r < x) r += 1;
    targetRange = std::clamp(r, 4.0f, kMaxUnits);
    targetOffset = 0;
    fitWindow();
    invalidate();
}

void GS_View_MultiStage::mouseWheel(std::int32_t, std::uint32_t) {}

// --- menus --------------------------------------------------------------------------------------

bool GS_View_MultiStage::openPointMenu(vec2* where, std::int32_t k)
{
    if (viewMan == nullptr) return false;
    const MSEGEnvelope& e = current();
    viewMan->beginMenu(this, where, 0);
    // Point 0 cannot be removed, nor any point while only one segment exists.
    if (e.numSegments > 1 && k > 0)
        viewMan->addMenuItem(0, ownCommand(kRemovePointItem), "remove point", nullptr, 0, nullptr);
    // Loop start is offered only for points before the loop end, loop end only for points after
    // the loop start.
    if (k < e.loopEnd) viewMan->addMenuItem(0, ownCommand(kLoopStartItem), "loop start", nullptr, 0, nullptr);
    if (k > e.loopStart) viewMan->addMenuItem(0, ownCommand(kLoopEndItem), "loop end", nullptr, 0, nullptr);
    return viewMan->runMenu(0, 0) != 0;
}

bool GS_View_MultiStage::openEnvelopeMenu(vec2* where)
{
    if (viewMan == nullptr) return false;
    const MSEGEnvelope& e = current();
    // Own items carry their number in an own-command id; choice rows carry their ChoiceRow as
    // data.
    auto item = [this](std::int32_t number, const char* title, std::uint32_t flags = 0, const void* data = nullptr) {
        viewMan->addMenuItem(0, ownCommand(number), title, nullptr, flags, const_cast<void*>(data));
    };
    auto separator = [this] { viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr); };
    auto choices = [&](std::int32_t number, const auto& rows, float chosen) {
        for (const ChoiceRow& row : rows) {
            // The row whose value equals the current setting is shown checked.
            const std::uint32_t checked = row.value == chosen ? GS_Menu::kCheckedFlag : 0;
            item(number, row.title, GS_Menu::kCheckableFlag | checked, &row);
        }
        separator();
    };

    viewMan->beginMenu(this, where, 0);
    item(kCopyItem, "Copy");
    if (GS_MSEG::isClipboardFilled()) item(kPasteItem, "Paste");
    separator();
    item(kHalfSizeItem, "Half Size");
    // Double Size is offered only while the last point is at 64 or below, so the doubled envelope
    // stays within kMaxUnits.
    if (e.points[GS_MSEG::effectiveSegments(e)].x <= 64) item(kDoubleSizeItem, "Double Size");
    item(kUpsideDownItem, "Upside Down");
    separator();
    choices(kUnitSnapItem, kUnitSnapRows, unitSnap);
    choices(kValueSnapItem, kValueSnapRows, valueSnap);
    // Quantise is offered only when at least one snap is on.
    if (unitSnap != 0 || valueSnap != 0) item(kQuantiseItem, "Quantise to Snap");
    item(kUnitSpacingItem, "Unit Spacing");
    item(kEvenSpacingItem, "Even Spacing");
    separator();
    choices(kPointerItem, kPointerRows, static_cast<float>(pointerMode));
    addParameterMenuItems(0);
    return viewMan->runMenu(0, 0) != 0;
}

// Most commands edit the current record and send it once at the end; Copy, the pointer choice, a
// refused even spacing and a missing hit point return without sending.
void GS_View_MultiStage::runCommand(std::int32_t number, const GS_MenuItem& item)
{
    MSEGEnvelope& e = current();
    const auto* row = static_cast<const ChoiceRow*>(item.userData);
    switch (number) {
    case kCopyItem: GS_MSEG::copyToClipboard(e); return;
    case kPasteItem:
        GS_MSEG::pasteFromClipboard(e);
        // The pasted record brings its own edit flags.
        readEditSettings(currentEnvelope);
        break;
    case kHalfSizeItem: GS_MSEG::halfSize(e); break;
    case kDoubleSizeItem: GS_MSEG::doubleSize(e); break;
    case kUpsideDownItem: GS_MSEG::upsideDown(e); break;
    case kUnitSnapItem:
        if (row != nullptr) unitSnap = row->value;
        writeEditSettings();
        break;
    case kValueSnapItem:
        if (row != nullptr) valueSnap = row->value;
        writeEditSettings();
        break;
    case kQuantiseItem: GS_MSEG::quantiseToSnap(e, unitSnap, valueSnap); break;
    case kUnitSpacingItem: GS_MSEG::unitSpacing(e); break;
    case kEvenSpacingItem:
        if (!GS_MSEG::evenSpacing(e)) return;
        break;
    case kPointerItem:
        // The pointer mode belongs to the control, not the record, so only a redraw follows.
        if (row != nullptr) pointerMode = static_cast<std::int32_t>(row->value);
        invalidate();
        return;
    case kRemovePointItem:
    case kLoopStartItem:
    case kLoopEndItem: {
        // The point comes from the press that opened the point menu and is used once.
        const std::int32_t k = hitPoint;
        hitPoint = -1;
        if (k < 0) return;
        if (number == kRemovePointItem) GS_MSEG::removePoint(e, k);
        else if (number == kLoopStartItem) GS_MSEG::setLoopStart(e, k);
        else GS_MSEG::setLoopEnd(e, k);
        break;
    }
    default: return;
    }
    sendCurrent();
}

bool GS_View_MultiStage::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 runs nothing.
    if (index == 0 || item == nullptr) return true;
    const GS_MenuItemId id{item->id};
    // Only own commands from the top menu run here; the base still receives every item, including
    // the parameter items.
    if (menuValue == 0 && id.command() == kOwnCommand) runCommand(id.argumentTowardZero(), *item);
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing ------------------------------------------------------------------------------------

bool GS_View_MultiStage::setColourIfAny(GS_Context* context, Colour slot)
{
    // A missing colour leaves the previous colour set and returns false.
    GS_Colour* c = colours[slot];
    if (c == nullptr) return false;
    context->setColour(c);
    return true;
}

void GS_View_MultiStage::drawButtons(GS_Context* context, bool chosen)
{
    for (std::int32_t k = 0; k < 3; ++k) {
        // Called twice per drawing: the unchosen buttons first, the chosen one later on top.
        if ((k == editMode) != chosen) continue;
        GS_Graphic* g = graphics[kEnvDrag0 + k];
        if (g == nullptr) continue;
        const float w = g->getWidth();
        const float h = g->getHeight();
        GS_Rect& r = modeButtons[static_cast<std::size_t>(k)];
        // Buttons are laid out from 10 px in, side by side by graphic width and 3 px above the
        // bottom; these rectangles are what mouseDown tests.
        r = {bounds.x + 10 + static_cast<float>(k) * w, bounds.y + bounds.height - h - 3, w, h};
        // Unchosen buttons use iconOffAlpha as a percentage.
        g->draw(context, r, 0, 0, 0, 0, chosen ? 1.0f : iconOffAlpha / 100.0f);
    }
}

void GS_View_MultiStage::drawLoopStrip(GS_Context* context)
{
    const GS_Rect& b = bounds;
    GS_Colour* background = colours[kBackground];
    // The loop colour switches to SelectLoop while a loop marker is being dragged, if that colour
    // exists.
    GS_Colour* loopColour = (mode == kModeLoopStart || mode == kModeLoopEnd) && colours[kSelectLoop] != nullptr
                                ? colours[kSelectLoop]
                                : colours[kLoopRegion];
    const MSEGEnvelope& e = current();
    // Without a loop region colour the whole control is filled with the background.
    if (colours[kLoopRegion] == nullptr) {
        context->setColour(background);
        context->fillRect(b);
    } else {
        const std::int32_t ls = GS_MSEG::effectiveLoopIndex(e, e.loopStart);
        const std::int32_t le = GS_MSEG::effectiveLoopIndex(e, e.loopEnd);
        auto strip = [&](GS_Colour* c, float from, float to) {
            context->setColour(c);
            context->fillRect({from, b.y, to - from, kLoopStripHeight});
        };
        const float right = b.x + b.width;
        if (ls == le) {
            strip(background, b.x, right);
            const float p = px(e.points[ls].x);
            // A single-point loop shows a downward triangle, drawn only when within 8 px of the
            // strip.
            if (b.x - 8 < p && p < right + 8) {
                vec2 triangle[3] = {{p - 8, b.y + 2}, {p, b.y + 11}, {p + 8, b.y + 2}};
                context->setColour(loopColour);
                context->fillPath(triangle, 3, nullptr);
            }
        } else {
            const float s = px(e.points[ls].x);
            const float en = px(e.points[le].x);
            if (s > b.x) strip(background, b.x, std::min(s, right));
            float r = en;
            if (en > b.x && s < right) {
                const float from = std::max(b.x, s);
                // The loop region is always at least 2 px wide, with background to its left and
                // right.
                const float to = std::max(std::min(en, right), from + 2);
                strip(loopColour, from, to);
                r = std::min(en, right);
            }
            if (r < right) strip(background, std::max(b.x, r), right);
        }
    }
    if (setColourIfAny(context, kGrid))
        context->drawLine({b.x + 1.5f, b.y + 11.5f}, {b.x + b.width - 0.5f, b.y + 11.5f}, 0.5f);
    context->setColour(background);
    // The rest of the control is filled with the background before the envelope is drawn.
    context->fillRect({b.x, b.y + kLoopStripHeight, b.width, b.height - kLoopStripHeight});
    if (setColourIfAny(context, kGrid))
        context->drawLine({b.x + 1.5f, b.y + b.height - 15.5f}, {b.x + b.width - 0.5f, b.y + b.height - 15.5f}, 0.5f);
}

void GS_View_MultiStage::fillArea(GS_Context* context)
{
    const MSEGEnvelope& e = current();
    const std::int32_t n = GS_MSEG::effectiveSegments(e);
    if (colours[kFill] == nullptr || n < 1) return;
    const MSEGPoint& first = e.points[0];
    const MSEGPoint& last = e.points[n];
    // Needs an envelope of positive length.
    if (!(last.x > first.x)) return;
    areaPath.clear();
    for (std::int32_t i = 0; i < n; ++i) {
        const MSEGPoint& a = e.points[i];
        const MSEGPoint& b = e.points[i + 1];
        const std::array<vec2, 4> c = GS_MSEG::bezierBetween({px(a.x), py(a.y)}, {px(b.x), py(b.y)}, a.sCurve, a.bend);
        // One cubic per segment, shaped by the left point's S-curve and bend.
        areaPath.push_back({{c[0], c[1], c[2], c[3]}});
    }
    const float bottom = envArea.y + envArea.height;
    const vec2 lastPixel{px(last.x), py(last.y)};
    const vec2 firstPixel{px(first.x), py(first.y)};
    // The path closes down to the area's bottom, along it and back up, skipping vertical edges
    // whose end already lies on the bottom.
    if (lastPixel.y != bottom) areaPath.push_back(straightPiece(lastPixel, {lastPixel.x, bottom}));
    areaPath.push_back(straightPiece({lastPixel.x, bottom}, {firstPixel.x, bottom}));
    if (firstPixel.y != bottom) areaPath.push_back(straightPiece({firstPixel.x, bottom}, firstPixel));
    context->setColour(colours[kFill]);
    context->fillCurvePath(areaPath);
}

void GS_View_MultiStage::drawGrid(GS_Context* context)
{
    const float from = std::trunc(offset);
    const float to = std::trunc(offset + range);
    // Units beyond the record's reach are never shown; a window that says otherwise draws none.
    if (!(from >= -1.0f && to <= 2 * kMaxUnits && from <= to)) return;
    const auto lo = static_cast<std::int32_t>(from);
    const auto hi = static_cast<std::int32_t>(to);
    const std::int32_t span = hi - lo;
    std::int32_t mask = 0;
    while (span >= 25 * (mask + 1)) mask = mask * 2 + 1;
    context->setFontSize(9);
    const GS_Rect& a = envArea;
    for (std::int32_t i = lo; i <= hi; ++i) {
        const float x = px(static_cast<float>(i));
        const bool major = (i & mask) == 0;
        setColourIfAny(context, kGrid);
        // Major lines run up through the loop strip to the control's top; minor lines stop at the
        // area's top.
        context->drawLine({x + 0.5f, a.y + a.height + 0.5f}, {x + 0.5f, (major ? bounds.y : a.y) + 0.5f}, 0.5f);
        if (major && x <= a.x + a.width - 16) {
            char number[12];
            // Labels are one-based: unit i is labelled i + 1, and none is drawn within 16 px of
            // the area's right edge.
            GS_STD::sprintf(number, "%d", i + 1);
            setColourIfAny(context, kText);
            context->drawText(number, {x + 3.5f, bounds.y, 32, 12}, 0, 0);
        }
    }
}

void GS_View_MultiStage::drawSegment(GS_Context* context, const MSEGEnvelope& e, std::int32_t i)
{
    const MSEGPoint& a = e.points[i];
    const MSEGPoint& b = e.points[i + 1];
    // Same shape as in fillArea, drawn with the shared one-piece path.
    const std::array<vec2, 4> c = GS_MSEG::bezierBetween({px(a.x), py(a.y)}, {px(b.x), py(b.y)}, a.sCurve, a.bend);
    segmentPath.clear();
    segmentPath.push_back({{c[0], c[1], c[2], c[3]}});
    context->strokeCurvePath(segmentPath, false, lineWidth);
}

void GS_View_MultiStage::drawPoints(GS_Context* context, std::int32_t lastPoint)
{
    const MSEGEnvelope& e = current();
    const GS_Rect& a = envArea;
    const float d = dotSize;
    for (std::int32_t j = 0; j <= lastPoint; ++j) {
        const vec2 c{px(e.points[j].x), py(e.points[j].y)};
        const GS_Rect square{c.x - d / 2, c.y - d / 2, d, d};
        // Dots wholly outside the envelope area are skipped.
        if (square.x + d < a.x || square.y > a.y + a.height || square.y + d < a.y || square.x > a.x + a.width) continue;
        setColourIfAny(context, kDot);
        if (j == hitPoint) setColourIfAny(context, kSelectDot);
        // Later colours win: loop points over the selected point over plain dots.
        if (j == e.loopStart || j == e.loopEnd) setColourIfAny(context, kLoopPoint);
        if (dotShape == 1) context->fillCircle(c, d / 2);
        else context->fillRect(square);
    }
}

void GS_View_MultiStage::draw(GS_Context* context)
{
    if (context == nullptr) return;
    if (mode != kModeNone && viewMan != nullptr) {
        // While dragging, the pointer is rebuilt from the press point plus the mouse's movement
        // since the press, and the drag is replayed without sending.
        const vec2 p = downPoint + (viewMan->mouseLocationInView() - downLocation);
        applyDrag(&p, false);
    }
    context->saveState();
    context->setClipRect(bounds);
    if (GS_Graphic* g = graphics[kBackgroundGraphic]) g->draw(context, bounds, 0, 0, 0, 0, 1.0f);
    // The area is set again each drawing, after the drag replay and before any layout that depends
    // on it.
    setEnvelopeArea();
    drawButtons(context, false);
    if (colours[kBackground] != nullptr) drawLoopStrip(context);
    if (pointerMode != 0 && colours[kPhaseLine] != nullptr && phase >= 0) {
        const float x = std::trunc(px(phase)) + 0.5f;
        context->setColour(colours[kPhaseLine]);
        context->drawLine({x, envArea.y + 1.5f}, {x, envArea.y + envArea.height - 3}, 1.0f);
    }
    if (setColourIfAny(context, kBorder))
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, 0.8f);
    drawButtons(context, true);
    fillArea(context);
    drawGrid(context);

    setColourIfAny(context, kShadeEnv);
    bool shadowOversized = false;
    for (std::int32_t d = 0; d < kEnvelopes; ++d) {
        const MSEGEnvelope& shadow = env[static_cast<std::size_t>(d)];
        // Other envelopes are drawn only when connected and reporting use.
        if (d == currentEnvelope || !envelopeConnected(d) || active[static_cast<std::size_t>(d)] == 0) continue;
        if (shadow.numSegments > MSEGEnvelope::kMaxSegments) {
            // Oversized records are skipped and logged; the log is ended once no shadow is
            // oversized.
            oversizedShadow.log("env[ %d ].numSegments %d", d, shadow.numSegments);
            shadowOversized = true;
            continue;
        }
        for (std::int32_t i = 0; i < shadow.numSegments; ++i) drawSegment(context, shadow, i);
    }
    if (!shadowOversized) oversizedShadow.end();

    const MSEGEnvelope& e = current();
    GS_Colour* lineColour = colours[kLine];
    // An unused current envelope is drawn in the OffLine colour when that colour exists.
    if (active[static_cast<std::size_t>(currentEnvelope)] == 0 && colours[kOffLine] != nullptr)
        lineColour = colours[kOffLine];
    if (lineColour != nullptr) context->setColour(lineColour);
    if (e.numSegments > MSEGEnvelope::kMaxSegments)
        oversizedCurrent.log("oh - env[ %d ].numSegments %d", currentEnvelope, e.numSegments);
    else
        oversizedCurrent.end();
    const std::int32_t n = GS_MSEG::effectiveSegments(e);
    for (std::int32_t i = 0; i < n; ++i) {
        // The segment being bent is drawn in the SelectDot colour, then the line colour is
        // restored.
        const bool grabbed = i == grabSegment && colours[kSelectDot] != nullptr;
        if (grabbed) context->setColour(colours[kSelectDot]);
        drawSegment(context, e, i);
        if (grabbed && lineColour != nullptr) context->setColour(lineColour);
    }
    // Points are drawn only when the segment count is not negative.
    if (e.numSegments >= 0) drawPoints(context, n);
    context->restoreState();
}
