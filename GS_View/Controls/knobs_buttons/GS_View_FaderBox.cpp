/*
 * Implements the sixteen-fader box: ports 1 to 16 each feed one fader's value and range, port 0
 * feeds the highlighted step, and mouse events turn a pointer position into a value for whichever
 * fader lies beneath it. The geometry helpers inner, cellSize and cellRect share one layout, a
 * one-pixel inset split into sixteen equal cells, so hit testing in faderAtPoint and painting in
 * draw agree on where each cell and its one-pixel gap lie. The orientation flag is shared by the
 * mouse, drawing, the edit menu and the script property, and outputControl writes it out with the
 * control.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_FaderBox.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Port 0 accepts a meter or an integer, and each fader port accepts a float or an xy value; the 2
// in every descriptor row is the length of these lists.
constexpr std::int32_t kStepTypes[] = {k_meter, k_int};
constexpr std::int32_t kFaderValueTypes[] = {k_float, k_xy};
// One row per port with port 0 first, so the 0-based fader i sits on port i + 1 everywhere below.
constexpr GS_ViewControl_PortDescriptor kFaderPorts[GS_View_FaderBox::kFaderCount + 1] = {
    {0, "Hilite Step", 2, kStepTypes},
    {1, "Value 1", 2, kFaderValueTypes},
    {2, "Value 2", 2, kFaderValueTypes},
    {3, "Value 3", 2, kFaderValueTypes},
    {4, "Value 4", 2, kFaderValueTypes},
    {5, "Value 5", 2, kFaderValueTypes},
    {6, "Value 6", 2, kFaderValueTypes},
    {7, "Value 7", 2, kFaderValueTypes},
    {8, "Value 8", 2, kFaderValueTypes},
    {9, "Value 9", 2, kFaderValueTypes},
    {10, "Value 10", 2, kFaderValueTypes},
    {11, "Value 11", 2, kFaderValueTypes},
    {12, "Value 12", 2, kFaderValueTypes},
    {13, "Value 13", 2, kFaderValueTypes},
    {14, "Value 14", 2, kFaderValueTypes},
    {15, "Value 15", 2, kFaderValueTypes},
    {16, "Value 16", 2, kFaderValueTypes},
};
const FixedString32 kFaderColours[] = {"Background", "Border", "Value", "Hilite"};
const FixedString32 kFaderGraphics[] = {"SliderBackground", "SliderValue", "SliderHandle"};
enum FaderColour { kFaderBackground, kFaderBorder, kFaderValue, kHilite };
enum FaderGraphic { kSliderBackground, kSliderValue, kSliderHandle };

// `r` cut to `clip`; empty when they do not meet.
GS_Rect intersect(const GS_Rect& r, const GS_Rect& clip)
{
    // Each edge is the inner of the two; for r spanning 0..20 and clip spanning 5..30 on x, the
    // result spans 5..20.
    const float left = std::max(r.x, clip.x);
    const float top = std::max(r.y, clip.y);
    const float right = std::min(r.x + r.width, clip.x + clip.width);
    const float bottom = std::min(r.y + r.height, clip.y + clip.height);
    // The negated tests make a NaN edge, which fails every comparison, also yield an empty rect.
    if (!(right > left) || !(bottom > top)) return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

}  // namespace

GS_View_FaderBox::GS_View_FaderBox(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("FaderBox16");
    factory = &GS_View_FaderBox::create;
    // Seventeen ports, four colours and three graphics, matching the tables above.
    initialize(0, kFaderCount + 1, kFaderPorts, 0, nullptr, 4, kFaderColours, 3, kFaderGraphics, true);
    setTimerOnlyReadsValues(true);
}

GS_ViewControl* GS_View_FaderBox::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_FaderBox(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_FaderBox::getTypeName() { return "FaderBox16"; }

// --- GUI Script ---------------------------------------------------------------------------------

void GS_View_FaderBox::setProperty(const char* key, std::int32_t index, const char* value)
{
    // Any direction value other than exactly "vertical" makes the box horizontal; the base still
    // sees every key, this one included.
    if (key != nullptr && value != nullptr && std::strcmp(key, "direction") == 0)
        vertical = std::strcmp(value, "vertical") == 0;
    GS_ViewControl::setProperty(key, index, value);
}

void GS_View_FaderBox::outputControl(std::FILE* file)
{
    // The base writes its own records first and the direction record is appended after them, in
    // the form setProperty reads back.
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const std::string record = propertyRecord(getName(), "direction", 0, vertical ? "vertical" : "horizontal");
    std::fwrite(record.data(), 1, record.size(), file);
}

// --- ports ----------------------------------------------------------------------------------------

void GS_View_FaderBox::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A parameter the port refuses must not change the fader's range.
    if (record != nullptr && i >= 1 && i <= kFaderCount && portAccepts(i, *record)) {
        // Fader i - 1 takes the range that mouseDrag maps onto and that draw scales by.
        minimums[i - 1] = record->minValue;
        maximums[i - 1] = record->maxValue;
        defaults[i - 1] = record->defaultValue;
    }
    // The base is called for every port, whether or not the parameter was accepted.
    GS_ViewControl::connectParameterPort(i, record);
}

void* GS_View_FaderBox::getParameterValuePointer(std::int32_t) { return &values[0]; }

void GS_View_FaderBox::setParameterValue(std::int32_t i, const void* value)
{
    // A null value is dropped before the base sees it.
    if (value == nullptr) return;
    // Port i lands in fader i - 1; port 0 and any other index only reach the base.
    if (i >= 1 && i <= kFaderCount) values[i - 1] = readFloat(value);
    GS_ViewControl::setParameterValue(i, value);
}

// --- the mouse ------------------------------------------------------------------------------------

GS_Rect GS_View_FaderBox::inner() const
{
    // One pixel in from each edge, inside the border that draw strokes.
    return {bounds.x + 1, bounds.y + 1, bounds.width - 2, bounds.height - 2};
}

float GS_View_FaderBox::cellSize() const
{
    const GS_Rect in = inner();
    // Vertical faders divide the inner width, horizontal ones the inner height: an inner width of
    // 160 gives cells of 10.
    return (vertical ? in.width : in.height) / static_cast<float>(kFaderCount);
}

GS_Rect GS_View_FaderBox::cellRect(std::int32_t i) const
{
    const GS_Rect in = inner();
    const float c = cellSize();
    // The half-pixel offset and the size c - 1 leave the last pixel of each cell as the gap that
    // faderAtPoint refuses; with c = 10, fader 2 starts 20.5 in and is 9 wide.
    const float start = (vertical ? in.x : in.y) + 0.5f + static_cast<float>(i) * c;
    return vertical ? GS_Rect{start, in.y, c - 1, in.height} : GS_Rect{in.x, start, in.width, c - 1};
}

std::int32_t GS_View_FaderBox::faderAtPoint(const vec2& point) const
{
    const GS_Rect in = inner();
    const float c = cellSize();
    // Cells of a pixel or less are all gap.
    if (!(c > 1)) return -1;
    // Example with c = 10: a point 25.5 past the inner edge gives along 25 and at 2, and 25 < 29
    // keeps fader 2; at 29.5, along is 29 and the gap test returns -1.
    const float along = (vertical ? point.x - in.x : point.y - in.y) - 0.5f;
    // Negative and NaN positions both fail this test.
    if (!(along >= 0)) return -1;
    const float at = std::floor(along / c);
    if (at >= static_cast<float>(kFaderCount)) return -1;
    const auto i = static_cast<std::int32_t>(at);
    // The last pixel of the cell is the gap to the next one.
    if (!(along < static_cast<float>(i) * c + c - 1)) return -1;
    return i;
}

bool GS_View_FaderBox::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // Returning true keeps the mouse, so the following drags and the release also reach mouseDrag.
    if (where == nullptr || (modifiers & GS_Modifiers::kControl) != 0) return false;
    mouseDrag(where, modifiers);
    return true;
}

void GS_View_FaderBox::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // A point outside every cell, or on a gap pixel, changes nothing.
    const std::int32_t i = faderAtPoint(*where);
    if (i < 0) return;
    const GS_Rect in = inner();
    // Vertical faders rise towards the top. t spans the whole inner box, because a cell fills it
    // along this axis; with an inner height of 100, a point 25 below the top gives t 0.75, which
    // is 0.75 on a 0..1 fader.
    float t = vertical ? 1.0f - (where->y - in.y) / in.height : (where->x - in.x) / in.width;
    t = t >= 0 ? std::min(t, 1.0f) : 0.0f;  // a box of no size gives no number: the bottom
    workingValue = minimums[i] + t * (maximums[i] - minimums[i]);
    // Only a changed value is sent, on port i + 1 because port 0 is the highlight.
    if (workingValue != values[i]) changeParameterValue(i + 1, &workingValue);
}

// The release paints once more, at its own position.
void GS_View_FaderBox::mouseUp(vec2* where, std::uint32_t modifiers) { mouseDrag(where, modifiers); }

// --- the timer --------------------------------------------------------------------------------------

void GS_View_FaderBox::timer()
{
    // On each tick the highlight is read straight from the engine through the editor interface.
    const GS_parameter* record = ports[kHilitePort].ParamInfo;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (record == nullptr || editor == nullptr) return;
    const void* engine = editor->getParameterValuePointer(record->ParamID);
    if (engine == nullptr) return;
    const float v = readFloat(engine);
    // An infinite or NaN value keeps the last highlight.
    if (!std::isfinite(v)) return;
    // The remainder of the truncated value, as whole numbers of any size give it.
    const auto s = static_cast<std::int32_t>(std::fmod(std::trunc(v), static_cast<float>(kFaderCount)));
    // Example: 19.7 truncates to 19 and gives step 3; -3 stays -3, which matches no fader, so
    // nothing is highlighted. Only a change of step goes further.
    if (s == hiliteStep) return;
    hiliteStep = s;
    // Port 0 is not a fader, so setParameterValue only passes the value on to the base.
    setParameterValue(kHilitePort, &v);
}

// --- menus --------------------------------------------------------------------------------------------

bool GS_View_FaderBox::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With a header, this call builds and runs the whole menu. Without one, it only appends items
    // to a menu its caller runs, and reports true.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, kVerticalItem, "vertical", nullptr, GS_Menu::checkableFlags(vertical),
                         nullptr);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_FaderBox::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // An index of 0 or a missing item is reported as handled, with nothing done.
    if (index == 0 || item == nullptr) return true;
    if (menuValue == kEditMenuValue && item->id.command() == kOwnCommand) {
        if (item->id == kVerticalItem) {
            // Hit testing follows the new direction at once, because the geometry is computed from
            // it on every call.
            vertical = !vertical;
            invalidate();
        }
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing ----------------------------------------------------------------------------------------

void GS_View_FaderBox::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    // Layers go back to front: background graphic, background colour, border, then each fader's
    // value graphic, bar and handle. A missing colour or graphic skips its layer.
    if (GS_Graphic* background = graphics[kSliderBackground]) background->drawSimple(context, bounds, 1);
    if (colours[kFaderBackground] != nullptr) {
        context->setColour(colours[kFaderBackground]);
        context->fillRect(bounds);
    }
    if (colours[kFaderBorder] != nullptr) {
        context->setColour(colours[kFaderBorder]);
        context->strokeRect({x + 0.5f, y + 0.5f, w - 1, h - 1}, 1);
    }

    for (std::int32_t i = 0; i < kFaderCount; ++i) {
        const GS_Rect cell = cellRect(i);
        const float lo = minimums[i];
        const float r = maximums[i] - lo;
        const float value = values[i];
        // t is the value's place in its range, 0 at the minimum and 1 at the maximum, passed
        // through frameValue for the graphics.
        const float t = frameValue((value - lo) / r);
        if (GS_Graphic* g = graphics[kSliderValue]) g->drawSimple(context, cell, t);

        // The bar needs a nonzero range and finite ratios, so a huge value against a tiny range
        // draws no bar.
        if (colours[kFaderValue] != nullptr && r != 0 && std::isfinite(value / r) && std::isfinite(lo / r)) {
            const GS_Rect bar{cell.x + 1, cell.y + 1, cell.width - 2, cell.height - 2};
            const bool hilited = i == hiliteStep;
            GS_Rect fill;
            if (vertical) {
                // zero is where the value 0 sits in the bar: at the bottom edge for a range of
                // 0..1, and in the middle for -1..1 (lo -1, r 2). Positive values grow up from it,
                // negative ones down.
                const float zero = bar.y + bar.height + lo * bar.height / r;
                float extent = std::fabs(value / r) * bar.height;
                float top = value > 0 ? zero - extent : zero;
                if (hilited && extent < 1) {
                    // The highlighted step always shows, as a line at least.
                    top += extent * 0.5f - 0.5f;
                    extent = 1;
                    // The one-pixel line is centred on the value and kept inside the bar, even
                    // when the bar is less than a pixel tall.
                    top = std::clamp(top, bar.y, std::max(bar.y, bar.y + bar.height - 1));
                }
                fill = {bar.x, top, bar.width, extent};
            } else {
                // Horizontally, zero moves right from the left edge, to the middle for -1..1;
                // negative values extend to the left of it.
                const float zero = bar.x - lo * bar.width / r;
                const float extent = std::fabs(value / r) * bar.width;
                fill = {value >= 0 ? zero : zero - extent, bar.y, extent, bar.height};
            }
            // A value outside its range does not paint over the neighbours.
            fill = intersect(fill, bar);
            if (fill.width > 0 && fill.height > 0) {
                const bool useHilite = hilited && colours[kHilite] != nullptr;
                context->setColour(useHilite ? colours[kHilite] : colours[kFaderValue]);
                context->fillRect(fill);
            }
        }

        if (GS_Graphic* handle = graphics[kSliderHandle]) {
            // The handle keeps its graphic's aspect ratio and is sized to fill the cell across; a
            // graphic with no size is skipped.
            const float gw = handle->getWidth();
            const float gh = handle->getHeight();
            if (gw > 0 && gh > 0) {
                if (vertical) {
                    const float hh = cell.width * gh / gw;
                    // The handle travels the cell's height minus its own, with its top at t = 1
                    // and its bottom at t = 0.
                    handle->drawSimple(context, {cell.x, cell.y + (1 - t) * (cell.height - hh), cell.width, hh}, t);
                } else {
                    const float hw = cell.height * gw / gh;
                    handle->drawSimple(context, {cell.x + t * (cell.width - hw), cell.y, hw, cell.height}, t);
                }
            }
        }
    }
}
