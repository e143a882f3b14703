/*
 * Edits a four-point curve held in a ScaleCurves record. Each point is one byte of a 32-bit input
 * word and one byte of a 32-bit output word, and velocityMode chooses the key pair or the velocity
 * pair of words. setParameterValue copies the parameter into scale. mouseDown grabs the point
 * nearest the pointer, and dragStep rewrites its bytes, swapping it with a neighbour so the inputs
 * stay in order, then sends the record through changeParameterValue. sendParameterValue forwards
 * the value to the editor and shows the point in the info display. draw plots the points, with
 * flat lines out to both edges. Hit tests and drawing both call updatePlotRect first, so they
 * share one plot area.
 */
#include "GS_View/Controls/curves/GS_View_Scale4.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The Scale port accepts this single kind.
constexpr std::int32_t kScaleKinds[] = {k_scaleCurves};
// The Scale port declares a record size of sizeof(ScaleCurves). The Meter port declares no size
// and is never read here.
constexpr GS_ViewControl_PortDescriptor kScalePorts[GS_View_Scale4::kPortCount] = {
    {0, "Scale", 1, kScaleKinds, static_cast<std::int32_t>(sizeof(ScaleCurves))},
    {1, "Meter", 1, GS_PortKinds::kMeter},
};
// These names are indexed by the ScaleColour enum below, so the two lists must keep the same
// order. draw reads colours[] through the enum.
const FixedString32 kScaleColours[] = {"Background", "Border", "Dot", "Line", "Text", "SelectDot", "Meter", "Fill"};
enum ScaleColour { kScaleBackground, kScaleBorder, kScaleDot, kScaleLine, kScaleText, kScaleSelectDot, kScaleMeter,
                   kScaleFill };
const FixedString32 kScaleGraphics[] = {"Background"};
// Key 60 is C2.
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Takes byte k, counting from the top, and keeps its low seven bits. For example, word 0x30405060
// with k = 1 shifts right by 16 and gives 0x40 = 64. k must be 0 to 3 for the shift to stay in
// range.
std::int32_t pointByte(std::uint32_t word, std::int32_t k) { return static_cast<std::int32_t>((word >> (24 - 8 * k)) & 0x7f); }

// round(v) limited to lo .. hi; a v that is no number is lo.
std::int32_t roundedWithin(float v, std::int32_t lo, std::int32_t hi)
{
    // Only NaN compares unequal to itself, so NaN yields lo.
    if (!(v == v)) return lo;
    // Clamps before rounding. For example, v = 127.6 with limits 0 to 127 clamps to 127 and rounds
    // to 127, and v = -3 gives 0.
    return wholeValue(std::round(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi))));
}

}  // namespace

// Nothing in the constructor touches scale, so the record starts with the member defaults.
GS_View_Scale4::GS_View_Scale4(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    // The label and getTypeName give the same type name, "Scale4".
    setLabelName("Scale4");
    // Registers the same creator that the factory uses.
    factory = &GS_View_Scale4::create;
    // Declares two ports and no listeners, the eight colours and the one graphic named above.
    initialize(0, kPortCount, kScalePorts, 0, nullptr, 8, kScaleColours, 1, kScaleGraphics, false);
    // A press or hover may come before the first drawing: the plot area is there from the start.
    updatePlotRect();
}

// A null rect gives a default-constructed rect.
GS_ViewControl* GS_View_Scale4::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_Scale4(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Scale4::getTypeName() { return "Scale4"; }

// The property rows come from the shared point-editor settings. A null table yields zero rows.
std::int32_t GS_View_Scale4::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    return settings.properties(table);
}

// --- the GUI Script and the menu ----------------------------------------------------------------

void GS_View_Scale4::outputControl(std::FILE* file)
{
    // The base writes its records first. The scaleVal record is written only when velocityMode is
    // on, so a script without it loads in key mode.
    GS_ViewControl::outputControl(file);
    if (file == nullptr || velocityMode == 0) return;
    putScriptText(file, propertyRecord(getName(), "scaleVal", 0, "YES"));
}

// The base handles the property first, so the generic properties still apply.
void GS_View_Scale4::setProperty(const char* name, std::int32_t index, const char* value)
{
    GS_ViewControl::setProperty(name, index, value);
    // Only a yes value sets velocityMode. Any other value leaves the mode as it was.
    if (name != nullptr && value != nullptr && std::strcmp(name, "scaleVal") == 0 && scriptSaysYes(value))
        velocityMode = 1;
}

// Without a header, this only appends to a menu someone else has begun and returns true.
bool GS_View_Scale4::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    // Appends a separator, then the "secondary" item, which is checked while the velocity curve is
    // being edited.
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, ownCommand(kSecondaryCommand), "secondary", nullptr,
                         GS_Menu::checkableFlags(velocityMode != 0), nullptr);
    // With a header, the menu runs here, and the result says whether an item was chosen.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_Scale4::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 is treated as handled, with nothing done.
    if (index == 0) return true;
    // Only this control's own command on the edit menu is handled here. Everything else goes to
    // the base.
    if (menuValue == kEditMenuValue && item != nullptr && item->id.command() == kOwnCommand) {
        if (item->id.argument() == kSecondaryCommand) {
            // Flips between 0 and 1. The redraw then shows the other curve of the same record.
            velocityMode = velocityMode != 0 ? 0 : 1;
            invalidate();
        }
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- the parameter link -------------------------------------------------------------------------

void GS_View_Scale4::setParameterValue(std::int32_t i, const void* value)
{
    // Any port other than these two is ignored, and the base is not called for it.
    if (i != kScalePort && i != kMeterPort) return;
    // The copy is skipped when value is scale itself or when the port has no parameter.
    // recordCopyBytes gives the number of bytes copied. The Meter port reaches the base without
    // any copy.
    if (i == kScalePort && value != nullptr && value != &scale && ports[kScalePort].ParamInfo != nullptr)
        std::memcpy(&scale, value, static_cast<std::size_t>(recordCopyBytes(kScalePort)));
    GS_ViewControl::setParameterValue(i, value);
}

void GS_View_Scale4::showPointInfo(std::int32_t port, std::int32_t input, std::int32_t output)
{
    // A port out of range, or one without a parameter, gives no record and so no info.
    const GS_parameter* record = port >= 0 && port < kPortCount ? ports[port].ParamInfo : nullptr;
    // Display info slot 0 is the only one used here.
    GS_displayInfo* info = viewMan != nullptr && record != nullptr ? viewMan->getDisplayInfo(0) : nullptr;
    if (info == nullptr) return;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    info->object = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr;
    if (velocityMode != 0) {
        GS_STD::sprintf(info->name, "Velocity Scale");
        GS_STD::sprintf(info->text, "Vel%d -> %d", input, output);
    } else {
        // The key is clamped so it can index kNoteNames. Key 60 gives "C" and an octave of 60 / 12
        // - 3 = 2, so the text reads "C2 -> output".
        const std::int32_t key = std::clamp(input, 0, 127);
        GS_STD::sprintf(info->name, "Key Scale");
        GS_STD::sprintf(info->text, "%s%d -> %d", kNoteNames[key % 12], key / 12 - 3, output);
    }
    // Marks the info just written as shown.
    viewMan->setDisplayInfoState(0, true);
}

void GS_View_Scale4::sendParameterValue(std::int32_t i, const void* value)
{
    // Only a bound port is sent. The editor receives the value by the parameter's ID.
    if (i < 0 || i >= kPortCount || ports[i].ParamInfo == nullptr) return;
    if (GS_View_Interface* editor = editorInterfaceOf(viewMan)) editor->view_setParameter(ports[i].ParamInfo->ParamID, value);
    // Shows the point from shownInput and shownOutput, which mouseDown and dragStep set before
    // they send.
    showPointInfo(i, wholeValue(shownInput), wholeValue(shownOutput));
}

// --- positions ----------------------------------------------------------------------------------

void GS_View_Scale4::updatePlotRect()
{
    // Insets the plot by 5 pixels on each side. For example, bounds 100 pixels wide give a plot 90
    // wide starting at x + 5.
    plotRect = {bounds.x + 5, bounds.y + 5, bounds.width - 10, bounds.height - 10};
}

void GS_View_Scale4::boundsChanged()
{
    GS_ViewControl::boundsChanged();
    updatePlotRect();
}

void GS_View_Scale4::velocityPointPosition(std::uint32_t I, std::uint32_t O, std::int32_t k, float& x, float& y)
{
    // Input 0 to 127 spans the whole plot width, and output 127 sits at the top. For example,
    // input 64 on a width of 90 lands about 45.4 pixels in.
    x = plotRect.x + static_cast<float>(pointByte(I, k)) / 127.0f * plotRect.width;
    y = plotRect.y + (1.0f - static_cast<float>(pointByte(O, k)) / 127.0f) * plotRect.height;
}

void GS_View_Scale4::keyPointPosition(std::uint32_t I, std::uint32_t O, std::int32_t k, float& x, float& y)
{
    // Keys below 20 or above 110 are pinned to the edges. Key 65 gives (65 - 20) / 90 = 0.5, the
    // middle of the plot.
    const std::int32_t key = std::clamp(pointByte(I, k), 20, 110);
    x = plotRect.x + static_cast<float>(key - 20) / 90.0f * plotRect.width;
    y = plotRect.y + (1.0f - static_cast<float>(pointByte(O, k)) / 127.0f) * plotRect.height;
}

std::int32_t GS_View_Scale4::inputOf(std::int32_t k) const
{
    // inputOf and outputOf read from whichever word pair velocityMode selects, just as inputWord
    // and outputWord do.
    return pointByte(velocityMode != 0 ? scale.velocityInputs : scale.keyInputs, k);
}

std::int32_t GS_View_Scale4::outputOf(std::int32_t k) const
{
    return pointByte(velocityMode != 0 ? scale.velocityOutputs : scale.keyOutputs, k);
}

vec2 GS_View_Scale4::pointPosition(std::int32_t k)
{
    vec2 p{};
    // Both mappings are virtual, so a subclass can change placement for drawing and hit tests
    // alike.
    if (velocityMode != 0) velocityPointPosition(inputWord(), outputWord(), k, p.x, p.y);
    else keyPointPosition(inputWord(), outputWord(), k, p.x, p.y);
    return p;
}

std::int32_t GS_View_Scale4::nearestPoint(const vec2& p)
{
    // best starts at 1000 squared pixels. Because the test is strict, a tie keeps the
    // lower-numbered point.
    float best = 1000;
    std::int32_t found = -1;
    for (std::int32_t k = 0; k < kPointCount; ++k) {
        const vec2 q = pointPosition(k);
        const float d = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
        if (d < best) {
            best = d;
            found = k;
        }
    }
    // 49 is a 7-pixel radius. A point 8 pixels away has d = 64, so the result is -1.
    return best > 49 ? -1 : found;
}

// --- the mouse ----------------------------------------------------------------------------------

bool GS_View_Scale4::mouseDown(vec2* where, std::uint32_t)
{
    // Cleared first, so a press that misses leaves nothing for mouseDrag and mouseUp to move.
    dragPoint = -1;
    if (where == nullptr) return false;
    updatePlotRect();
    lastPoint = *where;
    const std::int32_t found = nearestPoint(*where);
    if (found < 0) return false;
    dragPoint = found;
    // The drag starts from the point's drawn position, not from the pointer, and then adds pointer
    // deltas. This keeps the offset between pointer and point.
    draggedPosition = pointPosition(found);
    shownOutput = static_cast<float>(outputOf(found));
    shownInput = static_cast<float>(inputOf(found));
    // Sends the unchanged record at press time, which also brings up the point's info.
    changeParameterValue(kScalePort, &scale);
    return true;
}

void GS_View_Scale4::dragStep(const vec2& p)
{
    // With no grabbed point, a drag step changes nothing.
    if (dragPoint < 0 || dragPoint >= kPointCount) return;
    // The previous x decides which neighbours to test for a swap.
    const float previousX = lastPoint.x;
    draggedPosition.x += p.x - lastPoint.x;
    draggedPosition.y += p.y - lastPoint.y;
    lastPoint = p;
    const float tx = spanFraction(draggedPosition.x - plotRect.x, plotRect.width);
    const float ty = spanFraction(draggedPosition.y - plotRect.y, plotRect.height);
    // The inverse of the display's mapping, so that a step without movement changes nothing.
    const std::int32_t i = velocityMode != 0 ? roundedWithin(127.0f * tx, 0, 127) : roundedWithin(20.0f + 90.0f * tx, 21, 109);
    // The y axis is reversed: ty = 0, the top, gives output 127.
    const std::int32_t o = 127 - roundedWithin(127.0f * ty, 0, 127);

    std::uint32_t I = inputWord();
    std::uint32_t O = outputWord();
    std::int32_t k = dragPoint;
    const std::int32_t shift = 24 - 8 * k;
    // Clears point k's seven bits and the top bit of every byte. For example, k = 1 gives
    // 0x7f7f7f7f - 0x007f0000 = 0x7f007f7f.
    const std::uint32_t mask = 0x7f7f7f7fu - (0x7fu << shift);
    I = (I & mask) | (static_cast<std::uint32_t>(i) << shift);
    O = (O & mask) | (static_cast<std::uint32_t>(o) << shift);
    // Swaps bytes a and b in both words at once, so each input keeps its output.
    auto exchange = [&](std::int32_t a, std::int32_t b) {
        const std::int32_t sa = 24 - 8 * a, sb = 24 - 8 * b;
        const std::uint32_t ia = (I >> sa) & 0x7f, ib = (I >> sb) & 0x7f;
        const std::uint32_t oa = (O >> sa) & 0x7f, ob = (O >> sb) & 0x7f;
        I = (I & ~(0xffu << sa) & ~(0xffu << sb)) | (ib << sa) | (ia << sb);
        O = (O & ~(0xffu << sa) & ~(0xffu << sb)) | (ob << sa) | (oa << sb);
    };
    // Neighbours are tested only in the direction the pointer moved. For example, with inputs 48,
    // 64, 80, 96 and point 1 dragged right to 85: 80 < 85 swaps it to slot 2, then 96 is not below
    // 85, giving 48, 80, 85, 96 with dragPoint 2.
    if (p.x > previousX) {
        // k <= 2 keeps k + 1 within 0 to 3.
        while (k <= 2 && pointByte(I, k + 1) < i) {
            exchange(k, k + 1);
            ++k;
        }
    } else if (p.x < previousX) {
        // k >= 1 keeps k - 1 within range.
        while (k >= 1 && pointByte(I, k - 1) > i) {
            exchange(k, k - 1);
            --k;
        }
    }
    // Follows the point to its new slot, so the next step moves the same point.
    dragPoint = k;
    inputWord() = I;
    outputWord() = O;
    // Stored for sendParameterValue's info text.
    shownInput = static_cast<float>(pointByte(I, k));
    shownOutput = static_cast<float>(pointByte(O, k));
    changeParameterValue(kScalePort, &scale);
}

void GS_View_Scale4::mouseDrag(vec2* where, std::uint32_t)
{
    // A drag is just another drag step.
    if (where != nullptr) dragStep(*where);
}

void GS_View_Scale4::mouseUp(vec2* where, std::uint32_t)
{
    // A release applies a last step at the release position.
    if (where != nullptr) dragStep(*where);
}

// The wheel is ignored and not passed on.
void GS_View_Scale4::mouseWheel(std::int32_t, std::uint32_t) {}

bool GS_View_Scale4::mouseEnter(vec2* where)
{
    // Entering behaves like a hover at the entry point.
    mouseOver(where);
    return true;
}

void GS_View_Scale4::mouseOver(vec2* where)
{
    if (where == nullptr) return;
    // Refreshed before hit testing, so the test uses the current bounds.
    updatePlotRect();
    const std::int32_t h = nearestPoint(*where);
    // Info and a redraw happen only when the hovered point changes.
    if (h == hoverPoint) return;
    if (h >= 0) showPointInfo(kScalePort, inputOf(h), outputOf(h));
    invalidate();
    hoverPoint = h;
}

void GS_View_Scale4::mouseExit()
{
    // Redraws only if a point was highlighted.
    if (hoverPoint == -1) return;
    hoverPoint = -1;
    invalidate();
}

// --- drawing ------------------------------------------------------------------------------------

void GS_View_Scale4::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // Recomputed on every draw, so the points follow the current bounds.
    updatePlotRect();
    const GS_Rect& b = bounds;
    // Each layer is drawn only when its colour is set.
    if (colours[kScaleBackground] != nullptr) {
        context->setColour(colours[kScaleBackground]);
        context->fillRect(b);
    }
    if (colours[kScaleBorder] != nullptr) {
        context->setColour(colours[kScaleBorder]);
        // The half-pixel inset centres the 0.8-wide stroke on pixel edges.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1}, 0.8f);
    }
    // The background graphic, if present, is drawn over the fill and border.
    if (graphics[0] != nullptr) graphics[0]->drawSimple(context, b, 1.0f);

    vec2 p[kPointCount];
    // Positions are computed once and shared by the fill, the lines and the dots.
    for (std::int32_t k = 0; k < kPointCount; ++k) p[k] = pointPosition(k);
    const float right = plotRect.x + plotRect.width;
    const float bottom = plotRect.y + plotRect.height;
    if (colours[kScaleFill] != nullptr) {
        // The fill runs from the left edge at the first point's level, through the four points,
        // flat to the right edge, then down and along the bottom.
        vec2 polygon[8] = {{plotRect.x, p[0].y}, p[0], p[1], p[2], p[3], {right, p[3].y}, {right, bottom},
                           {plotRect.x, bottom}};
        context->setColour(colours[kScaleFill]);
        context->fillPath(polygon, 8, nullptr);
    }
    if (colours[kScaleLine] != nullptr) {
        context->setColour(colours[kScaleLine]);
        // Flat lines carry the curve out to both edges of the plot.
        context->drawLine({plotRect.x, p[0].y}, p[0], settings.lineWidth);
        for (std::int32_t k = 1; k < kPointCount; ++k) context->drawLine(p[k - 1], p[k], settings.lineWidth);
        context->drawLine(p[3], {right, p[3].y}, settings.lineWidth);
    }
    // With no dot colour, the curve is drawn without dots.
    if (colours[kScaleDot] == nullptr) return;
    context->setColour(colours[kScaleDot]);
    const float s = settings.dotSize;
    const float r = s / 2;
    for (std::int32_t k = 0; k < kPointCount; ++k) {
        const GS_Rect square{p[k].x - r, p[k].y - r, s, s};
        // Dots that dotOutside reports against the bounds are skipped.
        if (dotOutside(square, b)) continue;
        const bool hovered = k == hoverPoint;
        // A hovered dot is enlarged: a circle gets 1.25 pixels more radius, and a square grows by
        // a quarter of its size on every side.
        if (settings.dotShape == GS_PointEditorSettings::kCircle) {
            context->fillCircle(p[k], hovered ? r + 1.25f : r);
        } else if (hovered) {
            const float g = s / 4;
            context->fillRect({square.x - g, square.y - g, s + 2 * g, s + 2 * g});
        } else {
            context->fillRect(square);
        }
    }
}
