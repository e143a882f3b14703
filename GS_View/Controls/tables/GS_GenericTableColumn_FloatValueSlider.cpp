/*
 * Draws a float column's cells as a slider made of a framed background, a background graphic that
 * depends on the range, a value bar and an optional handle triangle. The constructor names graphic
 * and colour slots, and drawCell looks each slot's index up through the table at draw time.
 * getProperties adds the bar's shrink and vertical offset after the base properties. The value,
 * default and range come from the drag interaction for each row.
 */
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueSlider.h"

#include "GS_View/Controls/tables/GS_TableTextCell.h"
#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"

#include <cmath>

GenericTableColumn_FloatValueSlider::GenericTableColumn_FloatValueSlider(const char* columnName, std::int32_t alignment,
                                                                         std::int32_t id,
                                                                         DragFloatValueInteraction* columnInteraction)
    : AbstractTableColumn(columnName, alignment, id, columnInteraction)
{
    // Each slot name is paired with the index field that drawCell passes to the table's getGraphic
    // or getColour.
    declareGraphicSlot("backGroundImageUni", &uniImageIndex);
    declareGraphicSlot("backGroundImageBi", &biImageIndex);
    declareColourSlot("SliderHandleNeutral", &handleNeutralIndex);
    declareColourSlot("SliderHandle", &handleIndex);
    declareColourSlot("ValueMeter", &valueMeterIndex);
}

std::int32_t GenericTableColumn_FloatValueSlider::getProperties(GS_PropertyDescriptor* rows)
{
    // Writes two rows after the base's n rows and answers n + 2, so the caller's array needs room
    // for both.
    const std::int32_t n = AbstractTableColumn::getProperties(rows);
    rows[n] = propertyRow(GS_PropertyKind::kFloat, "valueBarHeightShrink", nullptr, &valueBarHeightShrink, 0, 20, 5,
                          0.1f);
    rows[n + 1] = propertyRow(GS_PropertyKind::kFloat, "valueBarHeightYOffset", nullptr, &valueBarHeightYOffset, -10,
                              10, 0, 0.1f);
    return n + 2;
}

bool GenericTableColumn_FloatValueSlider::position(float value, float lo, float hi, float& p)
{
    // A bipolar range is centred on zero and divides by hi; a plain one by its span.
    const float divisor = lo < 0 ? hi : hi - lo;
    // A zero or non-finite divisor, or a non-finite value, gives no position, and no bar or handle
    // is drawn.
    if (divisor == 0 || !std::isfinite(divisor) || !std::isfinite(value)) return false;
    // Bipolar case: lo -1, hi 1 and value 0.5 give 0.5 / 1 * 0.5 + 0.5 = 0.75. Plain case: lo 0,
    // hi 10 and value 2.5 give 0.25. Nothing clamps here, so a value outside the range gives a
    // position outside 0..1.
    p = lo < 0 ? value / hi * 0.5f + 0.5f : (value - lo) / (hi - lo);
    return std::isfinite(p);
}

void GenericTableColumn_FloatValueSlider::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border,
                                                   GS_Colour* text, GS_Colour* background, float y, float rowHeight)
{
    auto* values = static_cast<DragFloatValueInteraction*>(interaction.get());
    // Without a table, a context or an interaction, the cell is left undrawn.
    if (table == nullptr || context == nullptr || values == nullptr) return;
    const float v = values->getValue(at);
    const float d = values->getDefault(at);
    const float lo = values->getMinimum(at);
    const float hi = values->getMaximum(at);
    GS_Colour* handle = table->getColour(handleIndex);
    // The 3.5-point inset equals the half-width of the handle triangle, which keeps the handle
    // inside the frame at both ends of the range.
    const float inset = handle != nullptr ? 3.5f : 0;
    const GS_Rect* b = table->getBounds();
    // The cell is placed in table coordinates offset by the table's bounds, moved by half a point
    // and shrunk by one point.
    GS_Rect r{b->x + x + 0.5f, b->y + y + 0.5f, width - 1, rowHeight - 1};
    if (background != nullptr) {
        context->setColour(background);
        context->fillRect({r.x + 0.5f, r.y + 0.5f, r.width - 1, r.height - 1});
    }
    if (border != nullptr) context->setColour(border);
    context->strokeRect(r, 1.2f);
    r.x += inset;
    r.width -= 2 * inset;
    // A negative minimum selects the bipolar graphic. The graphic fills the inset rectangle.
    if (GS_Graphic* g = table->getGraphic(lo < 0 ? biImageIndex : uniImageIndex)) g->drawSimple(context, r, 1);
    // An empty row still gets its frame and background graphic, then the dash text, but no bar or
    // handle.
    if (values->isRowEmpty(at)) {
        drawTextCell(table, context, "-", border, text, background, x, y, width, textAlignment);
        return;
    }
    float p = 0;
    if (!position(v, lo, hi, p)) return;
    // The bar is shrunk top and bottom by the shrink property plus half a point, then moved by the
    // offset. With shrink 5 and a row height of 20, the height is 20 - 1 - 11 = 8.
    const float s = valueBarHeightShrink + 0.5f;
    GS_Rect bar{r.x, r.y + s + valueBarHeightYOffset, p * r.width, r.height - 2 * s};
    // On a bipolar range the bar runs between the middle and the value. At p 0.75 it covers the
    // third quarter of the width, and at p 0.25 the second quarter.
    if (lo < 0) {
        if (p > 0.5f) bar = {r.x + 0.5f * r.width, bar.y, (p - 0.5f) * r.width, bar.height};
        else bar = {r.x + p * r.width, bar.y, (0.5f - p) * r.width, bar.height};
    }
    // An empty "ValueMeter" slot draws no bar.
    if (GS_Colour* meter = table->getColour(valueMeterIndex)) {
        context->setColour(meter);
        context->fillRect(bar);
    }
    if (handle == nullptr) return;
    const float h = r.x + p * r.width;
    // The triangle hangs from the top edge down to mid-height at the value's position.
    vec2 triangle[3] = {{h - 3.5f, r.y}, {h, r.y + 0.5f * r.height}, {h + 3.5f, r.y}};
    // Only an exact float match with the default picks the neutral colour. If that slot has no
    // colour, the handle is skipped.
    GS_Colour* fill = v == d ? table->getColour(handleNeutralIndex) : handle;
    if (fill == nullptr) return;
    context->setColour(fill);
    context->fillPath(triangle, 3, nullptr);
}
