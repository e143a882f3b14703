/*
 * Implements layout containers that place their child controls, plus a spacer control and a helper
 * that spreads containers over weighted columns. Adding children, editing or creating undo records
 * marks a container, and its nested containers, as needing layout. Paint then lays out a marked
 * container, or any container in an edit state: nested layouters lay themselves out first, then
 * the container's layoutChildren sets each visible child's placement bounds. LineFlow fills lines
 * of fixed height left to right and grows its own height to fit. Stack shares the free length
 * among flexible children by weight. Each class's settings table lists its own rows and then the
 * four resize rows.
 */
#include "GS_View/GS_Layout.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace GS_Layout {
namespace {

// Value names of the enumeration rows, each list ended by an empty name.
constexpr FixedString32 kAlignNames[] = {"min", "center", "max", ""};
constexpr FixedString32 kResizeNames[] = {"Fixed", "Flexible", ""};
constexpr FixedString32 kFlowModeNames[] = {"none", "pairs", ""};
constexpr FixedString32 kOrientationNames[] = {"vertical", "horizontal", ""};

// The colour names are listed in slot order, so index 0 is kBackgroundSlot and index 1 is
// kBorderSlot.
constexpr FixedString32 kContainerColours[] = {"Background", "Border"};
constexpr FixedString32 kContainerGraphics[] = {"Background"};
constexpr FixedString32 kSpacerColours[] = {"Background", "Line"};
constexpr std::int32_t kBackgroundSlot = 0;
constexpr std::int32_t kBorderSlot = 1;
// The spacer's line colour takes slot 1, the same index as the container's border.
constexpr std::int32_t kLineSlot = 1;

// One property row without its member; every row of these classes steps by 1.
struct RowSpec {
    const char* name;
    GS_PropertyKind kind;
    const FixedString32* valueNames;
    float minimum;
    float maximum;
    float defaultValue;
};

// `table` must have room for `count` rows, and `members[i]` must match `specs[i]`'s kind.
std::int32_t writeRows(GS_PropertyDescriptor* table, const RowSpec* specs, void* const* members, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        table[i] = propertyRow(specs[i].kind, specs[i].name, specs[i].valueNames, members[i], specs[i].minimum,
                               specs[i].maximum, specs[i].defaultValue);
    }
    return count;
}

// A class's own rows, then the four resize rows.
template <std::size_t N>
std::int32_t writeTable(GS_PropertyDescriptor* table, const RowSpec (&rows)[N], void* const (&members)[N],
                        ResizeSetable& resize)
{
    if (table == nullptr) return 0;
    const std::int32_t n = writeRows(table, rows, members, static_cast<std::int32_t>(N));
    // The resize rows follow the class's own rows; LineFlow, for example, gives 7 + 4 = 11 rows.
    return n + resize.getResizeProperties(table + n);
}

// The value of an alignment; values outside the three names count as "min".
float aligned(std::int32_t align, float atMin, float atCenter, float atMax)
{
    switch (align) {
    case kAlignCenter: return atCenter;
    case kAlignMax: return atMax;
    default: return atMin;
    }
}

// Counts `first` and its following siblings, taking only visible view controls; nodes of other
// types are passed over.
std::int32_t countVisibleControls(GS_Tree* first)
{
    std::int32_t count = 0;
    for (GS_Tree* node = first; node != nullptr; node = node->nextSibling)
        if (auto* c = dynamic_cast<GS_ViewControl*>(node); c != nullptr && c->isVisible(true)) ++count;
    return count;
}

// Whether `control` wants to stretch along the horizontal (or vertical) axis, and its weight.
bool isFlexible(GS_ViewControl* control, bool horizontal, float* weight)
{
    // A control without a resize policy always counts as fixed.
    auto* policy = dynamic_cast<ResizePolicy*>(control);
    if (policy == nullptr) return false;
    const std::int32_t mode = horizontal ? policy->getResizeModeX() : policy->getResizeModeY();
    if (mode != ResizePolicy::kFlexible) return false;
    if (weight != nullptr) *weight = horizontal ? policy->getResizeValueX() : policy->getResizeValueY();
    return true;
}

// Outside the editor mode a layout control's own area is no target: clicks reach what lies
// below it.
GS_ViewControl* throughEmptyArea(GS_ViewControl* self, GS_ViewControl* found)
{
    // Only a hit on the layout control itself is dropped; a hit on one of its children is kept.
    return found == self && (self->getEditState() & GS_ViewControl::kEditModeBit) == 0 ? nullptr : found;
}

}  // namespace

// --- resize policy ----------------------------------------------------------------------------

std::int32_t ResizeSetable::getResizeProperties(GS_PropertyDescriptor* table)
{
    // Both resize modes range from 0 to 1 and default to 0. Weights range from 1 to 1000 and
    // default to 100, which Stack reads as one share of 100.
    static constexpr RowSpec kRows[kPropertyCount] = {
        {"Resize Type H", GS_PropertyKind::kInteger, kResizeNames, 0, 1, 0},
        {"Resize Type V", GS_PropertyKind::kInteger, kResizeNames, 0, 1, 0},
        {"Weight H", GS_PropertyKind::kFloat, nullptr, 1, 1000, 100},
        {"Weight V", GS_PropertyKind::kFloat, nullptr, 1, 1000, 100},
    };
    void* const members[kPropertyCount] = {&resizeModeX, &resizeModeY, &weightX, &weightY};
    return table != nullptr ? writeRows(table, kRows, members, kPropertyCount) : 0;
}

// --- the container ----------------------------------------------------------------------------

Base::Base(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    container = true;
    initialize(0, 0, nullptr, 0, nullptr, 2, kContainerColours, 1, kContainerGraphics, false);
}

// Also marks each nested Base child, and those mark their own, so the whole subtree of containers
// lays out again.
void Base::setNeedsLayout()
{
    layoutPending = true;
    for (GS_Tree* node = firstChild; node != nullptr; node = node->nextSibling)
        if (auto* nested = dynamic_cast<Base*>(node)) nested->setNeedsLayout();
}

bool Base::layout(GS_Context* context, const GS_Rect& clip)
{
    for (GS_Tree* node = firstChild; node != nullptr; node = node->nextSibling)
        if (auto* nested = dynamic_cast<ILayouter*>(node)) nested->layout(context, clip);
    layoutChildren();
    layoutPending = false;
    return true;
}

// A child that is not a view control appears in the list as null.
std::vector<GS_ViewControl*> Base::getLayoutItems()
{
    std::vector<GS_ViewControl*> items;
    for (GS_Tree* node = firstChild; node != nullptr; node = node->nextSibling)
        items.push_back(dynamic_cast<GS_ViewControl*>(node));
    return items;
}

void Base::addChild(GS_Tree* node)
{
    GS_ViewControl::addChild(node);
    setNeedsLayout();
}

void Base::addChildControl(GS_ViewControl* child, std::uint32_t mask, bool offsetByOrigin)
{
    GS_ViewControl::addChildControl(child, mask, offsetByOrigin);
    setNeedsLayout();
}

void Base::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    // A container in any non-zero edit state lays out on every paint, so edits made in editor mode
    // show at once.
    if (isVisible(true) && (layoutPending || getEditState() != 0)) layout(context, clip);
    GS_ViewControl::paint(context, clip, drawIt, overlays, withSiblings);
}

// `shown` hides the container on top of the base class's visibility; distributeWeighted sets it.
bool Base::isVisible(bool respectLayers) { return shown && GS_ViewControl::isVisible(respectLayers); }

GS_ViewControl* Base::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    return throughEmptyArea(this, GS_ViewControl::getControlInPoint(point, relative, candidate));
}

void Base::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // The background graphic is drawn first, the background colour is filled over it, and the
    // border is stroked last with width 2.
    if (GS_Graphic* background = getGraphic(kBackgroundSlot)) background->drawSimple(context, bounds, 1);
    if (GS_Colour* background = getColour(kBackgroundSlot)) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    if (GS_Colour* border = getColour(kBorderSlot)) {
        context->setColour(border);
        context->strokeRect(bounds, 2);
    }
}

bool Base::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Creating a control from the edit menu marks the layout before the base class handles the
    // command.
    if (index != 0 && menuValue == kEditMenuValue && item != nullptr &&
        item->id.command() == kCreateControlCommand)
        setNeedsLayout();
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void Base::createUndo(const char* label, std::int32_t kind, bool withChildren, bool withSiblings)
{
    // Undo kinds 0, 1 and 4 mark the layout before the record is made.
    if (kind == 0 || kind == 1 || kind == 4) setNeedsLayout();
    GS_ViewControl::createUndo(label, kind, withChildren, withSiblings);
}

// --- line flow --------------------------------------------------------------------------------

LineFlow::LineFlow(GS_ViewMan* owner, const GS_Rect& rect) : Base(owner, rect)
{
    setLabelName(getTypeName());
    factory = &LineFlow::create;
}

GS_ViewControl* LineFlow::create(GS_ViewMan* owner, GS_Rect* rect) { return new LineFlow(owner, *rect); }

const char* LineFlow::getTypeName() { return "Layout-LineFlow"; }

std::int32_t LineFlow::getProperties(GS_PropertyDescriptor* table)
{
    static constexpr RowSpec kRows[] = {
        {"line height", GS_PropertyKind::kFloat, nullptr, 0, 999, 16},
        {"align line", GS_PropertyKind::kInteger, kAlignNames, 0, 2, 1},
        {"align item (V)", GS_PropertyKind::kInteger, kAlignNames, 0, 2, 1},
        {"item spacing", GS_PropertyKind::kFloat, nullptr, 0, 99, 0},
        {"margin H", GS_PropertyKind::kFloat, nullptr, 0, 99, 0},
        {"margin V", GS_PropertyKind::kFloat, nullptr, 0, 99, 0},
        {"line flow mode", GS_PropertyKind::kInteger, kFlowModeNames, 0, 1, 0},
    };
    void* const members[] = {&lineHeight, &alignLine, &alignItem, &itemSpacing, &marginH, &marginV, &lineFlowMode};
    // The row order must stay the same as the order of `members`, because rows and members are
    // paired by index.
    return writeTable(table, kRows, members, *this);
}

void LineFlow::layoutChildren()
{
    // Also refuses a width that is not a number.
    if (countVisibleControls(firstChild) == 0 || !(bounds.width >= 1)) {
        bounds.height = 0;
        return;
    }
    float lineTop = bounds.y;
    GS_ViewControl* next = firstChildControl();
    // Lays out at least one line. Each line advances by lineHeight, so the height is the line
    // count times lineHeight. Example: width 100, spacing 10 and three items of width 40 give
    // lines of 40+10+40 and 40, so with lineHeight 16 the height is 32.
    do {
        next = lineFlowMode == kModePairs ? flowLinePaired(next, lineTop) : flowLine(next, lineTop);
        lineTop += lineHeight;
    } while (next != nullptr);
    bounds.height = lineTop - bounds.y;
}

float LineFlow::lineStart(float used) const
{
    // Centring rounds the offset; for example, width 100 and 90 used start the line at x + 5.
    return aligned(alignLine, bounds.x, bounds.x + std::round((bounds.width - used) * 0.5f),
                   bounds.x + bounds.width - used);
}

void LineFlow::placeInLine(GS_ViewControl* child, float x, float lineTop) const
{
    GS_Rect& r = child->placementBounds();
    r.x = x;
    // Places the item vertically within its line; centring an item of height 10 in a line of
    // height 16 puts it at lineTop + 3.
    r.y = aligned(alignItem, lineTop, lineTop + std::round((lineHeight - r.height) * 0.5f), lineTop + lineHeight - r.height);
}

GS_ViewControl* LineFlow::flowLine(GS_ViewControl* first, float lineTop)
{
    float used = 0;
    bool lineHasItem = false;
    GS_ViewControl* nextLine = nullptr;
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) {
        if (!c->isVisible(true)) continue;
        const float width = c->placementBounds().width;
        // Spacing is added only between items, never before the first.
        const float candidate = used == 0 ? width : used + itemSpacing + width;
        if (candidate > bounds.width) {
            if (lineHasItem) {
                nextLine = c;
                break;
            }
            // Wider than the flow: it takes this line alone, and the pass goes on after it.
            used = candidate;
            // An item that fits no line is still placed on a line of its own, so the pass always
            // moves forward.
            nextLine = c->nextSiblingControl();
            break;
        }
        used = candidate;
        lineHasItem = true;
    }
    // The second pass places exactly the visible items that the first pass counted for this line.
    float x = lineStart(used);
    for (GS_ViewControl* c = first; c != nullptr && c != nextLine; c = c->nextSiblingControl()) {
        if (!c->isVisible(true)) continue;
        placeInLine(c, x, lineTop);
        x += c->placementBounds().width + itemSpacing;
    }
    return nextLine;
}

GS_ViewControl* LineFlow::flowLinePaired(GS_ViewControl* first, float lineTop)
{
    float used = 0;
    bool lineHasItem = false;
    GS_ViewControl* nextLine = nullptr;
    for (GS_ViewControl* c = first; c != nullptr;) {
        GS_ViewControl* partner = c->nextSiblingControl();
        // With an odd number of children, the last one is never placed.
        if (partner == nullptr) break;  // a last child without a partner takes no part
        if (c->isVisible(true)) {
            // A pair counts as one item: its two widths are added with no spacing between them.
            // Only the first control of a pair is tested for visibility.
            const float pair = c->placementBounds().width + partner->placementBounds().width;
            const float candidate = used != 0 ? used + itemSpacing + pair : pair;
            if (candidate > bounds.width) {
                if (lineHasItem) {
                    nextLine = c;
                    break;
                }
                // A pair wider than the flow takes this line alone.
                used = candidate;
                nextLine = partner->nextSiblingControl();
                break;
            }
            used = candidate;
            lineHasItem = true;
        }
        // Steps over the partner, so children pair up as 1-2, 3-4, and so on.
        c = partner->nextSiblingControl();
    }
    float x = lineStart(used);
    for (GS_ViewControl* c = first; c != nullptr && c != nextLine;) {
        GS_ViewControl* partner = c->nextSiblingControl();
        if (partner == nullptr) break;
        if (c->isVisible(true)) {
            placeInLine(c, x, lineTop);
            x += c->placementBounds().width;
            placeInLine(partner, x, lineTop);
            x += partner->placementBounds().width + itemSpacing;
        }
        c = partner->nextSiblingControl();
    }
    return nextLine;
}

void LineFlow::moveContentToOrigin()
{
    GS_ViewControl* first = firstChildControl();
    if (first == nullptr) return;
    // The shift that moves the first child to the top-left corner inside the margins. Example:
    // bounds.x 10, marginH 4 and a first child at x 0 give dx = 14.
    const float dx = bounds.x + marginH - first->placementBounds().x;
    const float dy = bounds.y + marginV - first->placementBounds().y;
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) {
        GS_Rect& r = c->placementBounds();
        r.x += dx;
        r.y += dy;
        // Nested layouters then shift their own content after being moved.
        if (auto* nested = dynamic_cast<ILayouter*>(c)) nested->moveContentToOrigin();
    }
}

// --- stack ------------------------------------------------------------------------------------

Stack::Stack(GS_ViewMan* owner, const GS_Rect& rect) : Base(owner, rect)
{
    setLabelName(getTypeName());
    factory = &Stack::create;
}

GS_ViewControl* Stack::create(GS_ViewMan* owner, GS_Rect* rect) { return new Stack(owner, *rect); }

const char* Stack::getTypeName() { return "Layout-Stack"; }

std::int32_t Stack::getProperties(GS_PropertyDescriptor* table)
{
    static constexpr RowSpec kRows[] = {
        {"orientation", GS_PropertyKind::kInteger, kOrientationNames, 0, 1, 0},
        {"align (non orientation)", GS_PropertyKind::kInteger, kAlignNames, 0, 2, 1},
        {"spacing", GS_PropertyKind::kFloat, nullptr, 0, 99, 0},
        {"margin H", GS_PropertyKind::kFloat, nullptr, 0, 99, 0},
        {"margin V", GS_PropertyKind::kFloat, nullptr, 0, 99, 0},
    };
    void* const members[] = {&orientation, &align, &spacing, &marginH, &marginV};
    return writeTable(table, kRows, members, *this);
}

void Stack::layoutChildren()
{
    const std::int32_t count = countVisibleControls(firstChild);
    if (count == 0) return;
    const bool horizontal = orientation == kHorizontal;
    auto length = [horizontal](GS_ViewControl* c) -> float& {
        GS_Rect& r = c->placementBounds();
        return horizontal ? r.width : r.height;
    };
    const float margin = horizontal ? marginH : marginV;
    // The length left after the spacings and both margins. Example: horizontal, width 300, three
    // visible children, spacing 10 and margin 5 give 300 - (20 + 10) = 270.
    const float freeLength =
        (horizontal ? bounds.width : bounds.height) - (static_cast<float>(count - 1) * spacing + 2 * margin);

    float weightSum = 0;
    float fixedSum = 0;
    float heaviestWeight = 0;
    GS_ViewControl* heaviest = nullptr;
    for (GS_ViewControl* c = firstChildControl(); c != nullptr; c = c->nextSiblingControl()) {
        if (!c->isVisible(true)) continue;
        float weight = 0;
        if (!isFlexible(c, horizontal, &weight)) {
            fixedSum += length(c);
            continue;
        }
        weightSum += weight;
        // Ties go to the later child, since `>=` replaces the earlier one.
        if (heaviest == nullptr || weight >= heaviestWeight) {
            heaviest = c;
            heaviestWeight = weight;
        }
    }

    if (heaviest != nullptr) {
        float remaining = freeLength - fixedSum;
        // Each flexible child gets weight / weightSum of the length the fixed children leave.
        // Continuing the example: one fixed child of 70 leaves 200, and weights 100 and 300 give a
        // unit of 200 / 4 = 50, so the lengths are 50 and 150.
        const float unit = remaining / (weightSum / 100);
        // Weights summing to 0 give no unit: the flexible children then keep their lengths,
        // as fixed ones do.
        if (weightSum != 0 && std::isfinite(unit)) {
            for (GS_ViewControl* c = firstChildControl(); c != nullptr; c = c->nextSiblingControl()) {
                float weight = 0;
                if (!c->isVisible(true) || !isFlexible(c, horizontal, &weight)) continue;
                length(c) = std::floor(weight / 100 * unit);
                remaining -= length(c);
            }
            // Flooring can leave up to one pixel per flexible child unused; the heaviest child
            // takes the rounded remainder, so the children fill the free length.
            length(heaviest) += std::round(remaining);
        }
    }

    const float end = horizontal ? placeHorizontally(firstChildControl()) : placeVertically(firstChildControl());
    // The stack's length along its axis is set to the end of the last child plus the margin.
    if (fitToContent) {
        if (horizontal) bounds.width = end - bounds.x;
        else bounds.height = end - bounds.y;
    }
}

float Stack::placeHorizontally(GS_ViewControl* first) { return place(first, true); }

float Stack::placeVertically(GS_ViewControl* first) { return place(first, false); }

float Stack::place(GS_ViewControl* first, bool horizontal)
{
    float along = horizontal ? bounds.x + marginH : bounds.y + marginV;
    const float acrossStart = horizontal ? bounds.y + marginV : bounds.x + marginH;
    const float inner = horizontal ? bounds.height - 2 * marginV : bounds.width - 2 * marginH;
    // With no visible child the end stays at the stack's own origin.
    float lastEnd = horizontal ? bounds.x : bounds.y;
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) {
        if (!c->isVisible(true)) continue;
        GS_Rect& r = c->placementBounds();
        float& position = horizontal ? r.x : r.y;
        float& length = horizontal ? r.width : r.height;
        float& across = horizontal ? r.y : r.x;
        float& thickness = horizontal ? r.height : r.width;
        position = along;
        // A child that is flexible across the stack's axis is stretched to the inner thickness;
        // any other child keeps its thickness and is aligned.
        if (isFlexible(c, !horizontal, nullptr)) {
            across = acrossStart;
            thickness = inner;
        } else {
            across = acrossStart + aligned(align, 0, std::round((inner - thickness) * 0.5f), inner - thickness);
        }
        // The child's bounds may have changed, so a nested container lays out again at its next
        // paint.
        if (auto* nested = dynamic_cast<Base*>(c)) nested->setNeedsLayout();
        lastEnd = position + length;
        along += length + spacing;
    }
    return lastEnd + (horizontal ? marginH : marginV);
}

void Stack::moveContentToOrigin()
{
    if (countVisibleControls(firstChild) == 0) return;
    // Re-places the children along the axis without sharing out lengths again.
    if (orientation == kHorizontal) placeHorizontally(firstChildControl());
    else placeVertically(firstChildControl());
}

// --- spacer -----------------------------------------------------------------------------------

Spacer::Spacer(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName(getTypeName());
    factory = &Spacer::create;
    initialize(0, 0, nullptr, 0, nullptr, 2, kSpacerColours, 0, nullptr, false);
    // The background slot is cleared, so the spacer draws no fill until a colour is set.
    colours[kBackgroundSlot] = nullptr;  // transparent until a colour is set
}

GS_ViewControl* Spacer::create(GS_ViewMan* owner, GS_Rect* rect) { return new Spacer(owner, *rect); }

const char* Spacer::getTypeName() { return "Layout-Spacer"; }

std::int32_t Spacer::getProperties(GS_PropertyDescriptor* table)
{
    static constexpr RowSpec kRows[] = {
        {"Line Size", GS_PropertyKind::kFloat, nullptr, 0, 999, 1},
        {"Line Align", GS_PropertyKind::kInteger, kAlignNames, 0, 2, 1},
    };
    void* const members[] = {&lineSize, &lineAlign};
    return writeTable(table, kRows, members, *this);
}

void Spacer::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height, s = lineSize;
    if (GS_Colour* background = getColour(kBackgroundSlot)) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    GS_Colour* line = getColour(kLineSlot);
    if (line == nullptr) return;
    context->setColour(line);
    // The line runs along the longer side. Its position is offset by half the line size at either
    // edge, so the stroke stays inside; for example, height 10, size 2 and "max" give y + 9.
    if (w > h) {
        const float ly = aligned(lineAlign, y + s * 0.5f, y + h * 0.5f, y + h - s * 0.5f);
        context->drawLine({x, ly}, {x + w, ly}, s);
    } else {
        const float lx = aligned(lineAlign, x + s * 0.5f, x + w * 0.5f, x + w - s * 0.5f);
        context->drawLine({lx, y}, {lx, y + h}, s);
    }
}

GS_ViewControl* Spacer::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    return throughEmptyArea(this, GS_ViewControl::getControlInPoint(point, relative, candidate));
}

// --- weighted columns ---------------------------------------------------------------------------

void distributeWeighted(const Parameters& parameters, const std::vector<WeightedItem>& items, const GS_Rect& rect)
{
    // Weights are summed in 64 bits. With no items, or weights that sum to 0, no container
    // changes.
    std::int64_t sum = 0;
    for (const WeightedItem& item : items) sum += item.first;
    if (items.empty() || sum == 0) return;
    const float weights = static_cast<float>(sum);
    const float sp = parameters.spacing;
    // Treats each unit of weight as a column, with spacing between the columns. Example: width
    // 230, weights 1 and 2, spacing 10 and margin 5 give a unit of (230 - 20 - 10) / 3 ≈ 66.67.
    const float unit = (rect.width - ((weights - 1) * sp + 2 * parameters.marginH)) / weights;
    float x = rect.x + parameters.marginH;
    for (const auto& [weight, container] : items) {
        if (container == nullptr) continue;
        if (weight == 0) {
            // A weight of 0 hides the container and gives it neither position nor width.
            container->setShown(false);
            continue;
        }
        container->setShown(true);
        container->setNeedsLayout();
        const float g = static_cast<float>(weight);
        GS_Rect& r = container->placementBounds();
        // A container of weight g spans g units and the g - 1 spacings inside it. In the example
        // the widths are 66 and floor(10 + 133.33) = 143, at x 5 and 81.
        r.width = std::floor((g - 1) * sp + g * unit);
        r.x = x;
        r.y = rect.y + parameters.marginV;
        r.height = rect.height - 2 * parameters.marginV;
        x += r.width + sp;
    }
}

}  // namespace GS_Layout
