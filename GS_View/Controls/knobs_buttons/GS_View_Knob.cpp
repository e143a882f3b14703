/*
 * Binds a parameter on port 0 to a rotary knob with a 300-degree sweep, and an optional parameter
 * on port 1 whose value-name table gives the knob's menu and label text. connectParameterPort
 * takes the value range, drag rate and menu table; setParameterValue updates position, menuValue
 * and the child label; getDrawnValue turns position into 0..1, and draw and drawModulation place
 * graphics and the modulation ring along that sweep. mouseDown must come before mouseDrag: it
 * stores downPoint, dragStartValue, fine and the static jumped, and mouseDrag measures from them
 * before finishDrag clamps, quantises and sends. mouseWheel replays mouseDown and mouseDrag for
 * its plain steps.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"

#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {

// The two port types the value port accepts; kKnobPorts' first row gives its count as 2.
constexpr std::int32_t kContinuousTypes[] = {1, 2};
// Port 0 carries the knob's value and port 1 an integer menu parameter whose value names label the
// knob.
constexpr GS_ViewControl_PortDescriptor kKnobPorts[] = {
    {0, "Knob Value", 2, kContinuousTypes},
    {1, "Menu", 1, GS_PortKinds::kInteger},
};
// Slot order is what draw relies on: graphics[0] is the background, [1] the foreground, [2] the
// pointer.
const FixedString32 kKnobGraphics[] = {"KnobBackground", "KnobForeGround", "KnobForePointer"};

// Command arguments of the key-control items; handleMenuCommand matches them under menu value 0.
constexpr std::int32_t kKeyControlOff = 202;
constexpr std::int32_t kKeyControlOn = 203;
// How many drag events the knob holds still after landing on a multiple of customSnap.
constexpr std::uint8_t kSnapHoldEvents = 3;
// The ring is stroked through a buffer of this many points; larger rings use fewer points.
constexpr std::int32_t kRingPoints = 200;

// Degrees of the sweep from straight up, clockwise, for a drawn value p (0 .. 1).
float sweepRadians(float p) { return (p - 0.5f) * 300.0f / 360.0f * 2.0f * std::numbers::pi_v<float>; }

bool isWhole(float x) { return std::isfinite(x) && std::floor(x) == x; }

// Moves v by whole periods q into [lo, hi]; a range narrower than q keeps the nearest bound.
float intoRange(float v, float q, float lo, float hi)
{
    // A zero, negative or NaN period, or a non-finite value, comes back unchanged.
    if (!(q > 0) || !std::isfinite(v)) return v;
    // e.g. v = -0.3, q = 1, lo = 0: ceil(0.3) = 1 step up gives 0.7.
    if (v < lo) v += std::ceil((lo - v) / q) * q;
    // e.g. v = 12.5, q = 1, hi = 10: ceil(2.5) = 3 steps down gives 9.5.
    if (v > hi) v -= std::ceil((v - hi) / q) * q;
    // e.g. lo = 0, hi = 0.5, q = 1, v = 0.8: one step down gives -0.2, which then lands on 0.
    if (v < lo) v = lo;
    return v;
}

void knobPropertyRow(GS_PropertyDescriptor& r, GS_PropertyKind kind, const char* name, const FixedString32* names,
                     void* member, float minimum, float maximum, float defaultValue, float step)
{
    r = propertyRow(kind, name, names, member, minimum, maximum, defaultValue, step);
}

}  // namespace

// Shared by every knob: mouseDown sets it when a click outside the circle jumps to the clicked
// angle, and mouseDrag then follows the angle rather than vertical travel. mouseDown clears it,
// mouseUp does not.
bool GS_View_Knob::jumped = false;

GS_View_Knob::GS_View_Knob(GS_ViewMan* owner, const GS_Rect& rect) : GS_View_ModClient(owner, rect)
{
    setLabelName("Knob");
    factory = &GS_View_Knob::create;
    // The counts passed match kKnobPorts' two rows and kKnobGraphics' three names.
    initialize(0, 2, kKnobPorts, 0, nullptr, 0, nullptr, 3, kKnobGraphics, false);
    wheelGesturesWanted = true;
}

GS_View_Knob::~GS_View_Knob() = default;

GS_ViewControl* GS_View_Knob::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Knob(owner, *rect); }

const char* GS_View_Knob::getTypeName() { return "Knob"; }

// --- what the knob shares with the rotary switch -------------------------------------------------

void showValueNameInChild(GS_ViewControl* child, const char* text)
{
    // A label child is marked text-fixed before the text is set; any other control just receives
    // the text.
    if (child == nullptr) return;
    if (auto* label = dynamic_cast<GS_View_Label*>(child)) label->setTextFixed(true);
    child->setText(text);
}

// A mode of 0 or less draws in the context's current blend mode; otherwise the mode is set only
// for this graphic and the earlier one restored, so later drawing is not affected.
void drawGraphicBlended(GS_Context* context, std::int32_t mode, GS_Graphic* graphic, const GS_Rect& rect,
                        float value)
{
    if (context == nullptr || graphic == nullptr) return;
    const std::int32_t before = context->getBlendMode();
    if (mode > 0) context->setBlendMode(mode);
    graphic->drawSimple(context, rect, value);
    if (mode > 0) context->setBlendMode(before);
}

// --- properties ----------------------------------------------------------------------------------

std::int32_t GS_View_Knob::getProperties(GS_PropertyDescriptor* table)
{
    // The knob's own rows start at index 4, after those spotPropertyRows writes, and the count
    // returned covers them all: 16.
    if (table == nullptr) return 0;
    spotPropertyRows(table);
    knobPropertyRow(table[4], GS_PropertyKind::kInteger, "foreGroundBlend", blendModeNames, &foreGroundBlend, 0, 12, 0,
                    1);
    knobPropertyRow(table[5], GS_PropertyKind::kInteger, "pointerBlend", blendModeNames, &pointerBlend, 0, 12, 0,
                    0.01f);
    knobPropertyRow(table[6], GS_PropertyKind::kBool, "pointerNeedsRotation", nullptr, &pointerNeedsRotation, 0, 1, 1,
                    1);
    knobPropertyRow(table[7], GS_PropertyKind::kBool, "backgroundNeedsValue", nullptr, &backgroundNeedsValue, 0, 1, 1,
                    1);
    knobPropertyRow(table[8], GS_PropertyKind::kFloat, "customScale", nullptr, &customScale, 0, 10, 0, 0.01f);
    knobPropertyRow(table[9], GS_PropertyKind::kFloat, "customSnap", nullptr, &customSnap, 0, 10, 0, 0.01f);
    knobPropertyRow(table[10], GS_PropertyKind::kFloat, "radialExtent", nullptr, &radialExtent, -0.5f, 3, 0, 0.01f);
    knobPropertyRow(table[11], GS_PropertyKind::kFloat, "quantize step", nullptr, &quantiseStep, 0, 20, 0, 0.1f);
    knobPropertyRow(table[12], GS_PropertyKind::kBool, "use modulo", nullptr, &useModulo, 0, 1, 0, 1);
    knobPropertyRow(table[13], GS_PropertyKind::kInteger, "normedMouseTravel", nullptr, &normedMouseTravel, 0, 100, 0,
                    1);
    // Both are percentages: drawModulation takes ringRadius of half the width and ringWidth of the
    // whole width.
    knobPropertyRow(table[14], GS_PropertyKind::kFloat, "MatrixRingRadius", nullptr, &ringRadius, 1, 99, 95, 1);
    knobPropertyRow(table[15], GS_PropertyKind::kFloat, "MatrixRingWidth", nullptr, &ringWidth, 1, 99, 4, 0.2f);
    return 16;
}

void GS_View_Knob::setProperty(const char* key, std::int32_t index, const char* value)
{
    // The base class sees every key first; the knob then handles its own.
    GS_View_ModClient::setProperty(key, index, value);
    if (key == nullptr || value == nullptr) return;
    float number = 0;
    if (std::strcmp(key, "touchSelect") == 0) {
        // Only a 'no' value changes it; a script cannot turn it back on here.
        if (scriptSaysNo(value)) touchSelect = false;
    } else if (std::strcmp(key, "quantize") == 0) {
        // An unreadable number leaves step and mode untouched. 'quantize' always leaves modulo
        // mode, while 'modulo 0' keeps the old mode but sets a zero step, which turns both
        // activeQuantiseStep and activeModuloPeriod off.
        if (GS_STD::SScanf(value, "%f", &number) != 1) return;
        quantiseStep = number;
        useModulo = false;
        GS_STD::printf("%s quantise->quantise_mod %f", name.c_str(), static_cast<double>(number));
    } else if (std::strcmp(key, "modulo") == 0) {
        if (GS_STD::SScanf(value, "%f", &number) != 1) return;
        quantiseStep = number;
        if (number != 0) useModulo = true;
        GS_STD::printf("%s modulo->quantise_mod %f", name.c_str(), static_cast<double>(number));
    } else if (std::strcmp(key, "pointerSize") == 0) {
        if (GS_STD::SScanf(value, "%f", &number) == 1) pointerSize = number;
    } else if (std::strcmp(key, "pointerRadius") == 0) {
        if (GS_STD::SScanf(value, "%f", &number) == 1) pointerRadius = number;
    } else if (std::strcmp(key, "mouseTravelInPercentageOfUISize") == 0) {
        std::int32_t travel = 0;
        // A percentage of the root control's height; mouseDrag maps that much vertical travel to
        // the whole range.
        if (GS_STD::SScanf(value, "%d", &travel) == 1) normedMouseTravel = travel;
    }
}

void GS_View_Knob::outputControl(std::FILE* file)
{
    // The base records are written first; the knob adds only values off its defaults (touchSelect
    // on, pointerSize 10, pointerRadius 50, no travel), all in one fwrite.
    GS_View_ModClient::outputControl(file);
    if (file == nullptr) return;
    const std::string own = getName();
    std::string records;
    if (!touchSelect) records += propertyRecord(own, "touchSelect", 0, "NO");
    if (pointerSize != 10)
        records += propertyRecord(own, "pointerSize", 0, GS_STD::cFormat("%.2f", static_cast<double>(pointerSize)));
    if (pointerRadius != 50)
        records += propertyRecord(own, "pointerRadius", 0, GS_STD::cFormat("%.2f", static_cast<double>(pointerRadius)));
    if (normedMouseTravel != 0)
        records += propertyRecord(own, "mouseTravelInPercentageOfUISize", 0, GS_STD::cFormat("%d", normedMouseTravel));
    // The property row's default (on) is not the knob's (off): the row writes only 'NO', so
    // an 'on' knob says so here, or reading the script back would turn it off.
    if (backgroundNeedsValue)
        records += propertyRecord(own, "backgroundNeedsValue", 0, "YES");
    std::fwrite(records.data(), 1, records.size(), file);
}

// --- ports ------------------------------------------------------------------------------------------

void GS_View_Knob::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A null record or an index outside the ports goes straight to the base class.
    if (record == nullptr || i < 0 || i >= numPorts) {
        GS_View_ModClient::connectParameterPort(i, record);
        return;
    }
    // A parameter the port refuses must not change the knob's range or menu.
    const bool accepted = portAccepts(i, *record);
    // The drag rate follows the range width r: e.g. r = 127 falls through every test to 1, so at
    // 0.5 dragUnit per pixel 254 pixels cover it; r = 5 gives 0.04 and r = 10000 gives 40.
    if (accepted && i == 0) {
        valueMin = record->minValue;
        valueMax = record->maxValue;
        valueDefault = record->defaultValue;
        const float r = valueMax - valueMin;
        if (r > 4000) dragUnit = 40;
        else if (r > 1000) dragUnit = 10;
        else if (r > 190) dragUnit = 4;
        else if (r > 130) dragUnit = 2;
        else if (r < 8) dragUnit = 0.04f;
        else if (r < 16) dragUnit = 0.2f;
        else if (r < 75) dragUnit = 0.4f;
        else dragUnit = 1;
    } else if (accepted && i == 1) {
        // The menu range sets the row index: row k stands for value menuMin + k.
        menuMin = record->minValue;
        menuMax = record->maxValue;
        menuDefault = record->defaultValue;
        // A refused table leaves the knob without value names, as if none of its values were
        // "none".
        menuTexts.rebuild(viewMan, record);
        // Only a warning: the table still keeps all its rows.
        if (menuTexts.rows() > kMaxMenuEntries)
            GS_STD::printf("Warning: Knob %s menu %s has %d values; entries from %d on share command numbers",
                           name.c_str(), record->longName, menuTexts.rows(), kMaxMenuEntries);
    }
    // Runs after the knob has taken the range, for accepted and refused parameters alike.
    GS_View_ModClient::connectParameterPort(i, record);
}

// Row menuValue - menuMin: e.g. menuMin 1 and menuValue 3 read row 2.
const char* GS_View_Knob::currentMenuText() const { return menuTexts.row(menuValue - menuMin); }

void GS_View_Knob::setParameterValue(std::int32_t i, const void* value)
{
    if (value == nullptr) return;
    if (i == 0) {
        GS_View_ModClient::setParameterValue(0, value);
        // Bound, position comes from the editor's engine value through the parameter's curve
        // rather than from the value passed in.
        if (ports[0].ParamInfo != nullptr) {
            GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
            if (const void* engine = editor != nullptr ? editor->getParameterValuePointer(ports[0].ParamInfo->ParamID)
                                                       : nullptr)
                position = applyParameterCurve(0, 1, readFloat(engine));
        } else {
            // Unbound, the knob's value is its own.
            const float v = readFloat(value);
            // A non-finite value keeps the old position.
            if (std::isfinite(v)) position = v;
        }
        return;
    }
    if (i == 1) {
        // Set before the base call and currentMenuText, so the row read matches the new value.
        menuValue = readFloat(value);
        GS_View_ModClient::setParameterValue(1, value);
        const char* text = currentMenuText();
        // One byte longer than a row and zeroed, so the copied name is terminated even when it
        // fills kRowBytes.
        char entry[GS_ValueNameTable::kRowBytes + 1] = {};
        if (text != nullptr) std::memcpy(entry, text, GS_ValueNameTable::kRowBytes);
        // False only for a name exactly "none"; then the knob draws its default, mouseDown opens
        // the value menu, the wheel does nothing and typed values are refused.
        menuHasValue = text == nullptr || std::strcmp(entry, "none") != 0;
        // With no child or no name the label is left as it is; "none" shows as "...".
        if (GS_ViewControl* child = firstChildControl(); child != nullptr && text != nullptr) {
            setLabelText(menuHasValue ? entry : "...");
            child->invalidate();
        }
    }
}

// Sends through changeParameterValue; position itself changes here only when finishDrag sets it
// first.
void GS_View_Knob::sendPosition(float v) { changeParameterValue(0, &v); }

// One setting, two meanings: useModulo picks quantising or a wrap period, and a step of 0 or less
// turns both off.
float GS_View_Knob::activeQuantiseStep() const { return quantiseStep > 0 && !useModulo ? quantiseStep : 0; }

float GS_View_Knob::activeModuloPeriod() const { return quantiseStep > 0 && useModulo ? quantiseStep : 0; }

// --- drawing ----------------------------------------------------------------------------------------

float GS_View_Knob::getDrawnValue()
{
    const float lo = valueMin;
    const float hi = valueMax;
    // An empty range uses width 1 so the divisions below stay finite.
    const float r = hi != lo ? hi - lo : 1.0f;
    const float q = activeQuantiseStep();
    const float period = activeModuloPeriod();
    // With a period, position is scaled so that one period spans the range: e.g. range 0..360,
    // period 360, position 450 gives m = 450.
    const float m = period > 0 ? r * position / period : position;
    float t = (m - lo) / r;
    float span = r;
    // With lo at or below 0 the knob draws by step index: e.g. lo 0, hi 10, q 2 gives 5 steps; m =
    // 5 finds k = 2 and t = 2 / 4 = 0.5, while m = 4 finds k = 1 (4 is not below 4) and t = 0.25.
    if (q != 0 && lo <= 0) {
        const float steps = std::trunc(r / q);
        // Fewer than 2 steps or an enormous count keeps the plain t.
        if (steps >= 2 && steps < 1e7f) {
            // k: the whole j >= 1 with lo + j q below m, at most one past the last step.
            const float top = steps;
            // The two loops that follow correct any float rounding of this first guess, keeping k
            // in 0..steps.
            float k = std::isfinite(m) ? std::ceil((m - lo) / q) - 1.0f : 0.0f;
            if (!(k >= 0)) k = 0;
            if (k > top) k = top;
            while (k > 0 && !(lo + k * q < m)) k -= 1;
            while (k < top && lo + (k + 1) * q < m) k += 1;
            t = k / (steps - 1);
        }
    } else if (q != 0) {
        // For lo above 0 only span changes, and span is used only when the menu says "none". e.g.
        // lo 1, hi 10, q 2, r 9: lower = 5 * 2 - 9 = 1, upper = 10 * 2 - 9 = 11, pulled to 9, span
        // 8.
        float lower = std::trunc((lo + r) / q + 0.5f) * q - std::trunc(r);
        if (lower < lo) lower += q;
        float upper = std::trunc((hi + r) / q + 0.5f) * q - std::trunc(r);
        if (upper > hi) upper -= q;
        if (upper - lower != 0 && std::isfinite(upper - lower)) span = upper - lower;
    }
    if (period > 0 && ports[0].ParamInfo != nullptr && std::isfinite(t)) {
        // One turn per period: t into (0, 1].
        t = t - std::ceil(t) + 1.0f;
    }
    // Checked before the exact ends, so a "none" knob always shows its default's place.
    if (!menuHasValue) return (valueDefault - lo) / span;
    // The exact ends draw as 0 and 1 whatever quantising or wrapping would give.
    if (position == lo) return 0;
    if (position == hi) return 1;
    return t;
}

void GS_View_Knob::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float pos = getDrawnValue();
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;

    // Without backgroundNeedsValue the background always draws at value 1.
    if (GS_Graphic* background = graphics[0]) background->drawSimple(context, bounds, backgroundNeedsValue ? pos : 1);

    drawGraphicBlended(context, foreGroundBlend, graphics[1], bounds, pos);
    if (GS_Graphic* pointer = graphics[2]) {
        if (pointerNeedsRotation) {
            // Side is pointerSize percent of the width, radius pointerRadius percent of half of
            // it: e.g. w 100 with the defaults 10 and 50 gives a 10-pixel square 25 pixels from
            // the centre, straight up at pos 0.5 and 150 degrees anticlockwise of that at pos 0.
            const float side = pointerSize * w * 0.01f;
            const float radius = pointerRadius * w * 0.005f;
            const float a = sweepRadians(pos);
            const GS_Rect square{cx + radius * std::sin(a) - side * 0.5f, cy - radius * std::cos(a) - side * 0.5f,
                                 side, side};
            drawGraphicBlended(context, pointerBlend, pointer, square, 1);
        } else {
            // Unrotated, the pointer graphic covers the bounds and takes pos as its value.
            drawGraphicBlended(context, pointerBlend, pointer, bounds, pos);
        }
    }
    // The matrix spot is drawn last, over every graphic.
    MC_drawMatrixSpot(context);
}

void GS_View_Knob::drawModulation(GS_Context* context, std::int32_t, GS_Colour* colour, GS_Colour* highlight,
                                  float depth)
{
    // A zero range or non-finite depth draws no ring.
    if (context == nullptr || valueMax == valueMin || !std::isfinite(depth)) return;
    const float p0 = (position - valueMin) / (valueMax - valueMin);
    // A range symmetric about zero halves the reach: e.g. -1..1, position 0, depth 50 gives p0 0.5
    // and p1 0.75.
    const float f = -valueMin == valueMax ? 0.5f : 1.0f;
    float p1 = p0 + depth * 0.01f * f;
    if (p1 < 0) p1 = 0;
    if (p1 > 1) p1 = 1;
    const float d = p1 - p0;
    if (d == 0 || !std::isfinite(d)) return;
    const float w = bounds.width;
    const float cx = bounds.x + w * 0.5f, cy = bounds.y + bounds.height * 0.5f;
    const float radius = ringRadius * w * 0.005f;
    // About three points per pixel of arc radius per sweep share: e.g. ring radius 47.5 and d 0.25
    // give 35 points; fewer than 2 draw nothing and more than kRingPoints are capped.
    const float wanted = std::trunc(std::fabs(d) * 3.0f * radius);
    if (!(wanted >= 2)) return;
    const std::int32_t n = wanted < static_cast<float>(kRingPoints) ? static_cast<std::int32_t>(wanted) : kRingPoints;
    vec2 points[kRingPoints];
    for (std::int32_t i = 0; i < n; ++i) {
        // Point i sits at p0 + i·d/(n - 1), so the first lands on p0 and the last on p1.
        const float a = sweepRadians(p0 + static_cast<float>(i) * d / static_cast<float>(n - 1));
        points[i] = {cx + radius * std::sin(a), cy - radius * std::cos(a)};
    }
    // Stroked twice on the same points: the full width in colour, then half the width in highlight
    // on top.
    const float width = w * ringWidth * 0.01f;
    if (colour != nullptr) context->setColour(colour);
    context->strokePath(points, n, false, width);
    if (highlight != nullptr) context->setColour(highlight);
    context->strokePath(points, n, false, width * 0.5f);
}

bool GS_View_Knob::isRound() { return true; }

// --- geometry ---------------------------------------------------------------------------------------

float GS_View_Knob::angleAtPoint(const vec2& point) const
{
    const float cx = std::trunc(bounds.x + bounds.width * 0.5f);
    const float cy = std::trunc(bounds.y + bounds.height * 0.5f);
    const float dx = std::trunc(point.x) - cx;
    const float dy = std::trunc(point.y) - cy;
    // Angle clockwise from the sweep's start, 30 degrees left of straight down: straight up gives
    // 150, left 60, right 240 and straight down 330.
    float a = -std::atan2(dx, dy) * 180.0f / std::numbers::pi_v<float> - 30.0f;
    if (a < 0) a += 360;
    if (a > 360) a -= 360;
    // Within 10 degrees before the start snaps to 0 and just past 300 snaps to 300, leaving
    // 310..350 as the dead zone.
    if (a > 350) a = 0;
    if (a > 300 && a < 310) a = 300;
    return a;
}

float GS_View_Knob::valueAtPoint(const vec2& point)
{
    const float a = angleAtPoint(point);
    if (!(a <= 300)) return position;  // the dead zone around straight down
    const float r = valueMax - valueMin;
    // Linear over the 300 degrees, then cut to a grain by range: e.g. range 0..10 at angle 100
    // gives 3.33, cut to 3.25.
    const float v = a / 300.0f * r + valueMin;
    const float grain = r < 25 ? 0.25f : r < 50 ? 0.5f : 1.0f;
    return std::trunc(v / grain) * grain;
}

GS_ViewControl* GS_View_Knob::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    GS_ViewControl* found = GS_ViewControl::getControlInPoint(point, relative, candidate);
    // In edit mode the base class's answer stands.
    if (point == nullptr || (editState & kEditModeBit) != 0) return found;
    const bool shown = isVisible(true);
    // The matrix spot claims the point when the knob is shown and has a depth parameter.
    GS_ViewControl* chosen = shown && depthParameter != nullptr && isOnSpot(*point) ? this : found;
    if (!shown || radialExtent == 0) return chosen;
    const float cx = bounds.x + bounds.width * 0.5f;
    const float cy = bounds.y + bounds.height * 0.5f;
    const float reach = (1.0f + radialExtent) * bounds.width * 0.5f;
    const float dx = std::trunc(point->x - cx);
    const float dy = std::trunc(point->y - cy);
    // radialExtent widens the hit circle: e.g. width 40 and extent 0.5 reach 30 pixels from the
    // centre; outside it the knob itself is never returned.
    if (dx * dx + dy * dy < std::trunc(reach * reach)) return this;
    return chosen == this ? nullptr : chosen;
}

// --- the mouse ---------------------------------------------------------------------------------------

void GS_View_Knob::showMatrixSource()
{
    const GS_parameter* record = ports[0].ParamInfo;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (record == nullptr || editor == nullptr) return;
    const GS_parameterModuleInfo* module = editor->getModuleInfo(record->moduleID);
    // Only modules whose short ID begins "MM"; their "Source" parameter's whole positive value is
    // sent to the host with kShowDepth.
    if (module == nullptr || module->shortID[0] != 'M' || module->shortID[1] != 'M') return;
    // The short ID is copied into a buffer one byte longer, so the name passed on is terminated.
    char moduleName[sizeof module->shortID + 1] = {};
    std::memcpy(moduleName, module->shortID, sizeof module->shortID);
    const GS_parameter* source = editor->findParameter(moduleName, "Source");
    if (source == nullptr) return;
    const float value = std::trunc(editor->getParameterValue(source->ParamID, false));
    if (!(value > 0) || value > 1e9f) return;
    sendToHost(kControlBit, GS_Message::kShowDepth, static_cast<std::int32_t>(value), nullptr);
}

bool GS_View_Knob::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // A click on the matrix spot starts a spot drag and skips everything below.
    if (beginSpotDrag(*where, modifiers)) return true;
    downPoint = *where;
    lastDragPoint = *where;
    jumped = false;
    GS_parameter* menuParameter = ports[1].ParamInfo;
    GS_parameter* valueParameter = ports[0].ParamInfo;

    // Control-click without a menu parameter opens the parameter and assign menu, needing a value
    // parameter.
    if ((modifiers & GS_Modifiers::kControl) != 0 && menuParameter == nullptr) {
        if (valueParameter == nullptr || viewMan == nullptr) return false;
        viewMan->beginMenu(this, where, 0);
        addParameterMenuItems(0);
        addAssignMenuItems(0);
        return finishParameterMenu(valueParameter);
    }
    // Control-click with a menu parameter, or any click while the value is "none", lists the
    // table's rows with the current one checked and preselected; handleMenuCommand maps row k back
    // to menuMin + k.
    if ((modifiers & GS_Modifiers::kControl) != 0 || !menuHasValue) {
        if (viewMan == nullptr) return false;
        viewMan->beginMenu(this, where, 0);
        std::int32_t preselected = 0;
        if (menuTexts.exists()) {
            const std::int32_t current = static_cast<std::int32_t>(std::trunc(menuValue));
            for (std::int32_t k = 0; k < menuTexts.rows(); ++k) {
                const std::int32_t v = static_cast<std::int32_t>(menuMin) + k;
                char title[GS_ValueNameTable::kRowBytes + 1] = {};
                menuTexts.copyRow(static_cast<float>(k), title);
                const std::int32_t index =
                    viewMan->addMenuItem(0, ownCommand(k), title, nullptr,
                                         0x100000u | GS_Menu::checkableFlags(v == current), nullptr);
                if (v == current) preselected = index;
            }
            viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000u, nullptr);
        }
        addParameterMenuItems(0);
        addAssignMenuItems(0);
        return viewMan->runMenu(preselected, 0) != 0;
    }

    // With touchSelect, clicking selects the page named by the current menu entry.
    if (menuParameter != nullptr && touchSelect && viewMan != nullptr)
        if (const char* page = currentMenuText()) {
            char pageName[GS_ValueNameTable::kRowBytes + 1] = {};
            std::memcpy(pageName, page, GS_ValueNameTable::kRowBytes);
            viewMan->selectPage(pageName);
        }
    showMatrixSource();
    // Option-click resets to the default through the curve and starts no drag.
    if ((modifiers & GS_Modifiers::kOption) != 0) {
        sendPosition(applyParameterCurve(0, 1, valueDefault));
        return false;
    }
    if (radialExtent != 0) {
        const float cx = bounds.x + bounds.width * 0.5f;
        const float cy = bounds.y + bounds.height * 0.5f;
        const float dx = std::trunc(where->x - cx);
        const float dy = std::trunc(where->y - cy);
        const float half = bounds.width * 0.5f;
        // A click outside the knob's circle but inside the wider hit area jumps to the clicked
        // angle; a dead-zone angle does not jump.
        if (dx * dx + dy * dy > std::trunc(half * half)) {
            if (angleAtPoint(*where) <= 300) {
                sendPosition(valueAtPoint(*where));
                jumped = true;
            }
        }
    }
    // Fine mode comes from Shift or a customScale of exactly 0.01, and lasts for the whole drag.
    fine = (modifiers & GS_Modifiers::kShift) != 0 || customScale == 0.01f;
    // mouseDrag measures every step from this value and downPoint, not from the previous event.
    dragStartValue = position;
    float start = applyParameterCurve(0, 0, position);
    sendParameterValue(0, &start);
    return true;
}

void GS_View_Knob::finishDrag(float v, float q)
{
    bool clamped = false;
    // Coarse steps of 6 or more skip clamping; intoRange below brings those values back by whole
    // steps.
    if (!(q >= 6 && !fine)) {
        if (v < valueMin) {
            v = valueMin;
            clamped = true;
        }
        if (v > valueMax) {
            v = valueMax;
            clamped = true;
        }
    }
    if (v != position && std::isfinite(v)) {
        // Rounds to hundredths on both sides of zero alike: 0.456 gives 0.46 and -0.456 gives
        // -0.46.
        v = std::copysign(std::round(std::fabs(v) * 100.0f) * 0.01f, v);
        if (q != 0 && !fine) {
            if (!clamped) {
                // Only whole steps, and a step only once the drag has passed it.
                const float steps = std::trunc((v - position) / q);
                v = position + steps * q;
                // e.g. range 0..360, q 30, position 330, v 390: two steps give 390, pulled back by
                // one step to 360.
                if (q >= 6) v = intoRange(v, q, valueMin, valueMax);
            }
            if (v != position) {
                // position is set before sending, so the next drag step is measured from the new
                // step.
                position = v;
                sendPosition(v);
            }
        } else {
            // Unquantised or fine values are only sent; position waits for the parameter to come
            // back.
            sendPosition(v);
        }
    }
    // Landing on a multiple of customSnap arms the hold, so mouseDrag swallows the next three
    // coarse events and the knob sticks there.
    if (customSnap != 0 && isWhole(position / customSnap)) snapHold = kSnapHoldEvents;
}

void GS_View_Knob::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    if (spotDragActive) {
        // Spot drags feed the vertical motion since the last event, not since mouse-down, to the
        // matrix parameter.
        MC_adjustMatrixParameter(spotLastPoint.y - where->y);
        spotLastPoint = *where;
        return;
    }
    // Positive upward, and the total since mouse-down.
    const float dy = downPoint.y - where->y;
    lastDragPoint = *where;
    const float q = activeQuantiseStep();
    const float r = valueMax - valueMin;

    if (jumped && !fine) {
        float v = valueAtPoint(*where);
        // A jumped drag moves by the step boundaries crossed: e.g. q 1, position 3.4, angle value
        // 5.6 gives 3.4 + (5 - 3) = 5.4.
        if (q != 0) v = position + (std::floor(v / q) - std::floor(position / q)) * q;
        if (v != position && std::isfinite(v)) sendPosition(v);
        return;
    }
    float v;
    if (fine) {
        // Fine drags move 1 per pixel when dragUnit is over 9, else 0.01.
        v = dragStartValue + dy * (dragUnit > 9 ? 1.0f : 0.01f);
    } else {
        if (customScale != 0) {
            const float grain = r < 11 ? 0.1f : r < 25 ? 0.2f : r < 50 ? 0.5f : 1.0f;
            // e.g. range 10 (grain 0.1), customScale 0.5, dy 7: trunc(3.5 / 0.1) · 0.1 = 3.5.
            v = dragStartValue + std::trunc(dy * customScale / grain) * grain;
        } else if (normedMouseTravel != 0 && viewMan != nullptr && viewMan->getRootControl() != nullptr &&
                   viewMan->getRootControl()->getBounds()->height > 0) {
            const float height = viewMan->getRootControl()->getBounds()->height;
            // e.g. a travel of 50 on a 600-pixel root: 300 pixels cover the whole range.
            v = dragStartValue + dy / (static_cast<float>(normedMouseTravel) / 100.0f * height) * r;
        } else {
            // e.g. range 127, dragUnit 1: 0.5 per pixel.
            v = dragStartValue + dy * 0.5f * dragUnit;
        }
        // The hold tests the current position, not v, and fine drags never hold.
        if (customSnap != 0 && isWhole(position / customSnap) && snapHold > 0) {
            --snapHold;
            return;
        }
    }
    finishDrag(v, q);
}

// Only ends a spot drag; jumped and the other drag state stay until the next mouseDown.
void GS_View_Knob::mouseUp(vec2*, std::uint32_t) { spotDragActive = false; }

void GS_View_Knob::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    const float amount = static_cast<float>(steps);
    if (viewMan == nullptr) return;
    const vec2 mouse = viewMan->getMousePosition();
    // Over the spot the wheel adjusts the matrix parameter, finer with Shift.
    if (isOnSpot(mouse) && isVisible(true) && depthParameter != nullptr) {
        spotFine = (modifiers & GS_Modifiers::kShift) != 0;
        MC_adjustMatrixParameter(amount);
        return;
    }
    if (!menuHasValue) return;
    // One undo record per wheel group, not per step.
    if (GS_parameter* record = ports[0].ParamInfo; record != nullptr && !viewMan->isWheelUndoGroup()) {
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
        viewMan->setWheelUndoGroup(true);
    }
    const float q = activeQuantiseStep();
    if (mouseGestureOpen) {
        // During an open gesture each step shifts the reference point 0.2 pixels and replays the
        // drag at the last point, adding to the running drag.
        downPoint.y += amount * 0.2f;
        vec2 at = lastDragPoint;
        mouseDrag(&at, modifiers);
    } else if ((modifiers & GS_Modifiers::kShift) != 0) {
        // Shift moves 0.01 per event whatever steps says, clamped to the range.
        float v = position + (amount > 0 ? 0.01f : -0.01f);
        if (v < valueMin) v = valueMin;
        if (v > valueMax) v = valueMax;
        if (v != position) sendPosition(v);
    } else if (q != 0) {
        const float v = position + (amount > 0 ? q : -q);
        // A step that would leave the range is dropped, not clamped.
        if (v >= valueMin && v <= valueMax) sendPosition(v);
    } else {
        // A plain step replays a click at the centre and a drag 2 pixels per step upward with
        // customScale off, so the default drag rate applies; e.g. range 127 moves 1 per step.
        const float savedScale = customScale;
        customScale = 0;
        vec2 centre{std::trunc(bounds.x + bounds.width * 0.5f), std::trunc(bounds.y + bounds.height * 0.5f)};
        mouseDown(&centre, 0);
        vec2 moved{centre.x, centre.y - 2.0f * amount};
        mouseDrag(&moved, 0);
        customScale = savedScale;
    }
}

void GS_View_Knob::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr || viewMan == nullptr) return;
    // A double-click on the spot resets its depth instead.
    if (resetSpotDepth(*where)) return;
    GS_parameter* record = ports[0].ParamInfo;
    if (record == nullptr) return;
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
    float d = valueDefault;
    const float q = activeModuloPeriod();
    if (q > 0 && std::isfinite(d) && std::isfinite(position)) {
        // The default's period nearest the position, then into the range.
        if (d >= position + q * 0.5f) d -= std::floor((d - position - q * 0.5f) / q + 1.0f) * q;
        if (position - q * 0.5f >= d) d += std::floor((position - q * 0.5f - d) / q + 1.0f) * q;
        d = intoRange(d, q, valueMin, valueMax);
    }
    sendPosition(applyParameterCurve(0, 1, d));
}

bool GS_View_Knob::mouseEnter(vec2*)
{
    const GS_parameter* record = ports[0].ParamInfo;
    // Hidden parameters show no value on hover.
    if (record != nullptr && (record->flags & GS_ParamFlags::hidden) != 0) return false;
    float shown = applyParameterCurve(0, 0, position);
    showParameterValue(0, &shown);
    return true;
}

void GS_View_Knob::mouseExit() {}

void GS_View_Knob::timer() {}

// A "none" menu value also refuses typed values.
bool GS_View_Knob::acceptsValueEntry() { return menuHasValue && GS_View_ModClient::acceptsValueEntry(); }

// --- menus and messages --------------------------------------------------------------------------------

void GS_View_Knob::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Candidate offers are taken first; anything else goes to the base class.
    if (offerAsCandidate(message, argument, data)) return;
    GS_View_ModClient::receiveMessage(sender, message, argument, data);
}

bool GS_View_Knob::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_View_ModClient::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000u, nullptr);
    static const char* const kItems[] = {"touchSelect",          "Value To CustomScale", "Value To CustomSnap",
                                         "Value To Quantise",    "Value To Modulo",      "Value To PointerRadius",
                                         "Value To PointerSize"};
    // The seven items take consecutive arguments from kTouchSelectItem in kItems' order;
    // handleMenuCommand's switch depends on that order, its default case being the last item. Only
    // touchSelect is ever shown checked.
    for (std::int32_t k = 0; k < 7; ++k)
        viewMan->addMenuItem(0, GS_MenuItemId::of(kTouchSelectItem + k, kOwnCommand), kItems[k], nullptr,
                             GS_Menu::checkableFlags(k == 0 && touchSelect), nullptr);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, 0x80000u, nullptr);
    addValueToStringMenu(0, GS_MenuItemId::of(0, kOfferCommand));
    // Without a header the caller runs the menu.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_Knob::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A zero index or missing item ends handling as handled.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t tag = item->id.command();
    const std::int32_t number = item->id.argument();
    if (menuValue == kEditMenuValue) {
        if (takeValueToStringChoice(*item)) return true;
        // Each "Value To" item copies the knob's current position into that setting.
        if (tag == kOwnCommand && number >= kTouchSelectItem && number <= kPointerSizeItem) {
            switch (number) {
            case kTouchSelectItem: touchSelect = !touchSelect; break;
            case kCustomScaleItem: customScale = position; break;
            case kCustomSnapItem: customSnap = position; break;
            case kQuantiseItem:
                quantiseStep = position;
                useModulo = false;
                break;
            case kModuloItem:
                quantiseStep = position;
                useModulo = true;
                break;
            case kPointerRadiusItem: pointerRadius = position; break;
            default: pointerSize = position; break;
            }
            invalidate();
            return true;
        }
    } else if (menuValue == 0 && tag == kOwnCommand) {
        // Key-control items switch key control and still reach the base class.
        if (number == kKeyControlOff || number == kKeyControlOn) {
            if (viewMan != nullptr) viewMan->setKeyControlEnabled(number == kKeyControlOn);
            invalidate();
            return GS_View_ModClient::handleMenuCommand(where, menuValue, index, item);
        }
        // Any other own command under menu value 0 is a row of the value menu, sent as menuMin +
        // row.
        float chosen = menuMin + static_cast<float>(number);
        changeParameterValue(1, &chosen);
        return true;
    }
    return GS_View_ModClient::handleMenuCommand(where, menuValue, index, item);
}

// --- children ------------------------------------------------------------------------------------------

void GS_View_Knob::addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin)
{
    if (child == nullptr) return;
    GS_View_ModClient::addChildControl(child, layerMask, offsetByOrigin);
    // With a value table, a new child shows the current value's name, or "..." for "none".
    if (menuTexts.exists()) {
        // The menu value's name is the label's text from now on, not the parameter's name.
        char entry[GS_ValueNameTable::kRowBytes + 1];
        const bool inside = menuTexts.copyRow(menuValue - menuMin, entry);
        showValueNameInChild(child, !inside || std::strcmp(entry, "none") != 0 ? entry : "...");
    }
}

// --- MIDI learn ---------------------------------------------------------------------------------------

bool GS_View_Knob::isMidiLearnable() { return true; }

void GS_View_Knob::getMidiLearnableParameters(std::vector<GS_parameter*>& list)
{
    GS_parameter* record = ports[0].ParamInfo;
    // Only the value port is offered for MIDI learn, and only when isLearnableParameter accepts
    // it.
    if (record != nullptr && isLearnableParameter(record)) list.push_back(record);
}
