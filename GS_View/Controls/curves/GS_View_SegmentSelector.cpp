/*
 * Draws a grid of four rows by eight cells and keeps each row's on/off cells in sync with an
 * integer bitmask on select ports 0..3. Meter ports 4..7 are read on each timer tick into a play
 * position that lights one column per row. A press sets the paint value from the cell under it,
 * and drags carry that value on, sending the row's rebuilt mask per changed cell. Listener slots
 * pick one row for editing or all rows, and validateRowSelect pushes that choice back to the
 * buttons. The timer also eases each cell's level down by softFade, and draw reads those levels,
 * or computes them directly when softFade is not positive.
 */
#include "GS_View/Controls/curves/GS_View_SegmentSelector.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>

namespace {

// Ports 0..3 carry the row masks and 4..7 the meters; port kMeterPort + r is row r's meter.
constexpr GS_ViewControl_PortDescriptor kSegmentPorts[] = {
    {0, "Select A", 1, GS_PortKinds::kInteger}, {1, "Select B", 1, GS_PortKinds::kInteger},
    {2, "Select C", 1, GS_PortKinds::kInteger}, {3, "Select D", 1, GS_PortKinds::kInteger},
    {4, "Meter A", 1, GS_PortKinds::kMeter},    {5, "Meter B", 1, GS_PortKinds::kMeter},
    {6, "Meter C", 1, GS_PortKinds::kMeter},    {7, "Meter D", 1, GS_PortKinds::kMeter},
};
constexpr std::int32_t kMeterPort = GS_View_SegmentSelector::kRows;
constexpr GS_ViewControl_PortDescriptor kSegmentListeners[] = {
    {0, "Row 1", 1, GS_PortKinds::kInteger},
    {1, "Row 2", 1, GS_PortKinds::kInteger},
    {2, "Row 3", 1, GS_PortKinds::kInteger},
    {3, "Row 4", 1, GS_PortKinds::kInteger},
};
// Colour index kRowColour + r picks "Row1".."Row4" (kRowColour is 3), and graphic index
// kRowGraphic + r does the same in the graphics table below.
const FixedString32 kSegmentColours[] = {"Background", "Border", "SelectFrame", "Row1", "Row2", "Row3", "Row4"};
enum SegmentColour { kSelBackground, kSelBorder, kSelectFrame, kRowColour };
const FixedString32 kSegmentGraphics[] = {"Background", "Row1", "Row2", "Row3", "Row4"};
enum SegmentGraphic { kSelBackgroundGraphic, kRowGraphic };

// The nearest whole number of an engine value; 0 for a value that is no number or lies beyond
// the integers.
std::int64_t wholeMask(float value)
{
    // Rounds half up, e.g. 5.5 gives 6 and -2.5 gives -2; NaN and infinities fail isfinite and
    // give 0, as does anything at or beyond 2^31 in size.
    const float rounded = std::floor(value + 0.5f);
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 2147483648.0f) return 0;
    return static_cast<std::int64_t>(rounded);
}

// Exact comparison; mouseOver uses a zero-initialised rect to mean "no cell".
bool sameRect(const GS_Rect& a, const GS_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

GS_View_SegmentSelector::GS_View_SegmentSelector(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    layoutNames = {FixedString32("rows"), FixedString32("2x2"), FixedString32("")};
    shapeNames = {FixedString32("square"), FixedString32("circle"), FixedString32("")};
    setLabelName("SegmentSelector");
    factory = &GS_View_SegmentSelector::create;
    // The counts 8, 7 and 5 equal the lengths of the port, colour and graphic tables; kRows is the
    // listener count.
    initialize(0, 8, kSegmentPorts, kRows, kSegmentListeners, 7, kSegmentColours, 5, kSegmentGraphics, true);
}

GS_ViewControl* GS_View_SegmentSelector::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect yields a default-constructed one.
    return new GS_View_SegmentSelector(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_SegmentSelector::getTypeName() { return "SegmentSelector"; }

std::int32_t GS_View_SegmentSelector::getProperties(GS_PropertyDescriptor* table)
{
    // A null table gets nothing written and a count of 0; otherwise the caller's table must hold
    // at least 12 entries.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kInteger, "layout", layoutNames.data(), &layout, 0, 1, 1, 1);
    table[1] = propertyRow(GS_PropertyKind::kInteger, "handle shape", shapeNames.data(), &handleShape, 0, 1, 0, 1);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "handle width", nullptr, &handleWidth, 10, 100, 80, 1);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "handle height", nullptr, &handleHeight, 10, 100, 80, 1);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "handle x off", nullptr, &handleXOffset, -50, 50, 0, 1);
    table[5] = propertyRow(GS_PropertyKind::kFloat, "handle y off", nullptr, &handleYOffset, -50, 50, 0, 1);
    table[6] = propertyRow(GS_PropertyKind::kFloat, "pinch X", nullptr, &pinchX, -50, 50, 0, 1);
    table[7] = propertyRow(GS_PropertyKind::kFloat, "pinch Y", nullptr, &pinchY, -50, 50, 0, 1);
    table[8] = propertyRow(GS_PropertyKind::kFloat, "mouse over inset", nullptr, &mouseOverInset, -2, 2, 0.5f, 0.1f);
    table[9] = propertyRow(GS_PropertyKind::kFloat, "value high", nullptr, &valueHigh, 0, 1, 0.7f, 0.01f);
    table[10] = propertyRow(GS_PropertyKind::kFloat, "value low", nullptr, &valueLow, 0, 1, 0.1f, 0.01f);
    table[11] = propertyRow(GS_PropertyKind::kFloat, "soft fade", nullptr, &softFade, 0, 0.3f, 0.1f, 0.01f);
    return 12;
}

// --- geometry -----------------------------------------------------------------------------------

GS_Rect GS_View_SegmentSelector::cellRect(std::int32_t r, std::int32_t c, const GS_Rect& A) const
{
    // Rows layout is 8 by 4: with A 160 by 80, each cell is 20 by 20, and cell (r=2, c=3) sits at
    // A.x+60, A.y+40.
    if (layout == kLayoutRows) {
        const float w = A.width / 8, h = A.height / 4;
        return {A.x + static_cast<float>(c) * w, A.y + static_cast<float>(r) * h, w, h};
    }
    // 2x2 layout interleaves two rows per half: x index 2c + r%2 and y index r/2, so (r=1, c=3)
    // lands at x index 7 of the top half and (r=3, c=7) at x index 15 of the bottom.
    const float w = A.width / 16, h = A.height / 2;
    return {A.x + static_cast<float>(2 * c + r % 2) * w, A.y + static_cast<float>(r / 2) * h, w, h};
}

bool GS_View_SegmentSelector::hitCell(const vec2& p, std::int32_t& column, std::int32_t& row) const
{
    for (std::int32_t r = 0; r < kRows; ++r) {
        for (std::int32_t c = 0; c < kColumns; ++c) {
            if (!containsPoint(cellRect(r, c, bounds), p)) continue;
            column = c;
            // With one row selected, a hit in any row edits that row at the same column, so every
            // row's cells act as handles for it.
            row = allRowsOn ? r : selectedRow;
            return row >= 0 && row < kRows;
        }
    }
    return false;
}

// --- values -------------------------------------------------------------------------------------

void GS_View_SegmentSelector::setParameterValue(std::int32_t i, const void* value)
{
    // Meter values skip both the mask update and the base-class call.
    if (i >= kMeterPort) return;
    if (i >= 0 && value != nullptr) {
        // Bit k of the rounded value drives column k, e.g. 5.0 turns on columns 0 and 2; bits
        // above 7 are ignored.
        const std::int64_t m = wholeMask(readFloat(value));
        bool changed = false;
        for (std::int32_t k = 0; k < kColumns; ++k) {
            const std::int32_t bit = static_cast<std::int32_t>((m >> k) & 1);
            changed |= rowSelect[i][k] != bit;
            rowSelect[i][k] = bit;
        }
        if (changed) invalidate();
    }
    // The base class is told of every non-meter value, changed or not.
    GS_ViewControl::setParameterValue(i, value);
}

void GS_View_SegmentSelector::listenerValueChanged(std::int32_t k, const void* value)
{
    // updatingListeners drops values that arrive while validateRowSelect is writing to the
    // buttons.
    if (updatingListeners || value == nullptr || k < 0 || k >= kRows) return;
    // Switching off the selected row's button returns to all rows; switching off any other selects
    // that row alone, as does switching one on.
    if (readFloat(value) == 0) {
        if (k == selectedRow) {
            selectedRow = -1;
            allRowsOn = true;
        } else {
            selectedRow = k;
            allRowsOn = false;
        }
    } else if (k == selectedRow) {
        // Only the log line differs here; the state is still re-sent below.
        GS_STD::printf("switching on the row that's switched on...");
    } else {
        selectedRow = k;
        allRowsOn = false;
    }
    validateRowSelect();
}

void GS_View_SegmentSelector::validateRowSelect()
{
    GS_STD::printf("validateRowSelect()");
    updatingListeners = true;
    // Bounded by both kRows and numListeners, skipping slots with no owner or descriptor.
    for (std::int32_t j = 0; j < kRows && j < numListeners; ++j) {
        GS_ViewControl_PortInstance* port = listeners[j];
        if (port == nullptr || port->owner == nullptr || port->descriptor == nullptr) continue;
        // Reads as (j == selectedRow) || allRowsOn, so all four buttons light when all rows are
        // on.
        const float lit = j == selectedRow || allRowsOn ? 1.0f : 0.0f;
        port->owner->setParameterValue(port->descriptor->number, &lit);
    }
    updatingListeners = false;
    invalidate();
}

// --- the mouse ----------------------------------------------------------------------------------

bool GS_View_SegmentSelector::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return true;
    std::int32_t c = 0, r = 0;
    if (hitCell(*where, c, r)) {
        // The paint value is the opposite of the pressed cell, so the immediate mouseDrag call
        // toggles it and later drags paint the same value.
        paintValue = rowSelect[r][c] == 0;
        mouseDrag(where, modifiers);
    }
    return true;
}

void GS_View_SegmentSelector::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // Hover is refreshed before painting, even when the pointer is over no cell.
    mouseOver(where);
    std::int32_t c = 0, r = 0;
    if (!hitCell(*where, c, r)) return;
    const std::int32_t wanted = paintValue ? 1 : 0;
    // Cells already holding the paint value send nothing, giving one mask per changed cell.
    if (rowSelect[r][c] == wanted) return;
    rowSelect[r][c] = wanted;
    std::int32_t m = 0;
    for (std::int32_t k = 0; k < kColumns; ++k)
        if (rowSelect[r][k] > 0) m += 1 << k;
    const auto mask = static_cast<float>(m);
    changeParameterValue(r, &mask);
    invalidate();
}

// The release point is painted too; it is a no-op if that cell already holds the paint value.
void GS_View_SegmentSelector::mouseUp(vec2* where, std::uint32_t modifiers) { mouseDrag(where, modifiers); }

void GS_View_SegmentSelector::mouseWheel(std::int32_t, std::uint32_t) {}

bool GS_View_SegmentSelector::mouseEnter(vec2* where)
{
    mouseOver(where);
    return true;
}

void GS_View_SegmentSelector::mouseOver(vec2* where)
{
    if (where == nullptr) return;
    // before is the cell that held the previous pointer point and after the cell now hovered, so
    // only a move across cells redraws.
    const vec2 q = lastMousePoint;
    const vec2 p = *where;
    // Hover ends at -1 when no cell holds the point.
    hoverRow = hoverColumn = -1;
    GS_Rect before{}, after{};
    for (std::int32_t r = 0; r < kRows; ++r) {
        for (std::int32_t c = 0; c < kColumns; ++c) {
            const GS_Rect cell = cellRect(r, c, bounds);
            if (containsPoint(cell, q)) before = cell;
            if (!containsPoint(cell, p)) continue;
            hoverRow = r;
            hoverColumn = c;
            after = cell;
            // With one row selected, hover snaps to that row's cell in the hovered column.
            if (!allRowsOn && selectedRow >= 0) {
                after = cellRect(selectedRow, c, bounds);
                hoverRow = selectedRow;
            }
        }
    }
    lastMousePoint = p;
    if (!sameRect(before, after)) invalidate();
}

void GS_View_SegmentSelector::mouseExit()
{
    // The pointer has left: a point no cell holds clears the hover cell.
    vec2 outside{bounds.x - 1e6f, bounds.y - 1e6f};
    // A point 1e6 up and left lies in no cell, so hover clears and the last hovered cell redraws.
    mouseOver(&outside);
}

// --- the timer ----------------------------------------------------------------------------------

void GS_View_SegmentSelector::timer()
{
    bool changed = false;
    for (std::int32_t r = 0; r < kRows; ++r) {
        // Rows whose meter port lacks ParamInfo keep their play position; row 0 starts at -1,
        // lighting no cell, the others at column 0.
        if (ports[kMeterPort + r].ParamInfo == nullptr) continue;
        // A meter of 3.4 lights column 3; positions outside 0..7 light nothing.
        const auto position = static_cast<std::int32_t>(wholeMask(getValue(kMeterPort + r)));
        if (position != playPosition[r]) {
            playPosition[r] = position;
            changed = true;
        }
    }
    if (softFade != 0) {
        for (std::int32_t r = 0; r < kRows; ++r) {
            for (std::int32_t c = 0; c < kColumns; ++c) {
                // The play cell aims for 1, on cells for valueHigh and off cells for valueLow.
                const float target = playPosition[r] == c ? 1.0f : (rowSelect[r][c] != 0 ? valueHigh : valueLow);
                float& level = cellLevel[r][c];
                const float before = level;
                // Levels fall by softFade per tick and then clamp up to the target, so rises are
                // instant: from 1 down to 0.1 with softFade 0.1 takes about nine ticks.
                if (target < level) level -= softFade;
                if (level < target) level = target;
                changed |= level != before;
            }
        }
    }
    if (changed) invalidate();
}

// --- drawing ------------------------------------------------------------------------------------

void GS_View_SegmentSelector::draw(GS_Context* context)
{
    if (context == nullptr) return;
    drawPlainBox(context, bounds, colours[kSelBackground], colours[kSelBorder], 0.8f);
    if (GS_Graphic* graphic = graphics[kSelBackgroundGraphic]) graphic->drawSimple(context, bounds, 1.0f);
    // Cells draw after the background, row by row.
    for (std::int32_t r = 0; r < kRows; ++r)
        for (std::int32_t c = 0; c < kColumns; ++c) drawCell(context, c, r);
}

void GS_View_SegmentSelector::drawCell(GS_Context* context, std::int32_t c, std::int32_t r)
{
    const GS_Rect& B = bounds;
    // pinchY trims 0.5% of the height per unit at top and bottom, e.g. pinchY 10 on a height of
    // 200 moves the top down 10 and leaves 180.
    const GS_Rect area{B.x, B.y + 0.005f * pinchY * B.height, B.width, B.height - 0.01f * pinchY * B.height};
    const GS_Rect cell = cellRect(r, c, area);
    // In the 2x2 layout, odd rows mirror the horizontal pinch offset.
    const float sx = layout == kLayout2x2 && r % 2 == 1 ? -pinchX : pinchX;
    // Handle size and offsets are percentages of the cell: handleWidth 80 with no pinch or offset
    // starts 10% in and spans 80%, centred; the width subtracts pinchX, not the mirrored sx.
    const GS_Rect handle{
        static_cast<float>(cell.x + cell.width * ((100.0 - handleWidth + sx) / 2 + handleXOffset) / 100),
        static_cast<float>(cell.y + cell.height * ((100.0 - handleHeight) / 2 + handleYOffset) / 100),
        cell.width * (handleWidth - pinchX) / 100, cell.height * handleHeight / 100};
    float v = cellLevel[r][c];
    // A softFade of zero or below means timer keeps no levels, so the target is computed here
    // instead.
    if (!(softFade > 0)) v = playPosition[r] == c ? 1.0f : (rowSelect[r][c] != 0 ? valueHigh : valueLow);

    // A row graphic replaces the colour fill and the hover frame, drawn with level v.
    if (GS_Graphic* graphic = graphics[kRowGraphic + r]) {
        graphic->drawSimple(context, handle, v);
        return;
    }
    GS_Colour* rowColour = colours[kRowColour + r];
    if (rowColour != nullptr && rowColour->isGradient()) {
        float rgba[4];
        // Gradients are sampled at 1 - v, so a fully lit cell takes position 0.
        GS_Colour::sample(rowColour, 1 - v, rgba);
        context->setColourRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    } else {
        // A plain colour at level 0 draws nothing, not even the hover frame; otherwise alpha
        // scales by v, white when no row colour exists.
        if (v == 0) return;
        if (rowColour != nullptr)
            context->setColourRGBA(rowColour->getRed(), rowColour->getGreen(), rowColour->getBlue(),
                                   rowColour->getAlpha() * v);
        else context->setColourRGBA(1, 1, 1, v);
    }
    const bool circle = handleShape == 1;
    const vec2 centre{handle.x + handle.width / 2, handle.y + handle.height / 2};
    if (circle) context->fillCircle(centre, std::min(handle.width, handle.height) / 2);
    else context->fillRect(handle);

    if (hoverRow != r || hoverColumn != c) return;
    // Falls back to the row colour; with neither, the stroke keeps the fill colour set above.
    GS_Colour* frame = colours[kSelectFrame] != nullptr ? colours[kSelectFrame] : rowColour;
    if (frame != nullptr) context->setColour(frame);
    // Grows the handle by half a unit on each side for a one-unit outline.
    const GS_Rect grown{handle.x - 0.5f, handle.y - 0.5f, handle.width + 1, handle.height + 1};
    if (circle) context->strokeCircle(centre, std::min(grown.width, grown.height) / 2, 1);
    else context->strokeRect(grown, 1);
}
