/*
 * Implements the pieces a table draws and edits its rows with: slot bookkeeping shared by columns
 * and tool-bar buttons, the press, drag and release handling of interactions, four column kinds,
 * the tool-bar button and the shared text-cell painter. A column owns its interaction and, when
 * attached to a table, passes that table on to it, so both can reach the table's bounds, colours
 * and graphics. Each drawCell asks the interaction for the row's value, range or index, then
 * paints through the context, often via drawTextCell. An interaction runs beginInteraction, then
 * drags, then endInteraction; a double click ends it and then resets the value.
 */
#include "GS_View/Controls/tables/GS_TableElements.h"

#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>

// --- elements --------------------------------------------------------------------------------------------

std::int32_t GS_ViewControl_Element::getNumGraphicInfos() { return static_cast<std::int32_t>(graphicSlots.size()); }

// The pointer points into the vector, so a later declareGraphicSlot that makes the vector grow can
// leave it dangling; fetch records only after all slots are declared.
const ElementSlotInfo* GS_ViewControl_Element::getGraphicInfo(std::int32_t i)
{
    // Negative or too-large indices give null rather than reading past the list: with two slots, i
    // = 2 or i = -1 returns nullptr.
    return i >= 0 && i < getNumGraphicInfos() ? &graphicSlots[static_cast<std::size_t>(i)] : nullptr;
}

std::int32_t GS_ViewControl_Element::getNumColourInfos() { return static_cast<std::int32_t>(colourSlots.size()); }

// Same bounds rule as getGraphicInfo, over the colour slots.
const ElementSlotInfo* GS_ViewControl_Element::getColourInfo(std::int32_t i)
{
    return i >= 0 && i < getNumColourInfos() ? &colourSlots[static_cast<std::size_t>(i)] : nullptr;
}

std::string GS_ViewControl_Element::elementKey(const char* stem, const std::string& name)
{
    // For example, stem "width" and name "Value" give "widthValue"; a null stem is not handled
    // here.
    std::string key = std::string(stem) + name;
    // Keys longer than 30 characters are cut, so two names that agree in their first 25 characters
    // give the same "width" key.
    if (key.size() > kMaxKeyLength) key.resize(kMaxKeyLength);
    return key;
}

// --- interactions ----------------------------------------------------------------------------------------

void AbstractTableColumnInteraction::setTable(GS_View_AbstractTableControl* owner)
{
    // The table is stored before the hook runs, so onAttached can already use getTable.
    table = owner;
    onAttached();
}

// Base answer: every row has a value; interactions with empty rows override this.
bool AbstractTableColumnInteraction::isRowEmpty(std::int32_t) { return false; }

bool AbstractTableColumnInteraction::beginInteraction(const vec2* point, std::uint32_t modifiers, std::int32_t at)
{
    // Row and active flag are set before the hook, so onMouseDown and later drags see the pressed
    // row.
    row = at;
    active = true;
    return onMouseDown(point, modifiers, at);
}

void AbstractTableColumnInteraction::endInteraction(const vec2* point)
{
    // Cleared before onMouseUp, so the hook already sees the interaction as finished.
    active = false;
    onMouseUp(point);
}

void AbstractTableColumnInteraction::onDoubleClick(const vec2* point, std::uint32_t)
{
    // The interaction is ended first, so the reset runs while nothing is being dragged; the base
    // resetValue does nothing.
    endInteraction(point);
    resetValue();
}

bool AbstractTableColumnInteraction::isActive() { return active; }

// A trigger does its work in onMouseDown; drags never report a change.
bool AbstractTriggerColumnInteraction::onMouseDrag(const vec2*, const vec2*) { return false; }
void AbstractTriggerColumnInteraction::onMouseUp(const vec2*) {}
// Reports false even though beginInteraction set the active flag, so the table sends a trigger no
// drags.
bool AbstractTriggerColumnInteraction::isActive() { return false; }

bool DragFloatValueInteraction::onMouseDrag(const vec2*, const vec2* delta)
{
    // A missing delta counts as no change.
    if (delta == nullptr) return false;
    float d = 0;
    // Axis 0 uses the vertical travel; axis 1 uses the negated horizontal travel. Any other axis
    // is logged, and d stays 0, so the travel check below returns false.
    if (axis == 0) d = delta->y;
    else if (axis == 1) d = -delta->x;
    else GS_STD::printf("DragFloatValueInteraction::onMouseDrag: you forgot something here");
    // Written as a negated comparison so that a NaN travel is also rejected.
    if (!(std::fabs(d) >= kMinimumTravel)) return false;
    // With range 1, sensitivity 1 and d = 10, change is 10 * 1 / 100 * 1 = 0.1; with fine set it
    // becomes 0.001.
    float change = d * range / 100 * sensitivity;
    if (fine) change *= 0.01f;
    const float v = getValue(row);
    // The change is subtracted, so a positive d lowers the value. The bounds are this object's
    // minimum and maximum fields, not getMinimum or getMaximum. For example, v = 0.5 and change
    // 0.1 give 0.4.
    const float next = std::clamp(v - change, minimum, maximum);
    // Returns false when the clamp leaves the value where it was, for example v = 1 at maximum 1
    // with change -0.1 gives 1.1, which is clamped back to 1.
    if (!std::isfinite(next) || next == v) return false;
    setValue(row, next);
    return true;
}

void DragFloatValueInteraction::resetValue()
{
    // While the add-new-row line is shown, the row index equal to getNumRows is that line, which
    // has no stored value, so it is not reset.
    if (table != nullptr && table->isAddRowShown() && row == table->getNumRows()) return;
    // Uses the defaultValue field, not getDefault(row).
    setValue(row, defaultValue);
}

// --- columns ---------------------------------------------------------------------------------------------

AbstractTableColumn::AbstractTableColumn(const char* columnName, std::int32_t alignment, std::int32_t id,
                                         AbstractTableColumnInteraction* columnInteraction)
    : name(columnName != nullptr ? columnName : ""), columnId(id), textAlignment(alignment),
      interaction(columnInteraction)
{
    // A column with no name gets the bare key "width", so several unnamed columns would share one
    // width property.
    if (name.empty())
        GS_STD::printf("if you want to define a column without header/headline. you should override "
                       "getWidthPropertyName as the name is defining the with propertys name.");
}

std::int32_t AbstractTableColumn::getProperties(GS_PropertyDescriptor* rows)
{
    // The key is kept in a member rather than a local, so the characters behind the c_str pointer
    // given to propertyRow still exist after this returns.
    widthKey = getWidthPropertyName();
    // The caller's rows must have room for this one entry; subclasses append after it.
    rows[0] = propertyRow(GS_PropertyKind::kFloat, widthKey.c_str(), nullptr, &width, 10, 350, 100, 1);
    return 1;
}

void AbstractTableColumn::attachToTable(GS_View_AbstractTableControl* owner)
{
    // The order is: table stored, then the column's hook, then the interaction's setTable, which
    // runs the interaction's own onAttached. A column without an interaction is allowed.
    table = owner;
    onAttachedToTable();
    if (interaction != nullptr) interaction->setTable(owner);
}

GenericTableColumn_Enum::GenericTableColumn_Enum(const char* columnName, std::int32_t alignment, std::int32_t id,
                                                 IndexDisplayInteraction* columnInteraction,
                                                 const FixedString32* valueNames, std::int32_t nameCount)
    : AbstractTableColumn(columnName, alignment, id, columnInteraction), names(valueNames), count(nameCount)
{
}

void GenericTableColumn_Enum::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border, GS_Colour* text,
                                       GS_Colour* background, float y, float)
{
    // The constructor takes only an IndexDisplayInteraction, so the owned pointer can be cast back
    // down.
    auto* shown = static_cast<IndexDisplayInteraction*>(interaction.get());
    const std::int32_t index = shown != nullptr ? shown->getDisplayValue(at) : -1;
    // Without an interaction the index is -1; with count 3, index 3 or -1 shows an empty label.
    const char* label = names != nullptr && index >= 0 && index < count ? names[index].c_str() : "";
    // The cell's height comes from the table's row height inside drawTextCell, not from a
    // parameter.
    drawTextCell(table, context, label, border, text, background, x, y, width, textAlignment);
}

GenericTableColumn_Trigger::GenericTableColumn_Trigger(const char* columnName, std::int32_t alignment, std::int32_t id,
                                                       AbstractTriggerColumnInteraction* columnInteraction,
                                                       const char* slotName)
    : AbstractTableColumn(columnName, alignment, id, columnInteraction), graphicSlotName(slotName != nullptr ? slotName : "")
{
    // The slot record holds a pointer to this object's graphicIndex, so the table writes the
    // assigned index straight into the column; it stays -1 until then.
    declareGraphicSlot(graphicSlotName.c_str(), &graphicIndex);
}

void GenericTableColumn_Trigger::drawCell(GS_Context* context, std::int32_t, GS_Colour* border, GS_Colour*,
                                          GS_Colour*, float y, float)
{
    // Draws nothing before the column is attached to a table.
    if (table == nullptr || context == nullptr) return;
    const GS_Rect* at = table->getBounds();
    // The square uses the column width for both sides. The half-unit shift and one-unit shrink
    // make a width-1 outline cover exactly x to x + width.
    const GS_Rect square{at->x + x + 0.5f, at->y + y + 0.5f, width - 1, width - 1};
    // Without a border colour, the stroke uses whatever colour the context last held.
    if (border != nullptr) context->setColour(border);
    context->strokeRect(square, 1);
    // The graphic is drawn only when the table returns one for graphicIndex.
    if (GS_Graphic* g = table->getGraphic(graphicIndex)) g->drawSimple(context, square, 1);
}

GenericTableColumn_FloatValueSlider::GenericTableColumn_FloatValueSlider(const char* columnName, std::int32_t alignment,
                                                                         std::int32_t id,
                                                                         DragFloatValueInteraction* columnInteraction)
    : AbstractTableColumn(columnName, alignment, id, columnInteraction)
{
    // Each index starts at -1 and is filled in by the table through the declared slot.
    declareGraphicSlot("backGroundImageUni", &uniImageIndex);
    declareGraphicSlot("backGroundImageBi", &biImageIndex);
    declareColourSlot("SliderHandleNeutral", &handleNeutralIndex);
    declareColourSlot("SliderHandle", &handleIndex);
    declareColourSlot("ValueMeter", &valueMeterIndex);
}

std::int32_t GenericTableColumn_FloatValueSlider::getProperties(GS_PropertyDescriptor* rows)
{
    // The base writes the width row first; rows must hold three entries in all.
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
    if (divisor == 0 || !std::isfinite(divisor) || !std::isfinite(value)) return false;
    // A bipolar case: lo = -1, hi = 1 and value 0.5 give 0.5 / 1 * 0.5 + 0.5 = 0.75. A plain case:
    // lo = 0, hi = 10 and value 2.5 give 0.25. A value outside lo..hi gives p outside 0..1.
    p = lo < 0 ? value / hi * 0.5f + 0.5f : (value - lo) / (hi - lo);
    return std::isfinite(p);
}

void GenericTableColumn_FloatValueSlider::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border,
                                                   GS_Colour* text, GS_Colour* background, float y, float rowHeight)
{
    // The constructor takes only a DragFloatValueInteraction, so the owned pointer can be cast
    // back down.
    auto* values = static_cast<DragFloatValueInteraction*>(interaction.get());
    if (table == nullptr || context == nullptr || values == nullptr) return;
    const float v = values->getValue(at);
    const float d = values->getDefault(at);
    const float lo = values->getMinimum(at);
    const float hi = values->getMaximum(at);
    GS_Colour* handle = table->getColour(handleIndex);
    // A handle triangle is 3.5 units to each side of its tip, so the track is inset by that much.
    // At p = 0 or 1 the triangle then stays inside the cell.
    const float inset = handle != nullptr ? 3.5f : 0;
    const GS_Rect* b = table->getBounds();
    // The rect uses the caller's rowHeight, not the table's.
    GS_Rect r{b->x + x + 0.5f, b->y + y + 0.5f, width - 1, rowHeight - 1};
    if (background != nullptr) {
        context->setColour(background);
        // The fill is inset another half unit so it stays inside the outline.
        context->fillRect({r.x + 0.5f, r.y + 0.5f, r.width - 1, r.height - 1});
    }
    if (border != nullptr) context->setColour(border);
    context->strokeRect(r, 1.2f);
    r.x += inset;
    r.width -= 2 * inset;
    // The bipolar image is used whenever lo is negative, and it is drawn even for empty rows.
    if (GS_Graphic* g = table->getGraphic(lo < 0 ? biImageIndex : uniImageIndex)) g->drawSimple(context, r, 1);
    // An empty row shows "-" and returns before any bar or handle is drawn.
    if (values->isRowEmpty(at)) {
        drawTextCell(table, context, "-", border, text, background, x, y, width, textAlignment);
        return;
    }
    float p = 0;
    // A zero span, for example lo = hi = 3, or a non-finite value, draws neither bar nor handle.
    if (!position(v, lo, hi, p)) return;
    const float s = valueBarHeightShrink + 0.5f;
    // With r.height 20 and shrink 5, s is 5.5, so the bar starts 5.5 below the top, plus the y
    // offset, and is 9 high.
    GS_Rect bar{r.x, r.y + s + valueBarHeightYOffset, p * r.width, r.height - 2 * s};
    if (lo < 0) {
        // A bipolar bar grows from the middle: p = 0.75 spans from half the width for a quarter of
        // the width, and p = 0.25 spans from a quarter to the middle. At p = 0.5 the bar has zero
        // width.
        if (p > 0.5f) bar = {r.x + 0.5f * r.width, bar.y, (p - 0.5f) * r.width, bar.height};
        else bar = {r.x + p * r.width, bar.y, (0.5f - p) * r.width, bar.height};
    }
    // An empty "ValueMeter" slot draws no bar.
    if (GS_Colour* meter = table->getColour(valueMeterIndex)) {
        context->setColour(meter);
        context->fillRect(bar);
    }
    // Without a "SliderHandle" colour no triangle is drawn.
    if (handle == nullptr) return;
    const float h = r.x + p * r.width;
    // The triangle hangs from the top edge with its tip at half the row height, above the value's
    // position.
    vec2 triangle[3] = {{h - 3.5f, r.y}, {h, r.y + 0.5f * r.height}, {h + 3.5f, r.y}};
    // Uses exact float equality with the default; if the neutral slot has no colour, a row sitting
    // at its default shows no handle.
    GS_Colour* fill = v == d ? table->getColour(handleNeutralIndex) : handle;
    if (fill == nullptr) return;
    context->setColour(fill);
    context->fillPath(triangle, 3, nullptr);
}

GenericTableColumn_FloatValueDisplay::GenericTableColumn_FloatValueDisplay(const char* columnName,
                                                                           std::int32_t alignment, std::int32_t id,
                                                                           DragFloatValueInteraction* columnInteraction)
    : AbstractTableColumn(columnName, alignment, id, columnInteraction)
{
}

void GenericTableColumn_FloatValueDisplay::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border,
                                                    GS_Colour* textColour, GS_Colour* background, float y, float)
{
    auto* values = static_cast<DragFloatValueInteraction*>(interaction.get());
    // A missing interaction is shown the same way as an empty row.
    if (values == nullptr || values->isRowEmpty(at)) {
        // The text is kept in a member, so getText returns what was last drawn.
        text[0] = '-';
        text[1] = '\0';
    } else {
        // The size bound keeps the output inside the 96-character buffer; "%f" gives six decimals,
        // so 0.5 shows as "0.500000".
        GS_STD::cFormat(text, sizeof text, "%f", static_cast<double>(values->getValue(at)));
    }
    drawTextCell(table, context, text, border, textColour, background, x, y, width, textAlignment);
}

// --- tool-bar buttons ------------------------------------------------------------------------------------

TableToolbarButton::TableToolbarButton(const char* buttonName, AbstractTriggerColumnInteraction* buttonInteraction,
                                       bool isSpaced)
    : spaced(isSpaced ? 1 : 0), name(buttonName != nullptr ? buttonName : ""), interaction(buttonInteraction)
{
}

std::int32_t TableToolbarButton::getProperties(GS_PropertyDescriptor* rows)
{
    // Both keys are kept in members so the pointers given to propertyRow stay valid; rows must
    // have room for two entries.
    widthKey = getWidthPropertyName();
    offsetXKey = getOffsetXPropertyName();
    rows[0] = propertyRow(GS_PropertyKind::kFloat, widthKey.c_str(), nullptr, &width, 1, 200, 100, 1);
    // The offset's descriptor default is 50 for a spaced button and 0 otherwise, while the field
    // itself starts at 10.
    rows[1] = propertyRow(GS_PropertyKind::kFloat, offsetXKey.c_str(), nullptr, &offsetX, 1, 200,
                          spaced != 0 ? 50.0f : 0.0f, 1);
    return 2;
}

void TableToolbarButton::attachToTable(GS_View_AbstractTableControl* owner)
{
    // Same order as a column: table, then the hook, then the interaction's setTable; the
    // interaction is not owned.
    table = owner;
    onAttachedToTable();
    if (interaction != nullptr) interaction->setTable(owner);
}

void TableToolbarButton::draw(GS_Context* context, std::int32_t state)
{
    if (table == nullptr) return;
    const bool inactive = state == 1;
    // State 1 takes all three of the table's inactive colours. The text is centred, the table's
    // header offset is added to y, and the table's row height is used, not the button's height.
    drawTextCell(table, context, name.c_str(), inactive ? table->getBorderInactiveColour() : table->getBorderColour(),
                 inactive ? table->getTextInactiveColour() : table->getTextColour(),
                 inactive ? table->getBackgroundInactiveColour() : table->getBackgroundColour(), x,
                 y + table->getHeaderOffsetY(), width, 1);
}

// --- the cell painter ------------------------------------------------------------------------------------

void drawTextCell(GS_View_AbstractTableControl* table, GS_Context* context, const char* text, GS_Colour* border,
                  GS_Colour* textColour, GS_Colour* background, float x, float y, float width, std::int32_t alignment)
{
    // Nothing is drawn without a table or a context.
    if (table == nullptr || context == nullptr) return;
    const GS_Rect* b = table->getBounds();
    const float fontSize = table->getFontSize();
    const float rowHeight = table->getRowHeight();
    // The half-unit shift and one-unit shrink make the outline of width 1 cover exactly x to x +
    // width and the row height.
    const GS_Rect cell{b->x + x + 0.5f, b->y + y + 0.5f, width - 1, rowHeight - 1};
    if (background != nullptr) {
        context->setColour(background);
        // The fill is inset another half unit, so it stays inside the outline.
        context->fillRect({cell.x + 0.5f, cell.y + 0.5f, cell.width - 1, cell.height - 1});
    }
    // Without a border colour, the outline uses whatever colour the context last held.
    if (border != nullptr) context->setColour(border);
    context->strokeRect(cell, 1);
    if (textColour != nullptr) context->setColour(textColour);
    // Left-aligned text is indented by half the font size: with font size 12 the text starts 6
    // units in, and its box is 6 units narrower.
    const float indent = alignment == 0 ? 0.5f * fontSize : 0;
    // The text box is 1.1 times the font size high, moved down by the table's font offset.
    context->drawText(text, {b->x + x + indent, b->y + y + table->getFontVOffset(), width - indent, 1.1f * fontSize},
                      alignment, table->getFontVAlignment());
}
